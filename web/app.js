// The page: starts the page's Pd in an AudioWorklet (scrivel-worklet.js), sends
// the controls' messages to its patch (scrivel-web.pd) and draws the loop that
// the worklet sends back, at the screen's rate. window.scrivel holds the same
// calls for the tests: start(), send(), renderStreams() (an OfflineAudioContext
// through the same worklet and patch), and the drawing's timings.

// The smallest module with a SIMD instruction: WebAssembly.validate() tells
// whether the browser has WebAssembly SIMD.
const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1,
    0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);

export function features() {
    const wasm = typeof WebAssembly === "object" && typeof WebAssembly.Module === "function";
    return {
        wasm,
        simd: wasm && WebAssembly.validate(SIMD_PROBE),
        worklet: typeof AudioWorkletNode === "function" &&
            typeof AudioContext === "function" && "audioWorklet" in AudioContext.prototype,
    };
}

// The page's Pd in two builds: scrivel~'s block pass in WebAssembly SIMD
// (pd-simd.wasm), or one lane wide (pd.wasm) for a browser without SIMD.
export function chosenBuild() {
    return features().simd ? "pd-simd.wasm" : "pd.wasm";
}

const compiled = new Map();
function loadPd(wasm) {
    if (!compiled.has(wasm)) {
        compiled.set(wasm, Promise.all([
            fetch(wasm).then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b)),
            fetch("scrivel-web.pd").then((r) => r.text()),
        ]));
    }
    return compiled.get(wasm);
}

// A running worklet in `ctx` and what it said: console lines, the latest frame,
// arrays asked for, and a worklet error if it ever failed.
export async function makeSession(ctx, options = {}) {
    const wasm = options.wasm || chosenBuild();
    const [module, patch] = await loadPd(wasm);
    await ctx.audioWorklet.addModule("scrivel-worklet.js");
    const s = { ctx, wasm, lines: [], frame: null, arrays: [], waiting: [], error: null };
    s.node = new AudioWorkletNode(ctx, "scrivel", {
        numberOfInputs: 1,
        numberOfOutputs: 1,
        outputChannelCount: [2],
        channelCount: 2,
        channelCountMode: "explicit",
        channelInterpretation: "discrete",
        processorOptions: { module, patch, size: options.size, columns: options.columns, stream: options.stream },
    });
    s.node.onprocessorerror = (e) => {
        s.error = String((e && e.message) || "the worklet stopped");
        if (options.onError) options.onError(s.error);
    };
    const ready = new Promise((resolve) => (s.ready = resolve));
    s.node.port.onmessage = (e) => {
        const m = e.data;
        if (m.type === "print") {
            s.lines.push(m.line);
            console.log("pd: " + m.line);
        } else if (m.type === "frame") s.frame = m;
        else if (m.type === "ready") s.ready(m);
        else if (m.type === "array") {
            s.arrays.push(m.data);
            const w = s.waiting.shift();
            if (w) w(m.data);
        }
    };
    s.send = (text) => s.node.port.postMessage({ type: "send", text });
    s.nextArray = () => new Promise((resolve) => s.waiting.push(resolve));
    s.read = () => {
        const p = s.nextArray();
        s.node.port.postMessage({ type: "read" });
        return p;
    };
    s.view = (columns) => s.node.port.postMessage({ type: "view", columns });
    await ready;
    return s;
}

// The streams (Float32Arrays of values and positions) written by the page's
// patch into an array of `size` points that starts as `initial`, rendered
// offline at `sampleRate`: the array afterwards, and the console lines.
export async function renderStreams({ sampleRate = 48000, size, initial, values, positions,
    interp = 1, overdub = 0, wasm }) {
    const frames = Math.ceil((values.length + 4 * 64) / 128) * 128 + 1024;
    const ctx = new OfflineAudioContext(2, frames, sampleRate);
    const stream = { size, values, positions, initial, interp, overdub };
    const s = await makeSession(ctx, { size, stream, columns: 16, wasm });
    s.node.connect(ctx.destination);
    const done = s.nextArray();
    await ctx.startRendering();
    const data = await done;
    return { data, lines: s.lines, error: s.error };
}

// The page itself.
const $ = (id) => document.getElementById(id);
const status = (text, problem = false) => {
    $("status").textContent = text;
    $("status").classList.toggle("problem", problem);
};
const stats = { frames: 0, drawMs: 0, maxDrawMs: 0, intervals: [] };
let session = null;
let micSource = null;

function fitCanvas() {
    const c = $("view");
    const width = Math.max(200, Math.round(c.clientWidth * (window.devicePixelRatio || 1)));
    if (c.width !== width) {
        c.width = width;
        c.height = Math.round(width / 5);
    }
    if (session) session.view(c.width);
}

function draw() {
    const c = $("view");
    const g = c.getContext("2d");
    const f = session && session.frame;
    g.fillStyle = "#fff";
    g.fillRect(0, 0, c.width, c.height);
    if (!f || !f.size) return;
    const mid = c.height / 2;
    const cols = f.peaks.length / 2;
    g.fillStyle = "#333";
    for (let x = 0; x < cols; x++) {
        const lo = Math.max(-1, Math.min(1, f.peaks[2 * x]));
        const hi = Math.max(-1, Math.min(1, f.peaks[2 * x + 1]));
        const top = mid - hi * mid;
        g.fillRect((x * c.width) / cols, top, Math.max(1, c.width / cols), Math.max(1, (hi - lo) * mid));
    }
    const head = (pos, colour) => {
        if (!(pos >= 0)) return;
        const x = ((pos % f.size) / f.size) * c.width;
        g.fillStyle = colour;
        g.fillRect(x - 1, 0, 3, c.height);
    };
    head(f.read, "#1565c0");
    head(f.write, "#c62828");
    $("positions").textContent = "write head: " + (f.write >= 0 ? Math.round(f.write) : "lifted") +
        " · read head: " + Math.round(f.read) + " · " + f.size + " points";
}

