"""What the object writes, in the real Pd, bit for bit: the worked examples,
and random heads in all four modes checked against the plain model."""

import random
import unittest

from pdharness.model import head
from pdharness.rig import Rig, check_against_model, write_case
from pdharness.samples import assert_same_bits

rig = Rig()


class Examples(unittest.TestCase):
    def test_the_road_of_one_block(self):
        a, b, c = 1.0, 2.0, 4.0
        _, got = write_case(rig, 64, [a, b, c, 0.0], [10.2, 10.4, 12.7, -1])
        rnd = rig.rnd  # each operation in the host's precision
        m = rnd((a + b) / 2)
        step = rnd(rnd(c - m) / 3)
        want = [0.0] * 64
        want[10], want[11] = m, rnd(m + step)
        want[12], want[13] = rnd(want[11] + step), c
        assert_same_bits(self, got, want, rig.floatsize)

    def test_ramps_and_holds_in_a_sixteen_point_table(self):
        cases = [
            # (interp, overdub, initial, values, positions, want)
            (1, 0, 0.0, [1, 2, 3, 4, 0], [0, 4, 4.3, 8, -1],
             [1, 1.25, 1.5, 1.75, 2.5, 2.875, 3.25, 3.625, 4] + [0] * 7),
            (1, 0, 0.0, [0, 4, 0], [14, 2, -1], [2, 3, 4] + [0] * 11 + [0, 1]),
            (0, 0, 9.0, [0, 4, 0], [14, 2, -1], [0, 0, 4] + [9] * 11 + [0, 0]),
            (1, 1, 1.0, [1, 2, 0], [0, 4, -1], [2, 2.25, 2.5, 2.75, 3] + [1] * 11),
            (0, 1, 1.0, [1, 2, 0], [0, 4, -1], [2, 2, 2, 2, 3] + [1] * 11),
            # No flag sent: a new object ramps and overwrites.
            (None, None, 1.0, [1, 2, 0], [0, 4, -1], [1, 1.25, 1.5, 1.75, 2] + [1] * 11),
        ]
        for interp, overdub, init, values, positions, want in cases:
            with self.subTest(interp=interp, overdub=overdub, positions=positions):
                result, got = write_case(rig, 16, values, positions, [init] * 16,
                                         interp, overdub)
                self.assertEqual(result.errors(), [])
                assert_same_bits(self, got, want, rig.floatsize)


class HeadMotions(unittest.TestCase):
    def test_a_head_going_down_one_point_a_sample_lifts_below_zero(self):
        # [sig~ 1] -> [rpole~ 1] -> [*~ -1] -> [+~ START]: the head goes down one
        # point a sample and, on the last sample of the second block, reaches
        # -0.25 (or -0.5); then it rests lifted at -1. Point 0 is never addressed.
        for start in (127.75, 127.5):
            positions = [start - n for n in range(1, 129)] + [-1.0] * 64
            values = [1000.0 + n for n in range(len(positions))]
            initial = [-7.0] * 128
            with self.subTest(start=start):
                result, got = write_case(rig, 128, values, positions, initial)
                self.assertEqual(result.errors(), [])
                self.assertEqual(got[0], -7.0)
                want = rig.model(128, 1, 0, initial, values, positions)
                assert_same_bits(self, got, want, rig.floatsize)


class RandomHeads(unittest.TestCase):
    def test_all_four_modes_match_the_plain_model(self):
        seed = 0
        for size in (7, 16, 1024):
            for interp in (0, 1):
                for overdub in (0, 1):
                    seed += 1
                    rng = random.Random(seed)
                    n = 4000
                    # Samples of the host's own precision: doubles in Pd64.
                    values = [rig.rnd(rng.gauss(0, 1)) for _ in range(n + 1)]
                    positions = head(rng, size, n, rig.rnd)
                    initial = [rig.rnd(rng.gauss(0, 1)) for _ in range(size)]
                    with self.subTest(size=size, interp=interp, overdub=overdub):
                        check_against_model(self, rig, size, values, positions, initial,
                                            interp, overdub)


if __name__ == "__main__":
    unittest.main()
