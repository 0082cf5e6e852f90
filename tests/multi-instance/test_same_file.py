"""The plug-in file that the multi-instance host loaded, in the ordinary
single-instance Pd (the host that SCRIVEL_HOST describes: Debian's Pd 0.53): on
each worker instance's first-round streams (dumped by the host into
SCRIVEL_MULTI_DUMP), Pd writes the same arrays, bit for bit, as that instance
wrote, for both the fed head and the phasor~-made one, and they are the plain
model's."""
import os
import unittest

from pdharness.rig import Rig, write_case
from pdharness.samples import assert_same_bits, read_raw

DUMP = os.environ["SCRIVEL_MULTI_DUMP"]


def dumped(worker, name):
    return read_raw(os.path.join(DUMP, "w%d-%s" % (worker, name)))


class SameFileInOrdinaryPd(unittest.TestCase):
    def test_each_instance_wrote_what_the_ordinary_pd_writes(self):
        rig = Rig()
        workers = sorted({int(f[1:].split("-")[0]) for f in os.listdir(DUMP)
                          if f.startswith("w") and f.endswith("-mode")})
        self.assertGreaterEqual(len(workers), 4)
        seen = set()
        for worker in workers:
            with open(os.path.join(DUMP, "w%d-mode" % worker)) as f:
                interp, overdub = (int(w) for w in f.read().split())
            values = dumped(worker, "values")
            for head, positions in (("fed", dumped(worker, "positions")),
                                    ("made", dumped(worker, "made-positions"))):
                with self.subTest(worker=worker, head=head, interp=interp, overdub=overdub):
                    before = dumped(worker, head + "-before")
                    multi = dumped(worker, head)
                    result, got = write_case(rig, len(before), values, positions, before,
                                             interp, overdub)
                    self.assertEqual(result.errors(), [])
                    assert_same_bits(self, got, multi, rig.floatsize)
                    assert_same_bits(self, got, rig.model(len(before), interp, overdub, before,
                                                          values, positions), rig.floatsize,
                                     "the model's array")
                    seen.add(tuple(rig.bits(multi)))
        # The instances' arrays are their own: no two alike.
        self.assertEqual(len(seen), 2 * len(workers))


if __name__ == "__main__":
    unittest.main()
