#!/usr/bin/env python3
"""Checks a Linux plug-in file built for another architecture: it is a shared
object for that machine (and, on 32-bit ARM, for the hard-float ABI), it needs
no library but the C library and libm (so libgcc's helpers, such as armv7's
division, are inside it), and Pd's entry point is the one symbol it defines.

    usage: check_elf.py READELF MACHINE FILE     (MACHINE as readelf names it)
"""

import re
import subprocess
import sys

ALLOWED_NEEDED = {"libc.so.6", "libm.so.6"}
ENTRY_POINT = "scrivel_tilde_setup"


def readelf(tool, *args):
    return subprocess.run([tool, "-W"] + list(args), check=True, stdout=subprocess.PIPE,
                          universal_newlines=True).stdout


def problems(tool, machine, path):
    found = []
    header = readelf(tool, "-h", path)
    fields = dict(re.findall(r"^\s*([^:]+):\s*(.*?)\s*$", header, re.M))
    if not fields.get("Type", "").startswith("DYN"):
        found.append("not a shared object: %s" % fields.get("Type"))
    if fields.get("Machine") != machine:
        found.append("built for %s, not %s" % (fields.get("Machine"), machine))
    if machine == "ARM" and "hard-float ABI" not in fields.get("Flags", ""):
        found.append("not the hard-float ABI: %s" % fields.get("Flags"))

    needed = set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]",
                            readelf(tool, "-d", path)))
    if needed - ALLOWED_NEEDED:
        found.append("needs %s" % ", ".join(sorted(needed - ALLOWED_NEEDED)))

    defined, helpers = [], []
    for line in readelf(tool, "--dyn-syms", path).splitlines():
        cols = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(cols) < 8 or not cols[0].endswith(":") or cols[4] not in ("GLOBAL", "WEAK"):
            continue
        name = cols[7].split("@")[0]
        if cols[6] == "UND":
            if name.startswith("__aeabi_") or name.startswith("__gcc_"):
                helpers.append(name)
        else:
            defined.append(name)
    if defined != [ENTRY_POINT]:
        found.append("defines %s, not only %s" % (defined, ENTRY_POINT))
    if helpers:
        found.append("takes compiler helpers from outside: %s" % ", ".join(helpers))
    return found


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    found = problems(*argv[1:])
    for p in found:
        print("%s: %s" % (argv[3], p))
    if not found:
        print("%s: a plug-in for %s that needs only %s and defines only %s" % (
            argv[3], argv[2], " and ".join(sorted(ALLOWED_NEEDED)), ENTRY_POINT))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
