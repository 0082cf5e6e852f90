// The page's tests in a browser engine: test_web.py runs one task each and
// reads the JSON it prints. The same tasks for every engine; a driver
// (drivers/ENGINE.mjs) starts the browser and does what the tasks ask of it.
//   node suite.mjs ENGINE TASK URL [ARG]
// Tasks: page (load, start, the controls, a screenshot at ARG, frame times),
// offline (the cases in the served file ARG rendered offline; each array's
// bits), states (no AudioWorklet, no SIMD, the microphone refused and allowed,
// audio kept suspended, the context suspended and resumed after Start), audio
// (started, and playing for ARG ms), faults.
// URL is the page served with test-init.js in front of its scripts.
import { existsSync } from "node:fs";

const [engineName, task, url, arg] = process.argv.slice(2);
const driver = await import(`./drivers/${engineName}.mjs`);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The browsers open now. When the test that started this (SCRIVEL_TEST_PID) is
// gone, killed by a time-out, they are closed and this ends.
const open = new Set();
const owner = Number(process.env.SCRIVEL_TEST_PID || 0);
if (owner) {
    setInterval(async () => {
        try {
            process.kill(owner, 0);
        } catch (e) {
            await Promise.all([...open].map((b) => b.close().catch(() => {})));
            process.exit(1);
        }
    }, 1000).unref();
}

async function browser(options) {
    const b = await driver.launch(options);
    open.add(b);
    const close = b.close;
    b.close = () => {
        open.delete(b);
        return close();
    };
    b.wait = sleep;
    // Waits until fn(arg) in the page is true.
    b.until = async (fn, arg, timeout = 20000) => {
        const t0 = Date.now();
        for (;;) {
            if (await b.evaluate(fn, arg)) return;
            if (Date.now() - t0 > timeout) throw new Error("timed out waiting for " + fn);
            await sleep(50);
        }
    };
    b.text = (selector) => b.evaluate((s) => document.querySelector(s).textContent, selector);
    b.checked = (selector) => b.evaluate((s) => document.querySelector(s).checked, selector);
    b.setChecked = async (selector, on) => {
        if (await b.checked(selector) !== on) await b.click(selector);
    };
    // A range moved to a value, as its input event reports it.
    b.slide = (selector, value) => b.evaluate(([s, v]) => {
        const e = document.querySelector(s);
        e.value = v;
        e.dispatchEvent(new Event("input"));
    }, [selector, value]);
    // What the page said on its console and its errors, beside what the driver saw.
    b.finish = async () => {
        if (b.logs) await b.logs();
        const seen = await b.evaluate(() => window.__scrivelTest || { console: [], errors: [] });
        for (const m of seen.console)
            if (!b.report.console.some((n) => n.text === m.text)) b.report.console.push(m);
        for (const e of seen.errors) if (!b.report.errors.some((f) => f.includes(e))) b.report.errors.push(e);
        return b.report;
    };
    return b;
}

const address = (query = "") => url + query;

// Starts audio with a click and waits for the worklet's first frame.
async function start(b) {
    const t0 = Date.now();
    await b.click("#start");
    await b.until(() => window.scrivel.session && window.scrivel.session.frame &&
        !/Loading/.test(document.getElementById("status").textContent));
    return Date.now() - t0;
}

const read = (b) => b.evaluate(async () => {
    const a = await window.scrivel.session.read();
    return Array.from(new Uint32Array(a.buffer, a.byteOffset, a.length));
});
const heads = (b) => b.evaluate(() => ({ write: window.scrivel.session.frame.write,
    read: window.scrivel.session.frame.read }));
const status = (b) => b.evaluate(() => ({ text: document.getElementById("status").textContent,
    problem: document.getElementById("status").classList.contains("problem") }));

