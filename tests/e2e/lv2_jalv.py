#!/usr/bin/python3
"""The LV2 bundle in Debian's jalv (GTK front end, the editor embedded through suil),
against JACK's dummy driver: the editor must show, follow a control port set by jalv
and a click of its own, and jalv must quit cleanly. Also validates the bundle's
metadata with lv2_validate.

  lv2_jalv.py LV2_FOLDER LV2_URI FIND_EDITOR

Needs an X display (the test command gives it one).
"""
import os
import re
import subprocess
import sys
import time

from e2e import Session, run_check, wait_for

# Where things are, in editor pixels from its top-left corner: the left edges of the
# indicator squares that light white beside Algo and Bypass while they are on, and a
# spot on Bypass's switch.
ALGO_INDICATOR = (20, 275)
BYPASS_INDICATOR = (20, 225)
BYPASS_SWITCH = (25, 225)
# jalv's menu: File, then its Quit item, from the window's top-left corner.
FILE_MENU = (20, 12)
QUIT_ITEM = (44, 62)
WINDOW_SECONDS = 10
QUIT_SECONDS = 10


def pixel(png, x, y):
    """The colour at (x, y) of a PNG as #RRGGBB."""
    result = subprocess.run(["convert", png, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                            capture_output=True, text=True)
    for word in result.stdout.split():
        if word.startswith("#") and len(word) == 7:
            return word.upper()
    return ""


def main(checks, lv2_folder, uri, find_editor):
    lv2_folder = os.path.realpath(lv2_folder)

    # The URI is absolute (hosts store it in sessions) and the one the build was given.
    checks.expect(uri.startswith(("https://", "http://")), "plug-in URI %s is absolute" % uri)
    with open(os.path.join(lv2_folder, "Pivor.lv2", "manifest.ttl")) as f:
        checks.expect(("<%s>" % uri) in f.read(), "manifest names " + uri)

    # The metadata is generated from the parameter table; the validator must have
    # nothing at all to say about it.
    ttls = [os.path.join(lv2_folder, "Pivor.lv2", name) for name in ("manifest.ttl", "Pivor.ttl", "presets.ttl")]
    report = subprocess.run(["lv2_validate"] + ttls, capture_output=True, text=True)
    text = report.stdout + report.stderr
    found = [line for line in text.splitlines() if line.startswith("Found")]
    checks.expect(any(line.startswith("Found 0 errors") for line in found)
                  and not any(line.startswith("error") for line in text.splitlines()),
                  "lv2_validate: " + (found[0] if found else "no verdict"), detail=text)

    with Session() as session:
        if not checks.expect(session.start_jack(), "JACK's dummy driver runs", detail=session.log("jackd.log")):
            return
        # Algo switched on from jalv's command line: the plug-in takes its control port
        # and the editor shows the switch on. Two settings chosen there too, as jalv sets
        # LV2 parameters (patch:Set, a float), with jalv dumping what passes between the
        # plug-in and its UI.
        env = dict(session.env, LV2_PATH=lv2_folder)
        jalv = session.start(["stdbuf", "-oL", "jalv.gtk3", "-d", "-c", "button=1", "-c", "oversampling=8",
                              "-c", "filters=1", uri], "jalv.log", env=env)
        windows = []
        wait_for(lambda: windows.extend(session.windows()) or windows, WINDOW_SECONDS)
        time.sleep(2)  # let the editor paint
        shot = session.shot("jalv")
        located = subprocess.run([find_editor, shot], capture_output=True, text=True)
        if not checks.expect(bool(windows) and located.returncode == 0,
                             "jalv shows the editor: " + located.stdout.strip(), detail=session.log("jalv.log")):
            return
        ex, ey = (int(v) for v in located.stdout.split()[2].split(","))

        lit = lambda png, spot: pixel(png, ex + spot[0], ey + spot[1]) == "#FFFFFF"
        checks.expect(lit(shot, ALGO_INDICATOR), "the editor shows Algo on, as set through its port")
        checks.expect(not lit(shot, BYPASS_INDICATOR), "Bypass is off before any click")

        # The plug-in took jalv's settings and reported them, to the UI among others; the
        # UI asked for them itself, through jalv, with nothing of the plug-in's memory.
        dump = session.log("jalv.log")
        reports = re.findall(r"## Plugin => UI.*?\n\[\]\n\ta patch:Set ;\n\tpatch:property <([^>]*)> ;\n"
                             r"\tpatch:value \"([^\"]*)\"", dump)
        checks.expect((uri + "#oversampling", "8") in reports and (uri + "#filters", "1") in reports,
                      "the plug-in reports jalv's oversampling (8x) and filters (low latency)", detail=dump)
        checks.expect(re.search(r"## UI => Plugin.*?\n\[\]\n\ta patch:Get", dump) is not None,
                      "the UI asks the plug-in for its settings through jalv", detail=dump)

        # A click on the Bypass switch inside jalv's window switches it on in the editor.
        session.click(ex + BYPASS_SWITCH[0], ey + BYPASS_SWITCH[1])
        time.sleep(1)
        checks.expect(lit(session.shot("jalv-bypass"), BYPASS_INDICATOR), "a click on Bypass switches it on")

        # Quit as a user does, File then Quit in jalv's menu, and expect a clean exit.
        x, y, _, _ = session.settled_geometry(windows[0])
        session.click(x + FILE_MENU[0], y + FILE_MENU[1])
        time.sleep(1)
        session.click(x + QUIT_ITEM[0], y + QUIT_ITEM[1])
        try:
            status = jalv.wait(QUIT_SECONDS)
            checks.expect(status == 0, "jalv quit cleanly" if status == 0 else "jalv exited with %d" % status)
        except subprocess.TimeoutExpired:
            checks.expect(False, "jalv still running after File, Quit")


if __name__ == "__main__":
    sys.exit(run_check(__doc__, sys.argv, main, 3))
