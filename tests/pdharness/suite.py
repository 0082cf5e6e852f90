"""python3 -m pdharness.suite [--case-timeout S] [--grace G] MODULE...: runs test modules as
`python3 -m unittest -v MODULE...` does, with a bound on how long each case may
run, so that a suite fails fast and names the case rather than hanging until
ctest's own timeout (which then says only which suite it killed).

A case (one test method, all of its subtests) that runs past S seconds fails
with CaseTimeout, raised where it was, and the suite goes on with the next
case; each Pd it started is killed (pdharness.pd.run). The exception reaches
Python code only: a case stuck in a call that never comes back to the
interpreter is ended S + G seconds in (G: GRACE by default) by faulthandler, which prints every
thread's stack and exits the process with code 1, the case's name on the line
above (the verbose output names each case as it starts).

Each case's time is printed after its verdict, so that a bound can be set from
what the cases take."""

import argparse
import faulthandler
import signal
import sys
import time
import unittest

# Seconds from the bound until the process is ended from outside the interpreter
# (by default).
GRACE = 30


class CaseTimeout(Exception):
    """A case ran past its bound."""


class BoundedResult(unittest.TextTestResult):
    bound = 0.0
    grace = GRACE

    def startTest(self, test):
        super().startTest(test)
        self.failfast_before = self.failfast
        self.started = time.monotonic()

        def over(signum, frame):
            raise CaseTimeout("%s ran past its bound of %g s" % (test.id(), self.bound))

        signal.signal(signal.SIGALRM, over)
        signal.setitimer(signal.ITIMER_REAL, self.bound)
        faulthandler.dump_traceback_later(self.bound + self.grace, exit=True)

    def stopTest(self, test):
        signal.setitimer(signal.ITIMER_REAL, 0)
        faulthandler.cancel_dump_traceback_later()
        self.failfast = self.failfast_before
        if self.showAll:
            self.stream.writeln("  (%.1f s)" % (time.monotonic() - self.started))
            self.stream.flush()
        super().stopTest(test)

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        # A subtest catches what its body raises, and the case would go on with
        # the next one, unbounded; a failed subtest ends the case when the result
        # fails fast, so it does so until stopTest() puts the flag back.
        if err is not None and issubclass(err[0], CaseTimeout):
            self.failfast = True


def main(args=None):
    ap = argparse.ArgumentParser(prog="python3 -m pdharness.suite")
    ap.add_argument("--case-timeout", type=float, default=300,
                    help="seconds a case may run (default 300)")
    ap.add_argument("--grace", type=float, default=GRACE,
                    help="seconds past the bound until the process is ended (default %g)"
                    % GRACE)
    ap.add_argument("modules", nargs="+", help="test modules, or module.Class[.test]")
    a = ap.parse_args(args)
    BoundedResult.bound = a.case_timeout
    BoundedResult.grace = a.grace
    # Loading runs each module's own code, which may start Pd too.
    faulthandler.dump_traceback_later(a.case_timeout + a.grace, exit=True)
    suite = unittest.defaultTestLoader.loadTestsFromNames(a.modules)
    faulthandler.cancel_dump_traceback_later()
    runner = unittest.TextTestRunner(verbosity=2, resultclass=BoundedResult)
    return 0 if runner.run(suite).wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
