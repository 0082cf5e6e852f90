#!/usr/bin/env python3
"""Checks built plug-in files, as the matching objdump disassembles them: no
fused multiply-add instruction anywhere (a contraction rounds once where the
source rounds twice, and the builds would write different bits), and each
file is the architecture its name tells Pd it is. A Mach-O file is read slice
by slice (a universal one holds several: llvm-objdump disassembles each).

usage: check_no_fma.py [--build DIR [--expect NAME]...] FILE...
  FILE             a plug-in or object file to check
  --build DIR      also every scrivel~.* under DIR/cross/*/plugin/ and plugin-64/
  --expect NAME    DIR/cross/NAME/plugin/ must hold one (a cross build that was
                   configured but left no plug-in is a failure, not a skip)
"""
import argparse
import glob
import os
import re
import shutil
import struct
import subprocess
import sys

# (file format, machine) -> (architecture, objdumps to try, fused mnemonics)
X86_FUSED = re.compile(r"^v?fn?m(add|sub)(sub|add)?(132|213|231)?[ps][sdh]$")
ARCHES = {
    ("elf", 0x3E): ("amd64", ["objdump", "x86_64-linux-gnu-objdump"], X86_FUSED),
    ("elf", 0x03): ("i386", ["objdump", "i686-linux-gnu-objdump"], X86_FUSED),
    ("elf", 0xB7): ("arm64", ["aarch64-linux-gnu-objdump"],
                    re.compile(r"^(fn?m(add|sub)|fml[as](l2?)?|bfml[as]l[bt]?|bfmla)$")),
    ("elf", 0x28): ("armv7", ["arm-linux-gnueabihf-objdump"], re.compile(r"^vfn?m[as](\.|$)")),
    ("pe", 0x014C): ("i386", ["x86_64-w64-mingw32-objdump", "i686-w64-mingw32-objdump"], X86_FUSED),
    ("pe", 0x8664): ("amd64", ["x86_64-w64-mingw32-objdump"], X86_FUSED),
}
ARM64_FUSED = ARCHES[("elf", 0xB7)][2]
# Mach-O slices by CPU type: (architecture, llvm-objdump's name for it, fused mnemonics)
MACHO_CPUS = {0x01000007: ("amd64", "x86_64", X86_FUSED), 0x0100000C: ("arm64", "arm64", ARM64_FUSED)}
MACHO_OBJDUMPS = ["llvm-objdump-14", "llvm-objdump"]
PACKAGES = {"amd64": "binutils", "i386": "binutils-mingw-w64-x86-64",
            "arm64": "binutils-aarch64-linux-gnu", "armv7": "binutils-arm-linux-gnueabihf"}

# What each extension tells Pd: (file format, architecture); None: any (the
# generic Linux extension, whichever platform built it).
EXTENSIONS = {".pd_linux": ("elf", None), ".l_amd64": ("elf", "amd64"), ".l_i386": ("elf", "i386"),
              ".l_arm64": ("elf", "arm64"), ".l_arm": ("elf", "armv7"),
              ".dll": ("pe", "i386"), ".m_i386": ("pe", "i386"), ".m_amd64": ("pe", "amd64"),
              ".d_fat": ("macho", "fat"), ".pd_darwin": ("macho", None)}
# The names of Pd 0.54 and later (the only ones Pd64 loads): .OS-CPU-FLOATSIZE.EXT
NEW_NAME = re.compile(r"\.(linux|windows|darwin)-(amd64|i386|arm64|armv7|fat)-(32|64|0)\.(so|dll)$")
FORMATS = {"linux": "elf", "windows": "pe", "darwin": "macho"}


def named_for(path):
    """(file format, architecture) that the file's name tells Pd, or None."""
    m = NEW_NAME.search(path)
    if m:
        return FORMATS[m.group(1)], m.group(2)
    return EXTENSIONS.get(os.path.splitext(path)[1])


def identify(path):
    """(file format, architecture, objdumps, fused mnemonics) from the header."""
    with open(path, "rb") as f:
        head = f.read(4096)
    if head[:4] == b"\x7fELF" and len(head) >= 20:
        endian = "<" if head[5] == 1 else ">"
        key = ("elf", struct.unpack(endian + "H", head[18:20])[0])
    elif head[:2] == b"MZ" and len(head) >= 0x40:
        at = struct.unpack("<I", head[0x3C:0x40])[0]
        if head[at:at + 4] != b"PE\0\0":
            return None
        key = ("pe", struct.unpack("<H", head[at + 4:at + 6])[0])
    else:
        return None
    if key not in ARCHES:
        return key[0], "machine 0x%x" % key[1], [], None
    arch, objdumps, fused = ARCHES[key]
    return key[0], arch, objdumps, fused


def macho_slices(path):
    """The CPU types of a Mach-O file's slices (one for a thin file), or None
    when it is not a 64-bit Mach-O file."""
    with open(path, "rb") as f:
        head = f.read(4096)
    if head[:4] == b"\xca\xfe\xba\xbe" and len(head) >= 8:
        n = struct.unpack(">I", head[4:8])[0]
        return [struct.unpack(">I", head[8 + 20 * i:12 + 20 * i])[0] for i in range(min(n, 32))
                if len(head) >= 28 + 20 * i]
    if head[:4] == b"\xcf\xfa\xed\xfe" and len(head) >= 8:
        return [struct.unpack("<I", head[4:8])[0]]
    return None


