"""The demo (the README's `bash tools/demo.sh` without its install and build steps):
the patch runs in Pd, saves one WAV per mode, and gnuplot draws them. The
arrays must show what the demo says they show."""

import os
import shutil
import subprocess
import tempfile
import unittest

from pdharness.samples import read_float_wav

SOURCE = os.environ["SCRIVEL_SOURCE_DIR"]
PLUGIN_DIR = os.environ["SCRIVEL_PLUGIN_DIR"]
MODES = ["interp%d-overdub%d" % (i, o) for o in (0, 1) for i in (0, 1)]
BASELINE = 0.5
# Points of the 200-point arrays, from the head's route in demo/demo.pd.
SLOW = range(30, 60)
FAST = range(61, 140)
JUMP = range(141, 170)
STOP = range(181, 190)
WRAP = range(1, 25)


class Demo(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="scrivel-demo-")
        cls.addClassCleanup(shutil.rmtree, cls.out, True)
        proc = subprocess.run(["bash", os.path.join(SOURCE, "demo", "run.sh"),
                               PLUGIN_DIR, cls.out],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        cls.output = proc.stdout.decode()
        if proc.returncode != 0:
            raise AssertionError("demo/run.sh failed:\n" + cls.output)
        cls.a = {m: read_float_wav(os.path.join(cls.out, m + ".wav")) for m in MODES}

    def test_it_says_where_the_files_are_and_the_picture_is_a_png(self):
        png = os.path.join(self.out, "scrivel-demo.png")
        self.assertIn(png, self.output)
        for m in MODES:
            self.assertIn(os.path.join(self.out, m + ".wav"), self.output)
        with open(png, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_the_stop_leaves_the_baseline_in_every_mode(self):
        for m in MODES:
            self.assertEqual([self.a[m][p] for p in STOP], [BASELINE] * len(STOP), m)

    def test_gaps_are_held_or_ramped(self):
        for o in (0, 1):
            hold = self.a["interp0-overdub%d" % o]
            ramp = self.a["interp1-overdub%d" % o]
            with self.subTest(overdub=o):
                # The jump: one held value, or one straight line (from the point
                # left toward the first sample at the new point, which the new
                # point's average then replaces).
                self.assertEqual(len({hold[p] for p in JUMP}), 1)
                self.assertEqual(hold[JUMP[0]], hold[JUMP[0] - 1])
                steps = [ramp[p + 1] - ramp[p] for p in range(JUMP[0] - 1, JUMP[-1])]
                self.assertTrue(all(s > 0 for s in steps))
                self.assertLess(max(steps) - min(steps), 1e-5)
                # The fast stretch (3.6 points a sample): stairs, or a smooth line.
                self.assertLess(len({hold[p] for p in FAST}), len(FAST) // 3)
                self.assertGreater(len({ramp[p] for p in FAST}), len(FAST) - 3)

    def test_overdub_adds_to_the_baseline_and_twice_where_the_head_wrapped(self):
        for i in (0, 1):
            replace = self.a["interp%d-overdub0" % i]
            add = self.a["interp%d-overdub1" % i]
            with self.subTest(interp=i):
                for p in list(SLOW) + list(FAST) + list(JUMP):
                    self.assertAlmostEqual(add[p], replace[p] + BASELINE, delta=1e-6)
                for p in WRAP:
                    self.assertAlmostEqual(add[p], BASELINE + 2 * replace[p], delta=0.01)


if __name__ == "__main__":
    unittest.main()
