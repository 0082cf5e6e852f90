"""Loading, creation, binding and the console, in the real Pd."""

import random
import unittest

from pdharness.model import head
from pdharness.patch import Patch
from pdharness.pd import BANNER
from pdharness.rig import Rig, block_ms, script, write_case
from pdharness.samples import assert_same_bits

rig = Rig()
# Pd's own words: for a number among array names (its array objects say it),
# for a box whose first argument is a number but 0, and for a "set" it cannot take.
NUMBER = "error: expected symbolic array name, got number instead"
REFUSED = "error: bad arguments for message 'scrivel~' to object 'objectmaker'"
BAD_SET = "error: bad arguments for message 'set' to object 'scrivel~'"
NOT_MADE = "couldn't create"


def ours(result):
    """The console lines that come from scrivel~ or name it."""
    return [line for line in result.console if "scrivel~" in line]


class Console(unittest.TestCase):
    def test_the_banner_is_posted_once_at_load_and_creation_says_nothing(self):
        p = Patch()
        for text in ["scrivel~", "scrivel~ later", "scrivel~ target", "scrivel~ target",
                     "scrivel~ 0", "scrivel~ target later", "scrivel~ 0 target"]:
            p.obj(text)
        p.obj("array define target 8")
        result = rig.run(script(p, [([], 1)]))
        self.assertEqual(result.console, [BANNER])
        self.assertEqual(result.returncode, 0)

    def test_missing_names_are_reported_as_the_object_says(self):
        cases = [
            # (creation names, messages (";" first: to Pd), console lines after
            # the banner). A later head's errors name its own array.
            ("", "set nosuch", ["error: scrivel~: nosuch, no such array"]),
            ("", "bang", ["error: scrivel~: , no such array"]),
            ("gone", "bang", ["error: scrivel~: gone, no such array"]),
            ("gone", "set target, bang, interp 0, overdub 1", []),
            ("target nosuch", "bang", ["error: scrivel~: nosuch, no such array"]),
            ("target nosuch", "; pd dsp 1", ["error: scrivel~: nosuch, no such array"]),
            ("gone target nosuch", "bang", ["error: scrivel~: gone, no such array",
                                            "error: scrivel~: nosuch, no such array"]),
            ("target", "set target later", ["error: scrivel~: later, no such array"]),
            ("target gone", "set later target", ["error: scrivel~: later, no such array"]),
            ("target 0", "bang", [NUMBER, "error: scrivel~: , no such array"]),
        ]
        for name, message, want in cases:
            with self.subTest(name=name, message=message):
                p = Patch()
                obj = p.obj(("scrivel~ " + name).strip())
                p.obj("array define target 8")
                # Pd's "Find last error" then takes the user to the box: the
                # error is tied to the object (else Pd says it cannot find it).
                to = None if message.startswith(";") else obj
                result = rig.run(script(p, [([(to, message), (None, "; pd dsp 0"),
                                              (None, "; pd finderror")], 1)]))
                found = (["last trackable error:", want[-1][len("error: "):]] if want
                         else ["no findable error yet"])
                self.assertEqual([line for line in result.console if line], [BANNER] + want + found)

    def test_a_missing_array_is_reported_at_every_dsp_start_an_empty_name_never(self):
        p = Patch()
        p.obj("scrivel~ nosuch")
        p.obj("scrivel~")
        result = rig.run(script(p, [([(None, "; pd dsp 1")], block_ms(2)),
                                    ([(None, "; pd dsp 0"), (None, "; pd dsp 1")],
                                     block_ms(2))]))
        self.assertEqual(result.console, [BANNER] + 2 * ["error: scrivel~: nosuch, no such array"])

    def test_an_array_whose_elements_are_not_plain_floats_is_refused(self):
        p = Patch()
        p.obj("struct badelem symbol y")
        p.obj("array define odd 8")
        bad = p.obj("badtemplate odd badelem")
        obj = p.obj("scrivel~")
        result = rig.run(script(p, [([(bad, "bang"), (obj, "set odd")], 1)]),
                         extra_paths=(rig.host.externals,))
        self.assertEqual(ours(result), [BANNER, "error: odd: bad template for scrivel~"])
        self.assertFalse([line for line in result.console if "couldn't create" in line])


def numbers_case(box, message):
    """[scrivel~ BOX] beside the arrays a, b and c of 4 points, sent `message`
    (if any) before DSP starts; then [sig~ 5] at position 1, lifted after two
    blocks, and at the end Pd's "Find last error". Returns (console lines after
    the banner, Pd's echo of a box it cannot create left out, and its report
    of it as NOT_MADE; the names of the arrays written, each [0, 5, 0, 0])."""
    def build(folder):
        p = Patch()
        obj = p.obj("scrivel~ " + box)
        for name in "abc":
            p.obj("array define %s 4" % name)
        p.connect(p.obj("sig~ 5"), obj)
        position = p.obj("sig~ 1")
        p.connect(position, obj, inlet=1)
        filer = p.obj("soundfiler")
        start = ([(obj, message)] if message else []) + [(None, "; pd dsp 1")]
        return script(p, [(start, block_ms(2)), ([(position, "-1")], block_ms(2)),
                          (rig.save(folder, filer, *"abc") + [(None, "; pd finderror")],
                           block_ms(1))])

    result = rig.run(build, outputs=list("abc"))
    lines = []
    for line in result.console[1:]:
        if line.endswith("scrivel~ " + box) or "biggest amplitude" in line or not line:
            continue
        lines.append(NOT_MADE if line.endswith("... couldn't create") else line)
    written = ""
    for name in "abc":
        got = result.arrays[name]
        if got != [0.0] * 4:
            written += name
            if got != [0.0, 5.0, 0.0, 0.0]:
                written += "?"  # written, but not as a head would
    return [result.console[0]] + lines, written


