// Debian's chromium, headless, through playwright-core (CHROMIUM names the
// executable; no browser is downloaded).
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { local, which } from "./common.mjs";

export const engine = "chromium";
// chromium has no switch that takes WebAssembly SIMD away.
export const cannot = { noSimd: "chromium has no switch that turns WebAssembly SIMD off" };

// options: media ("refuse" or "allow": a fake microphone, the permission
// refused or given), autoplay (false: audio only after a user activation),
// env (the browser's environment).
export async function launch(options = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "scrivel-chromium-"));
    const args = ["--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--autoplay-policy=" + (options.autoplay === false ? "document-user-activation-required"
            : "no-user-gesture-required")];
    if (options.media) args.push("--use-fake-device-for-media-stream");
    if (options.media === "allow") args.push("--use-fake-ui-for-media-stream");
    // The sandbox needs user namespaces that root is not given; the project's
    // users are not root, and they keep it.
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: process.env.CHROMIUM || which("chromium"), headless: true, args,
        // Heard only in the test's own sound server, when it has one.
        ignoreDefaultArgs: process.env.PULSE_SERVER ? ["--mute-audio"] : [],
        permissions: options.media === "allow" ? ["microphone"] : [],
        viewport: { width: 1280, height: 900 }, env: { ...process.env, ...(options.env || {}) },
    });
    const report = { console: [], errors: [], foreign: [] };
    context.on("request", (r) => { if (!local(r.url())) report.foreign.push(r.url()); });
    await context.route("**/*", (route) =>
        local(route.request().url()) ? route.continue() : route.abort());
    const page = context.pages()[0] || await context.newPage();
    page.on("console", (m) => report.console.push({ type: m.type(), text: m.text() }));
    page.on("pageerror", (e) => report.errors.push(String(e)));
    return {
        report,
        goto: (url) => page.goto(url, { waitUntil: "load" }),
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        click: (selector) => page.click(selector),
        press: (key) => page.keyboard.press(key),
        resize: (width, height) => page.setViewportSize({ width, height }),
        screenshot: (selector, file) => page.locator(selector).screenshot({ path: file }),
        close: async () => {
            await context.close();
            fs.rmSync(profile, { recursive: true, force: true });
        },
    };
}
