"""Runs patches in the real Pd and reads back what they wrote.

A Host says how to start Pd (Linux pd, or Pd under some other launcher) and
where the plug-in is; a Patch (pdharness.patch) is built object by object;
Rig.run writes the patch and its input files into a fresh folder, runs Pd in
batch mode (pdharness.pd), and returns the console lines and any arrays the
patch saved.

Streams reach the object sample-exactly: a counter (rpole~ of 1) indexes
non-interpolating tabread~ of arrays loaded from raw little-endian float files,
whose element 0 is never read; once the counter passes the end, tabread~ holds
the last element, so a stream that ends on a negative position writes nothing
more. Arrays come back as 32-bit float WAV files, bit for bit.

Pd64 (a host of float size 64) holds doubles, which no sound file of Pd's
carries. There the raw files still bring every value a float holds (NaN and
the infinities too, which patch text cannot spell), and the others follow as
patch text with 17 significant digits, which Pd64 parses to the same double.
Arrays come back one point per line on the console: [array get NAME 0 1] at
each index, [makefilename %.17g], [print].
"""

import atexit
import concurrent.futures
import copy
import json
import os
import shutil
import tempfile

from pdharness import pd
from pdharness.model import model
from pdharness.patch import Patch
from pdharness.samples import (assert_same_bits, is_f32, read_float_wav, read_raw64, rounding,
                               sample_bits, write_raw, write_raw64)

SAMPLE_RATE = 44100


class Host:
    """How to start Pd: a command prefix, the folder holding the plug-in, the
    test-only externals built for that Pd, how a local path must be spelt for
    it, whether to pass the Linux scheduling flag -nrt, the lock its runs
    share with other hosts' (none: it may run beside any other), and the
    memcheck command of its own architecture, when it is not this machine's,
    whether memcheck's leak check can be trusted there (its stacks tell Pd's
    own leaks from the object's), its float size (64: Pd64), and whether it is
    foreign: a Pd that runs another platform's plug-in through a loader, which
    must see that plug-in alone (Pd's own loader would take its own platform's
    first)."""

    def __init__(self, command, plugin_dir, path=os.path.abspath, env=None, timeout=60,
                 externals=None, nrt=None, name="pd", lock=None, valgrind=None,
                 leak_check=True, floatsize=32, foreign=False):
        self.command = list(command)
        self.valgrind = list(valgrind or [])
        self.leak_check = leak_check
        self.plugin_dir = plugin_dir
        self.path = path
        self.env = env
        self.timeout = timeout
        self.externals = externals
        self.nrt = (os.name == "posix") if nrt is None else nrt
        self.name = name
        self.lock = lock or None
        self.floatsize = floatsize
        self.foreign = foreign

    @staticmethod
    def from_description(path):
        """A host described by the build (tests/pd-host.cmake writes one JSON
        file per host). Windows paths are drive paths (Z:/...) with forward
        slashes, as a backslash in a Pd message escapes the character after it."""
        with open(path) as f:
            d = json.load(f)
        spell = os.path.abspath
        if d["paths"] == "windows":
            spell = lambda p: "Z:" + os.path.abspath(p)
        env = None
        if d["environment"]:
            env = dict(os.environ)
            env.update(d["environment"])
        return Host(d["command"], d["plugin_dir"], spell, env, d["timeout"],
                    externals=d["externals"], nrt=d["nrt"], name=d["name"],
                    lock=d.get("lock"), valgrind=d.get("valgrind"),
                    leak_check=d.get("leak_check", True), floatsize=d.get("floatsize", 32),
                    foreign=d.get("foreign", False))

    @staticmethod
    def from_environment():
        """The host SCRIVEL_HOST describes; without it, Linux Pd (SCRIVEL_PD, a
        command, default `pd`) with the plug-in in SCRIVEL_PLUGIN_DIR."""
        if os.environ.get("SCRIVEL_HOST"):
            return Host.from_description(os.environ["SCRIVEL_HOST"])
        return Host(pd.default_command(),
                    os.environ["SCRIVEL_PLUGIN_DIR"],
                    externals=os.environ.get("SCRIVEL_TEST_EXTERNALS"))

    def replaced(self, **changes):
        """The same host with the attributes named in `changes` set to theirs."""
        host = copy.copy(self)
        for name, value in changes.items():
            setattr(host, name, value)
        return host

    def with_launcher(self, prefix, timeout=None):
        """The same host started through `prefix` (valgrind, say)."""
        return self.replaced(command=list(prefix) + self.command, timeout=timeout or self.timeout,
                             valgrind=[])

    def under_valgrind(self, options, timeout=None):
        """The same host's Pd under valgrind's memcheck with `options`: started
        by the host's own memcheck command when it has one (an emulated Pd takes
        the memcheck of its own architecture, and the Pd program, the last word
        of the command, follows the options), else by the valgrind installed
        here in front of the whole command. None when there is neither."""
        if self.valgrind:
            return self.replaced(command=self.valgrind + list(options) + self.command[-1:],
                                 timeout=timeout or self.timeout, valgrind=[])
        valgrind = shutil.which("valgrind")
        if valgrind is None:
            return None
        return self.with_launcher([valgrind] + list(options), timeout)

    def argv(self, patch_path, extra_paths=()):
        # No plugin_dir: Pd finds the plug-in where it looks by itself.
        paths = ((self.plugin_dir,) if self.plugin_dir else ()) + tuple(extra_paths)
        return pd.command(self.command, self.path(patch_path), [self.path(p) for p in paths],
                          nrt=self.nrt)


