"""What the end-to-end checks of the built programs share: a verdict kept check by
check, private folders and display, and JACK's dummy driver.

Each check script prints a line per check (PASS or FAIL with what was off) and exits
with Checks.finish(): 0 when all passed, 1 otherwise.
"""
import os
import shutil
import subprocess
import tempfile
import time


class Checks:
    def __init__(self):
        self.failures = 0

    def expect(self, ok, what, detail=""):
        """Records one check; returns whether it passed."""
        if ok:
            print("PASS: " + what, flush=True)
        else:
            self.failures += 1
            print("FAIL: " + what + ("\n" + detail.rstrip() if detail and detail.strip() else ""), flush=True)
        return ok

    def finish(self):
        print("%d failed" % self.failures)
        return 0 if self.failures == 0 else 1


def wait_for(condition, seconds, interval=0.1):
    """True as soon as condition() is, False if it is not within `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        if condition():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(interval)


class Session:
    """A private work folder and home, processes ended at the end, and JACK on request."""

    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="pivor-e2e.")
        self.env = dict(os.environ, HOME=os.path.join(self.work, "home"),
                        JACK_DEFAULT_SERVER="pivor-e2e-%d" % os.getpid(), JACK_NO_AUDIO_RESERVATION="1")
        os.makedirs(os.path.join(self.work, "home", ".config"))
        self.processes = []

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.work, ignore_errors=True)
        return False

    def path(self, name):
        return os.path.join(self.work, name)

    def start(self, command, log_name, **kwargs):
        """A program in the background, its output in the work folder's log_name."""
        log = open(self.path(log_name), "w")
        process = subprocess.Popen(command, env=kwargs.pop("env", self.env), stdout=log, stderr=subprocess.STDOUT,
                                   **kwargs)
        self.processes.append(process)
        return process

    def log(self, name):
        with open(self.path(name), errors="replace") as f:
            return f.read()

    def start_jack(self):
        """JACK with the dummy driver: periods of 1024 frames, so that the 24-step
        fade-in lasts half a second, long enough to be heard even when the app connects
        its ports late on a busy machine. Returns whether it answers."""
        self.start(["jackd", "-n", self.env["JACK_DEFAULT_SERVER"], "-d", "dummy", "-r", "48000", "-p", "1024"],
                   "jackd.log")
        return wait_for(lambda: subprocess.run(["jack_lsp"], env=self.env, capture_output=True).returncode == 0, 5)

    def windows(self, title="^Pivor$"):
        """The ids of the visible windows whose title matches."""
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], env=self.env,
                                capture_output=True, text=True)
        return result.stdout.split()

    def geometry(self, window):
        """x, y, width, height of a window on the screen."""
        values = {}
        for line in subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.env,
                                   capture_output=True, text=True).stdout.splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value) if value.isdigit() else value
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=self.env, check=True)

    def shot(self, name):
        """The whole screen as a PNG in the work folder."""
        path = self.path(name + ".png")
        subprocess.run(["import", "-window", "root", path], env=self.env, check=False)
        return path
