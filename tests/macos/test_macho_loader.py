"""The loader fixture (macho_loader.c) in the host SCRIVEL_HOST describes: with
-verbose it says that it mapped the Mach-O file, the folder it loads from holds
no plug-in Pd could load by itself, and a malformed or unresolvable file is a
console error naming it, with Pd carrying on (no crash) and no object made.
SCRIVEL_MACHO_ARCH names the slice that host's loader takes (x86_64, arm64)."""

import os
import struct
import unittest

from macho import Header, slices
from pdharness.patch import creating
from pdharness.pd import BANNER, run, scratch
from pdharness.rig import Host

HOST = Host.from_environment()
# The slice that host's loader takes: its own architecture's.
ARCH = os.environ.get("SCRIVEL_MACHO_ARCH", "x86_64")
CPU = {"x86_64": b"\x01\x00\x00\x07", "arm64": b"\x01\x00\x00\x0c"}[ARCH]
(PLUGIN,) = [f for f in os.listdir(HOST.plugin_dir) if f.startswith("scrivel~.")]
with open(os.path.join(HOST.plugin_dir, PLUGIN), "rb") as f:
    ORIGINAL = f.read()


def fat_entry(data, arch_index):
    """(offset of the fat entry, the slice's offset, its size)."""
    at = 8 + 20 * arch_index
    off, size = struct.unpack(">II", data[at + 8:at + 16])
    return at, off, size


def own_slice():
    """(its offset in the file, the slice)."""
    for i in range(struct.unpack(">I", ORIGINAL[4:8])[0]):
        at, off, size = fat_entry(ORIGINAL, i)
        if ORIGINAL[at:at + 4] == CPU:
            return off, ORIGINAL[off:off + size]
    raise AssertionError("no %s slice" % ARCH)


def patched(offset, new):
    return ORIGINAL[:offset] + new + ORIGINAL[offset + len(new):]


def dyld_info_at():
    """The file offset of the own slice's dyld info command."""
    base, data = own_slice()
    header = Header(data)
    at = 32
    for kind, c in header.commands:
        if kind in (0x22, 0x80000022):
            return base + at
        at += len(c)
    raise AssertionError("no dyld info")


def renamed_import(old, new):
    """The file with one imported name spelt otherwise (same length), where the
    bind opcodes name it (after the opcode that sets a name with no flags)."""
    base, data = own_slice()
    at = data.index(b"\x40" + old + b"\0") + 1
    return patched(base + at, new)


def corruptions():
    """(what, file contents, what the console must say)."""
    base, data = own_slice()
    info = dyld_info_at()
    lazy_size_at = info + 8 + 4 * 7
    rebase, _, bind, bind_size = Header(data).dyld_info()[:4]
    binds = data[bind:bind + bind_size]
    # The first bind: its type (pointer), then its library's ordinal (1, libSystem).
    ordinal = base + bind + binds.index(b"\x51\x11") + 1
    do_bind = base + bind + binds.index(b"\x90")
    first_rebase = data[rebase:rebase + 2]
    assert first_rebase[0] == 0x11 and first_rebase[1] & 0xF0 == 0x20, first_rebase
    bridged = []
    if ARCH == "arm64":
        # Apple's arm64 code passes variadic arguments on the stack: a Pd function
        # of that kind that the loader does not bridge must not be bound.
        bridged = [("a variadic Pd function the loader does not bridge",
                    renamed_import(b"_dsp_add", b"_logpost"),
                    "variadic _logpost, which the loader does not bridge")]
    return bridged + [
        ("truncated to its fat header", ORIGINAL[:40], "past the end of the file"),
        ("cut short inside its own slice", ORIGINAL[:base + len(data) // 2],
         "past the end of the file"),
        ("no %s slice" % ARCH, patched(8 if ORIGINAL[8:12] == CPU else 28, b"\x01\x00\x00\x12"),
         "no %s slice" % ARCH),
        ("not Mach-O at all", b"\x7fELF" + ORIGINAL[4:], "not a 64-bit Mach-O file"),
        ("a load command of size 0", patched(base + 36, b"\0\0\0\0"), "bad size"),
        ("lazy binds past the end", patched(lazy_size_at, struct.pack("<I", 0x7FFFFFFF)),
         "dyld info past the end of the file"),
        ("an import no Pd has", renamed_import(b"_post", b"_pozt"), "unknown symbol _pozt"),
        ("a rebase in a segment the file does not have", patched(base + rebase + 1, b"\x2f"),
         "rebase outside its segment"),
        ("a bind to a library the file does not name", patched(ordinal, b"\x15"),
         "bind to a library the file does not name"),
        ("a bind opcode the loader does not know", patched(do_bind, b"\xd0"), "unknown bind opcode"),
    ]


class Loader(unittest.TestCase):
    def run_on(self, folder, verbose=False):
        # The patch apart from the plug-in: Pd would look in its folder too.
        patch = creating(["scrivel~ t", "array define t 8"]).write(
            os.path.join(scratch(self, "scrivel-patch-"), "case.pd"))
        host = HOST.replaced(plugin_dir=folder,
                             command=HOST.command + (["-verbose"] if verbose else []))
        code, lines = run(host.argv(patch), cwd=os.path.dirname(patch), env=host.env,
                          timeout=host.timeout)
        return code, lines

    def test_the_folder_holds_the_mach_o_file_alone_and_the_loader_maps_it(self):
        self.assertIn(PLUGIN, ("scrivel~.d_fat", "scrivel~.darwin-fat-64.so"))
        self.assertEqual(ORIGINAL[:4], b"\xca\xfe\xba\xbe")
        self.assertEqual(sorted(slices(ORIGINAL)), ["arm64", "x86_64"])
        code, lines = self.run_on(HOST.plugin_dir, verbose=True)
        self.assertEqual(code, 0, lines)
        said = [line for line in lines if line.startswith("macho loader: ")]
        path = os.path.join(HOST.plugin_dir, PLUGIN)
        self.assertEqual(len(said), 2, lines)
        self.assertTrue(said[1].startswith("macho loader: %s: %s Mach-O bundle mapped, " % (path, ARCH)),
                        said)
        self.assertTrue(said[1].endswith("calling _scrivel_tilde_setup"), said)
        self.assertIn(BANNER, lines)
        self.assertFalse([line for line in lines if "couldn't create" in line], lines)

    def test_a_malformed_file_is_a_console_error_and_pd_carries_on(self):
        for what, contents, says in corruptions():
            with self.subTest(what):
                folder = scratch(self, "scrivel-macho-")
                path = os.path.join(folder, PLUGIN)
                with open(path, "wb") as f:
                    f.write(contents)
                code, lines = self.run_on(folder)
                self.assertEqual(code, 0, lines)
                errors = [line for line in lines if line.startswith("error: macho loader: ")]
                self.assertEqual(len(errors), 1, lines)
                self.assertIn(says, errors[0])
                self.assertTrue(errors[0].startswith("error: macho loader: %s: " % path), errors)
                self.assertNotIn(BANNER, lines)
                self.assertTrue([line for line in lines if "couldn't create" in line], lines)


if __name__ == "__main__":
    unittest.main()
