"""The object in the real Pd under valgrind: hostile positions, arrays resized
or freed while DSP runs, messages with bad arguments. Valgrind's exit code
fails a run that read or wrote memory it should not, or lost a block for good
(Pd's own such leaks, pd_own_leaks.supp, aside), where the host's memcheck can
tell them apart."""

import os
import unittest

from pdharness.patch import Patch
from pdharness.pd import BANNER
from pdharness.rig import Host, Rig, Streams, block_ms, script, write_case, writer
from pdharness.samples import assert_same_bits

MEMORY_ERROR = 97
LEAKS_OF_PD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pd_own_leaks.supp")
HOST = Host.from_environment()
LEAK_CHECK = ["--leak-check=full", "--show-leak-kinds=definite",
              "--errors-for-leak-kinds=definite", "--suppressions=" + LEAKS_OF_PD]
VALGRIND_HOST = HOST.under_valgrind(
    ["-q", "--error-exitcode=%d" % MEMORY_ERROR] + (LEAK_CHECK if HOST.leak_check else []),
    timeout=600)


def cyclic_head(cycle, n):
    """A head stepping half a point per sample through 0 .. cycle - 1 and round
    again, writing at each point k the value at(k): every move is to a
    neighbour (no fill), so in any table whose size divides `cycle` each point
    k ends up holding at(k), however the blocks fall."""
    positions = [(i * 0.5) % cycle for i in range(n)]
    values = [at(int(p + 0.5) % cycle) for p in positions]
    return values, positions


def at(k):
    """What cyclic_head writes at point k: exact, and below 1 so that saving the
    array posts nothing."""
    return (k % 8 + 1) / 16.0


def console(result):
    """The console less soundfiler's report of every file it writes."""
    return [line for line in result.console if "biggest amplitude" not in line]


