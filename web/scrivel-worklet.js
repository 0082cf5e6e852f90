// The AudioWorklet that runs the page's Pd on the audio thread. Options
// (processorOptions): module (pd.wasm, compiled), patch (its text), size (the
// loop's points; 0: no array until the page sends "loop-make"), columns (the
// drawing's width), stream (a stream message, below, played from the first
// block). Messages from the page:
//   {type: "send", text}     Pd messages: "; loop-speed 0.5"
//   {type: "view", columns}  the drawing's width
//   {type: "stream", size, values, positions, initial, interp, overdub}
//       plays the two streams into the patch's input (source 2) from the next
//       block on, after making the array `size` points of `initial`, setting
//       the two flags (those given) and restarting DSP (which abandons the run the head was
//       on); four blocks after the last sample it posts {type: "array", data}
//   {type: "read"}           posts {type: "array", data} now
// Posted to the page: {type: "print", line}, {type: "ready"}, and about sixty
// times a second {type: "frame", peaks, size, write, read}: the array as the
// lowest and highest value of each column, and both heads' positions.
import { WebPd } from "./pd-glue.js";

const CHANNELS_IN = 2;
const CHANNELS_OUT = 4;

class ScrivelProcessor extends AudioWorkletProcessor {
    constructor(options) {
        super();
        const o = options.processorOptions;
        this.columns = o.columns || 600;
        this.pd = new WebPd(o.module, (line) => this.port.postMessage({ type: "print", line }));
        if (this.pd.init(sampleRate) !== 0 || this.pd.open(o.patch) !== 0)
            throw new Error("the patch did not open");
        const size = o.size === undefined ? Math.round(3 * sampleRate) : o.size;
        if (size > 0) this.pd.send("; loop-make " + size);
        this.pd.send("; pd dsp 1");
        this.stream = null;
        this.heads = [0, 0];
        this.sinceFrame = 0;
        this.port.onmessage = (e) => this.message(e.data);
        if (o.stream) this.message({ type: "stream", ...o.stream });
        this.port.postMessage({ type: "ready", sampleRate });
    }

    message(m) {
        if (m.type === "send") this.pd.send(m.text);
        else if (m.type === "view") this.columns = m.columns;
        else if (m.type === "read") this.postArray();
        else if (m.type === "stream") {
            const old = this.pd.array("loop");
            if (m.size && (!old || old.length !== m.size)) this.pd.send("; loop-resize " + m.size);
            const flags = (m.interp === undefined ? "" : "; loop-interp " + m.interp) +
                (m.overdub === undefined ? "" : "; loop-overdub " + m.overdub);
            this.pd.send(flags + "; loop-source 2; pd dsp 0; pd dsp 1");
            const a = this.pd.array("loop");
            if (a && m.initial) a.set(m.initial.subarray(0, a.length));
            this.stream = { values: m.values, positions: m.positions, at: 0, tail: 4 * 64 };
        }
    }

    postArray() {
        const a = this.pd.array("loop");
        const data = a ? a.slice() : new Float32Array(0);
        this.port.postMessage({ type: "array", data }, [data.buffer]);
    }

    // The next `frames` input frames, interleaved: the stream when one plays
    // (past its end the head is lifted), else the node's input.
    input(inputs, frames) {
        const buf = (this.inBuf = this.inBuf && this.inBuf.length === frames * CHANNELS_IN
            ? this.inBuf : new Float32Array(frames * CHANNELS_IN));
        const s = this.stream;
        if (s) {
            for (let i = 0; i < frames; i++, s.at++) {
                const inside = s.at < s.values.length;
                buf[2 * i] = inside ? s.values[s.at] : 0;
                buf[2 * i + 1] = inside ? s.positions[s.at] : -1;
            }
            if (s.at >= s.values.length + s.tail) {
                this.stream = null;
                this.postArray();
            }
            return buf;
        }
        const inp = inputs[0] || [];
        for (let c = 0; c < CHANNELS_IN; c++) {
            const ch = inp[c] || inp[0];
            for (let i = 0; i < frames; i++) buf[CHANNELS_IN * i + c] = ch ? ch[i] : 0;
        }
        return buf;
    }

    frame() {
        const a = this.pd.array("loop");
        const n = a ? a.length : 0;
        const cols = this.columns;
        const peaks = new Float32Array(2 * cols);
        for (let c = 0; c < cols && n > 0; c++) {
            const from = Math.floor((c * n) / cols);
            const to = Math.max(from + 1, Math.floor(((c + 1) * n) / cols));
            let lo = a[from];
            let hi = lo;
            for (let k = from + 1; k < to; k++) {
                const v = a[k];
                if (v < lo) lo = v;
                else if (v > hi) hi = v;
            }
            peaks[2 * c] = lo;
            peaks[2 * c + 1] = hi;
        }
        this.port.postMessage({ type: "frame", peaks, size: n, write: this.heads[0], read: this.heads[1] },
            [peaks.buffer]);
    }

    process(inputs, outputs) {
        const out = outputs[0];
        const frames = out[0].length;
        const result = this.pd.process(frames, this.input(inputs, frames), CHANNELS_IN, CHANNELS_OUT);
        for (let c = 0; c < out.length; c++) {
            const ch = out[c];
            for (let i = 0; i < frames; i++) ch[i] = result[CHANNELS_OUT * i + (c % 2)];
        }
        this.heads[0] = result[CHANNELS_OUT * (frames - 1) + 2];
        this.heads[1] = result[CHANNELS_OUT * (frames - 1) + 3];
        this.sinceFrame += frames;
        if (this.sinceFrame >= sampleRate / 60) {
            this.sinceFrame = 0;
            this.frame();
        }
        return true;
    }
}

registerProcessor("scrivel", ScrivelProcessor);
