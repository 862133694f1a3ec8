#!/usr/bin/python3
"""The Pivor app as a musician meets it: started with a JACK server running, fed a known
signal by another JACK client, closed with its own close button, started again.

  standalone_jack.py APP JACK_PROBE SETTINGS_TOOL

Needs an X display (the test command gives it one). The probe judges the recordings,
the settings tool reads what the app stored; this driver starts and closes the app
and says which checks passed.
"""
import os
import subprocess
import sys
import time

from e2e import Session, run_check, wait_for

# The app's window: its close button, drawn by JUCE at its title bar's right end.
CLOSE_FROM_RIGHT, CLOSE_FROM_TOP = 20, 15
WINDOW_SECONDS = 10
CLOSE_SECONDS = 10
RECORD_SECONDS = 6


class App:
    def __init__(self, session, app):
        self.session, self.app = session, app

    def start(self, name):
        """Starts the app; returns its process and window once the window shows, or None."""
        before = set(self.session.windows())
        process = self.session.start([self.app], "app-%s.log" % name)
        new = []

        def shown():
            new[:] = [w for w in self.session.windows() if w not in before]
            return bool(new) or process.poll() is not None

        if not wait_for(shown, WINDOW_SECONDS) or not new:
            return None
        return process, new[-1]

    def close(self, started):
        """Closes the app as a user does, with the close button it draws; True when it
        then ends with status 0."""
        process, window = started
        x, y, width, _ = self.session.settled_geometry(window)
        self.session.click(x + width - CLOSE_FROM_RIGHT, y + CLOSE_FROM_TOP)
        try:
            return process.wait(CLOSE_SECONDS) == 0
        except subprocess.TimeoutExpired:
            return False


def main(checks, app_path, probe, tool):
    with Session() as session:
        app = App(session, app_path)
        settings = os.path.join(session.env["HOME"], ".config", "Pivor.settings")

        def write_settings(*options):
            subprocess.run([tool, "write", settings, "--jack", "pivor-source", "pivor-sink"] + list(options),
                           env=session.env, check=True)

        def run_and_check(name, expected):
            """Plays the probe's signal through the app and checks the recording:
            `expected` is "silent" or DRIVE INPUT OUTPUT FM ALGO."""
            recording = session.path(name + ".rec")
            player = session.start([probe, str(RECORD_SECONDS), recording], "probe-%s.log" % name)
            time.sleep(0.5)
            started = app.start(name)
            if not checks.expect(started is not None, "%s: the app opens its window" % name,
                                 detail=session.log("app-%s.log" % name)):
                return None
            player.wait()
            command = [probe, "--check-silent", recording] if expected == "silent" else \
                [probe, "--check", recording] + expected.split()
            verdict = subprocess.run(command, env=session.env, capture_output=True, text=True)
            checks.expect(verdict.returncode == 0, "%s: %s" % (name, verdict.stdout.strip()))
            return started

        def stored():
            return subprocess.run([tool, "read", settings], env=session.env, capture_output=True,
                                  text=True).stdout

        if not checks.expect(session.start_jack(), "JACK's dummy driver runs", detail=session.log("jackd.log")):
            return

        # 1. A stored state with non-default values, JACK selected, input unmuted.
        write_settings("--unmute", "--state", "3.3", "1.2", "0.8", "5.5", "1", "0")
        started = run_and_check("restored", "3.3 1.2 0.8 5.5 1")
        if started:
            checks.expect(app.close(started), "closed by its close button")
            text = stored()
            print(text.strip())
            checks.expect("filterState dissl=3.3 amp=1.2 make=0.8 d3=5.5 button=1 bypass=0" in text,
                          "filterState stored on close")
            checks.expect("windowX " in text and "windowY " in text, "window position stored")

        # 2. Started again with what the first run stored: the same sound.
        started = run_and_check("restarted", "3.3 1.2 0.8 5.5 1")
        if started:
            checks.expect(app.close(started), "closed again")

        # 3. No "shouldMuteInput" in the file: the input starts muted.
        write_settings("--state", "3.3", "1.2", "0.8", "5.5", "1", "0")
        started = run_and_check("muted", "silent")
        if started:
            checks.expect(app.close(started), "closed while muted")

        # 4. A filterState that is not a tree: the defaults. A tree of another type is
        # restored like Pivor's own: its "dissl" child of 9 sets Drive, the rest stay at
        # their defaults.
        for kind, values in (("garbage", "1 0.88 1 1 0"), ("foreign", "9 0.88 1 1 0")):
            write_settings("--unmute", "--state-" + kind)
            started = run_and_check("state-" + kind, values)
            if started:
                checks.expect(app.close(started), "%s: closed" % kind)
                with open(settings, errors="replace") as f:
                    checks.expect('deviceType="JACK"' in f.read(), "%s: the audio set-up was kept" % kind)

        # 5. Two copies at once, each closed by its own button.
        first = app.start("first")
        second = app.start("second")
        checks.expect(first is not None and second is not None and len(session.windows()) == 2,
                      "two copies run at once")
        if first and second:
            checks.expect(app.close(second) and app.close(first), "both copies closed")

        # 6. The JACK server killed under a running app, and starting with no server.
        started = app.start("jack-killed")
        session.stop_jack()
        time.sleep(3)
        checks.expect(started is not None and started[0].poll() is None and session.windows(),
                      "survives the JACK server going away")
        if started:
            checks.expect(app.close(started), "closed after JACK went away")
        started = app.start("no-server")
        if checks.expect(started is not None, "opens its window with no audio server"):
            checks.expect(app.close(started), "closed with no audio server")

        # 7. A settings file that is not XML at all.
        with open(settings, "wb") as f:
            f.write(os.urandom(3000))
        started = app.start("garbage-file")
        if checks.expect(started is not None, "opens its window with a garbage settings file"):
            checks.expect(app.close(started), "closed after a garbage settings file")


if __name__ == "__main__":
    sys.exit(run_check(__doc__, sys.argv, main, 3))
