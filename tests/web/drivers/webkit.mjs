// WebKitGTK's MiniBrowser through its WebDriver (WebKitWebDriver) and
// selenium-webdriver, on the X display it is given (the test runs it under
// xvfb-run). WEBKIT_WEBDRIVER and MINIBROWSER name the executables.
import fs from "node:fs";
import { Builder, Capabilities, By } from "selenium-webdriver";
import remote from "selenium-webdriver/remote/index.js";
import { asyncScript, local, which } from "./common.mjs";

export const engine = "webkit";
export const cannot = {};
// How the microphone is refused here: no command denies a permission, and
// MiniBrowser grants every request, so it has no device to give.
export const refuses = "no capture device";
export const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

// options: media ("allow": WebKit's mock capture devices, which MiniBrowser under
// WebDriver grants; "refuse": no capture device, so the request fails: this
// WebDriver has no command that denies a permission), autoplay
// (false: audio only after a user gesture), noSimd (JavaScriptCore's
// WebAssembly SIMD turned off), env (the browser's environment).
export async function launch(options = {}) {
    const env = { ...process.env, ...(options.env || {}) };
    if (options.noSimd) env.JSC_useWasmSIMD = "false";
    const service = new remote.DriverService.Builder(process.env.WEBKIT_WEBDRIVER || which("WebKitWebDriver"))
        .setHostname("127.0.0.1").setEnvironment(env).build();
    const url = await service.start(20000);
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
    let driver;
    try {
        driver = await new Builder().usingServer(url).withCapabilities(capabilities).build();
    } catch (e) {
        await service.kill();
        throw e;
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
                await service.kill();
            }
        },
    };
}