class Numbers(unittest.TestCase):
    def test_a_number_is_an_empty_head_after_the_first_name_and_refused_first(self):
        # A box that took one optional name, or a "set" of one name, refused a
        # number first (but 0 in the box, an abstraction's unfilled $1) and
        # ignored any argument after the name; with several heads a number after
        # the first is an empty-named head, as in Pd's own array objects, so
        # that the names after it keep their places (and channels).
        cases = [
            # (box, message, console lines after the banner, arrays written)
            ("a 5", "", [NUMBER], "a"),
            ("a 0 c", "", [NUMBER], "ac"),
            ("a -2 b", "", [NUMBER], "ab"),
            ("a b 0.5", "", [NUMBER], "ab"),
            ("a 3 -4 c", "", [NUMBER, NUMBER], "ac"),
            ("0 a", "", [], "a"),
            ("0", "", [], ""),
            ("5", "", [REFUSED, NOT_MADE], ""),
            ("-1", "", [REFUSED, NOT_MADE], ""),
            ("0.5 a", "", [REFUSED, NOT_MADE], ""),
            ("-0.25 a b", "", [REFUSED, NOT_MADE], ""),
            # "set": a number first changes nothing, and is never read as a name.
            ("c", "set a 5", [NUMBER], "a"),
            ("a b", "set c 2", [NUMBER], "c"),
            ("a", "set b 0 c", [NUMBER], "bc"),
            ("a", "set c b 7", [NUMBER], "bc"),
            ("a", "set b -1 -2.5 c", [NUMBER, NUMBER], "bc"),
            ("c", "set 3 a", [BAD_SET], "c"),
            ("c", "set 0", [BAD_SET], "c"),
            ("c", "set -1 a b", [BAD_SET], "c"),
            ("a b", "set 0.5 c", [BAD_SET], "ab"),
            ("a b", "set", [BAD_SET], "ab"),
        ]
        for box, message, want, written in cases:
            with self.subTest(box=box, message=message):
                console, got = numbers_case(box, message)
                # Each error of a box that is made is found by Pd on that box.
                found = (["last trackable error:", want[-1][len("error: "):]]
                         if want and NOT_MADE not in want else [])
                self.assertEqual(console[:len(want) + 1], [BANNER] + want)
                if found:
                    self.assertEqual(console[len(want) + 1:], found)
                self.assertEqual(got, written)

    def test_a_box_saved_with_a_number_after_its_name_writes_as_it_always_did(self):
        # [scrivel~ target 5], as a patch of the one-array object saved it.
        rng = random.Random(30)
        n = 3000
        values = [rig.rnd(rng.gauss(0, 1)) for _ in range(n + 1)]
        positions = head(rng, 64, n, rig.rnd)
        initial = [rig.rnd(rng.gauss(0, 1)) for _ in range(64)]
        for interp, overdub in ((1, 0), (0, 1)):
            with self.subTest(interp=interp, overdub=overdub):
                result, got = write_case(rig, 64, values, positions, initial, interp, overdub,
                                         box="target 5")
                self.assertEqual(result.errors(), [NUMBER])
                want = rig.model(64, interp, overdub, initial, values, positions)
                assert_same_bits(self, got, want, rig.floatsize)


