#!/usr/bin/env python3
"""scrivel~ against Pd's plainest table writers, in the real Pd (batch mode).

Builds a patch with one shared value generator and one shared position generator
feeding M writers, each on its own table: scrivel~, cyclone's poke~, Pd's tabwrite~
(re-armed by a metro so it never stops) or nothing at all. Then

  --wall N       runs the patches alternately N times each and reports, per writer,
                 the median wall time, the median ratio to poke~ (pairs run back to
                 back) and the cost per object and sample over the empty patch;
  --callgrind    counts instructions with collection limited to Pd's dsp_tick and
                 reports, per object and sample, the instructions of the writer's own
                 code (its perform routine) and of the whole tick over the empty patch.

usage: PYTHONPATH=tests bench/pd_bench.py PLUGIN_DIR [--objects M] [--size N]
           [--speed S] [--counter] [--mode hold|ramp|hold+dub|ramp+dub] [--seconds T]
           [--heads H]
           [--wall RUNS] [--callgrind] [--writers a,b,...]
(tests/pdharness, the tests' harness, writes the patches and runs Pd.)
"""
import argparse
import os
import re
import statistics
import tempfile
import time

from pdharness.patch import Patch
from pdharness.pd import command, run

RATE = 48000
BLOCK = 64
WRITERS = ["scrivel", "poke", "tabwrite", "none"]


def patch(writer, objects, size, speed, counter, seconds, mode="ramp", heads=1):
    p = Patch()
    boot = p.obj("loadbang")
    p.connect(boot, p.msg("; pd dsp 1"))
    quit_delay = p.obj(f"del {seconds * 1000.0:.0f}")
    p.connect(boot, quit_delay)
    p.connect(quit_delay, p.msg("; pd quit"))
    value = p.obj("osc~ 440")
    if counter:
        # An ever-growing counter, started beyond the end: the object wraps it.
        step = p.obj(f"sig~ {speed}")
        pos = p.obj("rpole~ 1")
        p.connect(step, pos)
        start = p.obj(f"+~ {3 * size}")
        p.connect(pos, start)
        pos = start
    else:
        phase = p.obj(f"phasor~ {speed * RATE / size}")
        pos = p.obj(f"*~ {size}")
        p.connect(phase, pos)
    arm = None
    if writer == "tabwrite":
        # Re-armed well before the table is full, so it writes every sample.
        arm = p.obj(f"metro {0.5 * 1000.0 * size / RATE}")
        p.connect(boot, arm)
    flags = None
    if writer == "scrivel" and mode != "ramp":
        # The mode's flags, set once before the first block.
        flags = p.msg(f"interp {int('ramp' in mode)}, overdub {int('dub' in mode)}")
        p.connect(boot, flags)
    for i in range(objects):
        p.obj(f"table bench{i} {size}")
        if writer == "scrivel":
            # With several heads, one object for each `heads` tables.
            if i % heads:
                continue
            names = " ".join(f"bench{j}" for j in range(i, min(i + heads, objects)))
            w = p.obj(f"scrivel~ {names}")
            p.connect(value, w)
            p.connect(pos, w, inlet=1)
            if flags is not None:
                p.connect(flags, w)
        elif writer == "poke":
            w = p.obj(f"poke~ bench{i}")
            p.connect(value, w)
            p.connect(pos, w, inlet=1)
        elif writer == "tabwrite":
            w = p.obj(f"tabwrite~ bench{i}")
            p.connect(value, w)
            p.connect(arm, w)
    return p


def pd_command(pd, plugin_dir, patch_file):
    return command([pd], patch_file, [plugin_dir, "/usr/lib/pd/extra/cyclone"],
                   options=["-r", str(RATE)])


def finish(cmd):
    """Runs Pd's command line to its end; fails if it fails."""
    code, console = run(cmd, timeout=None)
    if code != 0:
        raise SystemExit("%s: exit code %d\n%s" % (" ".join(cmd), code, "\n".join(console)))


def wall(cmd):
    t = time.perf_counter()
    finish(cmd)
    return time.perf_counter() - t


def callgrind(cmd, out):
    finish(["valgrind", "--tool=callgrind", "--toggle-collect=dsp_tick",
            f"--callgrind-out-file={out}"] + cmd)
    return parse_callgrind(out)


