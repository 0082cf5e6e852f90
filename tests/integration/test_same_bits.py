"""Every described host (each platform's build in its own Pd, and Linux Pd 0.53
beside 0.55 and 0.56), fed the same streams: the arrays they leave are the same
bits as the Linux x86-64 build's in Debian 12's Pd, and so are the console
lines. The double-precision builds, each in its own Pd64, are compared with
the Linux x86-64 one in Pd64 0.56 (their samples are doubles, and so are the
sums and means).

The builds differ in what the cases lean on: a 32-bit long on Windows and armv7,
4-byte table words on the 32-bit builds, the SSE2 pass on x86 and the scalar
path on arm. Hence positions far past a 32-bit long, the rounding edges, long
ramps, and all four modes."""

import os
import random
import unittest

from pdharness.model import head
from pdharness.patch import Patch
from pdharness.pd import BANNER
from pdharness.rig import Rig, across, all_hosts, script, write_case
from pdharness.samples import f32, sample_bits


REFERENCE = "linux"
# The host each float size is compared with.
REFERENCES = {32: REFERENCE, 64: "linux-pd64"}
hosts = all_hosts(os.environ["SCRIVEL_PD_HOSTS_DIR"])
rigs = {name: Rig(host) for name, host in hosts.items()}
print("hosts compared with %s: %s" % (REFERENCE, ", ".join(n for n in sorted(hosts) if n != REFERENCE)))

FLT_MAX = f32(3.4028234663852886e38)


def everywhere(size, values, positions, initial, interp, overdub):
    """{host: (lines that say something went wrong, what it leaves in the array)}."""
    def one(host):
        result, got = write_case(rigs[host.name], size, values, positions, initial, interp,
                                 overdub)
        return result.errors(), got
    return across(hosts, one)


@unittest.skipUnless(REFERENCE in hosts and len(hosts) > 1,
                     "needs Linux Pd and another host; described: %s" % sorted(hosts))
class SameBits(unittest.TestCase):
    def assert_same_bits(self, name, got, want, floatsize=32):
        """A short account of the points that differ (assertEqual's diff of
        long lists takes minutes)."""
        self.assertEqual(len(got), len(want))
        bits = lambda values: sample_bits(floatsize, values)
        diff = [(i, g, w) for i, (g, w) in enumerate(zip(bits(got), bits(want))) if g != w]
        if diff:
            self.fail("%s: %d of %d points differ; first: %s" % (
                name, len(diff), len(want),
                ", ".join("[%d] %x, %s %x" % (i, g, REFERENCES[floatsize], w)
                          for i, g, w in diff[:5])))

    def check(self, size, values, positions, initial=None, modes=((0, 0), (0, 1), (1, 0), (1, 1))):
        initial = initial if initial is not None else [0.0] * size
        for interp, overdub in modes:
            out = everywhere(size, values, positions, initial, interp, overdub)
            for name, (errors, got) in sorted(out.items()):
                floatsize = hosts[name].floatsize
                reference = REFERENCES[floatsize]
                want = out[reference][1] if reference in out else None
                with self.subTest(host=name, size=size, interp=interp, overdub=overdub):
                    self.assertIsNotNone(want, "no %s host to compare with" % reference)
                    self.assertNotEqual(sample_bits(floatsize, want),
                                        sample_bits(floatsize, initial))
                    self.assertEqual(errors, [])
                    self.assertIsNotNone(got)
                    self.assert_same_bits(name, got, want, floatsize)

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


@unittest.skipUnless(REFERENCE in hosts and len(hosts) > 1,
                     "needs Linux Pd and another host; described: %s" % sorted(hosts))
class SameConsole(unittest.TestCase):
    def test_every_build_says_the_same(self):
        def build(folder):
            p = Patch()
            p.obj("array define target 8")
            a = p.obj("scrivel~ target")
            b = p.obj("scrivel~ missing")
            c = p.obj("scrivel~")
            return script(p, [([(a, "set nosuch"), (c, "bang"), (None, "; pd dsp 1")], 1),
                              ([(b, "bang"), (a, "set target"), (None, "; pd dsp 0")], 1)])

        results = across(hosts, lambda host: rigs[host.name].run(build))
        missing = "error: scrivel~: %s, no such array"
        want = [BANNER] + [missing % n for n in ("nosuch", "", "missing", "nosuch", "missing")]
        for name, result in sorted(results.items()):
            with self.subTest(host=name):
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.console, want)


if __name__ == "__main__":
    unittest.main()
