"""Patches written box by box, as Pd saves them."""


def pd_escape(text):
    return text.replace("$", "\\$").replace(";", " \\;").replace(",", " \\,")


class Patch:
    """A canvas built box by box; each box method returns the box's index."""

    def __init__(self):
        self.lines = ["#N canvas 0 50 800 600 12;"]
        self.count = 0
        self.y = 0

    def _box(self, kind, text):
        self.y += 30
        self.lines.append("#X %s 10 %d %s;" % (kind, self.y, text))
        self.count += 1
        return self.count - 1

    def obj(self, text):
        return self._box("obj", text)

    def msg(self, text):
        return self._box("msg", pd_escape(text))

    def subpatch(self, name, inner=()):
        """A box [pd NAME] holding the patch lines `inner` (receives messages
        as pd-NAME); returns its index."""
        self.lines.append("#N canvas 0 50 450 300 %s 0;" % name)
        self.lines.extend(inner)
        return self._box("restore", "pd " + name)

    def connect(self, src, dst, outlet=0, inlet=0):
        self.lines.append("#X connect %d %d %d %d;" % (src, outlet, dst, inlet))

    def sequence(self, *messages):
        """A [trigger] that sends bangs to the given boxes in the order given;
        returns the trigger's index."""
        t = self.obj("t" + " b" * len(messages))
        for i, box in enumerate(messages):
            self.connect(t, box, outlet=len(messages) - 1 - i)
        return t

    def text(self):
        return "\n".join(self.lines) + "\n"

    def write(self, path):
        """Saves the patch as `path`; returns the path."""
        with open(path, "w") as f:
            f.write(self.text())
        return path


def creating(names):
    """A patch that creates the boxes `names` and quits at load."""
    p = Patch()
    for name in names:
        p.obj(name)
    p.connect(p.obj("loadbang"), p.msg("; pd quit"))
    return p


def opening_help(folder, wait_ms, then="", name="scrivel~-help.pd"):
    """A patch that at load opens the help patch `name` from `folder` (as Pd's Help
    does) with DSP on, and `wait_ms` later turns DSP off, sends `then` (messages
    of its own, each starting with ";") and quits."""
    p = Patch()
    load = p.obj("loadbang")
    p.connect(load, p.msg("; pd open %s %s; pd dsp 1" % (name, folder)))
    wait = p.obj("delay %g" % wait_ms)
    p.connect(load, wait)
    p.connect(wait, p.msg("; pd dsp 0%s; pd quit" % then))
    return p
