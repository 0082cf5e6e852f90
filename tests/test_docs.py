"""The documents lead somewhere: every relative link in README.md,
CONTRIBUTING.md and docs/*.md names a file that exists (and a #part of a page,
one of its headings), and every repository path they name in backticks or in a
command exists. A path under a build folder is an output, not checked; one with
a pattern or a variable in it (*, $, <...>) is not a path."""

import glob
import os
import re
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGES = ["README.md", "CONTRIBUTING.md"] + sorted(
    os.path.relpath(p, ROOT) for p in glob.glob(os.path.join(ROOT, "docs", "*.md")))
# The top of the source tree: a path is the repository's when it starts here.
TOP = {n for n in os.listdir(ROOT) if not n.startswith(("build", ".git"))}

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
CODE_SPAN = re.compile(r"`([^`\n]+)`")
NOT_A_PATH = re.compile(r"[*$<>{}\[\]|…]|\.\.\.")


def slug(heading):
    """The anchor a heading gets: lower case, punctuation out, spaces as '-'."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower().replace("`", ""))
    return text.replace(" ", "-")


def anchors(path):
    with open(path) as f:
        return {slug(m.group(1)) for m in re.finditer(r"^#+ (.*)$", f.read(), re.M)}


def code(text):
    """The text of the code spans and of the code blocks (indented or fenced)."""
    spans = CODE_SPAN.findall(re.sub(r"```.*?```", "", text, flags=re.S))
    blocks = re.findall(r"```[^\n]*\n(.*?)```", text, re.S)
    blocks += [line for line in text.splitlines() if line.startswith("    ")]
    return spans + blocks


def named_paths(text):
    """The repository paths named in the code of a page."""
    found = set()
    for chunk in code(text):
        for word in re.split(r"[\s=,;:()\"']+", chunk):
            word = word.rstrip(".")
            if not word or NOT_A_PATH.search(word) or word.startswith(("/", "-", "~")):
                continue
            first = word.split("/", 1)[0]
            if first in TOP and ("/" in word or os.path.isfile(os.path.join(ROOT, word))):
                found.add(word)
    return found


def faults(page, text):
    """What in `text` (the page `page`, relative to the root) leads nowhere."""
    bad = []
    here = os.path.dirname(os.path.join(ROOT, page))
    prose = CODE_SPAN.sub("", re.sub(r"```.*?```", "", text, flags=re.S))
    for target in LINK.findall(prose):
        if re.match(r"[a-z]+:", target):
            continue
        path, _, part = target.partition("#")
        full = os.path.normpath(os.path.join(here, path)) if path else os.path.join(ROOT, page)
        if not os.path.exists(full):
            bad.append("link %s: no such file" % target)
        elif part and full.endswith(".md") and part not in anchors(full):
            bad.append("link %s: no such heading" % target)
    for path in sorted(named_paths(text)):
        if not os.path.exists(os.path.join(ROOT, path)):
            bad.append("path %s: not in the repository" % path)
    return bad


class Documents(unittest.TestCase):
    def test_every_link_and_every_named_path_exists(self):
        for page in PAGES:
            with self.subTest(page=page):
                with open(os.path.join(ROOT, page)) as f:
                    self.assertEqual(faults(page, f.read()), [])

    def test_a_broken_link_a_missing_heading_and_a_missing_path_are_found(self):
        # A check that matched nothing would pass every page.
        text = ("[a](docs/nothing.md) [b](#no-such-part) [c](CHANGELOG.md)\n"
                "run `tools/nothing.sh`, then `tools/test.sh`\n\n"
                "    bash tests/nothing.py build/anything\n\n# A part\n")
        self.assertEqual(faults("README.md", text), [
            "link docs/nothing.md: no such file",
            "link #no-such-part: no such heading",
            "path tests/nothing.py: not in the repository",
            "path tools/nothing.sh: not in the repository",
        ])


if __name__ == "__main__":
    unittest.main()
