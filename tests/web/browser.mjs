// Drives Debian's chromium, headless, through playwright-core: the page's tests
// (test_web.py) run one task each and read the JSON it prints.
//   node browser.mjs TASK URL [ARG]
// Tasks: page (load, start, the controls, a screenshot at ARG, frame times),
// offline (the cases in the served file ARG rendered offline; each array's
// bits), states (the page's clear states), faults (the fault cases).
// No browser is downloaded: chromium is the one on PATH (CHROMIUM overrides).
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const [task, url, arg] = process.argv.slice(2);
const executablePath = process.env.CHROMIUM ||
    execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
const local = (u) => /^(https?|wss?):\/\/(127\.0\.0\.1|localhost)(:\d+)?\//.test(u) ||
    /^(data|blob|about):/.test(u);

async function browser(extraArgs = [], permissions = []) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "scrivel-chromium-"));
    const args = ["--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--autoplay-policy=no-user-gesture-required", ...extraArgs];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    const context = await chromium.launchPersistentContext(profile, {
        executablePath, headless: true, args, permissions, viewport: { width: 1280, height: 900 },
    });
    const report = { console: [], errors: [], foreign: [] };
    context.on("request", (r) => { if (!local(r.url())) report.foreign.push(r.url()); });
    await context.route("**/*", (route) =>
        local(route.request().url()) ? route.continue() : route.abort());
    const page = context.pages()[0] || await context.newPage();
    page.on("console", (m) => report.console.push({ type: m.type(), text: m.text() }));
    page.on("pageerror", (e) => report.errors.push(String(e)));
    const close = async () => {
        await context.close();
        fs.rmSync(profile, { recursive: true, force: true });
    };
    return { context, page, report, close };
}

async function open(b, extra = "") {
    const t0 = Date.now();
    await b.page.goto(url + extra, { waitUntil: "load" });
    return Date.now() - t0;
}

// Starts audio and waits for the worklet's first frame.
async function start(page) {
    const t0 = Date.now();
    await page.click("#start");
    await page.waitForFunction(() => window.scrivel.session && window.scrivel.session.frame &&
        !/Loading/.test(document.getElementById("status").textContent), null, { timeout: 20000 });
    return Date.now() - t0;
}

const bits = (page, expr) => page.evaluate(async (e) => {
    const data = await eval(e);
    return Array.from(new Uint32Array(data.buffer, data.byteOffset, data.length));
}, expr);

