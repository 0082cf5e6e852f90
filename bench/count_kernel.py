#!/usr/bin/env python3
"""Instructions per sample and per written point inside scrivel_perform, for every
mode and head movement of scenarios.h, counted by callgrind (exact and repeatable).

usage: count_kernel.py BUILD_DIR [CASE_SUBSTRING ...]
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

MODES = ["hold", "ramp", "hold+dub", "ramp+dub"]


def count(tool, mode, case, tmp):
    out = os.path.join(tmp, f"cg.{mode}.{case.replace('/', '_')}")
    run = subprocess.run(
        ["valgrind", "--tool=callgrind", "--toggle-collect=scrivel_perform",
         f"--callgrind-out-file={out}", tool, mode, case],
        capture_output=True, text=True, check=True)
    samples, points = map(float, re.search(r"samples (\d+) points (\d+)", run.stdout).groups())
    with open(out) as f:
        ir = next(int(l.split()[1]) for l in f if l.startswith(("summary:", "totals:")))
    return ir / samples, (ir / points if points else float("nan")), points / samples


def main():
    build = sys.argv[1]
    wanted = sys.argv[2:]
    tool = os.path.join(build, "bench", "kernel_count")
    cases = subprocess.run([tool, "list"], capture_output=True, text=True,
                           check=True).stdout.split()
    cases = [c for c in cases if not wanted or any(w in c for w in wanted)]
    with tempfile.TemporaryDirectory() as tmp, \
            concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        jobs = {(m, c): pool.submit(count, tool, m, c, tmp) for c in cases for m in MODES}
        print("Instructions inside scrivel_perform (callgrind): per sample / per written point\n")
        print("| case | points/sample | " + " | ".join(MODES) + " |")
        print("|---|---:|" + "---:|" * len(MODES))
        for c in cases:
            cells = []
            pps = 0
            for m in MODES:
                per_sample, per_point, pps = jobs[(m, c)].result()
                cells.append(f"{per_sample:.4g} / {per_point:.3g}")
            print(f"| {c} | {pps:.3g} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
