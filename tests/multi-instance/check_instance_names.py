#!/usr/bin/env python3
"""Checks that built plug-in files (and the static library) take none of the names
that a multi-instance Pd (PDINSTANCE: libpd apps, plug-in hosts) keeps per
instance: there s_signal and its kin are fields of each instance and pd_this is
a per-thread pointer, so a file that takes one of them from an ordinary Pd's
headers fails to load ("undefined symbol: s_signal").

The names a file takes from outside are read as the host binutils read them:
`nm` for ELF files (any architecture) and archives, `objdump -p` for the import
tables of Windows DLLs, llvm-nm for Mach-O files (every slice of a universal one;
a C name is spelt there with a leading underscore).

usage: check_instance_names.py [--build DIR [--expect NAME]...] FILE...
  (the options as for check_no_fma.py: every cross build's plug-in is checked too)
"""
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "windows"))
from check_no_fma import check_built_files  # noqa: E402
from check_dll import parse_imports  # noqa: E402

# Fields of t_pdinstance in a PDINSTANCE build; globals in an ordinary one.
PER_INSTANCE = {"s_pointer", "s_float", "s_symbol", "s_bang", "s_list", "s_anything",
                "s_signal", "s__N", "s__X", "s_x", "s_y", "s_",
                # an ordinary build's pd_this is &pd_maininstance
                "pd_this", "pd_maininstance"}


def taken_names(path):
    """The names the file takes from outside, without symbol versions."""
    with open(path, "rb") as f:
        head = f.read(4)
    if head in (b"\xca\xfe\xba\xbe", b"\xcf\xfa\xed\xfe"):
        nm = shutil.which("llvm-nm-14") or shutil.which("llvm-nm")
        if nm is None:
            raise SystemExit("no llvm-nm for the Mach-O file %s (install llvm-14)" % path)
        out = subprocess.run([nm, "--undefined-only", path], check=True, capture_output=True,
                             text=True).stdout
        # One name a line, under a line naming each slice's architecture.
        names = {line.strip() for line in out.splitlines()
                 if line.strip() and not line.rstrip().endswith(":")}
        return {n[1:] if n.startswith("_") else n for n in names}
    head = head[:2]
    if head == b"MZ":
        out = subprocess.run(["objdump", "-p", path], check=True, capture_output=True,
                             text=True).stdout
        names = set()
        for imported in parse_imports(out).values():
            names |= imported
        return names
    out = subprocess.run(["nm", "--undefined-only", "-D" if head == b"\x7fE" else "-g", path],
                         check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        m = re.match(r"\s*[Uuvw]\s+(\S+)$", line)
        if m:
            names.add(m.group(1).split("@")[0])
    return names


def check(path):
    names = taken_names(path)
    bad = sorted(names & PER_INSTANCE)
    print("%-4s %s (%d names taken%s)" % ("FAIL" if bad or not names else "ok", path, len(names),
                                          ", per-instance: " + ", ".join(bad) if bad else ""))
    if not names:
        return ["takes no name at all: not read"]
    return ["takes %s" % ", ".join(bad)] if bad else []


def main():
    return check_built_files(check)


if __name__ == "__main__":
    sys.exit(main())
