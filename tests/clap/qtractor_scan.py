#!/usr/bin/python3
"""Pivor.clap in Qtractor's plug-in scanner, the program Qtractor runs to list a
plug-in before offering it: asked with "CLAP:FILE" on its input, it answers a line
"CLAP|name|audio in:out|MIDI in:out|controls in:out|flags|file|index|id". Pivor must
come back as one stereo effect with six controls, an editor (GUI) and a state (EXT)
(the scanner adds RT to every CLAP), with or without a display, and the scanner must
end well.

  qtractor_scan.py CLAP_FILE

Prints a PASS or FAIL line per check; exits 1 if any failed.
"""
import glob
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "helpers"))
from checks import run_check  # noqa: E402  (tests/helpers)


def main(checks, clap_file):
    scanners = glob.glob("/usr/lib/*/qtractor/qtractor_plugin_scan")
    checks.require(scanners, "Qtractor's scanner: " + " ".join(scanners),
                   "Qtractor's plug-in scanner is not installed (Debian package qtractor)")
    base = dict(os.environ)
    # A plug-in built with AddressSanitizer needs its run-time loaded into the scanner.
    if base.get("PIVOR_HOST_PRELOAD"):
        base.update(LD_PRELOAD=base["PIVOR_HOST_PRELOAD"], ASAN_OPTIONS="detect_leaks=0")
    for what, env in [("on a display", base),
                      ("without a display", {k: v for k, v in base.items() if k != "DISPLAY"})]:
        result = subprocess.run([scanners[0]], input="CLAP:%s\n" % clap_file, capture_output=True, text=True,
                                timeout=60, env=env)
        lines = [line for line in result.stdout.splitlines() if line.startswith("CLAP|")]
        print("%s: %s" % (what, result.stdout.strip()))
        if not checks.expect(result.returncode == 0 and len(lines) == 1, "%s: the scanner lists one plug-in" % what,
                             detail=result.stdout + result.stderr):
            continue
        fields = lines[0].split("|")
        checks.expect(fields[1:6] == ["Pivor", "2:2", "0:0", "6:0", "GUI,EXT,RT"],
                      "%s: Pivor, stereo in and out, no MIDI, six controls, GUI, state" % what,
                      detail=lines[0])
        checks.expect(fields[6:8] == [clap_file, "0"], "%s: the file and index it was asked for" % what,
                      detail=lines[0])


if __name__ == "__main__":
    sys.exit(run_check(__doc__, sys.argv, main, 1))
