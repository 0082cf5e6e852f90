"""The help patch as it is installed next to the plug-in: its version, its
parts, and the multichannel example beside it. test_help_hosts opens both in
every Pd."""

import os
import re
import unittest

PLUGIN_DIR = os.environ["SCRIVEL_PLUGIN_DIR"]
HELP = os.path.join(PLUGIN_DIR, "scrivel~-help.pd")
VERSION = os.environ["SCRIVEL_VERSION"]


class HelpPatch(unittest.TestCase):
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
                     "tabwrite~;", "tabread4~;", "array define;",
                     "msg 30 245 set scrivel-help-a;", "interp 1;", "interp 0;",
                     "overdub 0;", "overdub 1;", "bang;"]:
            self.assertIn(part, text)

    def test_only_the_example_it_opens_needs_multichannel_signals(self):
        # Pd 0.53 has no [snake~]: the help itself must not hold one, and the
        # example it opens must, with the note for 0.53 beside it.
        with open(HELP) as f:
            help_text = f.read()
        with open(os.path.join(PLUGIN_DIR, "scrivel~-multichannel.pd")) as f:
            example = f.read()
        self.assertNotIn("snake~", re.sub(r"#X text [^;]*;", "", help_text))
        self.assertIn("pd open scrivel~-multichannel.pd", help_text)
        self.assertIn("#X obj 15 175 snake~ in 2;", example)
        self.assertIn("Pd 0.53 has no [snake~]", example)


if __name__ == "__main__":
    unittest.main()
