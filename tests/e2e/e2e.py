"""What the end-to-end checks of the built programs share: private folders and
processes, the X display's windows, and JACK's dummy driver. How a check tells its
verdict, and waits, is tests/helpers/checks.py's, as for every Python check; this
module passes those names on.
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "helpers"))
from checks import CheckFailed, Verdict, run_check, wait_for  # noqa: E402,F401  (tests/helpers)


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

    def start_x_server(self, size, *options):
        """A private Xvfb of `size` (such as "1600x1200"), which the session's programs
        then use. Xvfb takes the first free display itself and says which (-displayfd),
        so that tests running at once never share one. Returns whether it came up."""
        read, write = os.pipe()
        try:
            self.start(["Xvfb", "-displayfd", str(write), "-screen", "0", size + "x24", *options, "-nolisten", "tcp",
                        "-noreset"], "xvfb.log", pass_fds=(write,))
        finally:
            os.close(write)
        said = b""
        with os.fdopen(read, "rb") as answer:
            while not said.endswith(b"\n") and select.select([answer], [], [], 10)[0]:
                chunk = os.read(answer.fileno(), 16)
                if not chunk:
                    break
                said += chunk
        if not said.strip().isdigit():
            return False
        self.env.update(DISPLAY=":" + said.strip().decode(),
                        XDG_CONFIG_HOME=os.path.join(self.env["HOME"], ".config"))
        return True

    def start_jack(self):
        """JACK with the dummy driver: periods of 1024 frames, so that the 24-step
        fade-in lasts half a second, long enough to be heard even when the app connects
        its ports late on a busy machine. Returns whether it answers."""
        self.jack = self.start(["jackd", "-n", self.env["JACK_DEFAULT_SERVER"], "-d", "dummy", "-r", "48000", "-p",
                                "1024"], "jackd.log")
        return wait_for(lambda: subprocess.run(["jack_lsp"], env=self.env, capture_output=True).returncode == 0, 5)

    def stop_jack(self):
        self.jack.terminate()
        self.jack.wait()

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

    def settled_geometry(self, window, seconds=5):
        """A window's geometry once it has stopped moving: the same in two reads a
        quarter of a second apart. A window manager or the app itself may still move
        or resize a window just after it first shows; a click aimed before that lands
        beside what it aims at."""
        reads = [self.geometry(window)]

        def settled():
            time.sleep(0.25)
            reads.append(self.geometry(window))
            return reads[-1] == reads[-2]

        wait_for(settled, seconds, interval=0)
        return reads[-1]

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=self.env, check=True)

    def shot(self, name):
        """The whole screen as a PNG: `name` in the work folder, or a path ending in .png."""
        path = name if name.endswith(".png") else self.path(name + ".png")
        subprocess.run(["import", "-window", "root", path], env=self.env, check=False, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        return path
