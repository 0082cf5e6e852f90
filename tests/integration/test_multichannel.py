"""Several heads, one array each, in the real Pd: head h writes array h with
channel h % C of each inlet (C that inlet's channels), and channels beyond the
heads are not written. Multichannel signals come from [snake~] (Pd 0.54 and
later); in a Pd without them (0.53) every inlet has one channel, which every
head takes. Each array is checked bit for bit against the plain model, run
once per head on that head's channels."""

import os
import random
import shutil
import tempfile
import unittest

from pdharness.model import head
from pdharness.patch import Patch, creating, opening_help
from pdharness.pd import BANNER
from pdharness.rig import ChannelStreams, Rig, block_ms, script
from pdharness.samples import assert_same_bits, f32_bits

rig = Rig()
NUMBER = "error: expected symbolic array name, got number instead"
BAD_SET = "error: bad arguments for message 'set' to object 'scrivel~'"
HAS_SNAKE = not [line for line in rig.run(creating(["snake~ in 2"])).console
                 if "couldn't create" in line]
NO_SNAKE = "this Pd has no multichannel signals ([snake~])"


def ours(result):
    """The console less soundfiler's report of every file it writes."""
    return [line for line in result.console if "biggest amplitude" not in line]


def run_heads(names, sizes, values, positions, initial, interp=1, overdub=0, sets=()):
    """[scrivel~ NAME...] with the arrays `sizes` (name -> points; a name not
    there has no array) holding `initial` (name -> points), fed the channels
    `values` and `positions` (lists of streams), with `sets` ((block, message)
    sent to the object that many blocks after DSP starts). The flags are sent
    before DSP starts, unless both are None (the object's defaults then hold).
    Returns (Result, {name: array})."""
    n = len(values[0])

    def build(folder):
        p = Patch()
        obj = p.obj("scrivel~ " + " ".join(names))
        for name, size in sizes.items():
            p.obj("array define %s %d" % (name, size))
        streams = ChannelStreams(p, obj, n, len(values), len(positions))
        filer = p.obj("soundfiler")
        setup = [m for name in sizes for m in rig.load(folder, filer, name)]
        if (interp, overdub) != (None, None):
            setup.append((obj, "interp %d, overdub %d" % (interp, overdub)))
        setup += streams.start(rig, folder, filer)
        phases, at = [], 0
        for block, message in sets:
            phases.append((setup, block_ms(block - at)))
            setup, at = [(obj, message)], block
        phases.append((setup, block_ms(n / 64.0 + 4 - at)))
        return script(p, phases + [(rig.save(folder, filer, *sizes), block_ms(1))])

    inputs = ChannelStreams.inputs(values, positions)
    inputs.update(initial)
    result = rig.run(build, inputs, outputs=list(sizes))
    return result, result.arrays


def channel(rng, kind, n):
    """A stream of positions: a random head ("head"), a steady one at a speed
    (a number), or one lifted all along ("lifted")."""
    if kind == "head":
        return head(rng, 64, n - 1, rig.rnd)
    if kind == "lifted":
        return [-1.0] * n
    start = rng.uniform(0, 64)
    return [rig.rnd(start + kind * i) for i in range(n - 1)] + [-1.0]


