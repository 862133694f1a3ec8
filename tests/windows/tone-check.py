#!/usr/bin/python3
"""Checks what the app made of a sine at its input:

  tone-check.py OUT.raw IN.raw RATE FREQ

OUT.raw is the app's output and IN.raw its input, both recorded from PulseAudio as raw
interleaved stereo s16le. The output must be loud, mostly the input's tone, and carry
the odd harmonics of the waveshaper that a clean sine lacks. Prints what it measured,
then a FAIL line for everything that is off, and exits with status 1 if there was any.
"""
import math
import struct
import sys


def power_at(x, f, rate):
    """Mean power of the component at f (Goertzel), in the units of x squared."""
    w = 2 * math.pi * f / rate
    c = 2 * math.cos(w)
    s1 = s2 = 0.0
    for v in x:
        s1, s2 = v + c * s1 - s2, s1
    return 2 * (s1 * s1 + s2 * s2 - c * s1 * s2) / (len(x) ** 2)


def loudest_channel(path):
    d = open(path, "rb").read()
    n = len(d) // 4
    s = struct.unpack("<%dh" % (2 * n), d[:4 * n])
    return max((s[c::2] for c in (0, 1)), key=lambda x: sum(v * v for v in x))


def measure(path, rate, freq):
    """(rms of full scale, share of the power at freq, 3rd harmonic over the fundamental),
    each the median over windows of 0.1 s after the first half second (streams starting
    up). A dropout or a skipped block in the stream shifts the phase, which one long
    analysis would average away; the median of short windows is not fooled by a few."""
    x = loudest_channel(path)
    window = rate // 10
    levels, shares, thirds = [], [], []
    for start in range(rate // 2, len(x) - window + 1, window):
        w = x[start:start + window]
        total = sum(v * v for v in w) / window
        h1, h3 = power_at(w, freq, rate), power_at(w, 3 * freq, rate)
        levels.append(math.sqrt(total) / 32768.0)
        shares.append(h1 / total if total else 0.0)
        thirds.append(h3 / h1 if h1 else 0.0)
    if len(levels) < 5:
        return None
    median = lambda v: sorted(v)[len(v) // 2]
    print("%s: %d windows; median rms %.3f of full scale, %.0f Hz holds %.1f%% of the power "
          "(lowest %.1f%%), 3rd harmonic %.2e of the fundamental"
          % (path, len(levels), median(levels), freq, 100 * median(shares), 100 * min(shares), median(thirds)))
    return median(levels), median(shares), median(thirds)


def main(argv):
    if len(argv) != 5:
        print(__doc__)
        return 2
    out_path, in_path, rate, freq = argv[1], argv[2], int(argv[3]), float(argv[4])
    failures = []
    found_in, found_out = measure(in_path, rate, freq), measure(out_path, rate, freq)
    if found_in is None or found_out is None:
        failures.append("a recording is shorter than a second")
    else:
        rms, share, third = found_out
        if rms < 0.05:
            failures.append("the app's output is (nearly) silent")
        elif share < 0.5:
            failures.append("the app's output is not the input tone")
        # The input is a clean sine; the waveshaper adds odd harmonics on the way out.
        if third < 1e-3 or third < 100 * found_in[2]:
            failures.append("no distortion products: the tone did not go through the effect")
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
