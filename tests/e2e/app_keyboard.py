#!/usr/bin/python3
"""The standalone app under a real window manager (openbox), played from the keyboard
as a user does, keys and clicks sent through XTest (xdotool): a click on the panel
gives it the keyboard; Tab takes the focus to the Input knob and shows the focus mark;
End takes Input to its top, Tab and Page Up raise Drive by ten steps, two more Tabs
reach Bypass and Space switches it on. A hover shows the panel's tooltip, the wheel
turns Output down with its value bubble, and a right-click opens the menu with the
presets: the screenshots of each stay in WORK_DIR. Closed with its own close button,
the app must have stored those values.

  app_keyboard.py APP FIND_EDITOR SETTINGS_TOOL WORK_DIR
"""
import os
import re
import subprocess
import sys
import time

from e2e import Session, run_check, wait_for

WAIT_SECONDS = 30
CLOSE_FROM_RIGHT, CLOSE_FROM_TOP = 20, 15
# The focus mark's colour, beside a focused control only while keys are in use.
MARK = (0x4f, 0xc3, 0xf7)


def main(checks, app, find_editor, tool, work):
    os.makedirs(work, exist_ok=True)
    with Session() as session:
        if not checks.expect(session.start_x_server("1600x1200"), "the X server starts",
                             detail=session.log("xvfb.log")):
            return
        session.start(["openbox"], "openbox.log")

        def x(*command):
            return subprocess.run(list(command), env=session.env, capture_output=True, text=True).stdout

        if not checks.expect(wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in x("xprop", "-root"), 10),
                             "openbox manages the display", detail=session.log("openbox.log")):
            return
        process = session.start([app], "app.log")
        if not checks.expect(wait_for(lambda: session.windows() != [], WAIT_SECONDS), "the app's window is up",
                             detail=session.log("app.log")):
            return
        window = session.windows()[0]
        panel = [None]

        def found():
            shot = session.shot(os.path.join(work, "opened.png"))
            run = subprocess.run([find_editor, shot], capture_output=True, text=True)
            match = re.match(r"editor at (\d+),(\d+)", run.stdout.strip())
            panel[0] = (int(match.group(1)), int(match.group(2))) if run.returncode == 0 and match else None
            return panel[0] is not None

        if not checks.expect(wait_for(found, 15, interval=0.5), "the whole panel on the screen"):
            return
        px, py = panel[0]

        def key(*names):
            for name in names:
                x("xdotool", "key", "--clearmodifiers", name)
                time.sleep(0.15)

        # A click on the panel's background (below the FM knob) gives it the keyboard.
        session.click(px + 200, py + 370)
        time.sleep(0.3)
        key("Tab")
        time.sleep(0.5)
        marked = session.shot(os.path.join(work, "focus-mark.png"))
        checks.expect(near_colour(marked, (px, py, 130, 180), MARK) > 100,
                      "Tab shows the focus mark round the Input knob (%s)" % marked)
        key("End", "Tab", "Prior", "Tab", "Tab", "space")
        time.sleep(0.5)

        # The tooltip after a rest of the pointer on the panel.
        x("xdotool", "mousemove", str(px + 330), str(py + 200))
        time.sleep(2.0)
        session.shot(os.path.join(work, "tooltip.png"))
        # The value bubble while a knob turns: Output, a notch of the wheel down.
        x("xdotool", "mousemove", str(px + 337), str(py + 285), "click", "5")
        time.sleep(0.3)
        session.shot(os.path.join(work, "value-bubble.png"))
        # The menu, and its presets.
        x("xdotool", "mousemove", str(px + 200), str(py + 370), "click", "3")
        time.sleep(0.8)
        x("xdotool", "mousemove", str(px + 230), str(py + 380))
        time.sleep(0.8)
        session.shot(os.path.join(work, "preset-menu.png"))
        key("Escape", "Escape")
        time.sleep(0.3)

        wx, wy, width, _ = session.settled_geometry(window)
        session.click(wx + width - CLOSE_FROM_RIGHT, wy + CLOSE_FROM_TOP)
        try:
            closed = process.wait(10) == 0
        except subprocess.TimeoutExpired:
            closed = False
        if not checks.expect(closed, "closed by its close button", detail=session.log("app.log")):
            return
        settings = os.path.join(session.env["HOME"], ".config", "Pivor.settings")
        stored = subprocess.run([tool, "read", settings], capture_output=True, text=True).stdout
        checks.expect(re.search(r"filterState dissl=1\.1 amp=1\.75 make=0\.\d+ d3=1 button=0 bypass=1", stored)
                      is not None, "the keys set Input to its top, Drive ten steps up and Bypass on; the wheel "
                      "turned Output down", "the app stored: " + stored.strip())


def near_colour(png, area, colour, tolerance=40):
    """How many pixels of an area (x, y, width, height) of a screenshot are near a colour."""
    x, y, w, h = area
    raw = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8", "rgb:-"],
                         capture_output=True).stdout
    count = 0
    for i in range(0, len(raw) - 2, 3):
        if all(abs(raw[i + c] - colour[c]) <= tolerance for c in range(3)):
            count += 1
    return count


if __name__ == "__main__":
    sys.exit(run_check(__doc__, sys.argv, main, 4))