def parse_callgrind(path):
    """Total instructions and self instructions per (object file, function)."""
    names = {"ob": {}, "fn": {}}
    ob = fn = None
    selfcost = {}
    total = 0
    skip_next = False
    with open(path) as f:
        for line in f:
            m = re.match(r"(ob|fn|fl|fi|fe|cob|cfn|cfi|cfl)=(?:\((\d+)\))?\s*(.*)", line)
            if m:
                kind, ident, name = m.groups()
                table = names.get(kind.lstrip("c") if kind in ("cob", "cfn") else kind)
                if table is not None and ident is not None:
                    if name:
                        table[ident] = name
                    name = table.get(ident, name)
                if kind == "ob":
                    ob = name
                elif kind == "fn":
                    fn = name
                continue
            if line.startswith("calls="):
                skip_next = True
                continue
            if line.startswith(("summary:", "totals:")):
                total = int(line.split()[1])
                continue
            if line[:1].isdigit() or line[:1] in "+-*":
                if skip_next:
                    skip_next = False
                    continue
                parts = line.split()
                if len(parts) >= 2:
                    selfcost[(ob, fn)] = selfcost.get((ob, fn), 0) + int(parts[1])
    return total, selfcost


def own_code(writer, selfcost):
    """Instructions in the writer's own perform code."""
    pattern = {"scrivel": r"scrivel~\.(pd_linux|linux-amd64-64\.so)",
               "poke": r"poke~\.pd_linux"}.get(writer)
    total = 0
    for (ob, fn), ir in selfcost.items():
        if pattern and ob and re.search(pattern, ob):
            total += ir
        elif writer == "tabwrite" and fn and "tabwrite_tilde_perform" in fn:
            total += ir
    return total


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("plugin_dir")
    ap.add_argument("--objects", type=int, default=64)
    ap.add_argument("--size", type=int, default=1024)
    ap.add_argument("--speed", type=float, default=1.0)
    ap.add_argument("--counter", action="store_true")
    ap.add_argument("--mode", choices=["hold", "ramp", "hold+dub", "ramp+dub"],
                    default="ramp", help="scrivel~'s flags (interp, overdub)")
    ap.add_argument("--seconds", type=float, default=None)
    ap.add_argument("--heads", type=int, default=1,
                    help="scrivel~'s heads per object: M tables, M / HEADS objects")
    ap.add_argument("--wall", type=int, default=0)
    ap.add_argument("--callgrind", action="store_true")
    ap.add_argument("--writers", default=",".join(WRITERS))
    ap.add_argument("--pd", default="pd",
                    help="the Pd program (a Pd64 with plugin_dir holding the Pd64 plug-in)")
    a = ap.parse_args()
    writers = a.writers.split(",")
    if "none" not in writers:
        writers.append("none")
    with tempfile.TemporaryDirectory() as tmp:
        def files(seconds):
            out = {}
            for w in writers:
                path = os.path.join(tmp, f"{w}-{seconds}.pd")
                out[w] = patch(w, a.objects, a.size, a.speed, a.counter, seconds,
                               a.mode, a.heads).write(path)
            return out

        desc = (f"{a.objects} objects, {a.size}-point tables, "
                f"{'counter from 3N' if a.counter else 'in range'}, speed {a.speed:g}, "
                f"scrivel~ {a.mode}" + (f", {a.heads} heads an object" if a.heads > 1 else ""))
        if a.callgrind:
            seconds = a.seconds or 1.0
            samples = seconds * RATE * a.objects
            results = {w: callgrind(pd_command(a.pd, os.path.abspath(a.plugin_dir), p),
                                    os.path.join(tmp, f"cg.{w}"))
                       for w, p in files(seconds).items()}
            base = results["none"][0]
            print(f"callgrind, dsp_tick only, {desc}, {seconds:g} s")
            print(f"{'writer':10} {'own code /sample':>17} {'tick over empty /sample':>24}")
            for w in writers:
                if w == "none":
                    continue
                total, selfcost = results[w]
                own = own_code(w, selfcost)
                own = f"{own / samples:.2f}" if own else "-"
                print(f"{w:10} {own:>17}"
                      f" {(total - base) / samples:24.2f}")
        if a.wall:
            seconds = a.seconds or 60.0
            samples = seconds * RATE * a.objects
            paths = files(seconds)
            cmd = {w: pd_command(a.pd, os.path.abspath(a.plugin_dir), p) for w, p in paths.items()}
            times = {w: [] for w in writers}
            for _ in range(a.wall):
                for w in writers:
                    times[w].append(wall(cmd[w]))
            print(f"wall time, {desc}, {seconds:g} s of audio, {a.wall} alternating runs")
            empty = statistics.median(times["none"])
            print(f"{'writer':10} {'median s':>9} {'ratio to poke~':>15} {'ns/object/sample':>17}")
            for w in writers:
                med = statistics.median(times[w])
                ratio = ""
                if "poke" in times and w != "none":
                    ratio = f"{statistics.median(x / y for x, y in zip(times[w], times['poke'])):.3f}"
                per = (med - empty) / samples * 1e9 if w != "none" else float("nan")
                print(f"{w:10} {med:9.3f} {ratio:>15} {per:17.3f}")


if __name__ == "__main__":
    main()