class Heads(unittest.TestCase):
    def test_each_head_writes_its_channels_as_one_object_would(self):
        cases = [
            # (array sizes, None for one not there; value channels; position
            # channels, each a random head, a speed or lifted; interp, overdub;
            # console after the banner)
            ([16, 37, 64], 1, ["head"], 1, 0, []),
            ([64, 64], 2, ["head"], 1, 0, []),
            ([32, 48], 1, ["head", "head"], 0, 0, []),
            ([16, 37], 2, ["head", "head"], 1, 1, []),
            ([16, 37, 64], 2, ["head", "head", "head"], 0, 1, []),
            ([24, 40], 4, ["head", "head", "head"], 1, 0, []),
            ([64, None, 48, 32], 2, [0.25, "head", 8.0, "lifted"], 1, 0,
             ["error: scrivel~: head1, no such array"]),
            # No flag sent: every head at the object's defaults, interp 1, overdub 0.
            ([16, 37, 64], 1, ["head", "head", "head"], None, None, []),
            # A number among the names (a text: what the box says there) is an
            # empty head, which keeps its channel: head 2 writes with channel 2.
            ([40, "0", 24], 1, ["head", "head", "head"], 1, 1, [NUMBER]),
            ([40, "-3", 24, 16], 2, ["head", 8.0, "head"], 0, 0, [NUMBER]),
        ]
        for seed, (sizes, nv, kinds, interp, overdub, console) in enumerate(cases):
            if (nv > 1 or len(kinds) > 1) and not HAS_SNAKE:
                continue
            with self.subTest(sizes=sizes, values=nv, positions=kinds):
                rng = random.Random(seed)
                n = 3000
                names = [size if isinstance(size, str) else "head%d" % h
                         for h, size in enumerate(sizes)]
                made = {name: size for name, size in zip(names, sizes)
                        if size and not isinstance(size, str)}
                values = [[rig.rnd(rng.gauss(0, 1)) for _ in range(n)] for _ in range(nv)]
                positions = [channel(rng, kind, n) for kind in kinds]
                initial = {name: [rig.rnd(rng.gauss(0, 1)) for _ in range(size)]
                           for name, size in made.items()}
                result, got = run_heads(names, made, values, positions, initial,
                                        interp, overdub)
                self.assertEqual(ours(result), [BANNER] + console)
                for h, name in enumerate(names):
                    if name not in made:
                        continue
                    flags = (1, 0) if interp is None else (interp, overdub)
                    want = rig.model(made[name], *flags, initial[name],
                                     values[h % nv], positions[h % len(kinds)])
                    assert_same_bits(self, got[name], want, rig.floatsize, name)

    def test_set_binds_head_h_to_name_h_while_dsp_runs(self):
        # Two "set"s, each while every head is lifted (no run is pending that a
        # rebuild would drop), split the run in three periods. In each, an array
        # is written by the head that bears its name, with that head's channels
        # (head h takes channel h % 3), and by no other: a head keeps no old
        # array, and two heads never share one. New heads take the object's
        # flags: its defaults (flags None) or those sent at the start.
        cases = [
            # (box names, flags, the two sets, console after the banner,
            #  {array: the head that writes it in each period, or None})
            ("a", (None, None), ("set a b c", "set c b"), [],
             {"a": (0, 0, None), "b": (None, 1, 1), "c": (None, 2, 0)}),
            ("a b", (0, 1), ("set c d", "set d c"), [],
             {"a": (0, None, None), "b": (1, None, None), "c": (None, 0, 1),
              "d": (None, 1, 0)}),
            ("a b c", (1, 1), ("set d e 0", "set 3 a"), [NUMBER, BAD_SET],
             {"a": (0, None, None), "b": (1, None, None), "c": (2, None, None),
              "d": (None, 0, 0), "e": (None, 1, 1)}),
            ("a 0 b", (None, None), ("set 0 b", "set b 0 a"), [NUMBER, BAD_SET, NUMBER],
             {"a": (0, 0, 2), "b": (2, 2, 0)}),
            ("e", (0, 0), ("set d c b a", "set a"), [],
             {"a": (None, 3, 0), "b": (None, 2, None), "c": (None, 1, None),
              "d": (None, 0, None), "e": (0, None, None)}),
        ]
        chans = 3 if HAS_SNAKE else 1
        stretch, gap = 40, 20  # in blocks
        n = (3 * stretch + 2 * gap) * 64
        first, second = stretch + gap // 2, 2 * stretch + gap + gap // 2
        sizes = {"a": 32, "b": 48, "c": 16, "d": 24, "e": 40}
        for seed, (box, (interp, overdub), sets, console, writers) in enumerate(cases):
            with self.subTest(box=box, sets=sets):
                rng = random.Random(20 + seed)
                values = [[rig.rnd(rng.gauss(0, 1)) for _ in range(n)] for _ in range(chans)]
                positions = []
                for _ in range(chans):
                    p = head(rng, 64, n - 1, rig.rnd)
                    for g in (1, 2):
                        at = (g * stretch + (g - 1) * gap) * 64
                        p[at:at + gap * 64] = [-1.0] * (gap * 64)
                    positions.append(p)
                initial = {name: [rig.rnd(rng.gauss(0, 1)) for _ in range(size)]
                           for name, size in sizes.items()}
                result, got = run_heads(box.split(), sizes, values, positions, initial,
                                        interp, overdub,
                                        sets=[(first, sets[0]), (second, sets[1])])
                self.assertEqual(ours(result), [BANNER] + console)
                for name, size in sizes.items():
                    # The one head's streams that the array sees: in each
                    # period those of the head that writes it, else lifted.
                    heads = writers.get(name, (None, None, None))
                    vals, poss = [], []
                    for i in range(n):
                        h = heads[(i >= first * 64) + (i >= second * 64)]
                        c = 0 if h is None else h % chans
                        vals.append(values[c][i])
                        poss.append(-1.0 if h is None else positions[c][i])
                    flags = (1, 0) if interp is None else (interp, overdub)
                    want = rig.model(size, *flags, initial[name], vals, poss)
                    assert_same_bits(self, got[name], want, rig.floatsize, name)


