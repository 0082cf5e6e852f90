"""The page in a real browser engine, headless: chromium (playwright-core),
firefox-esr (puppeteer-core over WebDriver BiDi) or WebKitGTK's MiniBrowser
(WebKitWebDriver and selenium-webdriver, under xvfb-run), as SCRIVEL_ENGINE
says. The same tasks for every engine (suite.mjs, one a test class, with a
driver per engine in drivers/); the page served from the build folder by a
static server on 127.0.0.1, with test-init.js in front of the page's scripts.
Each class starts a PulseAudio of its own with a null sink for the browser to
play into, and stops it by its process id.

- The page loads with no console error and no request beyond this machine; each
  control changes what the patch does; a screenshot shows the drawn loop; the
  drawing's frame times are printed.
- The same worklet and patch, rendered in an OfflineAudioContext with the
  streams fed in, leave the array bit for bit as the Linux build does in
  Debian's Pd (the rig of the integration tests): all four modes, a wrap, a
  lifted head, a fast head, NaN and huge positions, at 48 kHz and at others.
- The clear states (no AudioWorklet, no SIMD, the microphone refused or allowed,
  audio kept suspended, the context suspended and resumed after Start), the
  sound (playing into the sink, and said so; no sound server), and the fault
  cases (the array resized while audio runs, the worklet started before the
  array exists, NaN and huge numbers from the page).

- The static library for WebAssembly, installed, linked by another web Pd.

SCRIVEL_WEB_DIR is the page's folder, SCRIVEL_WEB_NODE the folder where npm
installed the drivers' packages beside suite.mjs, SCRIVEL_WEB_BUILD the
emscripten build (libpd_web.a, Pd's source), SCRIVEL_SOURCE_DIR this tree."""

import array
import ctypes
import functools
import http.server
import json
import math
import os
import random
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

from pdharness.model import head
from pdharness.pd import BANNER, problems
from pdharness.rig import Rig, write_case
from pdharness.samples import f32, f32_bits, write_raw

