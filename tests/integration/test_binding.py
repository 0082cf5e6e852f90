"""Loading, creation, binding and the console, in the real Pd."""

import unittest

from pdharness.patch import Patch, creating
from pdharness.pd import BANNER
from pdharness.rig import Rig, block_ms, script, write_case

rig = Rig()


def ours(result):
    """The console lines that come from scrivel~ or name it."""
    return [line for line in result.console if "scrivel~" in line]


class Console(unittest.TestCase):
    def test_the_banner_is_posted_once_at_load_and_creation_says_nothing(self):
        p = Patch()
        for text in ["scrivel~", "scrivel~ later", "scrivel~ target", "scrivel~ target",
                     "scrivel~ 0", "scrivel~ target later 0"]:
            p.obj(text)
        p.obj("array define target 8")
        result = rig.run(script(p, [([], 1)]))
        self.assertEqual(result.console, [BANNER])
        self.assertEqual(result.returncode, 0)

    def test_a_number_among_the_names_is_refused_in_the_hosts_words_but_0(self):
        # 0 is the empty name (an abstraction's unfilled $1), as it always was.
        refused = "error: bad arguments for message 'scrivel~' to object 'objectmaker'"
        result = rig.run(creating(["scrivel~ 5", "scrivel~ target 5", "scrivel~ 0 0"]))
        self.assertEqual([line for line in result.console if "bad arguments" in line],
                         2 * [refused])
        self.assertEqual(len([line for line in result.console if "couldn't create" in line]), 2)

    def test_missing_names_are_reported_as_the_object_says(self):
        cases = [
            # (creation name, messages, console lines after the banner)
            ("", "set nosuch", ["error: scrivel~: nosuch, no such array"]),
            ("", "bang", ["error: scrivel~: , no such array"]),
            ("gone", "bang", ["error: scrivel~: gone, no such array"]),
            ("gone", "set target, bang, interp 0, overdub 1", []),
        ]
        for name, message, want in cases:
            with self.subTest(name=name, message=message):
                p = Patch()
                obj = p.obj(("scrivel~ " + name).strip())
                p.obj("array define target 8")
                # Pd's "Find last error" then takes the user to the box: the
                # error is tied to the object (else Pd says it cannot find it).
                result = rig.run(script(p, [([(obj, message), (None, "; pd finderror")], 1)]))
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
