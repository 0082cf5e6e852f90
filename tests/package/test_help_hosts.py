"""The help patch and the multichannel example it opens, in every described
host: each Pd gets a folder like an installed one (its own plug-in, the help
and the example side by side) and must open the help with no error line, its
live example writing the first array. The example is opened by the help's own
opener (its [pd opener], taken from the help as it stands): in a Pd with
multichannel signals (0.54 and later) it opens with no error and writes both
arrays; in one without (0.53), as its note says, Pd reports its [snake~] alone
and both heads write silence."""

import glob
import os
import re
import shutil
import unittest

from pdharness.patch import Patch, creating
from pdharness.pd import BANNER, problems, scratch, without_missing_snake
from pdharness.rig import Rig, across, all_hosts

HELP_DIR = os.environ["SCRIVEL_PLUGIN_DIR"]
HELP = os.path.join(HELP_DIR, "scrivel~-help.pd")
EXAMPLE = "scrivel~-multichannel.pd"
hosts = all_hosts(os.environ["SCRIVEL_PD_HOSTS_DIR"])
print("hosts: %s" % ", ".join(sorted(hosts)))


def top_level(text):
    """The help's top-level boxes in Pd's numbering, as (kind, text) with a
    subpatch given as ("pd", its inner lines), and its top-level connections."""
    boxes, connections, inner, depth = [], [], [], 0
    for line in re.findall(r"#[NXA] .*?(?<!\\);", text, re.S):
        line = line.replace("\n", " ")
        if line.startswith("#N canvas"):
            depth += 1
            if depth <= 2:
                continue
        if depth >= 2 and line.startswith("#X restore"):
            depth -= 1
            if depth == 1:
                boxes.append(("pd", inner))
                inner = []
                continue
        if depth >= 2:
            inner.append(line)
        elif line.startswith("#X connect"):
            connections.append(tuple(int(n) for n in line[:-1].split()[2:]))
        elif re.match(r"#X (obj|msg|text|floatatom|symbolatom) ", line):
            kind, rest = line[3:-1].split(" ", 1)
            boxes.append((kind, rest.split(" ", 2)[2]))
    return boxes, connections


def opener(text):
    """The message box that opens the example and the subpatch it goes into."""
    boxes, connections = top_level(text)
    for src, outlet, dst, inlet in connections:
        if boxes[src][0] == "msg" and boxes[dst][0] == "pd":
            return boxes[src][1], boxes[dst][1]
    raise AssertionError("no message box into a subpatch in the help patch")


def installed_like(host, out):
    """A folder of the host's own plug-in, the help and the example."""
    folder = os.path.join(out, host.name)
    os.makedirs(folder)
    plugins = glob.glob(os.path.join(glob.escape(host.plugin_dir), "scrivel~.*"))
    assert plugins, host.plugin_dir
    for f in plugins + [HELP, os.path.join(HELP_DIR, EXAMPLE)]:
        shutil.copy(f, folder)
    return folder


def read_array_text(path):
    with open(path) as f:
        return [float(x) for x in f.read().split()]


def run_for(rig, folder, start, arrays, wait_ms=2500):
    """Runs a patch (in `folder`, which Pd then searches first) that at load
    sends `start` (a function of the patch, returning the box to bang), turns
    DSP on, and `wait_ms` later saves `arrays` as text and quits. Returns the
    console and {array: points, None when it was not saved}."""
    p = Patch()
    load = p.obj("loadbang")
    p.connect(load, start(p))
    p.connect(load, p.msg("; pd dsp 1"))
    wait = p.obj("delay %g" % wait_ms)
    p.connect(load, wait)
    saves = "".join("; %s write %s" % (a, rig.path(folder, a + ".txt")) for a in arrays)
    p.connect(wait, p.msg("; pd dsp 0%s; pd quit" % saves))
    result = rig.run(p, folder=folder)
    got = {}
    for a in arrays:
        path = os.path.join(folder, a + ".txt")
        got[a] = read_array_text(path) if os.path.exists(path) else None
    return result.console, got


@unittest.skipUnless(hosts, "no host described")
class HelpInEveryPd(unittest.TestCase):
    def test_the_help_opens_cleanly_and_its_example_opens_as_its_note_says(self):
        with open(HELP) as f:
            text = f.read()
        click, inner = opener(text)
        out = scratch(self, "scrivel-help-hosts-")

        def one(host):
            rig = Rig(host)
            folder = installed_like(host, out)
            has_snake = not problems(rig.run(creating(["snake~ in 2"])).console)
            help_run = run_for(rig, folder, lambda p: p.msg(
                "; pd open scrivel~-help.pd %s" % host.path(folder)),
                ["scrivel-help-a", "scrivel-help-b"])

            def clicked(p):
                box = p.subpatch("opener", inner)
                message = p.msg(click)
                p.connect(message, box)
                return message
            example_run = run_for(rig, folder, clicked, ["scrivel-help-left", "scrivel-help-right"])
            return has_snake, help_run, example_run

        for name, (has_snake, (console, got), (example, written)) in sorted(
                across(hosts, one).items()):
            with self.subTest(host=name, multichannel=has_snake):
                # The help: the banner and nothing that says something went wrong.
                self.assertEqual(problems(console), [], "\n".join(console))
                self.assertEqual(console.count(BANNER), 1, "\n".join(console))
                # Its live head (100 points a second from load) passes the whole
                # 200-point array once, writing 0.8 sin; the second array stays empty.
                a, b = got["scrivel-help-a"], got["scrivel-help-b"]
                self.assertEqual((len(a), len(b)), (200, 200))
                self.assertGreater(sum(1 for v in a if v != 0.0), 190)
                self.assertLessEqual(max(abs(v) for v in a), 0.8 + 1e-6)
                self.assertGreater(max(a), 0.75)
                self.assertLess(min(a), -0.75)
                self.assertEqual(b, [0.0] * 200)

                # The example: one head per array, the one position moving both,
                # 0.8 sin into the left one and 0.4 sin, three times as fast, into
                # the right; or, with no [snake~], that report alone and silence.
                rest, missing = without_missing_snake(example)
                self.assertEqual(missing, not has_snake, "\n".join(example))
                self.assertEqual(problems(rest), [], "\n".join(example))
                self.assertEqual(rest.count(BANNER), 1, "\n".join(example))
                for array, peak in (("scrivel-help-left", 0.8), ("scrivel-help-right", 0.4)):
                    points = written[array]
                    self.assertEqual(len(points), 200, array)
                    if not has_snake:
                        self.assertEqual(points, [0.0] * 200, array)
                        continue
                    self.assertGreater(sum(1 for v in points if v != 0.0), 190, array)
                    self.assertLessEqual(max(abs(v) for v in points), peak + 1e-6, array)
                    self.assertGreater(max(points), peak - 0.05, array)


if __name__ == "__main__":
    unittest.main()
