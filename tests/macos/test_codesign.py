"""The signature checker (macho.signature_problems) on the built arm64 slices:
their ad-hoc signatures match, and one byte changed anywhere the signature
covers (the code, the header) is a page whose hash no longer matches."""

import os
import unittest

from macho import Header, signature_problems, slices

PLUGINS = [p for p in os.environ.get("SCRIVEL_MACOS_PLUGINS", "").split(":") if p]


def flipped(data, at):
    return data[:at] + bytes([data[at] ^ 0x01]) + data[at + 1:]


@unittest.skipUnless(PLUGINS, "no macOS plug-in given (SCRIVEL_MACOS_PLUGINS)")
class Signature(unittest.TestCase):
    def test_the_signature_matches_and_one_changed_byte_breaks_it(self):
        for path in PLUGINS:
            with open(path, "rb") as f:
                arm64 = slices(f.read())["arm64"]
            text = {name: (offset, size)
                    for name, offset, size in Header(arm64).segments()["__TEXT"][4]}
            code, code_size = text["__text"]
            page = 1 << 12
            cases = [
                # (what changes, the byte, the page whose hash must fail)
                ("the first byte of __text", code, code // page),
                ("a byte in the middle of __text", code + code_size // 2,
                 (code + code_size // 2) // page),
                ("a byte of the load commands", 40, 0),
            ]
            with self.subTest(plugin=os.path.basename(path)):
                self.assertEqual(signature_problems(arm64), [])
            for what, at, bad_page in cases:
                with self.subTest(plugin=os.path.basename(path), changed=what):
                    problems = signature_problems(flipped(arm64, at))
                    self.assertEqual(
                        problems, ["page hashes that do not match the slice: pages %d" % bad_page])


if __name__ == "__main__":
    unittest.main()
