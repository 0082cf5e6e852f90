// Runs a web Pd module (ARG: its .wasm) under node with the page's glue on a
// patch where [scrivel~ t] writes 0.5 along a table of 16 points, and prints
// the console lines and the table as JSON.
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [wasm, glue] = process.argv.slice(2);
const { WebPd } = await import(pathToFileURL(path.resolve(glue)).href);
const lines = [];
const pd = new WebPd(new WebAssembly.Module(fs.readFileSync(wasm)), (l) => lines.push(l));
pd.init(48000);
pd.open(["#N canvas 0 50 450 300 12;", "#X obj 10 10 array define t 16;", "#X obj 10 40 scrivel~ t;",
    "#X obj 10 80 sig~ 0.5;", "#X obj 10 120 phasor~ 3000;", "#X obj 10 150 *~ 16;",
    "#X connect 2 0 1 0;", "#X connect 3 0 4 0;", "#X connect 4 0 1 1;"].join("\n"));
pd.send("; pd dsp 1");
pd.process(128, new Float32Array(256), 2, 4);
console.log(JSON.stringify({ lines, table: Array.from(pd.array("t")) }));