let last = 0;
function tick(now) {
    const t0 = performance.now();
    draw();
    const ms = performance.now() - t0;
    stats.frames++;
    stats.drawMs += ms;
    stats.maxDrawMs = Math.max(stats.maxDrawMs, ms);
    if (last) stats.intervals.push(now - last);
    if (stats.intervals.length > 600) stats.intervals.shift();
    last = now;
    requestAnimationFrame(tick);
}

async function useMicrophone() {
    try {
        const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
        micSource = session.ctx.createMediaStreamSource(stream);
        micSource.connect(session.node);
        session.send("; loop-source 1");
        status("Writing the microphone into the loop.");
    } catch (e) {
        document.querySelector("input[name=source][value='0']").checked = true;
        session.send("; loop-source 0");
        status("Microphone refused (" + (e && e.name ? e.name : e) + "): the melody is written instead.", true);
    }
}

function wire() {
    const on = (id, ev, fn) => $(id).addEventListener(ev, fn);
    const send = (text) => session && session.send(text);
    on("speed", "input", () => {
        $("speed-out").value = $("speed").value;
        send("; loop-speed " + $("speed").value);
    });
    for (const b of document.querySelectorAll("[data-speed]")) {
        b.addEventListener("click", () => {
            $("speed").value = b.dataset.speed;
            $("speed").dispatchEvent(new Event("input"));
        });
    }
    on("jump", "input", () => ($("jump-out").value = $("jump").value));
    on("jump-go", "click", () => {
        const f = session && session.frame;
        send("; loop-jump " + Math.round(Number($("jump").value) * (f ? f.size : 0)));
    });
    on("lift", "change", () => send("; loop-lift " + ($("lift").checked ? 1 : 0)));
    on("interp", "change", () => send("; loop-interp " + ($("interp").checked ? 1 : 0)));
    on("overdub", "change", () => send("; loop-overdub " + ($("overdub").checked ? 1 : 0)));
    on("clear", "click", () => send("; loop-clear bang"));
    on("play", "input", () => {
        $("play-out").value = $("play").value;
        send("; loop-play " + $("play").value);
    });
    for (const r of document.querySelectorAll("input[name=source]")) {
        r.addEventListener("change", () => {
            if (!session || !r.checked) return;
            if (r.value === "1") useMicrophone();
            else {
                if (micSource) micSource.disconnect();
                send("; loop-source 0");
                status("Writing the melody into the loop.");
            }
        });
    }
    window.addEventListener("resize", fitCanvas);
}

// Starts audio; resolves to the session, or null with the reason on the page.
async function start() {
    const f = features();
    if (!f.wasm || !f.worklet) {
        status("This browser has no " + (f.wasm ? "AudioWorklet" : "WebAssembly") +
            ": the page's Pd cannot run here. A current Chrome, Edge, Firefox or Safari has it.", true);
        return null;
    }
    let ctx;
    try {
        ctx = new AudioContext();
        await Promise.race([ctx.resume(), new Promise((r) => setTimeout(r, 3000))]);
    } catch (e) {
        ctx = null;
    }
    if (!ctx || ctx.state !== "running") {
        silent(ctx);
        if (ctx) ctx.close();
        return null;
    }
    status("Loading Pd…");
    session = await makeSession(ctx, {
        columns: $("view").width,
        onError: (e) => status("Pd stopped on the audio thread: " + e, true),
    });
    session.node.connect(ctx.destination);
    $("start").disabled = true;
    fitCanvas();
    // What the browser lists says little: before the user allows a device, a
    // browser may list none at all (WebKit lists none with a sound server
    // running, Firefox never lists outputs without a preference). So an empty
    // list is only a hint; the context's state is what says whether it plays.
    let outputs = null;
    try {
        outputs = (await navigator.mediaDevices.enumerateDevices())
            .filter((d) => d.kind === "audiooutput").length;
    } catch (e) {
        outputs = null;
    }
    const hint = outputs === 0 ? " The browser lists no audio output (many do until asked): " +
        "if you hear no sound, check this machine's output." : "";
    const simd = session.wasm === "pd.wasm" ? " This browser has no WebAssembly SIMD, so the " +
        "one-lane build is loaded (the same results, a little slower)." : "";
    const running = () => status("Running at " + ctx.sampleRate + " Hz: the melody is written " +
        "into the loop." + hint + simd);
    running();
    // The state can change later (another tab takes the device, the device goes).
    ctx.onstatechange = () => (ctx.state === "running" ? running()
        : status("No sound: the browser's audio context is now " + ctx.state + ".", true));
    return session;
}

// A context that does not run, and what to do about it.
function silent(ctx) {
    status("No sound: the browser could not start audio output" +
        (ctx ? " (its audio context is " + ctx.state + ")" : "") +
        ". Connect headphones or speakers, or start this machine's sound server, and press Start again.", true);
}

window.scrivel = { features, chosenBuild, start, renderStreams, makeSession, stats,
    get session() { return session; } };

if (typeof document !== "undefined" && $("start")) {
    wire();
    $("start").addEventListener("click", start);
    const f = features();
    if (!f.worklet || !f.wasm) start();
    requestAnimationFrame(tick);
}
