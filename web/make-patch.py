"""Writes scrivel-web.pd, the page's patch, box by box: the page's Pd opens it
as text, and Pd's GUI opens it as it stands. Run it after changing a box:
    python3 web/make-patch.py > web/scrivel-web.pd

What the page sends (each a receive in the patch):
  loop-make N      makes the array `loop` of N points (in [pd store], emptied first)
  loop-resize N    resizes it while audio runs
  loop-clear bang  sets every point to 0
  loop-speed S     the writing head's speed, in points a sample (negative: backwards)
  loop-jump P      puts the writing head on point P
  loop-lift 0/1    lifts the writing head (its position becomes -1) or sets it down
  loop-interp, loop-overdub 0/1   scrivel~'s two flags
  loop-source 0/1/2  what is written: the melody, the input (microphone), or the
                   worklet's streams of values and positions (input channels 1, 2)
  loop-play S      the reading head's speed (tabread4~)
The patch sends out four channels: the loop twice, then the writing and the
reading head's positions, which the page draws."""

import sys


class Canvas:
    def __init__(self):
        self.lines = ["#N canvas 0 50 1100 760 12;"]
        self.index = {}

    def box(self, name, kind, x, y, text):
        self.index[name] = len(self.index)
        escaped = text.replace("$", "\\$")
        escaped = escaped.replace(";", " \\; ")
        if kind == "msg":
            escaped = escaped.replace(",", " \\, ")
        self.lines.append("#X %s %d %d %s;" % (kind, x, y, escaped))

    def obj(self, name, x, y, text):
        self.box(name, "obj", x, y, text)

    def msg(self, name, x, y, text):
        self.box(name, "msg", x, y, text)

    def comment(self, x, y, text):
        self.box("comment %d" % len(self.index), "text", x, y, text.replace(",", " \\,"))

    def subpatch(self, name, x, y, title):
        self.lines.append("#N canvas 0 50 300 200 %s 0;" % title)
        self.lines.append("#X restore %d %d pd %s;" % (x, y, title))
        self.index[name] = len(self.index)

    def wire(self, a, b, outlet=0, inlet=0):
        self.lines.append("#X connect %d %d %d %d;" % (self.index[a], outlet, self.index[b], inlet))


c = Canvas()
c.comment(20, 10, "scrivel~ in the browser: a writing head and a reading head on one loop")

# The array, made (and remade) on request, and resized.
c.subpatch("store", 20, 50, "store")
c.obj("make", 20, 90, "r loop-make")
c.obj("make t", 20, 120, "t b f f b")
c.msg("make clear", 200, 150, "; pd-store clear")
c.msg("make new", 110, 180, "; pd-store obj 10 10 array define loop $1")
c.obj("n out", 20, 210, "s loop-n")
c.wire("make", "make t")
c.wire("make t", "make clear", 3)
c.wire("make t", "make new", 2)
c.wire("make t", "n out", 1)
# The reading head starts half the loop behind the writing one.
c.msg("half", 110, 210, "0.5")
c.wire("make t", "half", 0)
c.obj("resize", 20, 250, "r loop-resize")
c.obj("resize t", 20, 280, "t f f")
c.msg("resize msg", 110, 310, "; loop resize $1")
c.obj("resize n", 20, 340, "s loop-n")
c.wire("resize", "resize t")
c.wire("resize t", "resize msg", 1)
c.wire("resize t", "resize n", 0)
c.obj("clear", 20, 380, "r loop-clear")
c.msg("clear msg", 20, 410, "; loop const 0")
c.wire("clear", "clear msg")

# The number of points and the sample rate give the heads' phasor~ frequencies:
# a speed of S points a sample is S * rate / N cycles a second.
c.obj("load", 300, 50, "loadbang")
c.obj("load t", 300, 80, "t b b b")
c.obj("rate", 480, 110, "samplerate~")
c.msg("notes", 390, 140, "; loop-notes 0 57 60 64 69 67 64 60 64 55 59 62 67 65 62 59 62")
c.msg("defaults", 300, 170, "; loop-speed 1; loop-play 1; loop-lift 0; loop-source 0")
c.wire("load", "load t")
c.wire("load t", "rate", 2)
c.wire("load t", "notes", 1)
c.wire("load t", "defaults", 0)
c.obj("n", 300, 220, "r loop-n")
c.obj("n t", 300, 250, "t b f f f")
c.obj("rate f", 300, 280, "f 48000")
c.obj("per point", 300, 310, "/ 1")
c.obj("per point t", 300, 340, "t b f")
c.obj("refresh", 300, 370, "s loop-refresh")
c.wire("rate", "rate f", 0, 1)
c.wire("n", "n t")
c.wire("n t", "per point", 3, 1)
c.wire("n t", "rate f", 0)
c.wire("rate f", "per point")
c.wire("per point", "per point t")
c.wire("per point t", "refresh", 0)

