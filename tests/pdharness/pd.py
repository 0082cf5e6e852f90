"""Pd itself: its command line, a run of it, and what its console says.

Every Pd this project starts on a patch starts through command(), so the flags
are written here once: no audio device, no saved preferences, the console on
stderr, and (batch mode) no GUI with Pd running as fast as it can; -nrt keeps a
Linux Pd off the real-time scheduler. Pd exits 0 even when a box fails to
create, so a run is judged by its console: problems() picks out the lines that
say something went wrong.

Shell scripts run Pd the same way through `python3 -m pdharness run` (main()).
"""

import argparse
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile

BANNER = "[scrivel~] version .3 test1: Pd port of Orvane class by Tavrin"

FLAGS = ["-nosound", "-noprefs", "-stderr"]
BATCH = ["-nogui", "-batch"]


def default_command():
    """The Pd to run when no host says otherwise: SCRIVEL_PD (a command), or pd."""
    return shlex.split(os.environ.get("SCRIVEL_PD", "pd"))


def command(pd, patch, paths=(), nrt=True, gui=False, options=(), messages=()):
    """The command line that starts `pd` (a list of words) on the patch file
    `patch`, looking in each of `paths` too; `options` are further flags of
    Pd's own, `messages` follow the patch (e.g. -send ...)."""
    argv = list(pd) + ([] if gui else BATCH) + FLAGS + (["-nrt"] if nrt else [])
    argv += list(options)
    for p in paths:
        argv += ["-path", p]
    return argv + ["-open", patch] + list(messages)


def run(argv, cwd=None, env=None, timeout=60, started=None):
    """Runs Pd's command line `argv` and returns (exit code, console lines).
    The console goes through a file, so that a process Pd starts (its GUI)
    cannot keep the run open. `started` is called with the process once it
    runs. Past `timeout` seconds Pd is killed and TimeoutExpired raised."""
    with tempfile.TemporaryFile() as out:
        with subprocess.Popen(argv, stdout=out, stderr=subprocess.STDOUT,
                              cwd=cwd, env=env) as proc:
            if started is not None:
                started(proc)
            try:
                proc.wait(timeout=timeout)
            except BaseException:
                # Past the run's timeout, or the test's own bound (an exception
                # raised while waiting): Pd must not outlive the wait, as the
                # Popen's exit would wait for it with no end.
                proc.kill()
                proc.wait()
                raise
        out.seek(0)
        text = out.read().decode("utf-8", "replace")
    return proc.returncode, text.replace("\r", "").splitlines()


def problems(lines):
    """The console lines that say something went wrong."""
    return [line for line in lines if "error" in line.lower() or "couldn't create" in line]


def without_missing_snake(lines):
    """The console lines less Pd's own report of a [snake~ in 2] it cannot
    create (a Pd before 0.54 has no [snake~]; the multichannel example that
    the help patch opens has one), and whether that report was there."""
    rest, missing, i = [], False, 0
    while i < len(lines):
        if (lines[i].split(": ", 1)[-1] == "snake~ in 2" and i + 1 < len(lines)
                and lines[i + 1].endswith("... couldn't create")):
            missing = True
            i += 2
            continue
        rest.append(lines[i])
        i += 1
    return rest, missing


def run_patch(patch, paths=(), env=None, timeout=60):
    """The console lines of the default Pd run on the patch file `patch` from its own
    folder, given no -path but `paths` (so a test can start a fresh Pd with a
    HOME of its choosing, in `env`)."""
    return run(command(default_command(), patch, paths), cwd=os.path.dirname(patch),
               env=env, timeout=timeout)[1]


def scratch(test, prefix):
    """A fresh folder, removed when `test` (a TestCase or its class) is done."""
    path = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, path, True)
    return path


def main(args=None):
    """python3 -m pdharness run [--gui] [--no-nrt] [--path DIR]... [--timeout S]
    [--pd CMD] PATCH [PD_ARGUMENT...]: runs Pd on PATCH, prints its console, and exits 1
    when Pd failed or its console shows a problem. A TERM signal ends the run
    (how a script stops a Pd with a GUI), which then is judged the same way."""
    ap = argparse.ArgumentParser(prog="python3 -m pdharness")
    sub = ap.add_subparsers(dest="what", required=True)
    r = sub.add_parser("run", help="run Pd on a patch and judge its console")
    r.add_argument("--gui", action="store_true", help="with Pd's GUI, not in batch mode")
    r.add_argument("--path", action="append", default=[], help="a folder Pd looks in")
    r.add_argument("--timeout", type=float, default=60, help="seconds (default 60)")
    r.add_argument("--pd", help="the Pd command (default: SCRIVEL_PD, or pd)")
    r.add_argument("--no-nrt", action="store_true",
                   help="leave out -nrt (a Pd that is not Linux's: Windows under wine)")
    r.add_argument("patch")
    r.add_argument("messages", nargs=argparse.REMAINDER,
                   help="Pd's own arguments after the patch (-send ...)")
    a = ap.parse_args(args)
    pd = shlex.split(a.pd) if a.pd else default_command()
    argv = command(pd, a.patch, a.path, nrt=not a.no_nrt, gui=a.gui, messages=a.messages)
    stopped = []

    def stop(proc):
        def on_term(signum, frame):
            stopped.append(signum)
            proc.terminate()
        signal.signal(signal.SIGTERM, on_term)

    try:
        code, lines = run(argv, env=None, timeout=a.timeout, started=stop)
    except subprocess.TimeoutExpired:
        print("pd: no end after %g s: %s" % (a.timeout, shlex.join(argv)), file=sys.stderr)
        return 1
    for line in lines:
        print(line)
    if code != 0 and not stopped:
        print("pd: exit code %d: %s" % (code, shlex.join(argv)), file=sys.stderr)
        return 1
    return 1 if problems(lines) else 0
