"""What the Windows checks under wine share: the tests' wine prefix, a private X display
and home, screenshots, clicks, and the Linux build's tools that read the screen.

    with WineSession(prefix, work) as session:
        program = session.start(["wine", "Pivor.exe"], "app.log")
        where = session.wait_for_editor("app", scale=1)

Each check is a short script that uses one and exits with its status; every wait has
its timeout here, named once.
"""
import os
import shutil
import subprocess
import time

# The virtual screen.
SCREEN = "1280x1024x24"
# How long a program gets to show its window, and the screen its editor.
WINDOW_SECONDS = 60
EDITOR_SECONDS = 20
# The editor's size in editor pixels.
EDITOR_SIZE = 400


class CheckFailed(Exception):
    """A check's verdict: what was wrong."""


def wait_for(condition, seconds, interval=0.25):
    """True as soon as condition() is, False if it is not within `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        if condition():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(interval)


def windows_path(path):
    """A Linux path as wine names it: drive Z: is the Linux root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineSession:
    def __init__(self, prefix, work, linux_tools=None):
        self.prefix = prefix
        self.work = work
        self.linux_tools = linux_tools
        self.started = []
        self.xvfb = None
        self.env = None

    def __enter__(self):
        shutil.rmtree(self.work, ignore_errors=True)
        home, runtime = os.path.join(self.work, "home"), os.path.join(self.work, "xdg")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        if not os.path.isfile(os.path.join(self.prefix, "system.reg")):
            raise CheckFailed("no wine prefix in %s (the test Windows.WinePrefix makes it)" % self.prefix)
        self.env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime,
                        # No sound server: never the desktop's.
                        PULSE_SERVER="unix:" + os.path.join(self.work, "no-sound-server"),
                        WINEPREFIX=self.prefix, WINEARCH="win64", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe,winemenubuilder.exe=")
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
                                      "-nolisten", "tcp"], pass_fds=[write_end],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display:
            number = display.readline().strip()
        if not number:
            raise CheckFailed("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None and self.xvfb is not None:
            self.shot("at-failure")
        subprocess.run(["wineserver", "-k"], env=self.env, check=False, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, check=False)
        for process in self.started:
            if process.poll() is None:
                process.kill()
            process.wait()
        if self.xvfb is not None:
            self.xvfb.terminate()
            self.xvfb.wait()
        print("Screenshots and logs: %s" % self.work)
        return False

    def start(self, command, log_name):
        """A program in the session, its output in WORK/log_name."""
        log = open(os.path.join(self.work, log_name), "w")
        process = subprocess.Popen(command, env=self.env, stdout=log, stderr=subprocess.STDOUT)
        self.started.append(process)
        return process

    def shot(self, name):
        """The whole screen as WORK/name.png."""
        path = os.path.join(self.work, name + ".png")
        subprocess.run(["import", "-display", self.env["DISPLAY"], "-window", "root", path], check=False)
        return path

    def find_editor(self, name, scale=1):
        """(x, y) of Pivor's editor in a fresh screenshot WORK/name.png, or None."""
        result = subprocess.run([os.path.join(self.linux_tools, "pivor-find-editor"), self.shot(name),
                                 "--scale", str(scale)], capture_output=True, text=True)
        if result.returncode == 2:
            raise CheckFailed("pivor-find-editor failed on %s.png: %s" % (name, result.stderr.strip()))
        if result.returncode != 0:
            return None
        place = result.stdout.split()[2]  # "editor at X,Y (...)"
        x, y = place.split(",")
        return int(x), int(y)

    def wait_for_editor(self, name, scale=1):
        """Where the editor shows, waiting for it to paint; fails after EDITOR_SECONDS."""
        found = []
        if not wait_for(lambda: found.append(self.find_editor(name, scale)) or found[-1] is not None,
                        EDITOR_SECONDS, 0.5):
            raise CheckFailed("no editor on screen after %d s (see %s.png)" % (EDITOR_SECONDS, name))
        return found[-1]

    def click(self, x, y):
        """Moves there, lets the program see the pointer arrive, then presses and releases."""
        run = lambda *args: subprocess.run(["xdotool"] + list(args), env=self.env, check=True)
        run("mousemove", str(x), str(y))
        time.sleep(0.4)
        run("mousedown", "1")
        time.sleep(0.1)
        run("mouseup", "1")