async function pageTask() {
    const b = await browser();
    const out = b.report;
    out.loadMs = await open(b);
    out.startMs = await start(b.page);
    out.wasm = await b.page.evaluate(() => window.scrivel.session.wasm);
    const s = (js) => b.page.evaluate(js);
    const read = () => bits(b.page, "window.scrivel.session.read()");
    const wait = (ms) => b.page.waitForTimeout(ms);
    out.sampleRate = await s("window.scrivel.session.ctx.sampleRate");
    await wait(300);
    // Each control: what the array and the heads do after it.
    const heads = () => s("({write: window.scrivel.session.frame.write, read: window.scrivel.session.frame.read})");
    out.controls = {};
    // Lift: the array stops changing, and the head says lifted.
    await b.page.check("#lift");
    await wait(200);
    const lifted1 = await read();
    await wait(300);
    const lifted2 = await read();
    out.controls.lift = { head: (await heads()).write, unchanged: lifted1.join() === lifted2.join(),
        text: await b.page.textContent("#positions") };
    await b.page.uncheck("#lift");
    await wait(300);
    out.controls.unlift = { changed: (await read()).join() !== lifted2.join() };
    // Clear, then speed 0 (rest): the array stays all zero but for one point at most.
    await b.page.click("button[data-speed='0']");
    await b.page.click("#clear");
    await wait(300);
    const rest = await read();
    out.controls.rest = { nonzero: rest.filter((x) => x !== 0).length, head: (await heads()).write };
    // Jump to the middle, speed 0.25: writing resumes near there, going up slowly.
    await b.page.fill("#jump", "0.5");
    await b.page.click("#jump-go");
    await b.page.click("button[data-speed='0.25']");
    const h1 = (await heads()).write;
    await wait(400);
    const h2 = (await heads()).write;
    out.controls.jump = { h1, h2, size: rest.length };
    // Backwards.
    await b.page.click("button[data-speed='-1']");
    await wait(200);
    const b1 = (await heads()).write;
    await wait(300);
    out.controls.backwards = { b1, b2: (await heads()).write };
    // Overdub at speed 1 over a cleared loop: values add up where the head passes twice.
    await b.page.click("button[data-speed='8']");
    await wait(100);
    out.controls.fast = { head: (await heads()).write };
    // The reading head's speed.
    await b.page.fill("#play", "-0.5");
    await b.page.dispatchEvent("#play", "input");
    const r1 = (await heads()).read;
    await wait(300);
    out.controls.play = { r1, r2: (await heads()).read };
    // Keyboard: Tab reaches the controls.
    const focused = [];
    for (let i = 0; i < 8; i++) {
        await b.page.keyboard.press("Tab");
        focused.push(await s("document.activeElement && (document.activeElement.id || document.activeElement.textContent)"));
    }
    out.focused = focused;
    // Frame times over two seconds, then the screenshot.
    await s("window.scrivel.stats.frames = 0; window.scrivel.stats.drawMs = 0; window.scrivel.stats.maxDrawMs = 0; window.scrivel.stats.intervals = []");
    await wait(2000);
    out.stats = await s("({...window.scrivel.stats})");
    out.drawn = await s(`(() => {
        const c = document.getElementById("view");
        const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        const n = { dark: 0, red: 0, blue: 0 };
        for (let i = 0; i < d.length; i += 4) {
            if (d[i] === 0x33 && d[i + 1] === 0x33 && d[i + 2] === 0x33) n.dark++;
            else if (d[i] === 0xc6 && d[i + 1] === 0x28 && d[i + 2] === 0x28) n.red++;
            else if (d[i] === 0x15 && d[i + 1] === 0x65 && d[i + 2] === 0xc0) n.blue++;
        }
        return n;
    })()`);
    await b.page.locator("main").screenshot({ path: arg });
    // interp and overdub through their check boxes, on streams of known values
    // played into the patch (what the offline renders do, here live).
    const stream = (values, positions) => b.page.evaluate(async ([v, p]) => {
        const s = window.scrivel.session;
        const size = (await s.read()).length;
        const done = s.nextArray();
        s.node.port.postMessage({ type: "stream", values: new Float32Array(v),
            positions: new Float32Array(p), initial: new Float32Array(size) });
        const a = await done;
        s.send("; loop-source 0");
        return Array.from(a.subarray(0, 100));
    }, [values, positions]);
    await b.page.uncheck("#interp");
    out.controls.hold = (await stream([1, 2, 3], [0, 10, -1])).slice(1, 10);
    await b.page.check("#interp");
    out.controls.ramp = (await stream([1, 2, 3], [0, 10, -1])).slice(1, 10);
    const twice = [];
    for (let k = 0; k < 2; k++) twice.push(...Array.from({ length: 100 }, (_, i) => i), -1);
    const ones = twice.map(() => 1);
    await b.page.check("#overdub");
    out.controls.overdub = await stream(ones, twice);
    await b.page.uncheck("#overdub");
    out.controls.overwrite = await stream(ones, twice);
    out.pdLines = await s("window.scrivel.session.lines.slice()");
    out.error = await s("window.scrivel.session.error");
    // Phone width: nothing wider than the screen.
    await b.page.setViewportSize({ width: 360, height: 740 });
    await wait(200);
    out.phoneOverflow = await s("document.documentElement.scrollWidth - window.innerWidth");
    await b.close();
    return out;
}

async function offlineTask() {
    const b = await browser();
    await open(b);
    const out = b.report;
    out.results = await b.page.evaluate(async (file) => {
        const cases = await (await fetch(file)).json();
        const raw = async (name) => new Float32Array(await (await fetch(name)).arrayBuffer());
        const results = [];
        // A worklet that never answers (a fault that corrupts the module's
        // memory, say) is a failed case, not a hung test.
        const late = (ms) => new Promise((resolve) =>
            setTimeout(() => resolve({ data: new Float32Array(0), lines: [], error: "no array after " + ms + " ms" }), ms));
        for (const c of cases) {
            const r = await Promise.race([late(60000), window.scrivel.renderStreams({ sampleRate: c.sampleRate, size: c.size,
                initial: await raw(c.initial), values: await raw(c.values),
                positions: await raw(c.positions), interp: c.interp, overdub: c.overdub,
                wasm: c.wasm })]);
            results.push({ name: c.name, wasm: c.wasm, lines: r.lines, error: r.error,
                bits: Array.from(new Uint32Array(r.data.buffer)) });
            if (r.error) break;
        }
        return results;
    }, arg);
    await b.close();
    return out;
}

