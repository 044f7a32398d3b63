#!/usr/bin/env python3
"""Speed of the Python package when the caller's channel count is not the format's.

BC1 and BC5 read RGB texels and BC7 RGBA ones; an RGBA array given to BC1 or an RGB array
given to BC7 is converted first. Each row times one whole encode call (conversion included)
from a uint8 NumPy array, median of the repetitions, in MPix/s, beside the call with the
format's own channel count; then the conversion alone, vectorised and with the package's
fallback for machines without NumPy.

    BCFORGE_LIBRARY=build/release/lib/libbcforge.so PYTHONPATH=python \\
        /usr/bin/python3 bench/python_channels.py [--size 4096] [--repeat 5]
"""
import argparse
import statistics
import time

import numpy as np

import bcforge
from bcforge import _pixels


def median_seconds(call, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--size", type=int, default=4096, help="image side in texels (default 4096)")
    parser.add_argument("--repeat", type=int, default=5, help="repetitions per row (default 5)")
    args = parser.parse_args()
    size, repeat = args.size, args.repeat
    megatexels = size * size / 1e6
    rng = np.random.default_rng(1)
    images = {channels: rng.integers(0, 256, (size, size, channels), np.uint8) for channels in (3, 4)}

    print(f"bcforge Python package, {size}x{size}, median of {repeat}, library {bcforge.library_path}")
    print("| call | input | MPix/s |")
    print("|---|---|---:|")
    for fmt, native in (("bc1", 3), ("bc5", 3), ("bc7", 4)):
        for channels in (native, 7 - native):
            seconds = median_seconds(lambda: bcforge.encode(images[channels], fmt), repeat)
            kind = "its own" if channels == native else "converted"
            print(f"| encode {fmt} | {'RGB' if channels == 3 else 'RGBA'} array ({kind}) | {megatexels / seconds:.0f} |")
    texels = size * size
    for have, want in ((4, 3), (3, 4)):
        data = images[have]
        for name, module in (("NumPy", np), ("fallback", None)):
            seconds = median_seconds(lambda: _pixels.convert_channels(data, texels, have, want, module), repeat)
            print(f"| conversion only, {name} | {'RGBA to RGB' if have == 4 else 'RGB to RGBA'} | {megatexels / seconds:.0f} |")


if __name__ == "__main__":
    main()
