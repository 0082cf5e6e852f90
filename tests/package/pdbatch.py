"""Runs the real Pd in batch mode on a patch and returns its console lines.

Pd exits 0 even when a box fails to create, so callers judge the console:
`problems` picks out the lines that say something went wrong."""

import os
import struct
import subprocess

BANNER = "[scrivel~] version .3 test1: Pd port of Orvane class by Tavrin"
PD = os.environ.get("SCRIVEL_PD", "pd")


def run_pd(patch_path, paths=(), env=None, timeout=60):
    argv = [PD, "-nogui", "-nosound", "-batch", "-noprefs", "-nrt", "-stderr"]
    for p in paths:
        argv += ["-path", p]
    argv += ["-open", patch_path]
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          env=env, timeout=timeout, cwd=os.path.dirname(patch_path))
    return proc.stdout.decode("utf-8", "replace").splitlines()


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


def read_float_wav(path):
    """The samples of a mono 32-bit float WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("%s: not a WAV file" % path)
    at, bits = 12, None
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if tag == b"fmt ":
            bits = struct.unpack("<HHIIHH", body[:16])[5]
        elif tag == b"data":
            if bits != 32:
                raise ValueError("%s: %r-bit samples" % (path, bits))
            return list(struct.unpack("<%df" % (len(body) // 4), body))
        at += 8 + size + (size & 1)
    raise ValueError("%s: no data chunk" % path)
