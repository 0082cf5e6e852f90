// What the three drivers share.
import { execFileSync } from "node:child_process";

// An address on this machine (or one that goes nowhere).
export const local = (u) => /^(https?|wss?):\/\/(127\.0\.0\.1|localhost)(:\d+)?\//.test(u) ||
    /^(data|blob|about):/.test(u);

export const which = (name) =>
    execFileSync("sh", ["-c", 'command -v "$0"', name], { encoding: "utf8" }).trim();

// The body of an async function run in the page with one argument, for a
// driver that takes a script's text (WebDriver's execute/async).
export const asyncScript = (fn) => `const done = arguments[arguments.length - 1];
Promise.resolve().then(() => (${fn})(arguments[0])).then(
    (value) => done({ value: value === undefined ? null : value }),
    (e) => done({ error: String(e && e.stack || e) }));`;
