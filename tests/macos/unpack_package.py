#!/usr/bin/env python3
"""Makes the deken package and unpacks it twice under OUT: OUT/pd/scrivel~ with
the 32-bit Pd's macOS file as the only plug-in, OUT/pd64/scrivel~ with Pd64's,
so that a Linux Pd given that folder can load nothing but the Mach-O file.

usage: unpack_package.py CMAKE DEKEN.CMAKE OUT"""
import glob
import os
import shutil
import subprocess
import sys
import zipfile

KEEP = {"pd": "scrivel~.d_fat", "pd64": "scrivel~.darwin-fat-64.so"}


def main():
    cmake, script, out = sys.argv[1:]
    shutil.rmtree(out, True)
    os.makedirs(out)
    env = dict(os.environ)
    env.pop("SCRIVEL_PLUGINS", None)
    subprocess.run([cmake, "-DOUT=" + out, "-P", script], check=True, env=env)
    (dek,) = glob.glob(os.path.join(glob.escape(out), "*.dek"))
    for flavour, keep in KEEP.items():
        with zipfile.ZipFile(dek) as z:
            z.extractall(os.path.join(out, flavour))
        folder = os.path.join(out, flavour, "scrivel~")
        plugins = [f for f in os.listdir(folder) if f.startswith("scrivel~.")]
        if keep not in plugins:
            print("no %s in %s" % (keep, dek))
            return 1
        for f in plugins:
            if f != keep:
                os.remove(os.path.join(folder, f))
        print("%s: %s" % (folder, " ".join(sorted(os.listdir(folder)))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
