"""scrivel~ linked into a program with libpd: the example built from the
installed CMake package and from the source tree, and a stream runner whose
arrays must be the plain model's, bit for bit.

SCRIVEL_LIBPD is a folder with libpd and the Pd headers of its version unpacked
(tools/fetch-libpd.sh); SCRIVEL_MODEL the model command, as for the Pd tests."""

import math
import os
import random
import shutil
import subprocess
import tempfile
import unittest

from pdharness.model import head, model
from pdharness.patch import Patch
from pdharness.pd import BANNER, problems
from pdharness.samples import assert_same_bits, f32, f32_bits, read_raw, write_raw

HERE = os.path.dirname(os.path.abspath(__file__))

CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
SOURCE = os.environ["SCRIVEL_SOURCE_DIR"]
LIBPD = os.path.join(os.environ["SCRIVEL_LIBPD"], "usr")
PD_HEADERS = os.path.join(LIBPD, "include", "pd")


def run(argv, cwd=None):
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=cwd)
    out = proc.stdout.decode("utf-8", "replace")
    if proc.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s" % (" ".join(argv), proc.returncode, out))
    return out


def build(source, folder, *definitions):
    run([CMAKE, "-S", source, "-B", folder, "-DCMAKE_BUILD_TYPE=Release"]
        + ["-D" + d for d in definitions])
    run([CMAKE, "--build", folder, "-j", "4"])
    return folder


class Libpd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="scrivel-libpd-")
        cls.addClassCleanup(shutil.rmtree, cls.work, True)
        # The library alone, against libpd's own Pd headers, installed as an app
        # would install it.
        lib = os.path.join(cls.work, "lib")
        cls.prefix = os.path.join(cls.work, "prefix")
        run([CMAKE, "-S", SOURCE, "-B", lib, "-DCMAKE_BUILD_TYPE=Release",
             "-DSCRIVEL_TESTS=OFF", "-DSCRIVEL_BENCH=OFF", "-DSCRIVEL_WINDOWS=OFF",
             "-DPD_INCLUDE_DIR=" + PD_HEADERS])
        run([CMAKE, "--build", lib, "--target", "scrivel", "-j", "4"])
        run([CMAKE, "--install", lib, "--component", "embed", "--prefix", cls.prefix])
        cls.found = "CMAKE_PREFIX_PATH=%s;%s" % (cls.prefix, LIBPD)

    def example(self, *definitions):
        folder = build(os.path.join(SOURCE, "examples", "libpd"),
                       tempfile.mkdtemp(dir=self.work), *definitions)
        return run([os.path.join(folder, "scrivel_libpd_example")]).splitlines()

    def test_the_installed_package_holds_the_library_its_header_and_nothing_else(self):
        files = sorted(os.path.relpath(os.path.join(d, f), self.prefix)
                       for d, _, names in os.walk(self.prefix) for f in names)
        self.assertIn("include/scrivel_tilde.h", files)
        self.assertIn("lib/cmake/scrivel/scrivelConfig.cmake", files)
        self.assertIn("lib/cmake/scrivel/scrivelConfigVersion.cmake", files)
        self.assertEqual([f for f in files if not f.startswith(("lib/cmake/", "include/"))],
                         ["lib/libscrivel.a"])

    def test_the_example_writes_the_cosine_from_the_package_and_from_the_source_tree(self):
        installed = self.example(self.found)
        in_tree = self.example("SCRIVEL_SOURCE_DIR=" + SOURCE, "CMAKE_PREFIX_PATH=" + LIBPD)
        self.assertEqual(installed, in_tree)
        self.assertIn("pd: " + BANNER, installed)
        self.assertEqual(problems(installed), [])
        # head[K] = V: a head sweeping 100 points a second, a 2 Hz cosine; a point
        # holds the mean of its 441 samples, within a thousandth of the cosine at
        # its middle (point 0 only has the second half of its samples).
        values = {}
        for line in installed:
            if line.startswith("head["):
                k, v = line[5:].split("] =")
                values[int(k)] = float(v)
        self.assertEqual(sorted(values), list(range(0, 100, 10)))
        for k, v in values.items():
            t = (k + (0.25 if k == 0 else 0.0)) / 100.0
            self.assertAlmostEqual(v, math.cos(4 * math.pi * t), delta=1e-3, msg="head[%d]" % k)

    def test_streams_in_all_four_modes_match_the_plain_model(self):
        runner = build(HERE, os.path.join(self.work, "streams"), self.found)
        size, n = 1024, 4000
        for interp in (0, 1):
            for overdub in (0, 1):
                rng = random.Random(100 + 2 * interp + overdub)
                values = [f32(rng.gauss(0, 1)) for _ in range(n + 1)]
                positions = head(rng, size, n)
                initial = [f32(rng.gauss(0, 1)) for _ in range(size)]
                with self.subTest(interp=interp, overdub=overdub):
                    folder = tempfile.mkdtemp(dir=self.work)
                    p = Patch()
                    adc = p.obj("adc~ 1 2")
                    obj = p.obj("scrivel~ target")
                    p.obj("array define target %d" % size)
                    p.connect(adc, obj, 0, 0)
                    p.connect(adc, obj, 1, 1)
                    flags = p.msg("interp %d, overdub %d" % (interp, overdub))
                    p.connect(flags, obj)
                    p.connect(p.obj("loadbang"), flags)
                    p.write(os.path.join(folder, "case.pd"))
                    files = [os.path.join(folder, name)
                             for name in ("table", "values", "positions", "out")]
                    for path, data in zip(files, (initial, values, positions)):
                        write_raw(path, data)
                    console = run([os.path.join(runner, "libpd_streams"), folder, "case.pd"]
                                  + files).splitlines()
                    self.assertIn(BANNER, console)
                    self.assertEqual(problems(console), [])
                    got = read_raw(files[3])
                    want = model(size, interp, overdub, initial, values, positions)
                    assert_same_bits(self, got, want)
                    self.assertNotEqual(f32_bits(got), f32_bits(initial))


if __name__ == "__main__":
    unittest.main()
