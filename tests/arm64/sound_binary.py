#!/usr/bin/env python3
"""What the LV2's sound binary asks of the system it is loaded on: shared libraries
(libc and libm only, the C++ run-time linked in) and glibc symbol versions (none newer
than the given one). Prints both, and how far back it goes: the newest version each
symbol needs, so that a move toward an older system shows what stands in its way.

    sound_binary.py Pivor.so 2.31
"""
import re
import subprocess
import sys

ALLOWED = {"libc.so.6", "libm.so.6", "ld-linux-aarch64.so.1"}


def readelf(*args):
    return subprocess.run(["readelf", "-W", *args], check=True, capture_output=True, text=True).stdout


def version_tuple(text):
    return tuple(int(part) for part in text.split("."))


def main(binary, newest_allowed):
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", readelf("-d", binary))
    # Every undefined dynamic symbol with the glibc version it is bound to.
    needs = {}
    for line in readelf("--dyn-syms", binary).splitlines():
        match = re.search(r"\sUND\s+(\S+)@GLIBC_([0-9.]+)", line)
        if match:
            needs.setdefault(match.group(2), []).append(match.group(1))
    versions = sorted(needs, key=version_tuple)
    newest = versions[-1] if versions else "none"
    print(f"{binary}: needs {' '.join(needed)}")
    print(f"glibc versions: {' '.join(versions)}; the newest, {newest}, for {' '.join(sorted(needs.get(newest, [])))}")
    for version in versions:
        if version_tuple(version) > (2, 27):
            print(f"  newer than 2.27: GLIBC_{version}: {' '.join(sorted(needs[version]))}")

    failures = []
    extra = [library for library in needed if library not in ALLOWED]
    if extra:
        failures.append(f"needs more than libc and libm: {' '.join(extra)}")
    if "libc.so.6" not in needed:
        failures.append("does not name libc.so.6: not the binary expected")
    too_new = [v for v in versions if version_tuple(v) > version_tuple(newest_allowed)]
    if too_new:
        failures.append("needs glibc newer than %s: %s" % (
            newest_allowed, "; ".join(f"{v}: {' '.join(sorted(needs[v]))}" for v in too_new)))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: sound_binary.py BINARY NEWEST_GLIBC")
    sys.exit(main(sys.argv[1], sys.argv[2]))
