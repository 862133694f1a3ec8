#!/usr/bin/env python3
"""The arm64 LV2 in Debian's own arm64 lv2file, run under qemu-user: a stereo file
through both algorithms, every sample held to the formulas within 1e-5.

    lv2file_arm64.py LV2_FOLDER URI EMULATOR SYSROOT

SYSROOT holds lv2file's arm64 package and its one library that Debian cannot install
beside the build machine's (see scripts/arm64/test.sh); the rest (lilv, libsndfile,
libc) are the multiarch arm64 packages, where the emulator finds them.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

RATE = 48000
FRAMES = 24000
BLOCK = 256
# The knobs glide to their values over the first blocks after activation; the
# comparison starts well after.
SETTLED = 32 * BLOCK
TOLERANCE = 1e-5


def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def formula(x, drive, gain, output, fm, algo2):
    """The two curves, each product rounded to single precision as the plug-in forms it."""
    p = f32(3.14159)
    g = f32(x * gain)
    if algo2:
        u = f32(math.tanh(f32(g * drive)))
        k = f32(f32(fm * drive) / p)
        y = f32(math.sin(f32(k * u)))
    else:
        t = f32(fm * p)
        y = f32(math.tanh(f32(f32(math.sin(f32(t * g))) * drive)))
    return f32(y * output)


def write_float_wav(path, channels):
    frames = len(channels[0])
    data = b"".join(struct.pack("<%df" % len(channels), *(c[i] for c in channels)) for i in range(frames))
    fmt = struct.pack("<HHIIHH", 3, len(channels), RATE, RATE * 4 * len(channels), 4 * len(channels), 32)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        out.write(b"data" + struct.pack("<I", len(data)) + data)


def read_float_wav(path):
    with open(path, "rb") as f:
        blob = f.read()
    assert blob[:4] == b"RIFF" and blob[8:12] == b"WAVE", "not a WAV file"
    position, fmt, data = 12, None, None
    while position + 8 <= len(blob):
        name, size = blob[position:position + 4], struct.unpack("<I", blob[position + 4:position + 8])[0]
        body = blob[position + 8:position + 8 + size]
        if name == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            if fmt[0] == 0xFFFE:  # extensible: the sub-format's first two bytes
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif name == b"data":
            data = body
        position += 8 + size + (size & 1)
    tag, channels, _, _, _, bits = fmt
    assert tag == 3 and bits == 32, f"expected 32-bit float samples, got format {tag} with {bits} bits"
    samples = struct.unpack("<%df" % (len(data) // 4), data)
    return [list(samples[c::channels]) for c in range(channels)]


def main(folder, uri, emulator, sysroot):
    libraries = os.path.join(sysroot, "usr", "lib", "aarch64-linux-gnu")
    lv2file = os.path.join(sysroot, "usr", "bin", "lv2file")
    environment = dict(os.environ, LV2_PATH=folder, LD_LIBRARY_PATH=libraries)
    environment.pop("DISPLAY", None)  # as on a pedalboard: no display at all

    # Left: a slow swell through the whole range, to full scale and a little past it.
    # Right: a faster tone of another level, so that the channels are told apart.
    left = [f32(1.05 * (i / FRAMES) * math.sin(2 * math.pi * 220.0 * i / RATE)) for i in range(FRAMES)]
    right = [f32(0.6 * math.sin(2 * math.pi * 1375.0 * i / RATE + 0.3)) for i in range(FRAMES)]

    # The knobs on values the parameters hold exactly, so that the formulas take the same.
    cases = [
        ("algorithm 1", ["dissl:4", "amp:1", "make:0.5", "d3:6", "button:0"], (4.0, 1.0, 0.5, 6.0, False)),
        ("algorithm 2", ["dissl:2.5", "amp:1.5", "make:1", "d3:3", "button:1"], (2.5, 1.5, 1.0, 3.0, True)),
    ]
    failures = 0
    with tempfile.TemporaryDirectory(prefix="pivor-arm64-") as temp:
        source = os.path.join(temp, "in.wav")
        write_float_wav(source, [left, right])
        for name, ports, knobs in cases:
            rendered = os.path.join(temp, "out.wav")
            command = [emulator, lv2file, "-b", str(BLOCK), "-i", source, "-o", rendered, "--ignore-clipping"]
            for port in ports:
                command += ["-p", port]
            run = subprocess.run(command + [uri], env=environment, capture_output=True, text=True, timeout=600)
            if run.returncode != 0:
                print(f"{name}: lv2file exited {run.returncode}\n{run.stdout}{run.stderr}")
                failures += 1
                continue
            out = read_float_wav(rendered)
            if len(out) != 2 or any(len(channel) != FRAMES for channel in out):
                print(f"{name}: expected 2 channels of {FRAMES} frames, got {[len(c) for c in out]}")
                failures += 1
                continue
            worst, where, loudest = 0.0, (0, SETTLED, 0.0, 0.0), 0.0
            for c, (channel, source_channel) in enumerate(zip(out, (left, right))):
                for i in range(SETTLED, FRAMES):
                    expected = formula(source_channel[i], *knobs)
                    loudest = max(loudest, abs(expected))
                    error = abs(channel[i] - expected) if math.isfinite(channel[i]) else math.inf
                    if error > worst:
                        worst, where = error, (c, i, channel[i], expected)
            verdict = "ok" if worst <= TOLERANCE and loudest > 0.1 else "FAIL"
            print(f"{name}: {2 * (FRAMES - SETTLED)} samples, largest difference from the formula {worst:.3g} "
                  f"(at channel {where[0]}, frame {where[1]}: {where[2]!r} for {where[3]!r}), "
                  f"loudest expected {loudest:.3f}: {verdict}")
            failures += verdict != "ok"
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit("usage: lv2file_arm64.py LV2_FOLDER URI EMULATOR SYSROOT")
    sys.exit(main(*sys.argv[1:]))