HERE = os.path.dirname(os.path.abspath(__file__))
WEB = os.environ["SCRIVEL_WEB_DIR"]
NODE = os.environ["SCRIVEL_WEB_NODE"]
ENGINE = os.environ.get("SCRIVEL_ENGINE", "chromium")
SCREENSHOT = os.environ.get("SCRIVEL_WEB_SCREENSHOT")
MISSING = "error: scrivel~: loop, no such array"
# The page's Pd, scrivel~'s block pass one lane wide and in WebAssembly SIMD.
BUILDS = ("pd.wasm", "pd-simd.wasm")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".js": "text/javascript", ".mjs": "text/javascript",
                             ".wasm": "application/wasm", ".pd": "text/plain"})

    def do_GET(self):
        # index.html with test-init.js run before the page's own scripts.
        if self.path.split("?")[0] != "/index.html":
            return super().do_GET()
        with open(os.path.join(SITE, "index.html"), "rb") as f:
            body = f.read().replace(b"<head>", b'<head>\n<script src="test-init.js"></script>', 1)
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def bound_to_this_process():
    """For a child: the kernel ends it when this test's process goes (killed by a
    time-out, say), as nothing else would (PR_SET_PDEATHSIG)."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)


class NullSink:
    """A PulseAudio of its own, in a folder of its own, with a null sink as the
    default output: `server` is its address for PULSE_SERVER. Stopped by its
    process id."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="scrivel-pa-")
        self.server = "unix:" + os.path.join(self.dir, "native")
        script = os.path.join(self.dir, "default.pa")
        with open(script, "w") as f:
            f.write("load-module module-null-sink sink_name=scrivel rate=48000\n"
                    "load-module module-native-protocol-unix auth-anonymous=1 socket=%s\n"
                    "set-default-sink scrivel\n" % os.path.join(self.dir, "native"))
        with open(os.path.join(self.dir, "client.conf"), "w") as f:
            f.write("autospawn = no\n")
        env = dict(os.environ, HOME=self.dir, PULSE_RUNTIME_PATH=os.path.join(self.dir, "run"),
                   PULSE_STATE_PATH=os.path.join(self.dir, "state"))
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.log = open(os.path.join(self.dir, "log"), "wb")
        self.proc = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "-n", "-F", script, "--use-pid-file=no",
             "--exit-idle-time=-1", "--disallow-exit", "--disallow-module-loading",
             "--log-target=stderr"], stdout=self.log, stderr=self.log, env=env,
            preexec_fn=bound_to_this_process)
        self.env = {"PULSE_SERVER": self.server,
                    "PULSE_CLIENTCONFIG": os.path.join(self.dir, "client.conf")}
        for _ in range(200):
            if self.proc.poll() is not None:
                break
            if subprocess.run(["pactl", "info"], env=dict(os.environ, **self.env),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                return
            time.sleep(0.05)
        self.stop()
        raise AssertionError("PulseAudio did not start:\n" + open(self.log.name).read())

    def record(self):
        """Starts recording what the sink plays; `recorded()` stops and reads it."""
        self.raw = os.path.join(self.dir, "played.raw")
        self.out = open(self.raw, "wb")
        self.parec = subprocess.Popen(
            ["parec", "-d", "scrivel.monitor", "--raw", "--format=s16le", "--channels=2",
             "--rate=48000", "--latency-msec=50"], stdout=self.out, env=dict(os.environ, **self.env),
            preexec_fn=bound_to_this_process)
        # Under way once the sink's first silence has come through.
        for _ in range(200):
            if os.path.getsize(self.raw) > 0 or self.parec.poll() is not None:
                break
            time.sleep(0.025)

    def nonzero(self):
        """How many of the samples recorded so far are not zero."""
        with open(self.raw, "rb") as f:
            data = f.read()
        samples = array.array("h")
        samples.frombytes(data[:len(data) // 2 * 2])
        return sum(1 for x in samples if x)

    def recorded(self):
        self.parec.send_signal(signal.SIGINT)
        try:
            self.parec.wait(10)
        except subprocess.TimeoutExpired:
            self.parec.kill()
            self.parec.wait()
        self.out.close()
        samples = array.array("h")
        with open(self.raw, "rb") as f:
            data = f.read()
        samples.frombytes(data[:len(data) // 2 * 2])
        return samples

    def stop(self):
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.kill(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.log.close()
        shutil.rmtree(self.dir, True)


def setUpModule():
    global SITE, SERVER, URL
    SITE = tempfile.mkdtemp(prefix="scrivel-web-")
    shutil.copytree(WEB, SITE, dirs_exist_ok=True)
    shutil.copy(os.path.join(HERE, "test-init.js"), SITE)
    handler = functools.partial(QuietHandler, directory=SITE)
    SERVER = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=SERVER.serve_forever, daemon=True).start()
    URL = "http://127.0.0.1:%d/index.html" % SERVER.server_address[1]


def tearDownModule():
    SERVER.shutdown()
    shutil.rmtree(SITE, True)


def browser(task, arg=None, sink=None, env=None):
    """Runs a task of suite.mjs in this engine, playing into `sink` (a NullSink;
    None: no sound server at all), and returns what it printed."""
    argv = ["node", os.path.join(NODE, "suite.mjs"), ENGINE, task, URL] + ([arg] if arg else [])
    if ENGINE == "webkit":
        # A display of its own: -a takes the first free one from a number
        # that no other test running now starts from.
        argv = ["xvfb-run", "-a", "-n", str(1000 + os.getpid() % 30000),
                "-s", "-screen 0 1280x1024x24 -nolisten tcp"] + argv
    env = dict(os.environ, **(env or {}))
    if "SCRIVEL_WEBKIT_LOGDIR" in os.environ:
        env["SCRIVEL_WEBKIT_LOG"] = os.path.join(os.environ["SCRIVEL_WEBKIT_LOGDIR"], "%s-%d.log" % (task, os.getpid()))
    env.update(sink.env if sink else {"PULSE_SERVER": "unix:/nonexistent/scrivel-no-sound"})
    env["SCRIVEL_TEST_PID"] = str(os.getpid())
    # In a session of its own, so that a browser left hanging goes with it.
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                            start_new_session=True)
    try:
        out, err = proc.communicate(timeout=300)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, err = proc.communicate()
        raise AssertionError("suite.mjs %s %s still running after 300 s:\n%s" % (
            ENGINE, task, err.decode("utf-8", "replace")))
    finally:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    for line in err.decode("utf-8", "replace").splitlines():
        if ", attempt " in line:
            print(line)  # a browser started again (drivers/webkit.mjs)
    if proc.returncode != 0:
        raise AssertionError("suite.mjs %s %s failed (%d):\n%s" % (
            ENGINE, task, proc.returncode, err.decode("utf-8", "replace")))
    return json.loads(out.decode().strip().splitlines()[-1])


class WithSink(unittest.TestCase):
    """A test class with its own PulseAudio null sink for the browser."""

    @classmethod
    def setUpClass(cls):
        cls.sink = NullSink()
        cls.addClassCleanup(cls.sink.stop)


def ahead(a, b, size):
    """How far b is past a going up the loop, in (-size/2, size/2]."""
    d = (b - a) % size
    return d - size if d > size / 2 else d


class Page(WithSink):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.shot = SCREENSHOT or os.path.join(SITE, "shot.png")
        cls.r = browser("page", cls.shot, cls.sink)
        stats = cls.r["stats"]
        intervals = sorted(stats["intervals"])
        print("%s: page load %d ms, Start to first frame %d ms, at %d Hz; drawing: %d frames, "
              "%.3f ms mean, %.1f ms longest; frame interval median %.1f ms, 99th %.1f ms"
              % (ENGINE, cls.r["loadMs"], cls.r["startMs"], cls.r["sampleRate"], stats["frames"],
                 stats["drawMs"] / max(1, stats["frames"]), stats["maxDrawMs"],
                 intervals[len(intervals) // 2], intervals[int(len(intervals) * 0.99)]))

    def test_loads_with_no_error_and_nothing_from_elsewhere(self):
        # Every engine here has WebAssembly SIMD, so the page takes that build.
        self.assertEqual(self.r["wasm"], "pd-simd.wasm")
        self.assertEqual(self.r["errors"], [])
        self.assertEqual([m for m in self.r["console"] if m["type"] in ("error", "warning")], [])
        self.assertEqual(self.r["foreign"], [])
        self.assertIn(BANNER, self.r["pdLines"])
        self.assertEqual(problems(self.r["pdLines"]), [])
        self.assertIsNone(self.r["error"])

    def test_each_control_changes_what_the_patch_does(self):
        c = self.r["controls"]
        size = c["jump"]["size"]
        self.assertEqual(c["lift"]["head"], -1)
        self.assertTrue(c["lift"]["unchanged"], "the array changed under a lifted head")
        self.assertIn("lifted", c["lift"]["text"])
        self.assertTrue(c["unlift"]["changed"])
        # At rest on a cleared loop, nothing is written: the point under the
        # head is written only when the head leaves it.
        self.assertEqual(c["rest"]["nonzero"], 0)
        self.assertLess(abs(c["jump"]["h2"] - size / 2), size / 8)
        self.assertGreater(ahead(c["jump"]["h1"], c["jump"]["h2"], size), 0)
        self.assertLess(ahead(c["backwards"]["b1"], c["backwards"]["b2"], size), 0)
        self.assertLess(ahead(c["play"]["r1"], c["play"]["r2"], size), 0)
        # interp and overdub, through their check boxes, on streams of known values.
        # A jump from point 0 to 10 with values 1 then 2: held at 1 with interp
        # off, a rising ramp from 1 to 2 with it on; two passes over the same
        # points add up with overdub on.
        self.assertEqual(c["hold"], [1.0] * 9)
        ramp = c["ramp"]
        self.assertTrue(all(1 < v < 2 for v in ramp) and ramp == sorted(set(ramp)), ramp)
        self.assertEqual(c["overdub"], [2.0] * 100)
        self.assertEqual(c["overwrite"], [1.0] * 100)

    def test_keyboard_reaches_the_controls_and_phone_width_fits(self):
        self.assertIn("speed", self.r["focused"])
        self.assertLess(self.r["phone"]["width"], 600, self.r["phone"])
        self.assertEqual(self.r["phone"]["overflow"], 0)

    def test_the_screenshot_shows_the_drawn_loop(self):
        with open(self.shot, "rb") as f:
            data = f.read()
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
        self.assertGreater(self.r["drawn"]["dark"], 50, "no waveform drawn")
        self.assertGreater(self.r["drawn"]["red"], 0, "no writing head drawn")
        self.assertGreater(self.r["drawn"]["blue"], 0, "no reading head drawn")


class SameBitsOffline(WithSink):
    """The browser's array against the Linux plug-in's in Debian's Pd."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.rig = Rig()
        cls.cases = []
        rng = random.Random(20)
        size = 4096
        values = [f32(rng.gauss(0, 1)) for _ in range(6001)]
        initial = [f32(rng.gauss(0, 1)) for _ in range(size)]
        positions = head(rng, size, 6000)
        for interp in (0, 1):
            for overdub in (0, 1):
                cls.add("random heads, interp %d overdub %d" % (interp, overdub), size, initial,
                        values, positions, interp, overdub)
        for rate in (44100, 96000, 22050):
            cls.add("random heads at %d Hz" % rate, size, initial, values, positions, 1, 0, rate)
        size = 1000
        initial = [f32(0.25)] * size
        wrap = [f32(900 + 1.7 * i) for i in range(400)] + [-1.0]
        cls.add("a wrap", size, initial, [f32(math.sin(i / 7)) for i in range(len(wrap))], wrap, 1, 0)
        lifted = ([float(10 + i) for i in range(40)] + [-1.0] * 20 + [f32(200 + 0.5 * i) for i in range(40)]
                  + [float("-inf")] * 5 + [float(300 + i) for i in range(10)] + [-1.0])
        for interp, overdub in ((1, 0), (0, 1)):
            cls.add("a lifted head, interp %d overdub %d" % (interp, overdub), size, initial,
                    [f32(1.0 / (i + 2)) for i in range(len(lifted))], lifted, interp, overdub)
        fast = [f32(3 + 37.3 * i) for i in range(3000)] + [-1.0]
        for interp, overdub in ((1, 0), (1, 1), (0, 0)):
            cls.add("a fast head, interp %d overdub %d" % (interp, overdub), size, initial,
                    [f32(math.cos(i / 3)) for i in range(len(fast))], fast, interp, overdub)
        far = [2147483648.0, 4294967296.0, 1e12, 3e15, 1e30, f32(3.4028234663852886e38),
               float("inf"), float("nan")]
        positions, values = [], []
        for i, p in enumerate(far):
            positions += [f32(p), float(i), -1.0, float("nan"), float(500 + i)]
            values += [float(i + 1), -float(i + 1), 0.0, 9.0, 0.5 * i]
        positions.append(-1.0)
        values.append(0.0)
        cls.add("NaN and huge positions", size, initial, values, positions, 1, 0)
        folder = os.path.join(SITE, "cases")
        os.makedirs(folder, exist_ok=True)
        listing = []
        for i, c in enumerate(cls.cases):
            entry = {"name": c["name"], "size": c["size"], "interp": c["interp"],
                     "overdub": c["overdub"], "sampleRate": c["rate"]}
            for part in ("initial", "values", "positions"):
                entry[part] = "cases/%d-%s.raw" % (i, part)
                write_raw(os.path.join(SITE, entry[part]), c[part])
            for wasm in BUILDS:
                listing.append(dict(entry, wasm=wasm))
        with open(os.path.join(folder, "cases.json"), "w") as f:
            json.dump(listing, f)
        cls.r = browser("offline", "cases/cases.json", cls.sink)

    @classmethod
    def add(cls, name, size, initial, values, positions, interp, overdub, rate=48000):
        cls.cases.append({"name": name, "size": size, "initial": initial, "values": values,
                          "positions": positions, "interp": interp, "overdub": overdub,
                          "rate": rate})

    def test_the_browser_writes_what_linux_pd_writes(self):
        self.assertEqual(self.r["errors"], [])
        self.assertEqual(self.r["foreign"], [])
        results = {(r["name"], r["wasm"]): r for r in self.r["results"]}
        for c in self.cases:
            result, want = write_case(self.rig, c["size"], c["values"], c["positions"],
                                      c["initial"], c["interp"], c["overdub"])
            want = f32_bits(want)
            for wasm in BUILDS:
                with self.subTest(case=c["name"], build=wasm):
                    self.assertEqual(result.errors(), [])
                    self.assertNotEqual(want, f32_bits(c["initial"]))
                    r = results.get((c["name"], wasm))
                    self.assertIsNotNone(r, "not run: an earlier case failed")
                    self.assertIsNone(r["error"])
                    self.assertIn(BANNER, r["lines"])
                    self.assertEqual(problems(r["lines"]), [])
                    got = r["bits"]
                    self.assertEqual(len(got), len(want))
                    diff = [i for i, (g, w) in enumerate(zip(got, want)) if g != w]
                    self.assertEqual(diff[:10], [], "%d of %d points differ" % (len(diff), len(want)))


class States(WithSink):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.r = browser("states", sink=cls.sink)

    def test_no_audioworklet_says_so(self):
        self.assertIn("no AudioWorklet", self.r["noWorklet"]["text"])
        self.assertTrue(self.r["noWorklet"]["problem"])

    def test_no_simd_loads_the_one_lane_build(self):
        s = self.r["noSimd"]
        if s["real"]:
            # The engine's own switch: the page sees no SIMD by itself.
            self.assertFalse(s["features"]["simd"])
        self.assertEqual(s["wasm"], "pd.wasm")
        self.assertIn("no WebAssembly SIMD", s["text"])
        self.assertGreater(s["nonzero"], 0)

    def test_the_microphone_refused_falls_back_to_the_melody(self):
        self.assertTrue(self.r["micRefused"]["text"].startswith("Microphone refused"), self.r["micRefused"])
        self.assertTrue(self.r["micRefused"]["problem"])
        self.assertTrue(self.r["micRefused"]["melody"])

    def test_the_microphone_allowed_is_written(self):
        if "micAllowed" not in self.r:
            self.skipTest(self.r["cannot"]["microphoneAllowed"])
        self.assertEqual(self.r["micAllowed"]["text"], "Writing the microphone into the loop.")
        self.assertGreater(self.r["micAllowed"]["nonzero"], 0)

    def test_the_audio_state_follows_the_context_after_start(self):
        # Suspended after Start, the page says no sound; running again, it says
        # what it said at Start.
        s = self.r["afterStart"]
        started = s["started"]
        self.assertTrue(started["text"].startswith("Running at "), started)
        self.assertFalse(started["problem"], started)
        for call, state, text, problem in (
                ("suspend", "suspended", "No sound: the browser's audio context is now suspended.", True),
                ("resume", "running", started["text"], False)):
            with self.subTest(call=call):
                self.assertEqual(s[call], {"state": state, "text": text, "problem": problem})

    def test_audio_kept_suspended_says_no_sound(self):
        # Start with no user activation, where the browser asks for one: the
        # context stays suspended, the page says so and Start stays usable.
        s = self.r["suspended"]
        self.assertTrue(s["text"].startswith("No sound: the browser could not start audio output"), s)
        self.assertIn("suspended", s["text"])
        self.assertTrue(s["problem"])
        self.assertFalse(s["session"])
        self.assertTrue(s["startEnabled"])


class Sound(unittest.TestCase):
    """The page's audio state against what is heard: the browser playing into a
    null sink of the test's own PulseAudio, and with no sound server at all."""

    def test_playing_is_said_and_heard(self):
        sink = NullSink()
        self.addCleanup(sink.stop)
        sink.record()
        # The page plays until the sink has received sound, for 30 s at most:
        # a browser on a loaded machine may take seconds to start its output.
        heard = os.path.join(sink.dir, "heard")
        done = threading.Event()

        def listen():
            while not done.wait(0.1):
                if sink.nonzero() > 1000:
                    open(heard, "w").close()
                    return

        listener = threading.Thread(target=listen)
        listener.start()
        try:
            r = browser("audio", "30000", sink, env={"SCRIVEL_HEARD": heard})
        finally:
            done.set()
            listener.join()
        played = sink.recorded()
        self.assertTrue(r["session"], r)
        self.assertEqual(r["state"], "running")
        # What is known: it runs, at this rate. The browser's device list,
        # empty in some engines while they play, is at most a hint.
        want = "Running at %d Hz: the melody is written into the loop." % r["sampleRate"]
        self.assertTrue(r["text"].startswith(want), r["text"])
        self.assertFalse(r["problem"], r["text"])
        self.assertNotIn("nothing is heard", r["text"])
        self.assertEqual("lists no audio output" in r["text"], r["outputs"] == 0, r)
        self.assertEqual(r["after"], {"text": r["text"], "problem": False})
        nonzero = sum(1 for x in played if x)
        self.assertGreater(nonzero, 1000, "%d of %d samples in the sink are not zero" % (nonzero, len(played)))

    def test_no_sound_server(self):
        if ENGINE != "firefox":
            self.skipTest("%s plays with no sound server (into a sink of its own), so its audio runs"
                          % ENGINE)
        r = browser("audio", "0", None)
        self.assertFalse(r["session"], r)
        self.assertTrue(r["text"].startswith("No sound: the browser could not start audio output"), r)
        self.assertIn("suspended", r["text"])
        self.assertTrue(r["problem"])


class Library(unittest.TestCase):
    """The installed WebAssembly library (both builds), linked by another web Pd
    configured with the same toolchain file, runs the object under node."""

    def test_another_web_pd_links_the_installed_library(self):
        build = os.environ["SCRIVEL_WEB_BUILD"]
        source = os.environ["SCRIVEL_SOURCE_DIR"]
        cmake = os.environ.get("CMAKE_COMMAND", "cmake")
        work = tempfile.mkdtemp(prefix="scrivel-web-lib-")
        self.addCleanup(shutil.rmtree, work, True)
        prefix = os.path.join(work, "prefix")

        def run(argv):
            proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            out = proc.stdout.decode("utf-8", "replace")
            self.assertEqual(proc.returncode, 0, "%s:\n%s" % (" ".join(argv), out))
            return out

        run([cmake, "--install", build, "--component", "embed", "--prefix", prefix])
        files = sorted(os.path.relpath(os.path.join(d, f), prefix)
                       for d, _, names in os.walk(prefix) for f in names)
        self.assertEqual([f for f in files if not f.startswith("lib/cmake/")],
                         ["include/scrivel_tilde.h", "lib/libscrivel.a", "lib/libscrivel_simd.a"])
        for library in ("scrivel", "scrivel_simd"):
            with self.subTest(library=library):
                folder = os.path.join(work, library)
                run([cmake, "-S", os.path.join(HERE, "consumer"), "-B", folder,
                     "-DCMAKE_BUILD_TYPE=Release",
                     "-DCMAKE_TOOLCHAIN_FILE=%s/cmake/emscripten-toolchain.cmake" % source,
                     "-Dscrivel_DIR=%s/lib/cmake/scrivel" % prefix, "-DLIBRARY=" + library,
                     "-DWEB_PD_C=%s/web/wasm/web_pd.c" % source,
                     "-DWEB_LIBRARY_JS=%s/web/wasm/library.js" % source,
                     "-DPD_SOURCE=%s/pd-0.56-5" % build, "-DLIBPD=%s/libpd_web.a" % build])
                run([cmake, "--build", folder])
                out = json.loads(run(["node", os.path.join(HERE, "consumer", "run.mjs"),
                                      os.path.join(folder, "consumer.wasm"),
                                      os.path.join(source, "web", "pd-glue.js")]))
                self.assertIn(BANNER, out["lines"])
                self.assertEqual(problems(out["lines"]), [])
                self.assertEqual(out["table"], [0.5] * 16)


class Faults(WithSink):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.r = browser("faults", sink=cls.sink)

    def test_the_array_resized_while_audio_runs(self):
        for step in self.r["resize"]:
            with self.subTest(points=step["n"]):
                self.assertEqual(step["size"], step["n"])
                self.assertEqual(step["frameSize"], step["n"])
                self.assertTrue(0 <= step["head"] < step["n"], step)

    def test_nan_and_huge_numbers_from_the_page(self):
        self.assertIsNone(self.r["afterHuge"]["error"])
        self.assertGreater(self.r["afterHuge"]["nonzero"], 0, "nothing written afterwards")
        self.assertEqual(problems(self.r["lines"]), [])
        self.assertEqual(self.r["errors"], [])

    def test_the_worklet_started_before_the_array_exists(self):
        e = self.r["early"]
        self.assertEqual(e["before"], 0)
        self.assertEqual(e["size"], 4800)
        self.assertGreater(e["nonzero"], 0)
        self.assertIsNone(e["error"])
        # What every host says at a DSP start without the array, once; then
        # the array is found when Pd restarts DSP for it.
        self.assertEqual(e["lines"].count(MISSING), 1)
        self.assertEqual([line for line in problems(e["lines"]) if "scrivel~" in line], [MISSING])


if __name__ == "__main__":
    unittest.main()