async function statesTask() {
    const out = {};
    // No AudioWorklet: the browser's constructor taken away before the page runs.
    let b = await browser();
    await b.page.addInitScript(() => { delete window.AudioWorkletNode; });
    await open(b);
    await b.page.waitForTimeout(300);
    out.noWorklet = { status: await b.page.textContent("#status"),
        problem: await b.page.evaluate(() => document.getElementById("status").className) };
    await b.close();
    // No WebAssembly SIMD: WebAssembly.validate() says no to SIMD code before
    // the page runs, as in a browser without it; the one-lane build is loaded.
    b = await browser();
    await b.page.addInitScript(() => {
        const validate = WebAssembly.validate;
        WebAssembly.validate = (bytes) => {
            const b = new Uint8Array(bytes.buffer || bytes);
            return b.includes(253) ? false : validate(bytes);
        };
    });
    await open(b);
    await start(b.page);
    await b.page.waitForTimeout(300);
    out.noSimd = { status: await b.page.textContent("#status"),
        wasm: await b.page.evaluate(() => window.scrivel.session.wasm),
        nonzero: await b.page.evaluate(async () =>
            (await window.scrivel.session.read()).filter((x) => x !== 0).length) };
    await b.close();
    // The microphone refused: the browser's permission denied.
    b = await browser(["--use-fake-device-for-media-stream"]);
    await open(b);
    await start(b.page);
    // A click, not check(): the page puts the melody back as soon as the
    // browser says no, which may come before check() looks at the button.
    await b.page.click("input[name=source][value='1']");
    await b.page.waitForFunction(() => /Microphone/.test(document.getElementById("status").textContent),
        null, { timeout: 10000 });
    out.micRefused = { status: await b.page.textContent("#status"),
        melody: await b.page.isChecked("input[name=source][value='0']") };
    await b.close();
    // The microphone allowed (chromium's fake device): the input is written.
    b = await browser(["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"],
        ["microphone"]);
    await open(b);
    await start(b.page);
    await b.page.check("input[name=source][value='1']");
    await b.page.waitForFunction(() => /microphone/.test(document.getElementById("status").textContent),
        null, { timeout: 10000 });
    await b.page.evaluate(() => window.scrivel.session.send("; loop-clear bang"));
    await b.page.waitForTimeout(600);
    out.micAllowed = { status: await b.page.textContent("#status"),
        nonzero: await b.page.evaluate(async () =>
            (await window.scrivel.session.read()).filter((x) => x !== 0).length) };
    await b.close();
    // The devices the browser lists: none on a machine without sound hardware
    // (chromium then plays into a sink of its own), where the page says so.
    b = await browser();
    await open(b);
    await start(b.page);
    out.device = { status: await b.page.textContent("#status"),
        audioDevices: await b.page.evaluate(async () => (await navigator.mediaDevices.enumerateDevices())
            .filter((d) => d.kind === "audioinput" || d.kind === "audiooutput").length) };
    await b.close();
    return out;
}

async function faultsTask() {
    const b = await browser();
    await open(b);
    await start(b.page);
    const out = b.report;
    const s = (js) => b.page.evaluate(js);
    const wait = (ms) => b.page.waitForTimeout(ms);
    const size = () => s("window.scrivel.session.read().then((a) => a.length)");
    // Resized while audio runs, smaller and larger: writing goes on, the frames follow.
    out.resize = [];
    for (const n of [1000, 200000, 48000]) {
        await s(`window.scrivel.session.send("; loop-speed 1; loop-resize ${n}")`);
        await wait(300);
        out.resize.push({ n, size: await size(), frameSize: await s("window.scrivel.session.frame.size"),
            head: await s("window.scrivel.session.frame.write") });
    }
    // NaN and huge positions from the page: a jump and a speed of 1e30, a jump
    // past the end, then back to speed 1: Pd goes on writing.
    await s(`window.scrivel.session.send("; loop-jump 1e+30; loop-speed 1e+30")`);
    await wait(300);
    await s(`window.scrivel.session.send("; loop-speed 3.4e+38; loop-jump -3.4e+38")`);
    await wait(300);
    await s(`window.scrivel.session.send("; loop-speed 1; loop-jump 100; loop-clear bang")`);
    await wait(400);
    const after = await bits(b.page, "window.scrivel.session.read()");
    out.afterHuge = { nonzero: after.filter((x) => x !== 0).length,
        error: await s("window.scrivel.session.error") };
    out.lines = await s("window.scrivel.session.lines.slice()");
    // The worklet started before the array exists, then the array made.
    out.early = await b.page.evaluate(async () => {
        const ctx = new AudioContext();
        await ctx.resume();
        const s = await window.scrivel.makeSession(ctx, { size: 0, columns: 8 });
        s.node.connect(ctx.destination);
        await new Promise((r) => setTimeout(r, 300));
        const before = (await s.read()).length;
        s.send("; loop-make 4800");
        await new Promise((r) => setTimeout(r, 400));
        const a = await s.read();
        const result = { before, size: a.length, nonzero: a.filter((x) => x !== 0).length,
            lines: s.lines.slice(), error: s.error };
        await ctx.close();
        return result;
    });
    await b.close();
    return out;
}

const tasks = { page: pageTask, offline: offlineTask, states: statesTask, faults: faultsTask };
const result = await tasks[task]();
process.stdout.write(JSON.stringify(result) + "\n");
