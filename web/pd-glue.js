// The page's Pd (pd.wasm) inside a JavaScript scope: the imports it needs and a
// few calls around its exports. It runs where an AudioWorklet runs, which has no
// fetch, no TextDecoder and no timers: the module comes in compiled, strings are
// turned to and from bytes here, and what the C library asks of a file system
// or a network is refused (ENOSYS): the patch comes in as text.
const ENOSYS = 52;

function utf8(text) {
    const bytes = [];
    for (const ch of text) {
        let c = ch.codePointAt(0);
        if (c < 0x80) bytes.push(c);
        else if (c < 0x800) bytes.push(0xc0 | (c >> 6), 0x80 | (c & 63));
        else if (c < 0x10000) bytes.push(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
        else bytes.push(0xf0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
    }
    return bytes;
}

function fromUtf8(bytes) {
    let s = "";
    for (let i = 0; i < bytes.length; i++) {
        const b = bytes[i];
        let c = b;
        if (b >= 0xf0) c = ((b & 7) << 18) | ((bytes[++i] & 63) << 12) | ((bytes[++i] & 63) << 6) | (bytes[++i] & 63);
        else if (b >= 0xe0) c = ((b & 15) << 12) | ((bytes[++i] & 63) << 6) | (bytes[++i] & 63);
        else if (b >= 0xc0) c = ((b & 31) << 6) | (bytes[++i] & 63);
        s += String.fromCodePoint(c);
    }
    return s;
}

export class WebPd {
    // `module` is pd.wasm compiled; `print` takes each console line.
    constructor(module, print) {
        this.print = print;
        this.pending = { 1: [], 2: [] };
        const given = {
            env: {
                web_print: (p) => this.print(this.string(p)),
                emscripten_notify_memory_growth: () => {},
            },
            wasi_snapshot_preview1: {
                clock_time_get: (id, precision, out) => {
                    this.view().setBigUint64(out, BigInt(Date.now()) * 1000000n, true);
                    return 0;
                },
                environ_sizes_get: (count, size) => {
                    this.view().setUint32(count, 0, true);
                    this.view().setUint32(size, 0, true);
                    return 0;
                },
                environ_get: () => 0,
                fd_write: (fd, iovs, n, written) => this.fdWrite(fd, iovs, n, written),
                proc_exit: (code) => {
                    throw new Error("pd exited with " + code);
                },
            },
        };
        const imports = { env: {}, wasi_snapshot_preview1: {} };
        for (const imp of WebAssembly.Module.imports(module)) {
            if (imp.kind !== "function") continue;
            const fn = given[imp.module] && given[imp.module][imp.name];
            const refused = imp.module === "env" ? () => -ENOSYS : () => ENOSYS;
            (imports[imp.module] = imports[imp.module] || {})[imp.name] = fn || refused;
        }
        this.instance = new WebAssembly.Instance(module, imports);
        this.x = this.instance.exports;
        if (this.x._initialize) this.x._initialize();
        this.names = new Map();
        this.frames = 0;
        this.inPtr = 0;
    }

    view() {
        return new DataView(this.x.memory.buffer);
    }

    bytes() {
        return new Uint8Array(this.x.memory.buffer);
    }

    string(p) {
        const b = this.bytes();
        let end = p;
        while (b[end]) end++;
        return fromUtf8(b.subarray(p, end));
    }

    // A C string in the module's memory, to be freed by the caller.
    cstring(text) {
        const bytes = utf8(text);
        const p = this.x.malloc(bytes.length + 1);
        const b = this.bytes();
        b.set(bytes, p);
        b[p + bytes.length] = 0;
        return p;
    }

    // A name kept for the whole run (array names are looked up every frame).
    name(text) {
        let p = this.names.get(text);
        if (!p) this.names.set(text, (p = this.cstring(text)));
        return p;
    }

    fdWrite(fd, iovs, n, written) {
        const v = this.view();
        const b = this.bytes();
        let total = 0;
        for (let i = 0; i < n; i++) {
            const p = v.getUint32(iovs + 8 * i, true);
            const len = v.getUint32(iovs + 8 * i + 4, true);
            for (let k = 0; k < len; k++) {
                const c = b[p + k];
                if (c === 10) {
                    if (this.pending[fd]) this.print(fromUtf8(this.pending[fd]));
                    this.pending[fd] = [];
                } else if (this.pending[fd]) this.pending[fd].push(c);
            }
            total += len;
        }
        v.setUint32(written, total, true);
        return 0;
    }

    init(rate) {
        return this.x.web_init(rate);
    }

    open(text) {
        const p = this.cstring(text);
        const r = this.x.web_open(p);
        this.x.free(p);
        return r;
    }

    // Messages in Pd's syntax: "; pd dsp 1; loop-speed 2".
    send(text) {
        const p = this.cstring(text);
        this.x.web_eval(p);
        this.x.free(p);
    }

    // The array's points as a view into the module's memory (valid until the
    // next call into Pd), or null.
    array(name) {
        const sizeAt = this.x.malloc(4);
        const p = this.x.web_array(this.name(name), sizeAt);
        const n = this.view().getInt32(sizeAt, true);
        this.x.free(sizeAt);
        return p ? new Float32Array(this.x.memory.buffer, p, n) : null;
    }

    // `frames` frames (a multiple of 64) of `inputs` channels, interleaved,
    // through Pd; returns the interleaved output of `outputs` channels, a
    // view valid until the next call.
    process(frames, input, inputs, outputs) {
        if (frames !== this.frames) {
            if (this.inPtr) this.x.free(this.inPtr);
            this.inPtr = this.x.malloc(frames * (inputs + outputs) * 4);
            this.outPtr = this.inPtr + frames * inputs * 4;
            this.frames = frames;
        }
        new Float32Array(this.x.memory.buffer, this.inPtr, frames * inputs).set(input);
        this.x.web_process(frames / 64, this.inPtr, this.outPtr);
        return new Float32Array(this.x.memory.buffer, this.outPtr, frames * outputs);
    }
}
