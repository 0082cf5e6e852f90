"""Samples as bits and as files: single and double precision, raw little-endian
sample files, and the 32-bit float WAV files Pd's soundfiler writes; and the
check that two arrays hold the same bits."""

import struct


def f32(x):
    """x rounded to single precision."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def f32_bits(values):
    return [struct.unpack("<I", struct.pack("<f", v))[0] for v in values]


def f64_bits(values):
    return [struct.unpack("<Q", struct.pack("<d", v))[0] for v in values]


def is_f32(x):
    """Whether x is a float's value (NaN and the infinities included)."""
    if x != x or x in (float("inf"), float("-inf")):
        return True
    try:
        return f32(x) == x
    except OverflowError:
        return False


def rounding(floatsize):
    """The rounding of a host's samples: to single precision, or none (Pd64)."""
    return f32 if floatsize == 32 else float


def sample_bits(floatsize, values):
    """The bits of values as a host of that float size holds them."""
    return f32_bits(values) if floatsize == 32 else f64_bits(values)


def write_raw(path, values):
    with open(path, "wb") as f:
        f.write(struct.pack("<%df" % len(values), *values))


def write_raw64(path, values):
    with open(path, "wb") as f:
        f.write(struct.pack("<%dd" % len(values), *values))


def read_raw64(path):
    with open(path, "rb") as f:
        data = f.read()
    return list(struct.unpack("<%dd" % (len(data) // 8), data))


def read_raw(path):
    with open(path, "rb") as f:
        data = f.read()
    return list(struct.unpack("<%df" % (len(data) // 4), data))


def read_float_wav(path):
    """The samples of a mono 32-bit float WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("%s: not a WAV file" % path)
    at = 12
    fmt = None
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            if fmt is None or fmt[5] != 32:
                raise ValueError("%s: not 32-bit samples: %r" % (path, fmt))
            return list(struct.unpack("<%df" % (len(body) // 4), body))
        at += 8 + size + (size & 1)
    raise ValueError("%s: no data chunk" % path)


def assert_same_bits(test, got, want, floatsize=32, name="the array"):
    """`got` holds the same samples as `want`, bit for bit (in the host's float
    size); else the test fails with how many points differ and the first few.
    (assertEqual on long lists works out a line diff of the two first, which
    for a thousand points that mostly differ takes minutes.)"""
    test.assertIsNotNone(got, "%s was not saved" % name)
    got_bits, want_bits = sample_bits(floatsize, got), sample_bits(floatsize, want)
    diff = [(i, g, w) for i, (g, w) in enumerate(zip(got_bits, want_bits)) if g != w]
    if diff or len(got) != len(want):
        test.fail("%s: %d points, %d wanted; %d of them differ; first: %s" % (
            name, len(got), len(want), len(diff),
            ", ".join("[%d] %r, not %r" % (i, got[i], want[i]) for i, _, _ in diff[:5])))