@unittest.skipIf(VALGRIND_HOST is None, "valgrind is not installed")
class UnderValgrind(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rig = Rig(VALGRIND_HOST)

    def assertClean(self, result):
        self.assertEqual(result.returncode, 0, "\n".join(result.console))
        self.assertEqual(result.errors(), [])

    def test_hostile_positions_land_as_the_plain_model_says(self):
        huge = [2147483648.0, 2147483904.0, 2147483520.0, 1099511627776.0, 1e30, 3.4028234663852886e38,
                9.223372036854775808e18, 1.8446744073709552e19, 1e20]
        if self.rig.floatsize == 64:
            huge += [2147483647.5, 1099511627783.0, 1e300, 1.7976931348623157e308]
        rnd = self.rig.rnd
        odd = [float("nan"), float("inf"), float("-inf"), -0.0]
        values, positions = [], []
        for i in range(3000):
            pos = (i * 0.7) % 1500
            if i % 7 == 3:
                pos = huge[(i // 7) % len(huge)]
            elif i % 11 == 5:
                pos = odd[(i // 11) % len(odd)]
            values.append(rnd(((i * 37) % 101) / 16.0 - 3.0))
            positions.append(rnd(pos))
        values.append(0.0)
        positions.append(-1.0)
        initial = [rnd(k / 64.0) for k in range(1000)]
        for interp in (0, 1):
            for overdub in (0, 1):
                with self.subTest(interp=interp, overdub=overdub):
                    result, got = write_case(self.rig, 1000, values, positions, initial,
                                             interp, overdub)
                    self.assertClean(result)
                    want = self.rig.model(1000, interp, overdub, initial, values, positions)
                    assert_same_bits(self, got, want, self.rig.floatsize)

    def test_resizing_while_writing_rebinds_at_each_size(self):
        values, positions = cyclic_head(64, 16000)
        phase = block_ms(40)

        def build(folder):
            p, obj, streams, filer = writer(64, len(values))
            start = streams.start(self.rig, folder, filer)
            save = self.rig.save(folder, filer, "target")
            return script(p, [(start, phase)]
                          + [([(None, "; target resize %d" % n)], phase) for n in (16, 8, 32)]
                          + [(save, block_ms(1))])

        result = self.rig.run(build, Streams.inputs(values, positions), outputs=["target"])
        self.assertClean(result)
        self.assertEqual(console(result), [BANNER])
        self.assertEqual(result.arrays["target"], [at(k) for k in range(32)])

    def test_an_array_freed_under_the_object_is_never_written_until_rebound(self):
        # A bare array in a subpatch goes with no DSP rebuild; a graph or an
        # [array define] takes one with it. Either way the object must stop
        # writing. Making an array rebuilds DSP, so the new one of the same
        # name is written at once, and again after DSP restarts. Heads made
        # and let go by "set" while DSP runs, all on the one array, stop and
        # write again alike.
        missing = "error: scrivel~: tab, no such array"
        holders = [
            # (holder, its patch lines, messages to the object before the
            # array goes, console lines after the banner)
            ("array", ["#X array tab 64 float 0;"], [], []),
            ("graph", ["#N canvas 0 50 450 250 (subpatch) 0;",
                       "#X array tab 64 float 2;",
                       "#X coords 0 1 63 -1 200 140 1 0 0;",
                       "#X restore 20 20 graph;"], [], [missing]),
            ("array define", ["#X obj 10 10 array define tab 64;"], [], [missing]),
            ("array define", ["#X obj 10 10 array define tab 64;"],
             ["set tab tab tab, set tab tab"], 2 * [missing]),
        ]
        values, positions = cyclic_head(16, 20000)
        phase = block_ms(30)
        for kind, inner, rebind, said in holders:
            with self.subTest(holder=kind, rebind=rebind):
                def build(folder):
                    p = Patch()
                    p.subpatch("holder", inner)
                    obj = p.obj("scrivel~ tab")
                    streams = Streams(p, obj, len(values))
                    filer = p.obj("soundfiler")
                    saved = lambda label: self.rig.saved(folder, filer, "tab", label)
                    return script(p, [
                        (streams.start(self.rig, folder, filer), phase),
                        ([(obj, m) for m in rebind] + [(None, "; pd-holder clear")], phase),
                        ([(None, "; pd-holder obj 10 10 array define tab 16")], phase),
                        ([saved("recreated")], block_ms(1)),
                        ([(None, "; pd dsp 0"), (None, "; pd dsp 1")], phase),
                        ([(None, "; pd dsp 0"), saved("after")], block_ms(1)),
                    ])

                result = self.rig.run(build, Streams.inputs(values, positions),
                                      outputs={"recreated": "tab", "after": "tab"})
                self.assertEqual(result.returncode, 0, "\n".join(result.console))
                self.assertEqual(console(result), [BANNER] + said)
                self.assertEqual(result.arrays["recreated"], [at(k) for k in range(16)])
                self.assertEqual(result.arrays["after"], [at(k) for k in range(16)])

    def test_a_run_pending_beyond_the_end_of_a_shorter_array_is_dropped(self):
        # The head rests on point 50 of a 64-point array while "set" moves the
        # object to an 8-point one, then goes to 3 and lifts. The run at 50 is
        # dropped unwritten; position 50 goes on as point 2 of the new array.
        values = [0.25] * 3000
        positions = [50.0] * 2000 + [3.0] * 999 + [-1.0]

        def build(folder):
            p = Patch()
            obj = p.obj("scrivel~ big")
            p.obj("array define big 64")
            p.obj("array define small 8")
            streams = Streams(p, obj, len(values))
            filer = p.obj("soundfiler")
            start = streams.start(self.rig, folder, filer)
            save = self.rig.save(folder, filer, "big", "small")
            return script(p, [(start, block_ms(8)), ([(obj, "set small")], block_ms(60)),
                              (save, block_ms(1))])

        result = self.rig.run(build, Streams.inputs(values, positions),
                              outputs=["big", "small"])
        self.assertClean(result)
        self.assertEqual(result.arrays["big"], [0.0] * 64)
        self.assertEqual(result.arrays["small"], [0, 0, 0.25, 0.25, 0, 0, 0, 0])

    def test_objects_and_their_arrays_go_in_any_order(self):
        # The object holds a reference into its array that must be let go
        # whichever goes first, also when both go with no DSP block between:
        # one kept past the object's end leaks the array's stub for good. An
        # object of several heads holds one each, and its heads' records.
        p = Patch()
        p.subpatch("arr", ["#X array tab 8 float 0;"])
        p.subpatch("a", ["#X obj 10 10 scrivel~ tab tab tab;"])
        p.subpatch("b", ["#X obj 10 10 scrivel~ tab;"])
        p.subpatch("arrayfirst", ["#X array tab3 8 float 0;", "#X obj 10 10 scrivel~ tab3;"])
        p.subpatch("objectfirst", ["#X obj 10 10 scrivel~ tab4 tab4;",
                                   "#X array tab4 8 float 0;"])
        phase = block_ms(4)
        result = self.rig.run(script(p, [
            ([(None, "; pd dsp 1")], phase),
            ([(None, "; pd-a clear")], phase),
            ([(None, "; pd-arr clear; pd-b clear")], phase),
            ([(None, "; pd-arrayfirst clear")], phase),
            ([(None, "; pd-objectfirst clear")], phase),
        ]))
        self.assertEqual(result.returncode, 0, "\n".join(result.console))
        self.assertEqual(console(result), [BANNER])

    def test_messages_with_bad_arguments_get_the_hosts_own_errors(self):
        bad = lambda selector: "error: bad arguments for message '%s' to object 'scrivel~'" % selector
        inlet = lambda selector: "error: inlet: expected 'signal' but got '%s'" % selector
        cases = [
            # (inlet, message, console lines)
            (0, "interp", [bad("interp")]),
            (0, "interp foo", [bad("interp")]),
            (0, "overdub bar", [bad("overdub")]),
            (0, "set 3", [bad("set")]),
            (0, "set", [bad("set")]),
            (0, "dsp", [bad("dsp")]),
            (0, "dsp 1 2", [bad("dsp")]),
            (0, "interp 1 2, overdub 0 foo, set target, list 1 2, 3", []),
            # A number first is refused, and never read as a name; after the
            # first, a number is an empty-named second head; so is a second
            # name, its array missing. The first head goes on.
            (0, "set 3 target", [bad("set")]),
            (0, "set target 3", ["error: expected symbolic array name, got number instead"]),
            (0, "set target extra", ["error: scrivel~: extra, no such array"]),
            (0, "symbol x", ["error: scrivel~: no method for 'symbol'"]),
            (1, "set nosuch, interp 0, dsp", [inlet("set"), inlet("interp"), inlet("dsp")]),
            (1, "5, bang, symbol x", [inlet("bang"), inlet("symbol")]),
        ]
        values, positions = cyclic_head(8, 4000)
        for inlet, message, want in cases:
            with self.subTest(inlet=inlet, message=message):
                def build(folder):
                    p, obj, streams, filer = writer(8, len(values))
                    sent = p.msg(message)
                    p.connect(sent, obj, inlet=inlet)
                    start = streams.start(self.rig, folder, filer)
                    save = self.rig.save(folder, filer, "target")
                    return script(p, [(start, block_ms(4)), ([(sent, "bang")], block_ms(8)),
                                      (save, block_ms(1))])

                result = self.rig.run(build, Streams.inputs(values, positions),
                                      outputs=["target"])
                self.assertEqual(result.returncode, 0, "\n".join(result.console))
                self.assertEqual(console(result), [BANNER] + want)
                # The binding survives: the head went on writing.
                self.assertEqual(result.arrays["target"], [at(k) for k in range(8)])


if __name__ == "__main__":
    unittest.main()
