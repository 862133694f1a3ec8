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
import shutil
import subprocess
import sys
import tempfile
import time

SCALE = 2
WAIT_SECONDS = 30


def free_display():
    number = 70
    while os.path.exists("/tmp/.X11-unix/X%d" % number) or os.path.exists("/tmp/.X%d-lock" % number):
        number += 1
    return number


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return False


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    app, find_editor, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    home = tempfile.mkdtemp(prefix="pivor-app-scale-")
    number = free_display()
    env = dict(os.environ, DISPLAY=":%d" % number, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    started = []
    try:
        started.append(subprocess.Popen(
            ["Xvfb", ":%d" % number, "-screen", "0", "2000x1400x24", "+extension", "RANDR", "-nolisten", "tcp",
             "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not wait_for(lambda: os.path.exists("/tmp/.X11-unix/X%d" % number), 10):
            print("FAIL the X server did not start")
            return 1

        # A desktop's window manager publishes the work area; JUCE reads the screens'
        # scales through RandR only where it finds one.
        subprocess.run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0, 0, 2000, 1400"],
                       env=env, check=True)
        settings = os.path.join(home, "xsettingsd.conf")
        with open(settings, "w") as f:
            f.write("Gdk/WindowScalingFactor %d\n" % SCALE)
        started.append(subprocess.Popen(["xsettingsd", "-c", settings], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(1)  # the settings manager takes its selection first
        with open(os.path.join(work, "app.log"), "w") as log:
            started.append(subprocess.Popen([app], env=env, stdout=log, stderr=subprocess.STDOUT))

        shot = os.path.join(work, "app-at-%dx.png" % SCALE)
        found = []

        def editor_shown():
            subprocess.run(["import", "-window", "root", shot], env=env, check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            result = subprocess.run([find_editor, shot, "--scale", str(SCALE)], capture_output=True, text=True)
            found[:] = [result.stdout.strip()]
            return result.returncode == 0

        if wait_for(editor_shown, WAIT_SECONDS):
            print("PASS the app's editor at %dx on a desktop at %d00 %%: %s" % (SCALE, SCALE, found[0]))
            return 0
        print("FAIL no editor at %dx on the screen after %d s (%s; see %s)" % (SCALE, WAIT_SECONDS, found[0], shot))
        return 1
    finally:
        for process in reversed(started):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
