// Run before the page's own scripts: the tests' static server puts it first in
// index.html's head. It keeps what the page says on its console and its uncaught
// errors (for an engine whose driver does not report them), and sets up the
// state the address asks for:
//   ?no=worklet   the browser's AudioWorkletNode taken away;
//   ?no=simd      WebAssembly.validate() says no to SIMD code (for an engine
//                 that cannot turn SIMD off itself);
//   ?start=load   Start called at load, with no click (so with no user
//                 activation: an autoplay policy then keeps audio suspended).
(() => {
    const seen = { console: [], errors: [] };
    window.__scrivelTest = seen;
    for (const type of ["error", "warn"]) {
        const original = console[type].bind(console);
        console[type] = (...args) => {
            seen.console.push({ type: type === "warn" ? "warning" : type, text: args.map(String).join(" ") });
            original(...args);
        };
    }
    window.addEventListener("error", (e) => seen.errors.push(String(e.message || e)));
    window.addEventListener("unhandledrejection", (e) => seen.errors.push(String(e.reason)));
    const asked = new URLSearchParams(location.search);
    if (asked.get("no") === "worklet") delete window.AudioWorkletNode;
    if (asked.get("no") === "simd") {
        const validate = WebAssembly.validate;
        WebAssembly.validate = (bytes) => {
            const b = new Uint8Array(bytes.buffer || bytes);
            return b.includes(253) ? false : validate(bytes);
        };
    }
    if (asked.get("start") === "load")
        window.addEventListener("load", () => setTimeout(() => window.scrivel.start(), 0));
})();
