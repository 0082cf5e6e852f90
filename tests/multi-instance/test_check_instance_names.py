"""The per-instance name check on files made to hold what it looks for: a shared
object that takes &s_signal and pd_this as an ordinary Pd's headers spell them,
its archive, and the same code by name, which must pass."""
import os
import shutil
import subprocess
import tempfile
import unittest

import check_instance_names

CC = os.environ.get("CC", "cc")
# The macOS build's compiler and its headers for m_pd.h (cmake/macos-build.cmake).
MACOS_INCLUDE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "cmake", "macos", "include")
MACOS_TOOLS = ("clang-14", "llvm-lipo-14", "llvm-nm-14")
PD_INCLUDE = os.environ.get("PD_INCLUDE_DIR", "/usr/include/pd")

BY_GLOBAL = r"""
#include <m_pd.h>
t_pdinstance *instance(void) { return pd_this; }
t_symbol *signal_name(void) { return &s_signal; }
t_symbol *float_name(void) { return &s_float; }
"""
BY_NAME = r"""
#include <m_pd.h>
t_symbol *which(void) { return gensym("signal"); }
"""


class CheckInstanceNames(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="scrivel-names-")
        cls.addClassCleanup(shutil.rmtree, cls.work, True)

    def build(self, name, source):
        c = os.path.join(self.work, name + ".c")
        with open(c, "w") as f:
            f.write(source)
        obj, so, lib = (os.path.join(self.work, name + ext) for ext in (".o", ".so", ".a"))
        subprocess.run([CC, "-fPIC", "-c", "-I", PD_INCLUDE, c, "-o", obj], check=True)
        subprocess.run([CC, "-shared", obj, "-o", so], check=True)
        subprocess.run(["ar", "rcs", lib, obj], check=True)
        return so, lib

    def test_globals_are_found_in_the_shared_object_and_the_archive(self):
        for path in self.build("global", BY_GLOBAL):
            with self.subTest(path=os.path.basename(path)):
                names = check_instance_names.taken_names(path)
                self.assertLessEqual({"s_signal", "s_float", "pd_maininstance"}, names)
                self.assertEqual(check_instance_names.check(path),
                                 ["takes pd_maininstance, s_float, s_signal"])

    @unittest.skipUnless(all(shutil.which(t) for t in MACOS_TOOLS),
                         "clang-14 or llvm-14 not installed")
    def test_globals_are_found_in_every_slice_of_a_universal_mach_o_file(self):
        c = os.path.join(self.work, "macho.c")
        with open(c, "w") as f:
            f.write(BY_GLOBAL)
        slices = []
        for target in ("x86_64-apple-macos10.9", "arm64-apple-macos11"):
            obj = os.path.join(self.work, "macho-%s.o" % target)
            subprocess.run(["clang-14", "--target=" + target, "-ffreestanding", "-nostdlibinc",
                            "-isystem", MACOS_INCLUDE, "-I", PD_INCLUDE, "-c", c, "-o", obj],
                           check=True)
            slices.append(obj)
        cases = [("x86_64 alone", slices[0]), ("arm64 alone", slices[1])]
        fat = os.path.join(self.work, "scrivel~.d_fat")
        subprocess.run(["llvm-lipo-14", "-create"] + slices + ["-output", fat], check=True)
        cases.append(("universal", fat))
        for what, path in cases:
            with self.subTest(what):
                self.assertEqual(check_instance_names.check(path),
                                 ["takes pd_maininstance, s_float, s_signal"])

    def test_a_name_looked_up_passes(self):
        for path in self.build("byname", BY_NAME):
            with self.subTest(path=os.path.basename(path)):
                self.assertIn("gensym", check_instance_names.taken_names(path))
                self.assertEqual(check_instance_names.check(path), [])


if __name__ == "__main__":
    unittest.main()