def all_hosts(folder):
    """Every host described in `folder` (the build's pd-hosts/), by name."""
    return {os.path.splitext(f)[0]: Host.from_description(os.path.join(folder, f))
            for f in sorted(os.listdir(folder)) if f.endswith(".json")}


def across(hosts, run):
    """{name: run(host)} for every host in `hosts` (name -> Host), the hosts
    that share a lock one after another, the others side by side."""
    groups = {}
    for name, host in hosts.items():
        groups.setdefault(host.lock or "host " + name, []).append(name)

    def one_group(names):
        return [(name, run(hosts[name])) for name in names]

    with concurrent.futures.ThreadPoolExecutor(max_workers=len(groups) or 1) as pool:
        done = list(pool.map(one_group, groups.values()))
    return {name: result for group in done for name, result in group}


class Result:
    def __init__(self, returncode, console, arrays, folder):
        self.returncode = returncode
        self.console = console
        self.arrays = arrays
        self.folder = folder

    def errors(self):
        """Lines that say something went wrong."""
        return pd.problems(self.console)


DUMP = "scrivel-dump-"


def add_dumper(p, label, array):
    """Boxes that print every point of `array` when "; scrivel-dump-LABEL bang"
    comes: a bang line (the array was there to dump), then one symbol line
    per point, in order."""
    tag = DUMP + label
    receive = p.obj("r " + tag)
    t = p.obj("t b b b")
    p.connect(receive, t)
    p.connect(t, p.obj("print " + tag), outlet=2)
    zero = p.msg("0")
    p.connect(t, zero, outlet=1)
    size = p.obj("array size " + array)
    p.connect(t, size, outlet=0)
    loop = p.obj("until")
    p.connect(size, loop)
    index = p.obj("f")
    p.connect(zero, index, inlet=1)
    p.connect(loop, index)
    step = p.obj("+ 1")
    p.connect(index, step)
    p.connect(step, index, inlet=1)
    get = p.obj("array get %s 0 1" % array)
    p.connect(index, get)
    text = p.obj("makefilename %.17g")
    p.connect(get, text)
    p.connect(text, p.obj("print " + tag))


def dumped(console, label):
    """The points of a dump out of the console lines (None when it never
    started), and the lines that are not the dump's."""
    tag = DUMP + label + ": "
    points, rest, started = [], [], False
    for line in console:
        if line == tag + "bang":
            started = True
        elif line.startswith(tag + "symbol "):
            points.append(float(line[len(tag + "symbol "):]))
        else:
            rest.append(line)
    return (points if started else None), rest


