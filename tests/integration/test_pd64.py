"""What only Pd64 can show: positions a float cannot hold, each on its nearest
point with ties up; every point of a table longer than 2^24 addressable; heads
at speeds no float sums exactly; all bit for bit against the model in double."""

import math
import random
import unittest

from pdharness.patch import Patch
from pdharness.rig import Rig, block_ms, check_against_model, script, write_case
from pdharness.samples import assert_same_bits

rig = Rig()
NEXT_BELOW_HALF = 0.49999999999999994  # the double below 0.5


def lifted(points):
    """Streams that write value i + 1 at the i-th position, each alone: the
    position, then a lift. Returns (values, positions)."""
    values, positions = [], []
    for i, p in enumerate(points):
        values += [float(i + 1), 0.0]
        positions += [p, -1.0]
    return values, positions


@unittest.skipUnless(rig.floatsize == 64, "needs Pd64")
class Positions(unittest.TestCase):
    def check(self, size, cases):
        """cases: (position, the point it lands on)."""
        values, positions = lifted([p for p, _ in cases])
        result, got = write_case(rig, size, values, positions)
        self.assertEqual(result.errors(), [])
        want = [0.0] * size
        for i, (_, point) in enumerate(cases):
            want[point] = float(i + 1)
        assert_same_bits(self, got, want, 64)
        model = rig.model(size, 1, 0, [0.0] * size, values, positions)
        assert_same_bits(self, got, model, 64, "the model's array")

    def test_ties_go_up_and_the_doubles_either_side_to_their_nearest_point(self):
        # Each point once, so that no later case overwrites an earlier one.
        below, above = (lambda x: math.nextafter(x, 0)), (lambda x: math.nextafter(x, 1e300))
        self.check(64, [
            (below(0.5), 0), (0.5, 1), (below(2.5), 2), (2.5, 3), (below(4.5), 4),
            (above(5.5), 6), (6.5, 7), (below(62.5), 62), (62.5, 63),
            # beyond the end, and where the ulp is far coarser
            (below(74.5), 10), (75.5, 12), (below(1000016.5), 16), (1000016.5, 17),
            # 2^52 - 44.5: a tie where the ulp is one half
            (below(2.0 ** 52 - 44.5), 19), (2.0 ** 52 - 44.5, 20)])

    def test_far_positions_reduce_exactly(self):
        # Worked out in exact rational arithmetic on each double's value.
        self.check(48000, [(1099511627783.0, 11783), (1e200, 40448), (1e300, 44160),
                           (1.7976931348623157e308, 42368), (2147483647.5, 11648),
                           (2147483647.4999998, 11647), (9007199254740994.0, 9007199254740994 % 48000)])


@unittest.skipUnless(rig.floatsize == 64, "needs Pd64")
class LongTable(unittest.TestCase):
    def test_every_point_past_two_to_the_twenty_four_is_addressable(self):
        # A table of 2^24 + 3 points written at 2^24 + 1: that point alone
        # changes (the sum of the table is its value), and its neighbours keep 0.
        size = (1 << 24) + 3

        def build(folder):
            p = Patch()
            obj = p.obj("scrivel~ big")
            p.obj("array define big %d" % size)
            value, position = p.obj("sig~ 0"), p.obj("sig~ -1")
            p.connect(value, obj)
            p.connect(position, obj, inlet=1)
            total = p.obj("array sum big")
            p.connect(total, p.obj("print sum"))
            get = p.obj("array get big 0 1")
            text = p.obj("makefilename %.17g")
            p.connect(get, text)
            p.connect(text, p.obj("print point"))
            at = [(get, str(i)) for i in (size - 3, size - 2, size - 1, 0)]
            return script(p, [
                ([(value, "7"), (position, "16777217"), (None, "; pd dsp 1")], block_ms(2)),
                ([(position, "-1")], block_ms(2)),
                ([(None, "; pd dsp 0"), (total, "bang")] + at, 1)])

        result = rig.run(build)
        self.assertEqual(result.errors(), [])
        self.assertIn("sum: 7", result.console)
        self.assertEqual([l for l in result.console if l.startswith("point: ")],
                         ["point: symbol %s" % v for v in ("0", "7", "0", "0")])


@unittest.skipUnless(rig.floatsize == 64, "needs Pd64")
class NonDyadicSpeeds(unittest.TestCase):
    def test_heads_at_a_tenth_and_a_third_of_a_point_match_the_model(self):
        for speed in (0.1, 1.0 / 3, -1.0 / 3, 3.1):
            for interp, overdub in ((1, 0), (0, 1)):
                with self.subTest(speed=speed, interp=interp, overdub=overdub):
                    rng = random.Random(int(speed * 1000) + interp)
                    size, n = 1000, 3000
                    pos = rng.uniform(0, size)
                    positions = [pos + speed * i for i in range(n)]
                    positions = [p + 4 * size if p < 0 else p for p in positions] + [-1.0]
                    values = [rng.gauss(0, 1) for _ in range(n + 1)]
                    initial = [rng.gauss(0, 1) for _ in range(size)]
                    check_against_model(self, rig, size, values, positions, initial,
                                        interp, overdub)


if __name__ == "__main__":
    unittest.main()
