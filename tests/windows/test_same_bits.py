"""The Linux and the Windows plug-in, each in its own Pd, fed the same streams:
the arrays they leave are the same bits, and so are the console lines.

The Windows side is the 32-bit build (32-bit long, 4-byte table words) in a
Windows Pd under wine; the cases lean on what differs there: positions far past
a 32-bit long, the rounding edges, long ramps, and all four modes."""

import os
import random
import unittest

from pdrig import BANNER, Patch, Rig, all_hosts, f32, f32_bits, script, write_case
from test_writing import head


hosts = all_hosts(os.environ["SCRIVEL_PD_HOSTS_DIR"])
linux = Rig(hosts["linux"])
windows = Rig(hosts["windows-i386"])

FLT_MAX = f32(3.4028234663852886e38)


def both(size, values, positions, initial, interp, overdub):
    """What each build leaves in the array, after checking that neither said
    anything but the banner and its own save."""
    out = []
    for rig in (linux, windows):
        result, got = write_case(rig, size, values, positions, initial, interp, overdub)
        out.append((result.errors(), got))
    return out


class SameBits(unittest.TestCase):
    def assert_same_bits(self, win, lin):
        """A short account of the points that differ (assertEqual's diff of
        long lists takes minutes)."""
        self.assertEqual(len(win), len(lin))
        diff = [(i, w, l) for i, (w, l) in enumerate(zip(f32_bits(win), f32_bits(lin))) if w != l]
        if diff:
            self.fail("%d of %d points differ; first: %s" % (
                len(diff), len(lin),
                ", ".join("[%d] windows %08x linux %08x" % d for d in diff[:5])))

    def check(self, size, values, positions, initial=None, modes=((0, 0), (0, 1), (1, 0), (1, 1))):
        initial = initial if initial is not None else [0.0] * size
        for interp, overdub in modes:
            with self.subTest(size=size, interp=interp, overdub=overdub):
                (lin_errors, lin), (win_errors, win) = both(size, values, positions, initial,
                                                            interp, overdub)
                self.assertEqual(lin_errors, [])
                self.assertEqual(win_errors, [])
                self.assertIsNotNone(lin)
                self.assertIsNotNone(win)
                self.assert_same_bits(win, lin)
                self.assertNotEqual(f32_bits(lin), f32_bits(initial))

    def test_random_heads(self):
        for seed, size in enumerate((1, 2, 7, 16, 1000, 4096)):
            rng = random.Random(100 + seed)
            n = 6000
            values = [f32(rng.gauss(0, 1)) for _ in range(n + 1)]
            positions = head(rng, size, n)
            initial = [f32(rng.gauss(0, 1)) for _ in range(size)]
            self.check(size, values, positions, initial)

    def test_positions_far_past_a_32_bit_long(self):
        # Each is reduced modulo the size exactly: the same point on both builds,
        # though a 32-bit long cannot hold most of them.
        far = [2147483520.0, 2147483648.0, 2147483904.0, 4294967296.0, 6442450944.0,
               1e12, 3e15, 1.5e19, 9.2233715e18, 1e30, FLT_MAX, float("inf"), float("nan")]
        for size in (7, 1000, 65536):
            positions, values = [], []
            for i, p in enumerate(far):
                positions += [f32(p), float(i % size), -1.0]
                values += [float(i + 1), -float(i + 1), 0.0]
            self.check(size, values, positions, modes=((1, 0), (0, 1)))

    def test_rounding_edges_and_long_ramps(self):
        size = 100000
        positions = [0.49999997, 0.5, 1.5, 2.4999998, -0.0, 99999.5, 99999.49, 50000.0,
                     0.0, 49999.0, 99998.0, 1.0, 50001.0, -1.0]
        values = [f32(1.0 / (i + 3)) for i in range(len(positions))]
        self.check(size, values, positions, [f32(0.1)] * size)


class SameConsole(unittest.TestCase):
    def test_both_builds_say_the_same(self):
        def build(folder):
            p = Patch()
            p.obj("array define target 8")
            a = p.obj("scrivel~ target")
            b = p.obj("scrivel~ missing")
            c = p.obj("scrivel~")
            return script(p, [([(a, "set nosuch"), (c, "bang"), (None, "; pd dsp 1")], 1),
                              ([(b, "bang"), (a, "set target"), (None, "; pd dsp 0")], 1)])

        lines = []
        for rig in (linux, windows):
            result = rig.run(build)
            self.assertEqual(result.returncode, 0)
            lines.append(result.console)
        missing = "error: scrivel~: %s, no such array"
        self.assertEqual(lines[0], [BANNER] + [missing % n for n in
                                               ("nosuch", "", "missing", "nosuch", "missing")])
        self.assertEqual(lines[1], lines[0])


if __name__ == "__main__":
    unittest.main()
