"""Multichannel signals (Pd 0.54 and later): scrivel~ takes one channel per
inlet. A signal of several channels into either inlet is refused by Pd itself,
which then leaves the object out of DSP, so nothing is written; a signal of one
channel, through the same [snake~], is written as usual."""

import unittest

from pdharness.patch import Patch
from pdharness.pd import BANNER
from pdharness.rig import Rig, block_ms, script
from pdharness.samples import f32_bits

rig = Rig()
REFUSED = "error: object scrivel~ can't take multichannel inputs"


def run(channels, inlet):
    """[snake~ in CHANNELS] of constant signals 5, 6, ... into `inlet` of
    [scrivel~ target], a plain [sig~ 3] into the other: values 5 at position 3,
    or value 3 at position 5, until the positions turn to -1 and lift the head
    (which writes the point it rested on). Returns (console lines other than
    the save's, the array)."""
    def build(folder):
        p = Patch()
        obj = p.obj("scrivel~ target")
        p.obj("array define target 8")
        filer = p.obj("soundfiler")
        snake = p.obj("snake~ in %d" % channels)
        sources = [p.obj("sig~ %d" % (5 + channel)) for channel in range(channels)]
        for channel, source in enumerate(sources):
            p.connect(source, snake, inlet=channel)
        p.connect(snake, obj, inlet=inlet)
        other = p.obj("sig~ 3")
        p.connect(other, obj, inlet=1 - inlet)
        positions = [other] if inlet == 0 else sources
        return script(p, [([(None, "; pd dsp 1")], block_ms(4)),
                          ([(box, "-1") for box in positions], block_ms(4)),
                          (rig.save(folder, filer, "target"), block_ms(1))])

    result = rig.run(build, outputs=["target"])
    return [l for l in result.console if "biggest amplitude" not in l], result.arrays["target"]


class Multichannel(unittest.TestCase):
    def test_only_a_single_channel_signal_is_taken(self):
        cases = [
            # (channels, inlet, console after the banner, point written with its value)
            (1, 0, [], (3, 5.0)),
            (1, 1, [], (5, 3.0)),
            (2, 0, [REFUSED], None),
            (2, 1, [REFUSED], None),
            (4, 0, [REFUSED], None),
        ]
        for channels, inlet, console, written in cases:
            with self.subTest(channels=channels, inlet=inlet):
                got_console, got = run(channels, inlet)
                self.assertEqual(got_console, [BANNER] + console)
                want = [0.0] * 8
                if written:
                    want[written[0]] = written[1]
                self.assertEqual(f32_bits(got), f32_bits(want))


if __name__ == "__main__":
    unittest.main()