async function pageTask() {
    const b = await browser();
    let t0 = Date.now();
    await b.goto(address());
    const out = { loadMs: Date.now() - t0 };
    out.startMs = await start(b);
    out.wasm = await b.evaluate(() => window.scrivel.session.wasm);
    out.sampleRate = await b.evaluate(() => window.scrivel.session.ctx.sampleRate);
    await b.wait(300);
    // Each control: what the array and the heads do after it.
    out.controls = {};
    // Lift: the array stops changing, and the head says lifted.
    await b.setChecked("#lift", true);
    await b.until(() => window.scrivel.session.frame.write === -1, null, 5000).catch(() => {});
    await b.wait(100);
    const lifted1 = await read(b);
    await b.wait(300);
    const lifted2 = await read(b);
    out.controls.lift = { head: (await heads(b)).write, unchanged: lifted1.join() === lifted2.join(),
        text: await b.text("#positions") };
    await b.setChecked("#lift", false);
    await b.wait(300);
    out.controls.unlift = { changed: (await read(b)).join() !== lifted2.join() };
    // Speed 0 (rest), then clear once the head has come to rest: the array
    // stays all zero, as the point under a resting head is written only when
    // the head leaves it.
    await b.click("button[data-speed='0']");
    await b.wait(150);
    await b.click("#clear");
    await b.wait(300);
    const rest = await read(b);
    out.controls.rest = { nonzero: rest.filter((x) => x !== 0).length, head: (await heads(b)).write };
    // Jump to the middle, speed 0.25: writing resumes near there, going up slowly.
    await b.slide("#jump", "0.5");
    await b.click("#jump-go");
    await b.click("button[data-speed='0.25']");
    // The frames come from the audio thread: h1 once they show the head moved
    // from where it rested.
    await b.until(([n, resting]) => window.scrivel.session.frame.write !== resting &&
        Math.abs(window.scrivel.session.frame.write - n / 2) < n / 8, [rest.length, out.controls.rest.head], 5000)
        .catch(() => {});
    const h1 = (await heads(b)).write;
    await b.wait(400);
    out.controls.jump = { h1, h2: (await heads(b)).write, size: rest.length };
    // Backwards.
    await b.click("button[data-speed='-1']");
    await b.wait(200);
    const b1 = (await heads(b)).write;
    await b.wait(300);
    out.controls.backwards = { b1, b2: (await heads(b)).write };
    await b.click("button[data-speed='8']");
    await b.wait(100);
    out.controls.fast = { head: (await heads(b)).write };
    // The reading head's speed.
    await b.slide("#play", "-0.5");
    const r1 = (await heads(b)).read;
    await b.wait(300);
    out.controls.play = { r1, r2: (await heads(b)).read };
    // Keyboard: Tab from the first control reaches the others.
    const focused = [];
    await b.evaluate(() => document.querySelector("input[name=source]").focus());
    for (let i = 0; i < 8; i++) {
        await b.press("Tab");
        focused.push(await b.evaluate(() => document.activeElement &&
            (document.activeElement.id || document.activeElement.textContent)));
    }
    out.focused = focused;
    // Frame times over two seconds, then the screenshot.
    await b.evaluate(() => Object.assign(window.scrivel.stats, { frames: 0, drawMs: 0, maxDrawMs: 0, intervals: [] }));
    await b.wait(2000);
    out.stats = await b.evaluate(() => ({ ...window.scrivel.stats }));
    out.drawn = await b.evaluate(() => {
        const c = document.getElementById("view");
        const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        const n = { dark: 0, red: 0, blue: 0 };
        for (let i = 0; i < d.length; i += 4) {
            if (d[i] === 0x33 && d[i + 1] === 0x33 && d[i + 2] === 0x33) n.dark++;
            else if (d[i] === 0xc6 && d[i + 1] === 0x28 && d[i + 2] === 0x28) n.red++;
            else if (d[i] === 0x15 && d[i + 1] === 0x65 && d[i + 2] === 0xc0) n.blue++;
        }
        return n;
    });
    await b.screenshot("main", arg);
    // interp and overdub through their check boxes, on streams of known values
    // played into the patch (what the offline renders do, here live).
    const stream = (values, positions) => b.evaluate(async ([v, p]) => {
        const s = window.scrivel.session;
        const size = (await s.read()).length;
        const done = s.nextArray();
        s.node.port.postMessage({ type: "stream", values: new Float32Array(v),
            positions: new Float32Array(p), initial: new Float32Array(size) });
        const a = await done;
        s.send("; loop-source 0");
        return Array.from(a.subarray(0, 100));
    }, [values, positions]);
    await b.setChecked("#interp", false);
    out.controls.hold = (await stream([1, 2, 3], [0, 10, -1])).slice(1, 10);
    await b.setChecked("#interp", true);
    out.controls.ramp = (await stream([1, 2, 3], [0, 10, -1])).slice(1, 10);
    const twice = [];
    for (let k = 0; k < 2; k++) twice.push(...Array.from({ length: 100 }, (_, i) => i), -1);
    const ones = twice.map(() => 1);
    await b.setChecked("#overdub", true);
    out.controls.overdub = await stream(ones, twice);
    await b.setChecked("#overdub", false);
    out.controls.overwrite = await stream(ones, twice);
    out.pdLines = await b.evaluate(() => window.scrivel.session.lines.slice());
    out.error = await b.evaluate(() => window.scrivel.session.error);
    // Phone width: nothing wider than the screen.
    await b.resize(360, 740);
    await b.wait(300);
    out.phone = await b.evaluate(() => ({ width: document.documentElement.clientWidth,
        overflow: document.documentElement.scrollWidth - document.documentElement.clientWidth }));
    Object.assign(out, await b.finish());
    await b.close();
    return out;
}

