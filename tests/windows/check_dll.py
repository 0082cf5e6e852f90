#!/usr/bin/env python3
"""Checks a Windows plug-in file itself, as objdump reads it: a DLL of the given
architecture (i386: PE32; amd64: PE32+, x86-64) that exports scrivel_tilde_setup
under that plain name and nothing else, and imports from pd.dll exactly what the
import definitions list and otherwise only from Windows' own DLLs: no C++
runtime, libgcc or pthread DLL. The x86-64 objdump reads both formats.

usage: check_dll.py OBJDUMP i386|amd64 DLL DEF [HOST_DLL]
  HOST_DLL  the Pd DLL it must import from: pd.dll (the default), or pd64.dll for
            the plug-in of Windows Pd64
"""
import re
import subprocess
import sys

# architecture: (objdump's file format, optional header magic)
FORMATS = {"i386": ("pei-i386", "010b", "PE32"), "amd64": ("pei-x86-64", "020b", "PE32+")}

# Windows' own DLLs that a mingw-built plug-in may reasonably import from.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "ucrtbase.dll", "ntdll.dll", "user32.dll", "winmm.dll",
               "advapi32.dll", "ws2_32.dll"}


def parse_imports(text):
    """{dll name (lower case): set of imported names} from objdump -p."""
    imports = {}
    current = None
    for line in text.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            current = imports.setdefault(m.group(1).lower(), set())
            continue
        if current is None:
            continue
        if not line.strip():
            current = None  # a DLL's list ends at a blank line
            continue
        m = re.match(r"\s+[0-9a-f]+\s+\d+\s+(\S+)$", line)
        if m:
            current.add(m.group(1))
    return imports


def parse_exports(text):
    m = re.search(r"\[Ordinal/Name Pointer\] Table\n(.*?)\n\n", text, re.S)
    if not m:
        return set()
    return {re.sub(r"^\s*\[\s*\d+\]\s*", "", l).strip() for l in m.group(1).splitlines() if l.strip()}


def parse_def(path):
    names = set()
    in_exports = False
    for line in open(path, encoding="ascii"):
        line = line.split(";", 1)[0].strip()
        if not line:
            continue
        if line == "EXPORTS":
            in_exports = True
        elif in_exports:
            names.add(line.split()[0])
    return names


def main():
    objdump, arch, dll, def_file = sys.argv[1:5]
    host = sys.argv[5].lower() if len(sys.argv) > 5 else "pd.dll"
    file_format, magic, magic_name = FORMATS[arch]
    header = subprocess.run([objdump, "-f", dll], check=True, capture_output=True, text=True).stdout
    private = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    failures = []

    def check(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    check("file format %s" % file_format in header, "file format is %s" % file_format)
    check(re.search(r"^Magic\s+%s\s+\(%s\)" % (magic, re.escape(magic_name)), private, re.M)
          is not None, "optional header is %s" % magic_name)
    check(re.search(r"^Characteristics .*\n(\s+.*\n)*?\s+DLL\b", private, re.M) is not None,
          "characteristics say DLL")

    exports = parse_exports(private)
    check(exports == {"scrivel_tilde_setup"},
          "exports exactly scrivel_tilde_setup (got %s)" % sorted(exports))

    imports = parse_imports(private)
    others = sorted(d for d in imports if d != host and d not in SYSTEM_DLLS)
    check(not others, "imports only from %s and Windows' own DLLs (others: %s)" % (host, others))
    wanted = parse_def(def_file)
    got = imports.get(host, set())
    check(got == wanted, "takes from %s exactly the listed names (missing %s, unlisted %s)"
          % (host, sorted(wanted - got), sorted(got - wanted)))

    print("%d passed, %d failed" % (6 - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