class Rig:
    def __init__(self, host=None, keep=False):
        self.host = host or Host.from_environment()
        self.keep = keep
        self.floatsize = self.host.floatsize
        self.rnd = rounding(self.floatsize)

    def bits(self, values):
        """The bits of values as this host's samples."""
        return sample_bits(self.floatsize, values)

    def model(self, size, interp, overdub, initial, values, positions):
        """The plain per-sample model in this host's float size."""
        return model(size, interp, overdub, initial, values, positions, self.floatsize)

    def run(self, patch, inputs=None, outputs=(), extra_paths=(), folder=None):
        """Runs `patch` (a Patch or a function of the folder giving one) with
        `inputs` (name -> list of floats, written as NAME.raw, and for Pd64 as
        NAME.f64 too, which load() reads) and returns a Result holding the
        arrays named in `outputs`, each saved by the patch through save() or
        saved(). `outputs` may map labels to arrays (saved() under a label of
        its own); a list names arrays saved under their own names."""
        if folder is None:
            folder = tempfile.mkdtemp(prefix="scrivel-")
            if not self.keep:
                atexit.register(shutil.rmtree, folder, True)
        if not isinstance(outputs, dict):
            outputs = {name: name for name in outputs}
        for name, values in (inputs or {}).items():
            if self.floatsize == 64:
                write_raw64(os.path.join(folder, name + ".f64"), values)
                values = [v if is_f32(v) else 0.0 for v in values]
            write_raw(os.path.join(folder, name + ".raw"), values)
        if callable(patch):
            patch = patch(folder)
        if self.floatsize == 64:
            for label, array in outputs.items():
                add_dumper(patch, label, array)
        patch_path = os.path.join(folder, "case.pd")
        patch.write(patch_path)
        returncode, console = pd.run(self.host.argv(patch_path, extra_paths), cwd=folder,
                                     env=self.host.env, timeout=self.host.timeout)
        arrays = {}
        for label in outputs:
            if self.floatsize == 64:
                arrays[label], console = dumped(console, label)
                continue
            path = os.path.join(folder, label + ".wav")
            arrays[label] = read_float_wav(path) if os.path.exists(path) else None
        return Result(returncode, console, arrays, folder)

    def path(self, folder, name):
        """A file in the run's folder, spelt for this host's Pd."""
        return self.host.path(os.path.join(folder, name))

    def load(self, folder, filer, name, resize=False):
        """Messages that fill the array `name` from the input of that name
        through the [soundfiler] `filer` (resized to it, if asked); in Pd64,
        then the values a float does not hold, as patch text."""
        messages = [(filer, "read %s-raw 0 1 4 l %s %s"
                     % ("-resize " if resize else "", self.path(folder, name + ".raw"), name))]
        if self.floatsize == 64:
            values = read_raw64(os.path.join(folder, name + ".f64"))
            # Runs of finite values, from the first that a float does not hold.
            at = 0
            while at < len(values):
                if is_f32(values[at]):
                    at += 1
                    continue
                end = at
                while (end < len(values) and end - at < 500
                       and abs(values[end]) != float("inf") and values[end] == values[end]):
                    end += 1
                messages.append((None, "; %s %d %s" % (
                    name, at, " ".join("%.17g" % v for v in values[at:end]))))
                at = end
        return messages

    def saved(self, folder, filer, array, label):
        """A message that saves `array` under `label` (an output of run())."""
        if self.floatsize == 64:
            return (None, "; %s%s bang" % (DUMP, label))
        return (filer, "write -bytes 4 %s %s" % (self.path(folder, label + ".wav"), array))

    def save(self, folder, filer, *names):
        """Messages that stop DSP and save each named array for run() to read
        back: as NAME.wav through the [soundfiler] `filer`, or in Pd64 on the
        console."""
        return [(None, "; pd dsp 0")] + [self.saved(folder, filer, name, name)
                                         for name in names]


def script(p, phases):
    """Runs `phases` one after another from load: each phase is (messages,
    wait_ms), where each message is (box, text) sent to that box, or (None,
    text) for a message box that sends on its own (e.g. "; pd dsp 1"). After
    the last phase Pd quits."""
    triggers = []
    for messages, wait in phases:
        boxes = []
        for box, text in messages:
            m = p.msg(text)
            if box is not None:
                p.connect(m, box)
            boxes.append(m)
        delay = p.obj("delay %g" % wait) if wait else None
        triggers.append((p.sequence(*(boxes + ([delay] if delay else []))), delay))
    quit_ = p.msg("; pd quit")
    for (t, delay), nxt in zip(triggers, [t for t, _ in triggers[1:]] + [quit_]):
        if delay is None:
            raise ValueError("every phase needs a wait")
        p.connect(delay, nxt)
    p.connect(p.obj("loadbang"), triggers[0][0])
    return p


def block_ms(blocks):
    return 1000.0 * 64 * blocks / SAMPLE_RATE


class Streams:
    """Patch parts that feed scrivel~ sample-exact streams: arrays NAMEvalues
    and NAMEpositions, loaded from raw files, read by tabread~ at a counter
    that runs from 1 when DSP starts (element 0 is a dummy)."""

    def __init__(self, p, obj, n, name=""):
        self.values = name + "values"
        self.positions = name + "positions"
        p.obj("array define %s %d" % (self.values, n + 1))
        p.obj("array define %s %d" % (self.positions, n + 1))
        counter = p.obj("rpole~ 1")
        p.connect(p.obj("sig~ 1"), counter)
        vals = p.obj("tabread~ " + self.values)
        poss = p.obj("tabread~ " + self.positions)
        p.connect(counter, vals)
        p.connect(counter, poss)
        p.connect(vals, obj)
        p.connect(poss, obj, inlet=1)

    @staticmethod
    def inputs(values, positions, name=""):
        return {name + "values": [0.0] + list(values),
                name + "positions": [-1.0] + list(positions)}

    def load(self, rig, folder, filer):
        return [m for name in (self.values, self.positions)
                for m in rig.load(folder, filer, name, resize=True)]

    def start(self, rig, folder, filer):
        """Load the streams, then start DSP: they play from its first block."""
        return self.load(rig, folder, filer) + [(None, "; pd dsp 1")]