def check_macho(path, cpus):
    """check() for a Mach-O file: each slice disassembled on its own."""
    problems = []
    named = named_for(path)
    ext = os.path.basename(path).split(".", 1)[-1]
    archs = [MACHO_CPUS[c][0] if c in MACHO_CPUS else "cpu 0x%x" % c for c in cpus]
    if named:
        want_format, want_arch = named
        fat = want_arch == "fat"
        if (want_format != "macho" or (fat and len(cpus) < 2)
                or (want_arch and not fat and archs != [want_arch])):
            problems.append("a Mach-O file of %s named %s, which Pd takes for %s %s"
                            % ("+".join(archs), ext, want_arch or "any", want_format))
    objdump = next((shutil.which(o) for o in MACHO_OBJDUMPS if shutil.which(o)), None)
    if objdump is None:
        return problems + ["no llvm-objdump for Mach-O (install llvm-14)"]
    for cpu in cpus:
        if cpu not in MACHO_CPUS:
            problems.append("a slice for CPU type 0x%x" % cpu)
            continue
        arch, name, fused = MACHO_CPUS[cpu]
        count, found = 0, {}
        for mnemonic in mnemonics(objdump, path, ["--arch=" + name]):
            count += 1
            if fused.match(mnemonic):
                found[mnemonic] = found.get(mnemonic, 0) + 1
        slice_problems = []
        if count == 0:
            slice_problems.append("%s slice: no instruction disassembled" % arch)
        if found:
            slice_problems.append("%s slice: fused multiply-adds: %s" % (arch, ", ".join(
                "%s x%d" % item for item in sorted(found.items()))))
        print("%-4s %s (%s slice of Mach-O, %d instructions, %s)"
              % ("FAIL" if slice_problems else "ok", path, arch, count, os.path.basename(objdump)))
        problems += slice_problems
    return problems


def mnemonics(objdump, path, options=()):
    out = subprocess.run([objdump, "-d", "--no-show-raw-insn"] + list(options) + [path], check=True,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        m = re.match(r"\s*[0-9a-f]+:\s+(\S+)", line)
        if m:
            yield m.group(1)


def check(path):
    """A list of what is wrong with the file (empty: nothing)."""
    cpus = macho_slices(path)
    if cpus is not None:
        return check_macho(path, cpus)
    kind = identify(path)
    if kind is None:
        return ["neither an ELF, a PE nor a Mach-O file"]
    file_format, arch, objdumps, fused = kind
    problems = []
    ext = os.path.basename(path).split(".", 1)[-1]
    named = named_for(path)
    if named:
        want_format, want_arch = named
        if file_format != want_format or (want_arch and arch != want_arch):
            problems.append("a %s %s file named %s, which Pd takes for %s %s"
                            % (arch, file_format, ext, want_arch or "any", want_format))
    objdump = next((shutil.which(o) for o in objdumps if shutil.which(o)), None)
    if objdump is None:
        return problems + ["no objdump for %s (%s; install %s)"
                           % (arch, " or ".join(objdumps) or "none known", PACKAGES.get(arch, "?"))]
    count = 0
    found = {}
    for mnemonic in mnemonics(objdump, path):
        count += 1
        if fused.match(mnemonic):
            found[mnemonic] = found.get(mnemonic, 0) + 1
    if count == 0:
        problems.append("%s disassembled no instruction" % os.path.basename(objdump))
    if found:
        problems.append("fused multiply-adds: %s" % ", ".join(
            "%s x%d" % item for item in sorted(found.items())))
    print("%-4s %s (%s %s, %d instructions, %s)" % ("FAIL" if problems else "ok", path, arch,
                                                    file_format, count, os.path.basename(objdump)))
    return problems


def built_files(files, build, expect):
    """FILES, then every cross build's plug-in under BUILD; and a failure for each
    cross build in EXPECT that left none."""
    files = list(files)
    failures = []
    if build:
        cross = os.path.join(build, "cross")
        for folder in sorted(glob.glob(os.path.join(glob.escape(cross), "*", "plugin"))
                             + glob.glob(os.path.join(glob.escape(cross), "*", "plugin-64"))):
            files += sorted(glob.glob(os.path.join(glob.escape(folder), "scrivel~.*")))
        for name in expect:
            if not glob.glob(os.path.join(glob.escape(os.path.join(cross, name, "plugin")),
                                          "scrivel~.*")):
                failures.append("%s: no plug-in in %s" % (name, os.path.join(cross, name, "plugin")))
    return files, failures


def check_built_files(check_file):
    """The command line of a check over built files: FILE..., --build and
    --expect as in built_files(); CHECK_FILE(path) gives a file's problems. The
    exit status is 1 when there is any."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--build")
    parser.add_argument("--expect", action="append", default=[])
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    files, failures = built_files(args.files, args.build, args.expect)
    if not files:
        failures.append("no file to check")
    for path in files:
        failures += ["%s: %s" % (path, p) for p in check_file(path)]
    for failure in failures:
        print("FAIL " + failure)
    print("%d files, %d problems" % (len(files), len(failures)))
    return 1 if failures else 0


def main():
    return check_built_files(check)


if __name__ == "__main__":
    sys.exit(main())