class Flags(unittest.TestCase):
    def test_any_number_but_zero_switches_a_flag_on(self):
        # A move from 0 to 4 shows the fill (ramp or hold) and the write (set or add).
        ramp, hold = [2, 2.25, 2.5, 2.75, 3], [2, 2, 2, 2, 3]

        def refused(flag):
            return ["error: bad arguments for message '%s' to object 'scrivel~'" % flag]

        cases = [
            # (messages, points 0-4, console errors)
            ("interp 0.5, overdub 0", [1, 1.25, 1.5, 1.75, 2], []),
            ("interp -1, overdub 0", [1, 1.25, 1.5, 1.75, 2], []),
            ("interp 0, overdub 0", [1, 1, 1, 1, 2], []),
            ("interp 1, overdub 0.5", ramp, []),
            ("interp 0, overdub -1", hold, []),
            ("overdub 1, overdub 0, interp 0, interp 7", [1, 1.25, 1.5, 1.75, 2], []),
            # A flag with no number is refused by Pd, and the flag stays as it was.
            ("interp 1, overdub 1, overdub", ramp, refused("overdub")),
            ("interp 0, interp", [1, 1, 1, 1, 2], refused("interp")),
        ]
        for messages, want, errors in cases:
            with self.subTest(messages=messages):
                result, got = write_case(rig, 8, [1, 2, 0], [0, 4, -1], [1.0] * 8,
                                         messages=[messages])
                self.assertEqual(result.errors(), errors)
                self.assertEqual(got[:5], want)


    def test_every_head_starts_with_the_objects_flags(self):
        # Made by the box or by a "set" to more names, a head takes the flags the
        # object has: its defaults (interp 1, overdub 0) when none was sent.
        ramp, hold, added = [1, 1.25, 1.5, 1.75, 2], [1, 1, 1, 1, 2], [2, 2, 2, 2, 3]
        cases = [
            # (box, messages, points 0-4 of target and of other)
            ("target other", "", ramp),
            ("target 0 other", "", ramp),
            ("target", "set target other", ramp),
            ("other", "set other 0 target", ramp),
            ("target", "interp 0, set target other", hold),
            ("target", "interp 0, overdub 1, set other target", added),
            ("target other", "interp 0, overdub 1", added),
        ]
        for box, messages, want in cases:
            with self.subTest(box=box, messages=messages):
                result, got = write_case(rig, 8, [1, 2, 0], [0, 4, -1], [1.0] * 8,
                                         interp=None, overdub=None,
                                         messages=[messages] if messages else [], box=box,
                                         others=["other"])
                self.assertEqual([e for e in result.errors() if e != NUMBER], [])
                self.assertEqual(got[:5], want, "target")
                self.assertEqual(result.arrays["other"][:5], want, "other")


class Binding(unittest.TestCase):
    def test_an_object_made_before_its_array_binds_silently_at_dsp_start(self):
        result, got = write_case(rig, 8, [1.0, 2.0, 3.0], [1, 2, -1])
        self.assertEqual(result.errors(), [])
        self.assertEqual(got, [0.0, 1.0, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0])

    def test_a_float_to_the_left_inlet_is_written_as_a_constant_stream(self):
        def build(folder):
            p = Patch()
            obj = p.obj("scrivel~ target")
            p.obj("array define target 4")
            head = p.obj("sig~ 1")
            p.connect(head, obj, inlet=1)
            filer = p.obj("soundfiler")
            return script(p, [
                ([(obj, "0.25"), (None, "; pd dsp 1")], block_ms(2)),
                ([(head, "2")], block_ms(2)),
                ([(head, "-1")], block_ms(2)),
                (rig.save(folder, filer, "target"), 1)])

        result = rig.run(build, outputs=["target"])
        self.assertEqual(result.errors(), [])
        self.assertEqual(result.arrays["target"], [0.0, 0.25, 0.25, 0.0])

    def test_set_to_a_missing_name_unbinds_and_an_array_made_later_binds(self):
        def build(folder):
            p = Patch()
            p.obj("array define target 4")
            obj = p.obj("scrivel~ target")
            p.connect(p.obj("sig~ 5"), obj)
            head = p.obj("sig~ 1")
            p.connect(head, obj, inlet=1)
            filer = p.obj("soundfiler")
            p.subpatch("holder")
            save = rig.save(folder, filer, "target", "later")
            return script(p, [
                ([(obj, "set later"), (None, "; pd dsp 1")], block_ms(2)),
                ([(head, "2")], block_ms(2)),
                ([(None, "; pd dsp 0"), (None, "; pd-holder obj 10 10 array define later 4"),
                  (head, "1"), (None, "; pd dsp 1")], block_ms(2)),
                ([(head, "2")], block_ms(2)),
                ([(head, "-1")], block_ms(2)),
                (save, 1)])

        result = rig.run(build, outputs=["target", "later"])
        # Reported by "set" and again by the DSP start that follows it.
        self.assertEqual(ours(result), [BANNER] + 2 * ["error: scrivel~: later, no such array"])
        self.assertEqual(result.arrays["target"], [0.0] * 4)
        self.assertEqual(result.arrays["later"], [0.0, 5.0, 5.0, 0.0])

    def test_resizing_the_array_while_dsp_runs_rebinds_to_the_new_size(self):
        def build(folder):
            p = Patch()
            obj = p.obj("scrivel~ target")
            p.obj("array define target 4")
            p.connect(p.obj("sig~ 3"), obj)
            head = p.obj("sig~ 1")
            p.connect(head, obj, inlet=1)
            filer = p.obj("soundfiler")
            return script(p, [
                # A run pending at 1 when the resize comes is abandoned by the rebuild.
                ([(None, "; pd dsp 1")], block_ms(2)),
                ([(None, "; target resize 10"), (head, "-1")], block_ms(2)),
                ([(head, "6")], block_ms(2)),
                ([(head, "8")], block_ms(2)),
                ([(head, "-1")], block_ms(2)),
                (rig.save(folder, filer, "target"), 1)])

        result = rig.run(build, outputs=["target"])
        self.assertEqual(result.errors(), [])
        self.assertEqual(result.arrays["target"],
                         [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 3.0, 3.0, 3.0, 0.0])


if __name__ == "__main__":
    unittest.main()