class ChannelStreams:
    """Streams of several channels for each inlet: arrays values0, values1, ...
    and positions0, ... read by tabread~ at one counter, as Streams reads its
    two, each inlet's channels joined by [snake~ in C] when it has more than
    one (Pd 0.54 and later)."""

    def __init__(self, p, obj, n, values=1, positions=1):
        self.names = (["values%d" % c for c in range(values)]
                      + ["positions%d" % c for c in range(positions)])
        for name in self.names:
            p.obj("array define %s %d" % (name, n + 1))
        counter = p.obj("rpole~ 1")
        p.connect(p.obj("sig~ 1"), counter)
        for inlet, (kind, count) in enumerate((("values", values), ("positions", positions))):
            target = obj
            if count > 1:
                target = p.obj("snake~ in %d" % count)
                p.connect(target, obj, inlet=inlet)
            for c in range(count):
                read = p.obj("tabread~ %s%d" % (kind, c))
                p.connect(counter, read)
                p.connect(read, target, inlet=c if count > 1 else inlet)

    @staticmethod
    def inputs(values, positions):
        """The input files for lists of channels (each a list of samples)."""
        out = {"values%d" % c: [0.0] + list(v) for c, v in enumerate(values)}
        out.update({"positions%d" % c: [-1.0] + list(v) for c, v in enumerate(positions)})
        return out

    def start(self, rig, folder, filer):
        """Load the streams, then start DSP: they play from its first block."""
        return [m for name in self.names for m in rig.load(folder, filer, name, resize=True)] \
            + [(None, "; pd dsp 1")]


def writer(size, n, name="target", box=None):
    """A patch with [scrivel~ NAME] (or [scrivel~ BOX], when given) on an array
    NAME of `size` points, fed streams of `n` samples, and a [soundfiler]:
    (patch, object, streams, filer)."""
    p = Patch()
    obj = p.obj("scrivel~ " + (name if box is None else box))
    p.obj("array define %s %d" % (name, size))
    streams = Streams(p, obj, n)
    return p, obj, streams, p.obj("soundfiler")


def write_case(rig, size, values, positions, initial=None, interp=1, overdub=0,
               messages=(), box=None, others=()):
    """scrivel~ writes `values` at `positions` into the array `target` of
    `size` points (initially `initial`, default zeros) with the given flags
    and any further `messages` sent before DSP starts; a flag given as None is
    not sent, so the object's own default holds. `box` is the box's text after
    "scrivel~" (default "target"); `others` names further arrays made like
    `target`, which the Result holds too. Returns (Result, target contents)."""
    assert len(values) == len(positions)
    initial = initial if initial is not None else [0.0] * size
    n = len(values)
    arrays = ["target"] + list(others)

    def build(folder):
        p, obj, streams, filer = writer(size, n, box=box)
        for name in others:
            p.obj("array define %s %d" % (name, size))
        setup = streams.load(rig, folder, filer)
        for name in arrays:
            setup += rig.load(folder, filer, name)
        sent = ["%s %g" % (flag, value) for flag, value in
                (("interp", interp), ("overdub", overdub)) if value is not None]
        if sent or messages:
            setup.append((obj, ", ".join(sent + list(messages))))
        setup.append((None, "; pd dsp 1"))
        run = 1000.0 * n / SAMPLE_RATE + block_ms(4)
        return script(p, [(setup, run), (rig.save(folder, filer, *arrays), block_ms(1))])

    inputs = Streams.inputs(values, positions)
    inputs.update({name: initial for name in arrays})
    result = rig.run(build, inputs, outputs=arrays)
    return result, result.arrays.get("target")


def check_against_model(test, rig, size, values, positions, initial, interp, overdub):
    """scrivel~ writes the stream as the plain model does, bit for bit, with no
    error on the console, and the array is not left as it was."""
    result, got = write_case(rig, size, values, positions, initial, interp, overdub)
    test.assertEqual(result.errors(), [])
    want = rig.model(size, interp, overdub, initial, values, positions)
    assert_same_bits(test, got, want, rig.floatsize)
    test.assertNotEqual(rig.bits(got), rig.bits(initial))
