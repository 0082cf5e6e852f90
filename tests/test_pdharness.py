"""The runner that shell scripts start Pd with (python3 -m pdharness run) gives
the verdict they rely on: 0 for a clean run, 1 for a console that shows a
problem, for a Pd that does not end, and for one that fails; a run stopped by
a TERM signal (how a script ends a Pd with a GUI) is judged by its console.
The suites' runner (python3 -m pdharness.suite) ends a case that runs past its
bound, names it, kills its Pd, and goes on with the next case; a case that no
exception reaches ends the process, named."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from pdharness.patch import Patch

RUNNER = [sys.executable, "-m", "pdharness", "run"]


def patch(box, then="; pd quit"):
    """A patch with the box `box` that sends `then` at load (by default, quits)."""
    p = Patch()
    p.obj(box)
    if then:
        p.connect(p.obj("loadbang"), p.msg(then))
    return p


def children(pid):
    with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
        return f.read().split()


class Runner(unittest.TestCase):
    def setUp(self):
        folder = tempfile.mkdtemp(prefix="scrivel-runner-")
        self.addCleanup(shutil.rmtree, folder, True)
        self.path = os.path.join(folder, "case.pd")

    def test_the_exit_code_says_whether_the_run_was_clean(self):
        cases = [
            # (patch, runner options, exit code, what it prints)
            (patch("print ok"), [], 0, None),
            (patch("nosuchobject"), [], 1, "... couldn't create"),
            (patch("print ok", "; nosuchreceiver bang; pd quit"), [], 1,
             "error: nosuchreceiver: no such object"),
            (patch("print ok", None), ["--timeout", "1"], 1, None),
            (patch("print ok"), ["--pd", "false"], 1, None),
        ]
        for p, options, code, line in cases:
            with self.subTest(patch=p.lines[1:], options=options):
                proc = subprocess.run(RUNNER + options + [p.write(self.path)],
                                      capture_output=True, text=True, timeout=30)
                self.assertEqual(proc.returncode, code, proc.stdout + proc.stderr)
                if line:
                    self.assertIn(line, proc.stdout)

    def test_a_run_stopped_by_a_term_signal_is_judged_by_its_console(self):
        for box, code in [("print ok", 0), ("nosuchobject", 1)]:
            with self.subTest(box=box):
                proc = subprocess.Popen(RUNNER + [patch(box, None).write(self.path)],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True)
                # Once Pd runs, it has some time to create the box.
                for _ in range(100):
                    if children(proc.pid):
                        break
                    time.sleep(0.05)
                time.sleep(0.5)
                proc.send_signal(signal.SIGTERM)
                out, _ = proc.communicate(timeout=30)
                self.assertEqual(proc.returncode, code, out)


# A suite of three cases: one busy in Python (as a line diff of two long
# lists is), in every subtest; one waiting on a Pd that never ends; one that passes.
STUCK = """
import unittest
from pdharness import pd

class Stuck(unittest.TestCase):
    def test_a_busy_in_every_subtest(self):
        for i in range(3):
            with self.subTest(i=i):
                while True:
                    pass

    def test_b_on_a_pd_that_never_ends(self):
        pd.run(pd.command(pd.default_command(), %r), timeout=600)

    def test_c_passes(self):
        pass
"""

BLOCKED = """
import signal
import unittest

class Blocked(unittest.TestCase):
    def test_blocked(self):
        signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGALRM])
        while True:
            pass
"""


class Suite(unittest.TestCase):
    def test_a_case_past_its_bound_fails_named_and_the_suite_goes_on(self):
        folder = tempfile.mkdtemp(prefix="scrivel-suite-")
        self.addCleanup(shutil.rmtree, folder, True)
        never = patch("print ok", None).write(os.path.join(folder, "never.pd"))
        with open(os.path.join(folder, "stuck_suite.py"), "w") as f:
            f.write(STUCK % never)
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join([folder, env.get("PYTHONPATH", "")])
        began = time.monotonic()
        proc = subprocess.run([sys.executable, "-m", "pdharness.suite", "--case-timeout", "2",
                               "stuck_suite"], capture_output=True, text=True, timeout=60,
                              env=env, cwd=folder)
        took = time.monotonic() - began
        out = proc.stdout + proc.stderr
        self.assertEqual(proc.returncode, 1, out)
        self.assertLess(took, 20, out)
        for case in ("test_a_busy_in_every_subtest", "test_b_on_a_pd_that_never_ends"):
            self.assertIn("CaseTimeout: stuck_suite.Stuck.%s ran past its bound of 2 s" % case,
                          out)
        # The first subtest past the bound ends the case: the others never start.
        self.assertEqual(out.count("CaseTimeout: stuck_suite"), 2, out)
        self.assertIn("test_c_passes (stuck_suite.Stuck.test_c_passes) ... ok", out)
        self.assertIn("FAILED (errors=2)", out)
        left = subprocess.run(["pgrep", "-f", never], capture_output=True, text=True)
        self.assertEqual(left.stdout, "", "a Pd outlived its case")

    def test_a_case_stuck_where_no_exception_reaches_it_ends_the_process(self):
        # With the bound's signal blocked, as in a call that never returns to
        # the interpreter: the process ends, every stack printed, the case named.
        folder = tempfile.mkdtemp(prefix="scrivel-suite-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "blocked_suite.py"), "w") as f:
            f.write(BLOCKED)
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join([folder, env.get("PYTHONPATH", "")])
        proc = subprocess.run([sys.executable, "-m", "pdharness.suite", "--case-timeout", "1",
                               "--grace", "1", "blocked_suite"], capture_output=True,
                              text=True, timeout=60, env=env, cwd=folder)
        out = proc.stdout + proc.stderr
        self.assertEqual(proc.returncode, 1, out)
        self.assertIn("test_blocked (blocked_suite.Blocked.test_blocked) ... ", out)
        self.assertIn("Timeout (0:00:02)!", out)
        self.assertIn('File "%s"' % os.path.join(folder, "blocked_suite.py"), out)


if __name__ == "__main__":
    unittest.main()
