#!/usr/bin/python3
"""The standalone app under a real window manager (Debian's openbox) on a private X
server, with no input event sent to the app: its window must say that it keeps its
size (minimum and maximum size hints equal to the panel with the window's own bar),
the window manager must offer neither resizing nor maximising, and a resize, a
maximise and a fullscreen request must leave the window's size as it was, the whole
panel on the screen after each. Last, with the window manager gone, a size forced on
the window (as a tiling window manager does) must leave the panel whole and centred.

  app_window.py APP FIND_EDITOR WORK_DIR

The screenshots stay in WORK_DIR.
"""
import os
import re
import subprocess
import sys
import time

from e2e import Session, run_check, wait_for

WAIT_SECONDS = 30


def main(checks, app, find_editor, work):
    os.makedirs(work, exist_ok=True)
    with Session() as session:
        if not checks.expect(session.start_x_server("1600x1200"), "the X server starts",
                             detail=session.log("xvfb.log")):
            return
        manager = session.start(["openbox"], "openbox.log")

        def x(*command):
            return subprocess.run(list(command), env=session.env, capture_output=True, text=True).stdout

        if not checks.expect(wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in x("xprop", "-root"), 10),
                             "openbox manages the display", detail=session.log("openbox.log")):
            return
        session.start([app], "app.log")

        window = [""]

        def app_window():
            found = x("xdotool", "search", "--name", "^Pivor$").split()
            window[0] = found[0] if found else ""
            return window[0] != "" and "_NET_WM_ALLOWED_ACTIONS" in x("xprop", "-id", window[0])

        if not checks.expect(wait_for(app_window, WAIT_SECONDS), "the app's window is up and managed",
                             detail=session.log("app.log")):
            return

        def size():
            info = x("xwininfo", "-id", window[0])
            return tuple(int(v) for v in re.findall(r"^\s*(?:Width|Height): (\d+)", info, re.M))

        def whole_panel(label, quiet=False):
            """Where the editor stands on a screenshot, once it is found whole (within 10 s,
            or at once when quiet); with quiet, no verdict is given."""
            shot = os.path.join(work, label + ".png")
            result = [""]

            def found():
                session.shot(shot)
                run = subprocess.run([find_editor, shot], capture_output=True, text=True)
                result[0] = run.stdout.strip()
                return run.returncode == 0

            shown = found() if quiet else wait_for(found, 10, interval=0.2)
            if not quiet:
                checks.expect(shown, "%s: the whole panel on the screen (%s)" % (label, result[0]),
                              "%s: no whole panel on the screen (%s; see %s)" % (label, result[0], shot))
            match = re.match(r"editor at (\d+),(\d+)", result[0])
            return (int(match.group(1)), int(match.group(2))) if shown and match else None

        # The hints may be put right a moment after JUCE first writes its own.
        wanted = [None]

        def fixed_hints():
            hints = x("xprop", "-id", window[0], "WM_NORMAL_HINTS")
            low = re.search(r"minimum size: (\d+) by (\d+)", hints)
            high = re.search(r"maximum size: (\d+) by (\d+)", hints)
            wanted[0] = size()
            return low and high and low.groups() == high.groups() and tuple(map(int, low.groups())) == wanted[0]

        hinted = wait_for(fixed_hints, 5)
        checks.expect(hinted, "the size hints say the window keeps its size, %d x %d" % wanted[0],
                      "the size hints do not fix the size %s" % (wanted[0],),
                      detail=x("xprop", "-id", window[0], "WM_NORMAL_HINTS"))
        actions = x("xprop", "-id", window[0], "_NET_WM_ALLOWED_ACTIONS")
        offered = [a for a in ("RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT") if "_NET_WM_ACTION_" + a in actions]
        checks.expect(not offered, "openbox offers no resizing or maximising",
                      "openbox offers " + ", ".join(offered), detail=actions)
        whole_panel("as-opened")

        for label, request in [("resize-request", ["xdotool", "windowsize", window[0], "1000", "800"]),
                               ("maximise-request", ["wmctrl", "-i", "-r", window[0], "-b",
                                                     "add,maximized_vert,maximized_horz"]),
                               ("fullscreen-request", ["wmctrl", "-i", "-r", window[0], "-b", "add,fullscreen"])]:
            x(*request)
            time.sleep(1)
            checks.expect(size() == wanted[0], "%s: the window keeps its size, %d x %d" % ((label,) + wanted[0]),
                          "%s: the window became %s" % (label, size()))
            whole_panel(label)
            if label == "fullscreen-request":
                x("wmctrl", "-i", "-r", window[0], "-b", "remove,fullscreen")

        # A tiling window manager imposes a size whatever the hints say; with openbox
        # gone nothing stops one forced on the window from outside.
        manager.terminate()
        manager.wait(10)
        x("xdotool", "windowsize", window[0], "1100", "900")
        forced = wait_for(lambda: size() == (1100, 900), 5)
        checks.expect(forced, "a size forced on the window takes: 1100 x 900",
                      "the forced size did not take: %s" % (size(),))
        # The app lays the panel out again once it hears of the new size: until then
        # the panel may stand where it was.
        centres = [None, None]

        def centred():
            at = whole_panel("forced-size", quiet=True)
            info = x("xwininfo", "-id", window[0])
            left = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
            # Across, the panel's centre is the window's; down, the title and muted-input
            # bars come first.
            centres[:] = [at[0] + 200 if at else None, left + 1100 // 2]
            return at is not None and abs(centres[0] - centres[1]) <= 2

        checks.expect(wait_for(centred, 10, interval=0.5),
                      "with a size forced on it the whole panel stays centred across the window",
                      "the panel's centre is at x %s, the window's at %d (see %s)"
                      % (centres[0], centres[1], os.path.join(work, "forced-size.png")))


if __name__ == "__main__":
    sys.exit(run_check(__doc__, sys.argv, main, 3))
