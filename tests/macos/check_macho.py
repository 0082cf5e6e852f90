#!/usr/bin/env python3
"""Checks the macOS plug-ins as a Mac would see them: each FILE is a universal
bundle of exactly an x86_64 slice (minimum macOS 10.9) and an arm64 slice
(minimum macOS 11.0); each slice links libSystem alone, imports nothing but
the names in DEF (Pd's API, looked up in Pd's process) and the libSystem names
the stub TBD lists, has no weak binds, and exports the setup function alone;
the arm64 slice carries an ad-hoc signature whose page hashes match it.

usage: check_macho.py TBD FILE DEF [FILE DEF]..."""
import re
import struct
import sys

from macho import Header, Malformed, signature_problems, slices

MINIMUM = {"x86_64": "10.9", "arm64": "11.0"}
LIBSYSTEM = "/usr/lib/libSystem.B.dylib"
SETUP = "_scrivel_tilde_setup"


def pd_names(path):
    """The names a .def file lists, as a Mach-O file spells them (_name)."""
    names = set()
    with open(path) as f:
        for line in f:
            m = re.match(r"\s+([A-Za-z_][A-Za-z0-9_]*)", line)
            if m:
                names.add("_" + m.group(1))
    return names


def tbd_names(path):
    with open(path) as f:
        text = f.read()
    return set(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", text.split("symbols:", 1)[1].split("...")[0]))


def check_slice(arch, data, pd, libsystem):
    header = Header(data)
    problems = []
    if header.filetype != 8:
        problems.append("file type %d, not a bundle" % header.filetype)
    if header.minimum_macos() != MINIMUM[arch]:
        problems.append("minimum macOS %s, not %s" % (header.minimum_macos(), MINIMUM[arch]))
    if header.dylibs() != [LIBSYSTEM]:
        problems.append("links %s, not libSystem alone" % header.dylibs())
    if header.weak_binds():
        problems.append("weak binds")
    for name, lib in header.imports():
        if lib == "flat lookup" and name not in pd:
            problems.append("imports %s from Pd, which Pd does not export" % name)
        elif lib == LIBSYSTEM and name not in libsystem:
            problems.append("imports %s from libSystem, which the stub does not list" % name)
        elif lib not in ("flat lookup", LIBSYSTEM):
            problems.append("binds %s to %s" % (name, lib))
    if header.exports() != [SETUP]:
        problems.append("exports %s, not %s alone" % (header.exports(), SETUP))
    if arch == "arm64":
        problems += signature_problems(data)
    print("%-4s %s slice: minimum macOS %s, %d imports, exports %s%s"
          % ("FAIL" if problems else "ok", arch, header.minimum_macos(), len(header.imports()),
             ", ".join(header.exports()), ", signed" if arch == "arm64" else ""))
    return problems


def check(path, pd, libsystem):
    with open(path, "rb") as f:
        data = f.read()
    try:
        found = slices(data)
        if sorted(found) != sorted(MINIMUM):
            return ["slices %s, not x86_64 and arm64" % sorted(found)]
        return [p for arch in sorted(found) for p in check_slice(arch, found[arch], pd, libsystem)]
    except (Malformed, struct.error, IndexError, ValueError) as e:
        return ["malformed: %s" % e]


def main():
    tbd, pairs = sys.argv[1], sys.argv[2:]
    if not pairs or len(pairs) % 2:
        print(__doc__)
        return 2
    libsystem = tbd_names(tbd)
    failures = []
    for path, pd_def in zip(pairs[::2], pairs[1::2]):
        print(path)
        failures += ["%s: %s" % (path, p) for p in check(path, pd_names(pd_def), libsystem)]
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
