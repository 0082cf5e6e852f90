"""The plain per-sample model (the scrivel_model program the build makes,
named by SCRIVEL_MODEL) and the head that the tests drive it and the object
with."""

import os
import subprocess
import tempfile

from pdharness.samples import f32, read_raw, read_raw64, write_raw, write_raw64


def head(rng, size, n, rnd=f32):
    """A head that changes speed and direction, jumps, lifts, runs past the end
    and now and then has no position at all; its positions rounded by `rnd`
    (to single precision by default). Gone below 0, it is either a counter
    that wraps (taken round by four table lengths) or lifted there until it
    turns or jumps."""
    pos, speed, out = rng.uniform(0, size), 1.0, []
    for _ in range(n):
        if rng.random() < 0.02:
            speed = rng.choice([0.1, 0.25, 1, 3.7, 8, 64]) * rng.choice([-1, 1])
        if rng.random() < 0.01:
            pos = rng.uniform(0, 3 * size)
        pos += speed
        if pos < 0 <= pos - speed and rng.random() < 0.5:
            pos += 4 * size
        r = rng.random()
        if r < 0.005:
            out.append(-1.0)
        elif r < 0.007:
            out.append(float("nan"))
        elif r < 0.008:
            out.append(rnd(rng.uniform(0, 1e12)))
        else:
            out.append(rnd(pos))
    return out + [-1.0]


def model(size, interp, overdub, initial, values, positions, floatsize=32):
    """The plain per-sample model's result for the same streams, in single
    precision or (floatsize 64) in double."""
    write, read = (write_raw, read_raw) if floatsize == 32 else (write_raw64, read_raw64)
    with tempfile.TemporaryDirectory(prefix="scrivel-model-") as folder:
        paths = [os.path.join(folder, n) for n in ("table", "values", "positions", "out")]
        for path, data in zip(paths, (initial, values, positions)):
            write(path, data)
        flags = [] if floatsize == 32 else ["-64"]
        subprocess.run([os.environ["SCRIVEL_MODEL"]] + flags
                       + [str(size), str(interp), str(overdub)] + paths, check=True)
        return read(paths[3])
