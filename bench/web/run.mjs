// The in-browser speed table of bench/README.md: scrivel~ against tabwrite~ in
// the same WebAssembly Pd, one-lane and SIMD builds, in Debian's chromium
// (headless, driven by playwright-core as in the page's tests).
//   node bench/web/run.mjs WEB_DIR NODE_DIR
// WEB_DIR: the page's folder (build/cross/emscripten/web); NODE_DIR: where npm
// installed playwright-core (build/web-node).
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const [webDir, nodeDir] = process.argv.slice(2);
const { chromium } = await import(path.join(path.resolve(nodeDir), "node_modules/playwright-core/index.mjs"));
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
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "scrivel-bench-"));
const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const executablePath = process.env.CHROMIUM ||
    execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
const context = await chromium.launchPersistentContext(profile, { executablePath, headless: true, args });
const page = context.pages()[0] || await context.newPage();
await page.goto(base + "/bench/blank.html");
const cases = [
    { name: "tabwrite~", writer: "tabwrite~", speed: 1 },
    { name: "scrivel~ speed 1", writer: "scrivel~", speed: 1 },
    { name: "scrivel~ speed 0.25", writer: "scrivel~", speed: 0.25 },
    { name: "scrivel~ speed 8", writer: "scrivel~", speed: 8 },
];
const results = {};
for (const wasm of ["pd.wasm", "pd-simd.wasm"]) {
    results[wasm] = await page.evaluate(async ([w, c]) => {
        const { bench } = await import("/bench/bench.js");
        return bench(w, c);
    }, [wasm, cases]);
}
console.log("chromium " + (await context.browser()?.version?.() || execFileSync(executablePath, ["--version"], { encoding: "utf8" }).trim()));
console.log("| build | " + cases.map((c) => c.name).join(" | ") + " | speed 1 / tabwrite~ |");
console.log("|---|" + cases.map(() => "---|").join("") + "---|");
for (const [wasm, r] of Object.entries(results)) {
    console.log(`| ${wasm} | ` + cases.map((c) => r[c.name].toFixed(2)).join(" | ") +
        ` | ${(r["scrivel~ speed 1"] / r["tabwrite~"]).toFixed(2)} |`);
}
await context.close();
fs.rmSync(profile, { recursive: true, force: true });
server.close();
