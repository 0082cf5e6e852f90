// In the page's Pd (pd.wasm, or pd-simd.wasm), on the main thread: the time a
// block of EACH of a few writers takes, less that of the same patch without
// them, per sample and per writer, in ns. Writers: scrivel~ at a speed (its
// positions a counter of that step from 0, wrapped round the table by the
// object itself) and tabwrite~ (re-armed every table length).
import { WebPd } from "../pd-glue.js";

const WRITERS = 8;
const POINTS = 1 << 20;
const BLOCKS = 64; // a call: 64 blocks of 64
// Blocks between re-arms of tabwrite~: one table length, so that it writes every
// sample. The counter is not reset while a run lasts (each run is a Pd of its
// own): a reset would be a jump, and the object would fill the points it skips,
// half the table from the middle (what the 8192 blocks between resets of an
// earlier version made it do, about 0.8 filled points a sample at speed 1).
const REARM = POINTS / 64;

function patch(writer, speed) {
    const lines = ["#N canvas 0 0 400 300 12;"];
    let n = 0;
    const obj = (text) => { lines.push("#X obj 0 0 " + text + ";"); return n++; };
    const msg = (text) => { lines.push("#X msg 0 0 " + text + ";"); return n++; };
    const wire = (a, b, outlet = 0, inlet = 0) => lines.push(`#X connect ${a} ${outlet} ${b} ${inlet};`);
    const values = obj("noise~");
    const step = obj("sig~ " + speed);
    const counter = obj("rpole~ 1");
    wire(step, counter);
    const reset = obj("r bench-reset");
    const zero = msg("set 0");
    wire(reset, zero);
    wire(zero, counter);
    const rearm = obj("r bench-rearm");
    for (let k = 0; k < WRITERS; k++) {
        obj(`array define t${k} ${POINTS}`);
        if (writer === "scrivel~") {
            const w = obj("scrivel~ t" + k);
            wire(values, w);
            wire(counter, w, 0, 1);
        } else if (writer === "tabwrite~") {
            const w = obj("tabwrite~ t" + k);
            wire(values, w);
            wire(rearm, w);
        }
    }
    return lines.join("\n") + "\n";
}

// Seconds for `calls` calls of BLOCKS blocks, after a warm-up.
function run(module, text, calls) {
    const pd = new WebPd(module, () => {});
    pd.init(48000);
    pd.open(text);
    pd.send("; pd dsp 1; bench-reset bang; bench-rearm bang");
    const input = new Float32Array(BLOCKS * 64 * 2);
    let blocks = 0;
    const step = () => {
        pd.process(BLOCKS * 64, input, 2, 4);
        blocks += BLOCKS;
        if (blocks % REARM === 0) pd.send("; bench-rearm bang");
    };
    for (let i = 0; i < 50; i++) step();
    const t0 = performance.now();
    for (let i = 0; i < calls; i++) step();
    return (performance.now() - t0) / 1000;
}

// {name: ns a sample and writer}: the median of `rounds` rounds, each measuring
// every case in turn, `repeats` runs of it added up (firefox and WebKit give
// performance.now() in whole milliseconds here).
export async function bench(wasm, cases, rounds = 5, calls = 400, repeats = 4) {
    const module = await WebAssembly.compile(await (await fetch("../" + wasm)).arrayBuffer());
    const times = { none: [] };
    for (const c of cases) times[c.name] = [];
    const texts = { none: patch("none", 1) };
    for (const c of cases) texts[c.name] = patch(c.writer, c.speed);
    for (let r = 0; r < rounds; r++)
        for (const name of Object.keys(times)) {
            let t = 0;
            for (let k = 0; k < repeats; k++) t += run(module, texts[name], calls);
            times[name].push(t);
        }
    const median = (a) => a.slice().sort((x, y) => x - y)[a.length >> 1];
    const samples = repeats * calls * BLOCKS * 64;
    const base = median(times.none);
    const out = { baseNsPerSample: (base * 1e9) / samples };
    for (const c of cases) out[c.name] = ((median(times[c.name]) - base) * 1e9) / (samples * WRITERS);
    return out;
}
