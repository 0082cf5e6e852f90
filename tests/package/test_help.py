"""The help patch, as Pd opens it from next to the plug-in."""

import os
import re
import unittest

from pdharness.patch import opening_help
from pdharness.pd import BANNER, problems, run_patch, scratch, without_missing_snake

PLUGIN_DIR = os.environ["SCRIVEL_PLUGIN_DIR"]
HELP = os.path.join(PLUGIN_DIR, "scrivel~-help.pd")
VERSION = os.environ["SCRIVEL_VERSION"]


def read_array_text(path):
    with open(path) as f:
        return [float(x) for x in f.read().split()]


class HelpPatch(unittest.TestCase):
    def test_opens_cleanly_and_its_live_example_writes_the_first_array(self):
        # Opened the way right-click -> Help opens it, with DSP on for 2.5 s of
        # Pd's time: the head (100 points a second from load) passes the whole
        # 200-point array once, writing 0.8 sin, and the second array stays empty.
        out = scratch(self, "scrivel-help-")
        saves = "".join("; scrivel-help-%s write %s/%s.txt" % (a, out, a) for a in "ab")
        patch = opening_help(PLUGIN_DIR, 2500, saves).write(os.path.join(out, "open-help.pd"))
        console = run_patch(patch, paths=[PLUGIN_DIR])
        # Debian's Pd 0.53 has no [snake~], and says so of the multichannel
        # example's; nothing else.
        rest, missing = without_missing_snake(console)
        self.assertTrue(missing, "\n".join(console))
        self.assertEqual(rest, [BANNER], "\n".join(problems(console) or console))

        a = read_array_text(os.path.join(out, "a.txt"))
        b = read_array_text(os.path.join(out, "b.txt"))
        self.assertEqual((len(a), len(b)), (200, 200))
        self.assertGreater(sum(1 for v in a if v != 0.0), 190)
        self.assertLessEqual(max(abs(v) for v in a), 0.8 + 1e-6)
        self.assertGreater(max(a), 0.75)
        self.assertLess(min(a), -0.75)
        self.assertEqual(b, [0.0] * 200)

    def test_meta_and_footer_carry_the_project_version(self):
        with open(HELP) as f:
            text = f.read()
        self.assertNotIn("@", text, "a placeholder was left unfilled")
        meta = re.search(r"#N canvas [^;]* META 0;(.*?)#X restore [^;]* pd META;", text, re.S)
        self.assertIsNotNone(meta, "no [pd META] subpatch")
        fields = dict(re.findall(r"#X text \d+ \d+ ([A-Z_0-9]+) (.*?)(?:, f \d+)?;", meta.group(1)))
        self.assertEqual(fields.get("NAME"), "scrivel~")
        self.assertEqual(fields.get("LICENSE"), "BSD-3-Clause")
        self.assertEqual(fields.get("VERSION"), VERSION)
        self.assertTrue(fields.get("DESCRIPTION"))
        self.assertIn("updated for scrivel~ %s;" % VERSION, text)

    def test_has_the_parts_of_a_pd_help_patch(self):
        with open(HELP) as f:
            text = f.read()
        for part in ["#X restore 530 14 pd reference;", "#X obj 33 14 scrivel~;",
                     "obj 95 576 tabwrite~;", "tabread4~;", "array define;",
                     "msg 30 245 set scrivel-help-a;", "interp 1;", "interp 0;",
                     "overdub 0;", "overdub 1;", "bang;"]:
            self.assertIn(part, text)


if __name__ == "__main__":
    unittest.main()