async function offlineTask() {
    const b = await browser();
    await b.goto(address());
    const out = {};
    out.results = await b.evaluate(async (file) => {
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
    Object.assign(out, await b.finish());
    await b.close();
    return out;
}

async function statesTask() {
    const out = { cannot: driver.cannot };
    // No AudioWorklet: the browser's constructor taken away before the page runs.
    let b = await browser();
    await b.goto(address("?no=worklet"));
    await b.until(() => !/Press Start/.test(document.getElementById("status").textContent));
    out.noWorklet = await status(b);
    await b.close();
    // No WebAssembly SIMD: the engine's own switch where it has one, else
    // WebAssembly.validate() saying no to SIMD code; the one-lane build is loaded.
    const real = !driver.cannot.noSimd;
    b = await browser({ noSimd: real });
    await b.goto(address(real ? "" : "?no=simd"));
    await start(b);
    await b.wait(300);
    out.noSimd = { ...(await status(b)), real, features: await b.evaluate(() => window.scrivel.features()),
        wasm: await b.evaluate(() => window.scrivel.session.wasm),
        nonzero: (await read(b)).filter((x) => x !== 0).length };
    await b.close();
    // The microphone refused: a (fake) microphone, the permission denied.
    b = await browser({ media: "refuse" });
    await b.goto(address());
    await start(b);
    // The page puts the melody back as soon as the browser says no.
    await b.click("input[name=source][value='1']");
    await b.until(() => /Microphone/.test(document.getElementById("status").textContent), null, 10000);
    out.micRefused = { ...(await status(b)), melody: await b.checked("input[name=source][value='0']"),
        how: driver.refuses || "the permission denied" };
    await b.close();
    // The microphone allowed (the browser's fake device): the input is written.
    if (!driver.cannot.microphoneAllowed) {
        b = await browser({ media: "allow" });
        await b.goto(address());
        await start(b);
        await b.click("input[name=source][value='1']");
        await b.until(() => /microphone/.test(document.getElementById("status").textContent), null, 10000);
        await b.evaluate(() => window.scrivel.session.send("; loop-clear bang"));
        // A fake device may take a moment to send sound: up to five seconds.
        let nonzero = 0;
        for (const t0 = Date.now(); !nonzero && Date.now() - t0 < 5000;) {
            await b.wait(200);
            nonzero = (await read(b)).filter((x) => x !== 0).length;
        }
        out.micAllowed = { ...(await status(b)), nonzero };
        await b.close();
    }
    // The context suspended after Start, then resumed (another tab taking the
    // device and giving it back, say): what the page says after each. The page
    // is given time to say it; one that never does is seen in what it said.
    b = await browser();
    await b.goto(address());
    await start(b);
    out.afterStart = { started: await status(b) };
    for (const [call, said] of [["suspend", "No sound"], ["resume", "Running"]]) {
        await b.evaluate((c) => window.scrivel.session.ctx[c](), call);
        await b.until((w) => document.getElementById("status").textContent.startsWith(w), said, 5000)
            .catch(() => {});
        out.afterStart[call] = { ...(await status(b)),
            state: await b.evaluate(() => window.scrivel.session.ctx.state) };
    }
    await b.close();
    // Audio the browser keeps suspended: Start called with no user activation
    // where the browser's autoplay policy asks for one.
    b = await browser({ autoplay: false });
    await b.goto(address("?start=load"));
    await b.until(() => !/Press Start/.test(document.getElementById("status").textContent), null, 10000);
    await b.until(() => !/Loading/.test(document.getElementById("status").textContent) &&
        !/Press Start/.test(document.getElementById("status").textContent), null, 10000);
    out.suspended = { ...(await status(b)), session: await b.evaluate(() => !!window.scrivel.session),
        startEnabled: await b.evaluate(() => !document.getElementById("start").disabled) };
    await b.close();
    return out;
}

// Started with a click (the sound server, if any, is the test's), then
// playing for ARG ms, or less once the file SCRIVEL_HEARD exists (the test
// makes it when its sink has received sound: a loaded machine may take seconds
// to start a browser's audio): the page's state, what the browser lists, and
// the rate.
async function audioTask() {
    const b = await browser();
    await b.goto(address());
    await b.click("#start");
    await b.until(() => !/Press Start|Loading/.test(document.getElementById("status").textContent), null, 20000);
    const out = { ...(await status(b)), session: await b.evaluate(() => !!window.scrivel.session) };
    out.outputs = await b.evaluate(async () => (await navigator.mediaDevices.enumerateDevices())
        .filter((d) => d.kind === "audiooutput").length);
    if (out.session) {
        out.state = await b.evaluate(() => window.scrivel.session.ctx.state);
        out.sampleRate = await b.evaluate(() => window.scrivel.session.ctx.sampleRate);
        // The reading head backwards, over what was just written: the loop
        // starts silent, and forwards it would come round only after a lap.
        await b.slide("#play", "-1");
        const heard = process.env.SCRIVEL_HEARD;
        for (const t0 = Date.now(); Date.now() - t0 < Number(arg || 0);) {
            if (heard && existsSync(heard)) break;
            await b.wait(50);
        }
        out.after = await status(b);
    }
    await b.close();
    return out;
}

async function faultsTask() {
    const b = await browser();
    await b.goto(address());
    await start(b);
    const out = {};
    const send = (text) => b.evaluate((t) => window.scrivel.session.send(t), text);
    const size = () => b.evaluate(async () => (await window.scrivel.session.read()).length);
    // Resized while audio runs, smaller and larger: writing goes on, the frames follow.
    out.resize = [];
    for (const n of [1000, 200000, 48000]) {
        await send(`; loop-speed 1; loop-resize ${n}`);
        // The frames come from the audio thread: wait for one of the new size
        // (a loaded machine may take longer than a fixed wait), then a little more.
        await b.until((m) => window.scrivel.session.frame.size === m, n, 5000).catch(() => {});
        await b.wait(100);
        out.resize.push({ n, size: await size(), frameSize: await b.evaluate(() => window.scrivel.session.frame.size),
            head: (await heads(b)).write });
    }
    // NaN and huge positions from the page: a jump and a speed of 1e30, a jump
    // past the end, then back to speed 1: Pd goes on writing.
    await send("; loop-jump 1e+30; loop-speed 1e+30");
    await b.wait(300);
    await send("; loop-speed 3.4e+38; loop-jump -3.4e+38");
    await b.wait(300);
    await send("; loop-speed 1; loop-jump 100; loop-clear bang");
    await b.wait(400);
    out.afterHuge = { nonzero: (await read(b)).filter((x) => x !== 0).length,
        error: await b.evaluate(() => window.scrivel.session.error) };
    out.lines = await b.evaluate(() => window.scrivel.session.lines.slice());
    // The worklet started before the array exists, then the array made.
    out.early = await b.evaluate(async () => {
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
    Object.assign(out, await b.finish());
    await b.close();
    return out;
}

const tasks = { page: pageTask, offline: offlineTask, states: statesTask, audio: audioTask, faults: faultsTask };
const result = await tasks[task]();
// Out once written: a driver's sockets may keep node waiting otherwise.
process.stdout.write(JSON.stringify(result) + "\n", () => process.exit(0));
