"""check_no_fma.py finds what it is there to find: a multiply-add the compiler
was allowed to fuse, in each architecture's code as that compiler emits it,
and a file whose name claims another architecture. Each compiler missing here
skips its case (the cross compilers come with tools/install-deps.sh)."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = "float f(float a, float b, float c) { return a * b + c; }\n" \
         "void g(float *x, const float *y, float k, int n)\n" \
         "{ for (int i = 0; i < n; i++) x[i] += k * y[i]; }\n"

# (compiler, flags that make fusing possible, output, fused mnemonic it emits)
CASES = [
    ("cc", ["-mfma"], "x.o", "vfmadd"),
    ("x86_64-w64-mingw32-gcc", ["-mfma", "-shared"], "x.pe", "vfmadd"),
    ("i686-w64-mingw32-gcc", ["-mfma", "-shared"], "x.pe", "vfmadd"),
    ("aarch64-linux-gnu-gcc", [], "x.o", "fmadd"),
    ("arm-linux-gnueabihf-gcc", ["-mfpu=neon-vfpv4"], "x.o", "vfma"),
    ("clang-14", ["--target=x86_64-apple-macos10.9", "-mfma"], "x.o", "vfmadd"),
    ("clang-14", ["--target=arm64-apple-macos11"], "x.o", "fmadd"),
]
LIPO = "llvm-lipo-14"


def checker(*args):
    proc = subprocess.run([sys.executable, os.path.join(HERE, "check_no_fma.py")] + list(args),
                          capture_output=True, text=True)
    return proc.returncode, proc.stdout


class CheckNoFma(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="scrivel-fma-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        with open(os.path.join(self.folder, "x.c"), "w") as f:
            f.write(SOURCE)

    def build(self, compiler, flags, contract, output):
        path = os.path.join(self.folder, contract + "-" + output)
        compile_only = ["-c"] if output.endswith(".o") else []
        subprocess.run([compiler, "-O3", "-ffp-contract=" + contract] + flags + compile_only
                       + [os.path.join(self.folder, "x.c"), "-o", path], check=True)
        return path

    def test_a_fused_multiply_add_fails_and_the_unfused_build_passes(self):
        for compiler, flags, output, fused in CASES:
            with self.subTest(compiler=compiler):
                if not shutil.which(compiler):
                    self.skipTest("%s not installed" % compiler)
                status, out = checker(self.build(compiler, flags, "fast", output))
                self.assertEqual(status, 1, out)
                self.assertIn("fused multiply-adds: " + fused, out)
                status, out = checker(self.build(compiler, flags, "off", output))
                self.assertEqual(status, 0, out)

    def test_a_file_named_for_another_architecture_fails(self):
        native = self.build("cc", ["-shared", "-fPIC"], "off", "x.so")
        for name in ("scrivel~.l_arm64", "scrivel~.l_arm", "scrivel~.dll", "scrivel~.m_amd64",
                     "scrivel~.d_fat", "scrivel~.darwin-fat-64.so"):
            with self.subTest(name=name):
                path = os.path.join(self.folder, name)
                shutil.copy(native, path)
                status, out = checker(path)
                self.assertEqual(status, 1, out)
                self.assertIn("which Pd takes for", out)
        os.rename(native, os.path.join(self.folder, "scrivel~.pd_linux"))
        self.assertEqual(checker(os.path.join(self.folder, "scrivel~.pd_linux"))[0], 0)

    @unittest.skipUnless(shutil.which("clang-14") and shutil.which(LIPO),
                         "clang-14 or llvm-lipo-14 not installed")
    def test_a_universal_file_is_read_slice_by_slice(self):
        x86 = self.build("clang-14", ["--target=x86_64-apple-macos10.9", "-mfma"], "off", "x86.o")
        cases = [
            # (arm64 contraction, name, what the checker says, or None when it passes)
            ("off", "scrivel~.d_fat", None),
            ("fast", "scrivel~.d_fat", "arm64 slice: fused multiply-adds: fmadd"),
            ("off", "scrivel~.darwin-fat-64.so", None),
        ]
        for contract, name, said in cases:
            with self.subTest(arm64=contract, name=name):
                arm = self.build("clang-14", ["--target=arm64-apple-macos11"], contract, "arm.o")
                fat = os.path.join(self.folder, name)
                subprocess.run([LIPO, "-create", x86, arm, "-output", fat], check=True)
                status, out = checker(fat)
                self.assertEqual(status, 1 if said else 0, out)
                self.assertEqual(out.count(" slice of Mach-O"), 2, out)
                if said:
                    self.assertIn(said, out)
        # One slice alone is not the universal file the name promises.
        thin = os.path.join(self.folder, "scrivel~.d_fat")
        shutil.copy(x86, thin)
        status, out = checker(thin)
        self.assertEqual(status, 1, out)
        self.assertIn("which Pd takes for fat macho", out)

    def test_a_configured_cross_build_without_its_plug_in_fails(self):
        os.makedirs(os.path.join(self.folder, "cross", "there", "plugin"))
        shutil.copy(self.build("cc", ["-shared", "-fPIC"], "off", "x.so"),
                    os.path.join(self.folder, "cross", "there", "plugin", "scrivel~.pd_linux"))
        status, out = checker("--build", self.folder, "--expect", "there")
        self.assertEqual(status, 0, out)
        status, out = checker("--build", self.folder, "--expect", "there", "--expect", "gone")
        self.assertEqual(status, 1, out)
        self.assertIn("gone: no plug-in", out)


if __name__ == "__main__":
    unittest.main()
