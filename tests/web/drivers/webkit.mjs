// WebKitGTK's MiniBrowser through its WebDriver (WebKitWebDriver) and
// selenium-webdriver, on the X display it is given (the test runs it under
// xvfb-run). WEBKIT_WEBDRIVER and MINIBROWSER name the executables.
import { spawn } from "node:child_process";
import fs from "node:fs";
import { Builder, Capabilities, By } from "selenium-webdriver";
import httpUtil from "selenium-webdriver/http/util.js";
import portprober from "selenium-webdriver/net/portprober.js";
import { asyncScript, local, which } from "./common.mjs";

export const engine = "webkit";
export const cannot = {};
// How the microphone is refused here: no command denies a permission, and
// MiniBrowser grants every request, so it has no device to give.
export const refuses = "no capture device";
export const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

// Whether the process has a child (its browser) in any of its threads.
function hasChild(pid) {
    try {
        return fs.readdirSync(`/proc/${pid}/task`).some((t) =>
            fs.readFileSync(`/proc/${pid}/task/${t}/children`, "utf8").trim() !== "");
    } catch (e) {
        return false;
    }
}

// WebKitWebDriver on a free port of 127.0.0.1, once it answers.
async function startDriver(env, log) {
    const port = await portprober.findFreePort("127.0.0.1");
    const child = spawn(process.env.WEBKIT_WEBDRIVER || which("WebKitWebDriver"), ["--port=" + port],
        { env, stdio: ["ignore", log, log] });
    const ended = new Promise((resolve, reject) => child.on("exit", (code, signal) =>
        reject(new Error("WebKitWebDriver ended (" + (signal || code) + ")"))));
    ended.catch(() => {});
    // Not left behind by a node that ends.
    const orphan = () => child.kill();
    process.on("exit", orphan);
    ended.catch(() => process.off("exit", orphan));
    const url = `http://127.0.0.1:${port}/`;
    await Promise.race([httpUtil.waitForServer(url, 20000), ended]);
    const stop = async () => {
        if (child.exitCode === null && child.signalCode === null) {
            child.kill();
            await ended.catch(() => {});
        }
    };
    return { child, url, ended, stop };
}

// options: media ("allow": WebKit's mock capture devices, which MiniBrowser under
// WebDriver grants; "refuse": no capture device, so the request fails: this
// WebDriver has no command that denies a permission), autoplay
// (false: audio only after a user gesture), noSimd (JavaScriptCore's
// WebAssembly SIMD turned off), env (the browser's environment).
export async function launch(options = {}) {
    const env = { ...process.env, ...(options.env || {}) };
    if (options.noSimd) env.JSC_useWasmSIMD = "false";
    const args = ["--automation", "--media-playback-requires-user-gesture=" + (options.autoplay === false)];
    if (options.media) args.push("--enable-media-stream=true");
    if (options.media === "allow") args.push("--enable-mock-capture-devices=true");
    // Anything not on this machine goes to a port where nothing listens.
    const capabilities = new Capabilities({
        browserName: "MiniBrowser",
        "webkitgtk:browserOptions": { binary: process.env.MINIBROWSER || MINIBROWSER, args },
        proxy: { proxyType: "manual", httpProxy: "127.0.0.1:9", sslProxy: "127.0.0.1:9",
            noProxy: ["127.0.0.1", "localhost"] },
    });
    // What the driver and the browser print goes to SCRIVEL_WEBKIT_LOG, when set.
    const log = process.env.SCRIVEL_WEBKIT_LOG ? fs.openSync(process.env.SCRIVEL_WEBKIT_LOG, "a") : "ignore";
    // Now and then, with many browsers starting at once, the driver's browser
    // ends before the driver has reached it (the driver gives it a port it found
    // free for its inspector, which another program may take first), and the
    // driver then waits for it for ever. A driver whose browser is gone before
    // the session is made is ended, and the session made again with a driver of
    // its own (five times at most).
    let service, driver;
    for (let attempt = 1; !driver; attempt++) {
        service = await startDriver(env, log);
        const made = new Builder().usingServer(service.url).withCapabilities(capabilities).build();
        made.catch(() => {});
        const t0 = Date.now();
        let watch;
        const lost = new Promise((resolve, reject) => (watch = setInterval(() => {
            if (Date.now() - t0 > 60000)
                reject(new Error("no WebKit session after 60 s"));
            else if (Date.now() - t0 > 2000 && !hasChild(service.child.pid))
                reject(new Error("the browser ended before its session began"));
        }, 100)));
        try {
            driver = await Promise.race([made, lost, service.ended]);
        } catch (e) {
            process.stderr.write(`webkit, attempt ${attempt}: ${e.message}\n`);
            await service.stop();
            if (attempt === 5) throw e;
        } finally {
            clearInterval(watch);
        }
    }
    await driver.manage().setTimeouts({ script: 120000 });
    await driver.manage().window().setRect({ width: 1280, height: 900 });
    const report = { console: [], errors: [], foreign: [] };
    const evaluate = async (fn, arg) => {
        const r = await driver.executeAsyncScript(asyncScript(fn), arg === undefined ? null : arg);
        if (r.error) throw new Error(r.error);
        return r.value;
    };
    return {
        report,
        goto: (u) => driver.get(u),
        evaluate,
        click: async (selector) => (await driver.findElement(By.css(selector))).click(),
        press: (key) => driver.actions().sendKeys(key === "Tab" ? "\uE004" : key).perform(),
        // The window's size: MiniBrowser's toolbar takes some of its height.
        resize: (width, height) => driver.manage().window().setRect({ width, height }),
        screenshot: async (selector, file) =>
            fs.writeFileSync(file, Buffer.from(await (await driver.findElement(By.css(selector))).takeScreenshot(), "base64")),
        // The page's requests, from its own resource timing (this WebDriver
        // reports no network events); those to elsewhere were sent to the
        // dead proxy above.
        logs: async () => {
            const names = await evaluate(() => performance.getEntriesByType("resource").map((e) => e.name));
            report.foreign.push(...names.filter((n) => !local(n)));
        },
        close: async () => {
            try {
                await driver.quit();
            } finally {
                await service.stop();
            }
        },
    };
}