class PendingRuns(unittest.TestCase):
    def test_set_keeps_them_for_as_many_names_and_drops_them_for_another_number(self):
        # One head of value 5 resting on a point, a run pending there, as the
        # position moves at the same moment as each "set":
        # - "set a b" (two heads): the run at 3 is dropped, a[3] never written;
        # - "set b c" (as many): head 0's run at 4 goes on into b and head 1's
        #   into c, each written at 4 (and 5 filled) when the head moves to 6;
        # - "set c" (one head): the runs at 6 are dropped; the head that stays
        #   starts a run at 1, written into c when the head lifts.
        def build(folder):
            p = Patch()
            obj = p.obj("scrivel~ a")
            for name in "abc":
                p.obj("array define %s 8" % name)
            p.connect(p.obj("sig~ 5"), obj)
            head = p.obj("sig~ 3")
            p.connect(head, obj, inlet=1)
            filer = p.obj("soundfiler")
            steps = [([(None, "; pd dsp 1")], block_ms(4))]
            steps += [([(obj, "set " + names), (head, position)], block_ms(4))
                      for names, position in (("a b", "4"), ("b c", "6"), ("c", "1"))]
            steps += [([(head, "-1")], block_ms(4)),
                      (rig.save(folder, filer, "a", "b", "c"), block_ms(1))]
            return script(p, steps)

        result = rig.run(build, outputs=["a", "b", "c"])
        self.assertEqual(ours(result), [BANNER])
        self.assertEqual(result.arrays["a"], [0.0] * 8)
        self.assertEqual(result.arrays["b"], [0, 0, 0, 0, 5, 5, 0, 0])
        self.assertEqual(result.arrays["c"], [0, 5, 0, 0, 5, 5, 0, 0])


def constant_channels(channels, inlet):
    """[snake~ in CHANNELS] of constant signals 5, 6, ... into `inlet` of
    [scrivel~ target], a plain [sig~ 3] into the other: values 5 at position 3,
    or value 3 at position 5, until the positions turn to -1 and lift the head
    (which writes the point it rested on). Returns (console lines other than
    the save's, the array)."""
    def build(folder):
        p = Patch()
        obj = p.obj("scrivel~ target")
        p.obj("array define target 8")
        filer = p.obj("soundfiler")
        snake = p.obj("snake~ in %d" % channels)
        sources = [p.obj("sig~ %d" % (5 + channel)) for channel in range(channels)]
        for channel, source in enumerate(sources):
            p.connect(source, snake, inlet=channel)
        p.connect(snake, obj, inlet=inlet)
        other = p.obj("sig~ 3")
        p.connect(other, obj, inlet=1 - inlet)
        positions = [other] if inlet == 0 else sources
        return script(p, [([(None, "; pd dsp 1")], block_ms(4)),
                          ([(box, "-1") for box in positions], block_ms(4)),
                          (rig.save(folder, filer, "target"), block_ms(1))])

    result = rig.run(build, outputs=["target"])
    return ours(result), result.arrays["target"]


@unittest.skipUnless(HAS_SNAKE, NO_SNAKE)
class OneHead(unittest.TestCase):
    def test_takes_the_first_channel_of_each_inlet(self):
        # Channels beyond the one head are not written, as with tabwrite~.
        cases = [
            # (channels, inlet, point written with its value)
            (1, 0, (3, 5.0)),
            (2, 0, (3, 5.0)),
            (4, 0, (3, 5.0)),
            (2, 1, (5, 3.0)),
        ]
        for channels, inlet, (point, value) in cases:
            with self.subTest(channels=channels, inlet=inlet):
                console, got = constant_channels(channels, inlet)
                self.assertEqual(console, [BANNER])
                want = [0.0] * 8
                want[point] = value
                self.assertEqual(f32_bits(got), f32_bits(want))


HELP = os.path.join(rig.host.plugin_dir or "", "scrivel~-multichannel.pd")


@unittest.skipUnless(HAS_SNAKE and os.path.exists(HELP), NO_SNAKE + ", or no multichannel example")
class Help(unittest.TestCase):
    def test_the_multichannel_example_writes_both_arrays(self):
        # The help's multichannel example, opened from the plug-in's folder, DSP on for 2.5 s of Pd's time: the head (100
        # points a second) passes both 200-point arrays once, writing 0.8 sin
        # into the left one and 0.4 sin, three times as fast, into the right.
        folder = tempfile.mkdtemp(prefix="scrivel-help-")
        self.addCleanup(shutil.rmtree, folder, True)
        saves = "".join("; scrivel-help-%s write %s" % (a, rig.path(folder, a + ".txt"))
                        for a in ("left", "right"))
        patch = opening_help(rig.host.path(os.path.dirname(HELP)), 2500, saves,
                             os.path.basename(HELP))
        result = rig.run(patch, folder=folder)
        self.assertEqual(result.console, [BANNER])
        for name, peak in (("left", 0.8), ("right", 0.4)):
            with open(os.path.join(folder, name + ".txt")) as f:
                points = [float(x) for x in f.read().split()]
            self.assertEqual(len(points), 200)
            self.assertGreater(sum(1 for v in points if v != 0.0), 190, name)
            self.assertLessEqual(max(abs(v) for v in points), peak + 1e-6, name)
            self.assertGreater(max(points), peak - 0.05, name)


if __name__ == "__main__":
    unittest.main()
