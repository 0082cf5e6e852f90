// Debian's firefox-esr, headless, through puppeteer-core over WebDriver BiDi
// (FIREFOX names the executable; no browser is downloaded).
import puppeteer from "puppeteer-core";
import { local, which } from "./common.mjs";

export const engine = "firefox";
export const cannot = { noSimd: "firefox-esr has no preference that turns WebAssembly SIMD off" };

// options: media ("refuse" or "allow": a fake microphone, the permission
// refused or given), autoplay (false: audio only after a user activation),
// env (the browser's environment).
export async function launch(options = {}) {
    const prefs = {
        "media.autoplay.default": options.autoplay === false ? 1 : 0,
        "media.autoplay.block-webaudio": options.autoplay === false,
        "media.autoplay.blocking_policy": 0,
        // PulseAudio only: the test's sound server, or none.
        "media.cubeb.backend": "pulse",
    };
    if (options.media) prefs["media.navigator.streams.fake"] = true;
    if (options.media === "allow") prefs["media.navigator.permission.disabled"] = true;
    if (options.media === "refuse") prefs["permissions.default.microphone"] = 2;
    const browser = await puppeteer.launch({
        browser: "firefox", protocol: "webDriverBiDi", headless: true,
        executablePath: process.env.FIREFOX || which("firefox-esr"),
        extraPrefsFirefox: prefs, env: { ...process.env, ...(options.env || {}) },
        defaultViewport: { width: 1280, height: 900 },
    });
    const report = { console: [], errors: [], foreign: [] };
    const page = (await browser.pages())[0] || await browser.newPage();
    page.on("request", (r) => { if (!local(r.url())) report.foreign.push(r.url()); });
    page.on("console", (m) => report.console.push({ type: m.type(), text: m.text() }));
    page.on("pageerror", (e) => report.errors.push(String(e)));
    return {
        report,
        goto: (url) => page.goto(url, { waitUntil: "load" }),
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        click: (selector) => page.click(selector),
        press: (key) => page.keyboard.press(key),
        resize: (width, height) => page.setViewport({ width, height }),
        screenshot: async (selector, file) => (await page.$(selector)).screenshot({ path: file }),
        close: () => browser.close(),
    };
}
