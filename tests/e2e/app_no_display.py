#!/usr/bin/python3
"""The standalone app started where no X display can be opened: with DISPLAY naming a
display that does not exist, and with DISPLAY unset where there is no display :0
either. Each time the app must exit with status 1 within seconds, having said so in
one line on standard error, and must not crash.

  app_no_display.py APP
"""
import os
import subprocess
import sys

from e2e import Session, run_check


def free_display():
    """A display number with no X server behind it."""
    for number in range(900, 1000):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and not os.path.exists("/tmp/.X%d-lock" % number):
            return ":%d" % number
    raise RuntimeError("every display from :900 to :999 is taken")


def main(checks, app):
    with Session() as session:
        cases = [("DISPLAY=" + free_display(), dict(session.env, DISPLAY=free_display()))]
        if not os.path.exists("/tmp/.X11-unix/X0"):
            unset = dict(session.env)
            unset.pop("DISPLAY", None)
            cases.append(("DISPLAY unset", unset))
        for what, env in cases:
            try:
                run = subprocess.run([app], env=env, capture_output=True, text=True, timeout=30)
            except subprocess.TimeoutExpired:
                checks.failed(what + ": the app is still running after 30 s")
                continue
            lines = run.stderr.strip().splitlines()
            checks.expect(run.returncode == 1, what + ": the app exits with status 1",
                          what + ": the app exits with status %d" % run.returncode, run.stderr)
            checks.expect(len(lines) == 1 and lines[0].startswith("Pivor: no display could be opened"),
                          what + ": it says so in one line", what + ": it says", run.stderr)


if __name__ == "__main__":
    sys.exit(run_check(__doc__, sys.argv, main, 1))