# The writing head: phasor~ at the speed's frequency, jumps through its phase,
# times N; lifted, times 0 and minus 1; in stream mode, the input's positions.
c.obj("speed", 560, 50, "r loop-speed")
c.obj("speed f", 560, 80, "f")
c.obj("refresh w", 640, 50, "r loop-refresh")
c.obj("speed freq", 560, 110, "*")
c.obj("jump", 680, 80, "r loop-jump")
c.obj("jump phase", 680, 110, "/ 1")
c.obj("head", 560, 140, "phasor~")
c.obj("head points", 560, 170, "*~ 0")
c.obj("head gain", 560, 200, "*~ 1")
c.obj("head offset", 560, 230, "+~ 0")
c.obj("head sum", 560, 260, "+~")
c.wire("speed", "speed f")
c.wire("refresh w", "speed f")
c.wire("speed f", "speed freq")
c.wire("per point t", "speed freq", 1, 1)
c.wire("speed freq", "head")
c.wire("jump", "jump phase")
c.wire("n t", "jump phase", 2, 1)
c.wire("jump phase", "head", 0, 1)
c.wire("head", "head points")
c.wire("n t", "head points", 1, 1)
c.wire("head points", "head gain")
c.wire("head gain", "head offset")
c.wire("head offset", "head sum")

# Lift and source: gain (1 - lift)(1 - stream), offset -lift (1 - stream).
c.obj("lift", 800, 50, "r loop-lift")
c.obj("lift f", 800, 80, "f")
c.obj("source", 900, 50, "r loop-source")
c.obj("source t", 900, 80, "t b f f f")
c.obj("is stream", 900, 110, "== 2")
c.obj("is melody", 1000, 110, "== 0")
c.obj("is input", 950, 140, ">= 1")
c.obj("lift expr", 800, 140, "expr (1-$f1)*(1-$f2); -$f1*(1-$f2)")
c.wire("lift", "lift f")
c.wire("lift f", "lift expr")
c.wire("source", "source t")
c.wire("source t", "is melody", 3)
c.wire("source t", "is input", 2)
c.wire("source t", "is stream", 1)
c.wire("source t", "lift f", 0)
c.wire("is stream", "lift expr", 0, 1)
c.wire("lift expr", "head gain", 0, 1)
c.wire("lift expr", "head offset", 1, 1)

# The input: channel 1 the values (microphone or stream), channel 2 positions.
c.obj("adc", 800, 200, "adc~ 1 2")
c.obj("stream gain", 880, 230, "*~ 0")
c.wire("adc", "stream gain", 1)
c.wire("is stream", "stream gain", 0, 1)
c.wire("stream gain", "head sum", 0, 1)

# The melody: sixteen notes from loop-notes, a plucked sine each.
c.obj("notes array", 20, 460, "array define loop-notes 16")
c.obj("metro on", 20, 500, "loadbang")
c.obj("metro", 20, 530, "metro 150")
c.obj("step", 20, 560, "f")
c.obj("step +", 70, 560, "+ 1")
c.obj("step mod", 20, 590, "mod 16")
c.obj("note", 20, 650, "tabread loop-notes")
c.obj("mtof", 20, 680, "mtof")
c.obj("osc", 20, 710, "osc~")
c.msg("pluck", 160, 590, "1 3, 0 140 3")
c.obj("env", 160, 620, "vline~")
c.obj("voice", 100, 740, "*~")
c.wire("metro on", "metro")
c.wire("metro", "step")
c.wire("step", "step +")
c.wire("step +", "step", 0, 1)
c.wire("step", "step mod")
c.wire("step mod", "note")
c.wire("note", "mtof")
c.wire("mtof", "osc")
c.wire("metro", "pluck")
c.wire("pluck", "env")
c.wire("osc", "voice")
c.wire("env", "voice", 0, 1)

# What is written: melody times (source == 0) plus input times (source >= 1).
c.obj("melody gain", 300, 460, "*~ 0.5")
c.obj("melody on", 300, 490, "*~ 1")
c.obj("input gain", 420, 490, "*~ 0")
c.obj("values", 300, 520, "+~")
c.wire("voice", "melody gain")
c.wire("melody gain", "melody on")
c.wire("is melody", "melody on", 0, 1)
c.wire("adc", "input gain", 0)
c.wire("is input", "input gain", 0, 1)
c.wire("melody on", "values")
c.wire("input gain", "values", 0, 1)

c.obj("writer", 560, 320, "scrivel~ loop")
c.obj("interp", 700, 290, "r loop-interp")
c.msg("interp msg", 700, 320, "interp $1")
c.obj("overdub", 820, 290, "r loop-overdub")
c.msg("overdub msg", 820, 320, "overdub $1")
c.wire("values", "writer")
c.wire("head sum", "writer", 0, 1)
c.wire("interp", "interp msg")
c.wire("interp msg", "writer")
c.wire("overdub", "overdub msg")
c.wire("overdub msg", "writer")

# The reading head, heard on both channels.
c.obj("play", 560, 400, "r loop-play")
c.obj("play f", 560, 430, "f")
c.obj("refresh r", 640, 400, "r loop-refresh")
c.obj("play freq", 560, 460, "*")
c.obj("reader", 560, 490, "phasor~")
c.obj("reader points", 560, 520, "*~ 0")
c.obj("read", 560, 550, "tabread4~ loop")
c.obj("volume", 560, 580, "*~ 0.7")
c.obj("dac", 560, 640, "dac~ 1 2 3 4")
c.wire("play", "play f")
c.wire("refresh r", "play f")
c.wire("play f", "play freq")
c.wire("per point t", "play freq", 1, 1)
c.wire("play freq", "reader")
c.wire("reader", "reader points")
c.wire("half", "reader", 0, 1)
c.wire("n t", "reader points", 1, 1)
c.wire("reader points", "read")
c.wire("read", "volume")
c.wire("volume", "dac", 0, 0)
c.wire("volume", "dac", 0, 1)
c.wire("head sum", "dac", 0, 2)
c.wire("reader points", "dac", 0, 3)

sys.stdout.write("\n".join(c.lines) + "\n")
