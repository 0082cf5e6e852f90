"""Runs the real Pd in batch mode on a patch file and returns its console lines.

Unlike the integration rig (tests/integration/pdrig.py, whose banner and WAV
reader are reused here), it gives Pd no -path of its own, and takes the
environment, so a test can start a fresh Pd with a HOME of its choosing.
Pd exits 0 even when a box fails to create, so callers judge the console:
`problems` picks out the lines that say something went wrong."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "integration"))
from pdrig import BANNER, read_float_wav  # noqa: E402,F401

PD = os.environ.get("SCRIVEL_PD", "pd")


def run_pd(patch_path, paths=(), env=None, timeout=60):
    argv = [PD, "-nogui", "-nosound", "-batch", "-noprefs", "-nrt", "-stderr"]
    for p in paths:
        argv += ["-path", p]
    argv += ["-open", patch_path]
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          env=env, timeout=timeout, cwd=os.path.dirname(patch_path))
    return proc.stdout.decode("utf-8", "replace").splitlines()


def scratch(test, prefix):
    """A fresh folder, removed when `test` (a TestCase or its class) is done."""
    path = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, path, True)
    return path


def problems(lines):
    return [l for l in lines if "error" in l.lower() or "couldn't create" in l]


def write_patch(path, lines):
    """A patch from its box lines; every patch here quits on its own."""
    with open(path, "w") as f:
        f.write("#N canvas 0 50 600 400 12;\n" + "\n".join(lines) + "\n")
    return path


def creating(names):
    """Box lines of a patch that creates `names` and quits at load."""
    lines = ["#X obj 10 %d %s;" % (30 * (i + 2), n) for i, n in enumerate(names)]
    lines += ["#X obj 10 10 loadbang;", "#X msg 10 30 \\; pd quit;",
              "#X connect %d 0 %d 0;" % (len(names), len(names) + 1)]
    return lines
