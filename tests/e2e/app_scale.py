#!/usr/bin/python3
"""The standalone app on a desktop at 200 %: a private X server with RandR, and
XSETTINGS (Debian's xsettingsd) saying Gdk/WindowScalingFactor 2, which is how GNOME
and other desktops tell programs their scale, and the work area a window manager
publishes. The app's editor must fill 800 x 800 device pixels, drawn from the
double-size skin.

  app_scale.py APP FIND_EDITOR WORK_DIR

Exits 0 when pivor-find-editor finds the editor at scale 2 on the screen within 30 s,
1 otherwise; the screenshots stay in WORK_DIR.
"""
import os
import subprocess
import sys
import time

from e2e import Session, run_check, wait_for

SCALE = 2
WAIT_SECONDS = 30


def main(checks, app, find_editor, work):
    os.makedirs(work, exist_ok=True)
    with Session() as session:
        if not checks.expect(session.start_x_server("2000x1400", "+extension", "RANDR"), "the X server starts",
                             detail=session.log("xvfb.log")):
            return

        # A desktop's window manager publishes the work area; JUCE reads the screens'
        # scales through RandR only where it finds one.
        subprocess.run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0, 0, 2000, 1400"],
                       env=session.env, check=True)
        settings = session.path("xsettingsd.conf")
        with open(settings, "w") as f:
            f.write("Gdk/WindowScalingFactor %d\n" % SCALE)
        session.start(["xsettingsd", "-c", settings], "xsettingsd.log")
        time.sleep(1)  # the settings manager takes its selection first
        session.start([app], "app.log")

        shot = os.path.join(work, "app-at-%dx.png" % SCALE)
        found = [""]

        def editor_shown():
            session.shot(shot)
            result = subprocess.run([find_editor, shot, "--scale", str(SCALE)], capture_output=True, text=True)
            found[0] = result.stdout.strip()
            return result.returncode == 0

        shown = wait_for(editor_shown, WAIT_SECONDS, interval=0.2)
        checks.expect(shown, "the app's editor at %dx on a desktop at %d00 %%: %s" % (SCALE, SCALE, found[0]),
                      "no editor at %dx on the screen after %d s (%s; see %s)" % (SCALE, WAIT_SECONDS, found[0], shot),
                      detail=session.log("app.log"))


if __name__ == "__main__":
    sys.exit(run_check(__doc__, sys.argv, main, 3))
