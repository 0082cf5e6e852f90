#!/usr/bin/env python3
"""Instructions per sample and per written point inside scrivel_perform, for every
mode and head movement of scenarios.h: exact counts, the same every run.

usage: count_kernel.py BUILD_DIR [--win32] [--arm64] [--pd64] [--jobs N]
                       [CASE_SUBSTRING ...]

  x86-64 (always): BUILD_DIR/bench/kernel_count under callgrind, collecting inside
      scrivel_perform and what it calls.
  --win32: the 32-bit Windows build's own kernel object (from BUILD_DIR/cross/windows-i386,
      compiled by mingw-w64 exactly as in the DLL), converted to ELF and linked into
      a 32-bit Linux kernel_count, under callgrind; its own table. Needs
      g++-12-multilib (not g++-multilib, which conflicts with the arm cross
      compilers).
  --arm64: kernel_count of the arm64 unit-test build (BUILD_DIR/cross/linux-arm64-unit,
      static, aarch64; brought up to date there first) under qemu-aarch64
      with the counting plugin (bench/qemu_insn_count.c, built into
      BUILD_DIR/bench/qemu_insn_count.so), counting the instructions executed in
      the kernel library's functions; reported beside x86-64 in one table.
  --pd64: BUILD_DIR/bench/kernel_count_64, the kernel for Pd64 (double samples),
      under callgrind; its own table, and beside the single-precision one.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

MODES = ["hold", "ramp", "hold+dub", "ramp+dub"]
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)


def parse_run(stdout):
    samples, points = map(float, re.search(r"samples (\d+) points (\d+)", stdout).groups())
    return samples, points


def callgrind(tool, mode, case, tmp):
    out = os.path.join(tmp, f"cg.{os.path.basename(tool)}.{mode}.{case.replace('/', '_')}")
    run = subprocess.run(
        ["valgrind", "--tool=callgrind", "--toggle-collect=scrivel_perform",
         f"--callgrind-out-file={out}", tool, mode, case],
        capture_output=True, text=True, check=True)
    with open(out) as f:
        ir = next(int(l.split()[1]) for l in f if l.startswith(("summary:", "totals:")))
    return (ir,) + parse_run(run.stdout)


# --- the 32-bit Windows build -------------------------------------------------

def pe_to_elf(src, dst):
    """A mingw-w64 i686 object as an ELF one. objcopy converts the sections and
    relocations; PE keeps a pc-relative relocation's -4 implicit where ELF wants
    it in place, so those fields are patched."""
    subprocess.run(["objcopy", "-O", "elf32-i386", "--remove-leading-char", "--wildcard",
                    "--remove-section=.eh_frame*", src, dst], check=True)
    offsets = {}
    for line in subprocess.run(["readelf", "-SW", dst], capture_output=True, text=True,
                               check=True).stdout.splitlines():
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+[0-9a-f]+\s+([0-9a-f]+)", line)
        if m:
            offsets[m.group(1)] = int(m.group(2), 16)
    data = bytearray(open(dst, "rb").read())
    section = None
    for line in subprocess.run(["objdump", "-r", dst], capture_output=True, text=True,
                               check=True).stdout.splitlines():
        m = re.match(r"RELOCATION RECORDS FOR \[(.*)\]:", line)
        if m:
            section = m.group(1)
            continue
        parts = line.split()
        if len(parts) == 3 and parts[1] == "R_386_PC32":
            at = offsets[section] + int(parts[0], 16)
            if data[at:at + 4] != bytes(4):
                sys.exit(f"unexpected addend at {section}+{parts[0]}")
            data[at:at + 4] = (0xfffffffc).to_bytes(4, "little")
    give_functions_sizes(data)
    with open(dst, "wb") as f:
        f.write(data)


def give_functions_sizes(elf):
    """PE symbols carry no type or size, and callgrind finds a function only by a
    sized function symbol: every symbol in an executable section becomes a
    function reaching to the next symbol there (or the section's end)."""
    shoff, = struct.unpack_from("<I", elf, 0x20)
    shentsize, shnum = struct.unpack_from("<HH", elf, 0x2e)
    sections = [struct.unpack_from("<IIIIIIIIII", elf, shoff + i * shentsize)
                for i in range(shnum)]
    executable = {i for i, sh in enumerate(sections) if sh[2] & 0x4}  # SHF_EXECINSTR
    for sh in sections:
        if sh[1] != 2:  # SHT_SYMTAB
            continue
        offset, size, entsize = sh[4], sh[5], sh[9]
        symbols = []
        for at in range(offset, offset + size, entsize):
            value, _, info, _, shndx = struct.unpack_from("<IIBBH", elf, at + 4)
            if shndx in executable and info & 0xf in (0, 2):  # NOTYPE or FUNC
                symbols.append((shndx, value, at))
        for shndx, value, at in symbols:
            later = [v for s, v, _ in symbols if s == shndx and v > value]
            end = min(later) if later else sections[shndx][5]
            bind = elf[at + 12] >> 4
            struct.pack_into("<IB", elf, at + 8, end - value, (bind << 4) | 2)  # STT_FUNC


def build_win32(build):
    obj = os.path.join(build, "cross", "windows-i386", "CMakeFiles", "scrivel_kernel.dir", "src",
                       "kernel", "scrivel_perform.cpp.obj")
    if not os.path.exists(obj):
        sys.exit(f"{obj} not found: build the Windows plug-in first")
    work = os.path.join(build, "bench", "win32")
    os.makedirs(os.path.join(work, "include"), exist_ok=True)
    elf = os.path.join(work, "scrivel_perform.o")
    pe_to_elf(obj, elf)
    # Debian's -m32 finds <asm/...> only through gcc-multilib's /usr/include/asm,
    # which that package cannot install beside the arm cross compilers.
    asm = os.path.join(work, "include", "asm")
    if not os.path.exists("/usr/include/asm") and not os.path.lexists(asm):
        os.symlink("/usr/include/x86_64-linux-gnu/asm", asm)
    tool = os.path.join(build, "bench", "kernel_count_win32")
    # -mms-bitfields: the Windows record layout (t_object's bit-fields), which
    # the kernel object was compiled for.
    subprocess.run(["g++", "-m32", "-mms-bitfields", "-static", "-std=c++17", "-O2",
                    "-ffp-contract=off", "-msse2", "-mfpmath=sse",
                    "-isystem", os.path.join(work, "include"),
                    "-I", os.path.join(build, "cross-pd-include"),
                    "-I", os.path.join(SOURCE, "src", "record"),
                    "-I", os.path.join(SOURCE, "src", "kernel"),
                    "-I", os.path.join(SOURCE, "tests", "harness"),
                    os.path.join(HERE, "kernel_count.cpp"), elf, "-o", tool,
                    "-Wl,-z,noexecstack"], check=True)
    return tool


# --- arm64 under qemu ---------------------------------------------------------

def build_qemu_plugin(build):
    """bench/qemu_insn_count.c against the plugin header of Debian's qemu source."""
    plugin = os.path.join(build, "bench", "qemu_insn_count.so")
    src = os.path.join(HERE, "qemu_insn_count.c")
    if os.path.exists(plugin) and os.path.getmtime(plugin) > os.path.getmtime(src):
        return plugin
    header_dir = os.path.join(build, "bench", "qemu-plugin-include")
    header = os.path.join(header_dir, "qemu-plugin.h")
    if not os.path.exists(header):
        subprocess.run(["bash", os.path.join(HERE, "qemu-plugin-header.sh"), header_dir],
                       check=True)
    glib = subprocess.run(["pkg-config", "--cflags", "glib-2.0"], capture_output=True,
                          text=True, check=True).stdout.split()
    subprocess.run(["gcc", "-O2", "-shared", "-fPIC", "-I", header_dir] + glib +
                   [src, "-o", plugin], check=True)
    return plugin


def kernel_ranges(tool, library, tmp):
    """Address ranges, in a static binary, of the kernel's functions: the text
    symbols that the kernel library defines, looked up by name."""
    def text_symbols(path, sizes):
        cmd = ["nm", "--defined-only"] + (["-S"] if sizes else []) + [path]
        out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if sizes and len(parts) == 4 and parts[2] in "tTW":
                yield parts[3], int(parts[0], 16), int(parts[1], 16)
            elif not sizes and len(parts) == 3 and parts[1] in "tTW":
                yield parts[2], 0, 0
    names = {name for name, _, _ in text_symbols(library, False)}
    ranges = sorted((start, start + size) for name, start, size in text_symbols(tool, True)
                    if name in names and size)
    if not ranges:
        sys.exit(f"no kernel functions found in {tool}")
    path = os.path.join(tmp, "ranges")
    with open(path, "w") as f:
        for lo, hi in ranges:
            f.write(f"{lo:x} {hi:x}\n")
    return path


def qemu_log_count(qemu, ranges, tool, mode, case, tmp):
    """The same count without the plugin: qemu logs each translated block's
    instructions (in_asm) and each execution of a block (exec, with chaining
    off so that every one is logged), limited to the kernel's ranges."""
    with open(ranges) as f:
        spans = [tuple(int(x, 16) for x in line.split()) for line in f]
    log = os.path.join(tmp, f"qemu-log.{mode}.{case.replace('/', '_')}")
    run = subprocess.run([qemu, "-d", "in_asm,exec,nochain", "-dfilter",
                          ",".join(f"0x{lo:x}..0x{hi - 1:x}" for lo, hi in spans), "-D", log,
                          tool, mode, case], capture_output=True, text=True, check=True)
    size, executed, block = {}, {}, None
    with open(log) as f:
        for line in f:
            m = re.match(r"0x([0-9a-f]+):\s", line)
            if m:
                if block is None:
                    block = int(m.group(1), 16)
                    size[block] = 0
                size[block] += 1
                continue
            block = None
            m = re.search(r"Trace \d+: 0x[0-9a-f]+ \[[0-9a-f]+/([0-9a-f]+)/", line)
            if m:
                pc = int(m.group(1), 16)
                executed[pc] = executed.get(pc, 0) + 1
    os.remove(log)
    ir = sum(n * size[pc] for pc, n in executed.items()
             if any(lo <= pc < hi for lo, hi in spans))
    return (ir,) + parse_run(run.stdout)


def qemu_count(qemu, plugin, ranges, tool, mode, case, tmp):
    out = os.path.join(tmp, f"qemu.{mode}.{case.replace('/', '_')}")
    run = subprocess.run([qemu, "-plugin", f"{plugin},ranges={ranges},out={out}",
                          tool, mode, case], capture_output=True, text=True, check=True)
    with open(out) as f:
        ir = int(f.read().split()[0])
    return (ir,) + parse_run(run.stdout)


# --- tables -------------------------------------------------------------------

def cell(result):
    ir, samples, points = result
    per_point = ir / points if points else float("nan")
    return f"{ir / samples:.4g} / {per_point:.3g}"


def table(title, cases, results):
    print(f"{title}: per sample / per written point\n")
    print("| case | points/sample | " + " | ".join(MODES) + " |")
    print("|---|---:|" + "---:|" * len(MODES))
    for c in cases:
        first = results[(MODES[0], c)].result()
        pps = first[2] / first[1]
        cells = [cell(results[(m, c)].result()) for m in MODES]
        print(f"| {c} | {pps:.3g} | " + " | ".join(cells) + " |")
    print()


def side_by_side(cases, x86, arm, other="arm64"):
    print(f"x86-64 and {other}, instructions per sample ({other} / x86-64 in brackets)\n")
    print("| case | " + " | ".join(f"{m} x86-64 | {m} {other}" for m in MODES) + " |")
    print("|---|" + "---:|---:|" * len(MODES))
    for c in cases:
        cells = []
        for m in MODES:
            a, b = x86[(m, c)].result(), arm[(m, c)].result()
            pa, pb = a[0] / a[1], b[0] / b[1]
            cells += [f"{pa:.4g}", f"{pb:.4g} ({pb / pa:.2f})"]
        print(f"| {c} | " + " | ".join(cells) + " |")
    print()


def main():
    ap = argparse.ArgumentParser(usage=__doc__)
    ap.add_argument("build")
    ap.add_argument("cases", nargs="*")
    ap.add_argument("--win32", action="store_true")
    ap.add_argument("--arm64", action="store_true")
    ap.add_argument("--pd64", action="store_true")
    ap.add_argument("--arm64-log", action="store_true",
                    help="count arm64 from qemu's log, without the plugin")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    a = ap.parse_intermixed_args()
    tool = os.path.join(a.build, "bench", "kernel_count")
    cases = subprocess.run([tool, "list"], capture_output=True, text=True,
                           check=True).stdout.split()
    cases = [c for c in cases if not a.cases or any(w in c for w in a.cases)]
    with tempfile.TemporaryDirectory() as tmp, \
            concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        x86 = {(m, c): pool.submit(callgrind, tool, m, c, tmp) for c in cases for m in MODES}
        win32 = arm = pd64 = None
        if a.pd64:
            tool64 = os.path.join(a.build, "bench", "kernel_count_64")
            pd64 = {(m, c): pool.submit(callgrind, tool64, m, c, tmp)
                    for c in cases for m in MODES}
        if a.win32:
            win_tool = build_win32(a.build)
            win32 = {(m, c): pool.submit(callgrind, win_tool, m, c, tmp)
                     for c in cases for m in MODES}
        if a.arm64:
            arm_build = os.path.join(a.build, "cross", "linux-arm64-unit")
            arm_tool = os.path.join(arm_build, "bench", "kernel_count")
            # Built every time (a no-op when current): a kernel_count left from an
            # older kernel would be counted against the library's new symbols.
            subprocess.run(["cmake", "--build", arm_build, "--target", "kernel_count"],
                           check=True, stdout=subprocess.DEVNULL)
            ranges = kernel_ranges(arm_tool, os.path.join(arm_build, "libscrivel_kernel.a"), tmp)
            plugin = None
            if not a.arm64_log:
                try:
                    plugin = build_qemu_plugin(a.build)
                except (subprocess.CalledProcessError, FileNotFoundError) as e:
                    print(f"no qemu plugin ({e}); counting from qemu's log", file=sys.stderr)
            if plugin:
                arm = {(m, c): pool.submit(qemu_count, "qemu-aarch64", plugin, ranges,
                                           arm_tool, m, c, tmp) for c in cases for m in MODES}
            else:
                qemu = shutil.which("qemu-aarch64") or "qemu-aarch64-static"
                arm = {(m, c): pool.submit(qemu_log_count, qemu, ranges, arm_tool, m, c, tmp)
                       for c in cases for m in MODES}
        table("Instructions inside scrivel_perform, x86-64 (callgrind)", cases, x86)
        if win32:
            table("Instructions inside scrivel_perform, the 32-bit Windows build's kernel "
                  "object (callgrind)", cases, win32)
        if arm:
            table("Instructions inside the kernel, arm64 (qemu)", cases, arm)
            side_by_side(cases, x86, arm)
        if pd64:
            table("Instructions inside scrivel_perform, x86-64, Pd64 (callgrind)", cases, pd64)
            side_by_side(cases, x86, pd64, "Pd64")


if __name__ == "__main__":
    main()
