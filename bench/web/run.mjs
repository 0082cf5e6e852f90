// The in-browser speed table of bench/README.md: scrivel~ against tabwrite~ in
// the same WebAssembly Pd, one-lane and SIMD builds, in the page's tests' three
// engines (chromium, firefox-esr, WebKitGTK's MiniBrowser), each started by the
// tests' own driver, one engine after another in one run.
//   xvfb-run -a node bench/web/run.mjs WEB_DIR NODE_DIR [ENGINE ...]
// WEB_DIR: the page's folder (build/cross/emscripten/web); NODE_DIR: where the
// tests' npm ci installed the drivers and their packages (build/web-node).
// WebKit needs the X display (xvfb-run); without it, name the other engines.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";

const [webDir, nodeDir, ...named] = process.argv.slice(2);
const engines = named.length ? named : ["chromium", "firefox", "webkit"];
const benchDir = path.dirname(fileURLToPath(import.meta.url));
const types = { ".js": "text/javascript", ".wasm": "application/wasm", ".html": "text/html" };
const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://x").pathname;
    const file = url.startsWith("/bench/") ? path.join(benchDir, url.slice(7)) : path.join(webDir, url);
    fs.readFile(file, (err, data) => {
        if (err) { res.writeHead(404); res.end(); return; }
        res.writeHead(200, { "content-type": types[path.extname(file)] || "text/plain" });
        res.end(data);
    });
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const base = `http://127.0.0.1:${server.address().port}`;
const cases = [
    { name: "tabwrite~", writer: "tabwrite~", speed: 1 },
    { name: "scrivel~ speed 1", writer: "scrivel~", speed: 1 },
    { name: "scrivel~ speed 0.25", writer: "scrivel~", speed: 0.25 },
    { name: "scrivel~ speed 8", writer: "scrivel~", speed: 8 },
];
const rows = [];
for (const engine of engines) {
    const driver = await import(path.join(path.resolve(nodeDir), "drivers", engine + ".mjs"));
    const b = await driver.launch({});
    try {
        await b.goto(base + "/bench/blank.html");
        const version = await b.evaluate(() => navigator.userAgent);
        for (const wasm of ["pd.wasm", "pd-simd.wasm"]) {
            const r = await b.evaluate(async ([w, c]) => {
                const { bench } = await import("/bench/bench.js");
                return bench(w, c);
            }, [wasm, cases]);
            rows.push({ engine, wasm, r });
        }
        console.log(engine + ": " + version);
    } finally {
        await b.close();
    }
}
console.log("| engine | build | " + cases.map((c) => c.name).join(" | ") + " | speed 1 / tabwrite~ |");
console.log("|---|---|" + cases.map(() => "---:|").join("") + "---:|");
for (const { engine, wasm, r } of rows) {
    console.log(`| ${engine} | ${wasm} | ` + cases.map((c) => r[c.name].toFixed(2)).join(" | ") +
        ` | ${(r["scrivel~ speed 1"] / r["tabwrite~"]).toFixed(2)} |`);
}
server.close();
process.exit(0);
