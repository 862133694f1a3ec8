"""What the Windows checks share (see CMakeLists.txt here): a verdict kept check by
check, and for those under wine the tests' wine prefix, a private X display, home and
PulseAudio server, screenshots and clicks, the Linux build's tools that read the screen
and the app's settings, the registry, drive C: and where the setup program puts Pivor.

    def window_and_editor(verdict, app, prefix, work, linux_tools):
        with WineSession(verdict, prefix, work, linux_tools) as session:
            session.start_app(app, "app")
            session.editor_in_place("app-window")

    sys.exit(run_check(__doc__, sys.argv, window_and_editor, 4))

How a check tells its verdict, and waits, is tests/helpers/checks.py's, as for every
Python check; this module passes those names on to the checks here.

The places on screen and in the app's window that the checks look at or click, and how
long each wait lasts, are named once, here.
"""
import difflib
import filecmp
import importlib.util
import os
import pwd
import re
import select
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "helpers"))
from checks import CheckFailed, Verdict, run_check, run_command, wait_for  # noqa: E402,F401  (tests/helpers)

# --- On screen ----------------------------------------------------------------------------
# The virtual screen; the app centres its window on it.
SCREEN = "1024x768x24"
# Room for the app's window at 200 %.
DOUBLE_SIZE_SCREEN = "2000x1400x24"
# The editor is 400 x 400 editor pixels, at the bottom of the window inside its border; the
# title bar and, while the input is muted, the notice above the editor take the rest.
EDITOR_SIZE = 400
# The Options button at the title bar's left, from the window's inner top-left corner.
OPTIONS_AT = (38, 15)
# The region below Options that the open menu covers (x, y, width, height from the
# window's top-left corner), and the least share of it that opening the menu changes.
MENU_AREA = (40, 20, 150, 80)
MENU_MIN_CHANGE = 0.3
# A pixel has changed between two screenshots when some colour differs by this much or
# more, of 255.
CHANGED_LEVEL = 24
# The menu's first item, Audio/MIDI Settings, from the menu's top-left corner.
MENU_FIRST_ITEM_AT = (40, 12)
# An empty spot at the settings dialog's bottom left, from its bottom-left corner: a click
# there gives the dialog the keyboard focus.
DIALOG_EMPTY_SPOT = (40, 30)
# JUCE draws the close button somewhere in this strip at the title bar's right end; the
# strip starts CLOSE_STRIP_LEFT pixels left of the window's right edge.
CLOSE_STRIP_LEFT, CLOSE_STRIP_WIDTH, CLOSE_STRIP_HEIGHT = 64, 63, 26
# The close button's red: pixels at least this red and at most this green and blue, and
# how many of them make a button.
CLOSE_RED_LEAST, CLOSE_GREEN_MOST, CLOSE_BLUE_MOST = 120, 70, 80
CLOSE_MIN_PIXELS = 6
# Where pivor-vst3-host opens the plug-in's editor on the screen, and Bypass's switch in
# editor pixels.
HOST_EDITOR_AT = (100, 100)
HOST_BYPASS_AT = (45, 225)

# --- Sound ----------------------------------------------------------------------------------
# The private PulseAudio server's sinks: the speakers the app plays into, and the one
# playing the tone whose monitor is the microphone.
SPEAKERS, TONE_SINK = "pivor_speakers", "pivor_tone"
# The tone the server plays into the app, the rate it records at, and how long it records
# the app's output and its input.
TONE_HZ = 440
RECORD_RATE = 44100
OUTPUT_SECONDS, INPUT_SECONDS = 3, 2

# --- Waits ----------------------------------------------------------------------------------
# Xvfb and PulseAudio to answer.
SERVER_SECONDS = 10
# A program to show its window, the screen to show the editor (looked for every
# EDITOR_POLL_SECONDS), and a menu to open.
WINDOW_SECONDS = 60
EDITOR_SECONDS = 20
EDITOR_POLL_SECONDS = 0.5
MENU_SECONDS = 5
# The settings dialog looks for audio devices first: with no sound server under wine, that
# takes some nine seconds.
SETTINGS_DIALOG_SECONDS = 30
# Escape to close the settings dialog, and the app its PulseAudio streams.
DIALOG_CLOSE_SECONDS = 10
STREAMS_SECONDS = 10
# A window to paint after it shows.
PAINT_SECONDS = 0.5
# A click: the pointer rests this long before the press for JUCE to see it arrive, and the
# button stays down this long.
POINTER_SECONDS, PRESS_SECONDS = 0.4, 0.1
# A program to end once told to (the app closed, the host's editor clicked).
EXIT_SECONDS = 60
# A setup program or uninstaller to end by itself, and whatever it left running in the
# prefix after it.
SETUP_SECONDS = 120
SETTLE_SECONDS = 60

# --- The setup program's places -------------------------------------------------------------
UNINSTALL_ROOT = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
UNINSTALLER = "Uninstall.exe"


def read_text(path):
    with open(path, errors="replace") as f:
        return f.read()


def script_module(file_name):
    """A Python script of this folder as a module, also one whose name has a hyphen
    (tone-check.py)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), file_name)
    found = importlib.util.spec_from_file_location(file_name.removesuffix(".py").replace("-", "_"), path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def windows_path(path):
    """A Linux path as wine names it: drive Z: is the Linux root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def drive_c_path(path):
    """'C:\\...' as drive_c_files lists it."""
    return "./" + path.removeprefix("C:\\").replace("\\", "/")


def sorted_c(lines):
    """Sorted and without repeats, in the byte order of the C locale."""
    return sorted(set(lines), key=lambda line: line.encode())


def tree_differences(expected, found):
    """What differs between two folders, as diff -r would say it: a folder that is not
    there, entries only in one of them, files whose contents differ, and files standing
    for folders."""
    missing = ["no folder %s" % root for root in (expected, found) if not os.path.isdir(root)]
    if missing:
        return missing

    def entries(root):
        listed = {}
        for folder, dirs, files in os.walk(root):
            for name in dirs + files:
                path = os.path.join(folder, name)
                listed[os.path.relpath(path, root)] = os.path.isdir(path)
        return listed

    a, b = entries(expected), entries(found)
    differences = ["only in %s: %s" % (expected, path) for path in sorted(set(a) - set(b))]
    differences += ["only in %s: %s" % (found, path) for path in sorted(set(b) - set(a))]
    for path in sorted(set(a) & set(b)):
        if a[path] != b[path]:
            differences.append("%s is a folder in one and a file in the other" % path)
        elif not a[path] and not filecmp.cmp(os.path.join(expected, path), os.path.join(found, path), shallow=False):
            differences.append("%s differs" % path)
    return differences


def line_diff(expected, found, expected_name, found_name):
    """expected and found, lists of lines, as diff -u shows them: "" when they are equal."""
    return "".join(line + ("" if line.endswith("\n") else "\n")
                   for line in difflib.unified_diff(expected, found, expected_name, found_name, lineterm=""))


def same_file(a, b):
    return os.path.isfile(a) and os.path.isfile(b) and filecmp.cmp(a, b, shallow=False)


def parse_registry(text):
    """What wine reg query prints: {key: {value name: (type, data)}}, with the keys as it
    names them (HKEY_LOCAL_MACHINE\\...)."""
    keys, key = {}, None
    for line in text.splitlines():
        line = line.rstrip("\r")
        if line.startswith("HKEY_"):
            key = line
            keys[key] = {}
            continue
        value = re.fullmatch(r" {4}(.+?) {4}(REG_[A-Z_]+)(?: {4}(.*))?", line)
        if value and key is not None:
            keys[key][value.group(1)] = (value.group(2), value.group(3) or "")
    return keys


def full_key(key):
    """HKLM\\... or HKCU\\... as reg query prints it."""
    root, _, rest = key.partition("\\")
    return {"HKLM": "HKEY_LOCAL_MACHINE", "HKCU": "HKEY_CURRENT_USER"}.get(root, root) + "\\" + rest


class Installed:
    """Where the setup program puts PRODUCT in a 64-bit prefix, as Windows names the places."""

    def __init__(self, product):
        self.product = product
        self.folder = "C:\\Program Files\\" + product
        self.app = self.folder + "\\" + product + ".exe"
        self.license = self.folder + "\\LICENSE.txt"
        self.uninstaller = self.folder + "\\" + UNINSTALLER
        self.vst3_folder = r"C:\Program Files\Common Files\VST3"
        self.bundle = self.vst3_folder + "\\" + product + ".vst3"
        self.shortcut = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\" + product + ".lnk"
        self.uninstall_key = UNINSTALL_ROOT + "\\" + product


class Screenshot:
    """A PNG's pixels, read with ImageMagick."""

    def __init__(self, path):
        self.path = path
        result = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True)
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", result.stdout)
        if result.returncode != 0 or not header:
            raise CheckFailed("cannot read %s: %s" % (path, result.stderr.decode(errors="replace").strip()))
        self.width, self.height = int(header.group(1)), int(header.group(2))
        self.pixels = result.stdout[header.end():]

    def pixel(self, x, y):
        at = 3 * (y * self.width + x)
        return tuple(self.pixels[at:at + 3])

    def region(self, x, y, width, height):
        """The places of the region that lie on the screen."""
        for row in range(max(y, 0), min(y + height, self.height)):
            for column in range(max(x, 0), min(x + width, self.width)):
                yield column, row


def changed_share(before, after, area):
    """The share of the area's pixels (x, y, width, height on the screen) that changed
    between two screenshots: some colour differs by CHANGED_LEVEL or more."""
    a, b = Screenshot(before), Screenshot(after)
    places = list(a.region(*area))
    changed = sum(1 for x, y in places
                  if max(abs(p - q) for p, q in zip(a.pixel(x, y), b.pixel(x, y))) >= CHANGED_LEVEL)
    return changed / len(places) if places else 0.0


def red_centre(path, area):
    """(x, y) on the screen of the centre of the reddish pixels in the area (x, y, width,
    height); fails when there are fewer than CLOSE_MIN_PIXELS of them."""
    shot = Screenshot(path)

    def reddish(red, green, blue):
        return red >= CLOSE_RED_LEAST and green <= CLOSE_GREEN_MOST and blue <= CLOSE_BLUE_MOST

    red = [(x, y) for x, y in shot.region(*area) if reddish(*shot.pixel(x, y))]
    if len(red) < CLOSE_MIN_PIXELS:
        raise CheckFailed("no reddish close button in %dx%d+%d+%d of %s" % (area[2], area[3], area[0], area[1], path))
    return (int(sum(x for x, _ in red) / len(red) + 0.5), int(sum(y for _, y in red) / len(red) + 0.5))


class WineSession:
    """A check under wine, from an empty WORK folder to everything it started ended.

    The prefix must exist; the check gets a private home, no sound server unless it starts
    its own, and a private X display of the given size. When the check fails, the screen
    as it left it is WORK/at-failure.png."""

    def __init__(self, verdict, prefix, work, linux_tools=None, screen=SCREEN):
        self.verdict = verdict
        self.prefix = prefix
        self.work = work
        self.linux_tools = linux_tools
        self.screen = screen
        self.env = None
        self.xvfb = self.pulse = self.app = self.app_window = None
        self.started = []
        self.logs = []
        self.at_exit = []

    # --- Start and end ---------------------------------------------------------------------

    def __enter__(self):
        if self.linux_tools is not None:
            for tool in ("pivor-find-editor", "pivor-settings-tool"):
                if not os.access(os.path.join(self.linux_tools, tool), os.X_OK):
                    raise CheckFailed("no %s: build the Linux tree, then configure this build with "
                                      "-DPIVOR_LINUX_TOOLS=LINUX_BUILD/tests (scripts/windows/test.sh does)"
                                      % os.path.join(self.linux_tools, tool))
        shutil.rmtree(self.work, ignore_errors=True)
        home, runtime = self.path("home"), self.path("xdg")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        # wine, PulseAudio and their clients keep their files here, not in the user's home.
        self.env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime,
                        # No sound server unless the check starts its own: never the desktop's.
                        PULSE_SERVER="unix:" + self.path("no-sound-server"),
                        # wine in the prefix, 64-bit, quiet, with no Mono or Gecko install
                        # prompts, no crash debugger waiting for someone to answer it, and no
                        # menu entries or file types copied to the Linux desktop from the
                        # shortcuts that programs make; wine-env.sh sets the same for wine.sh
                        # and wine-prefix.sh.
                        WINEPREFIX=self.prefix, WINEARCH="win64", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe,winemenubuilder.exe=")
        if not os.path.isfile(os.path.join(self.prefix, "system.reg")):
            raise CheckFailed("no wine prefix in %s (the tests Windows.WinePrefix and Windows.InstallerPrefix "
                              "make them)" % self.prefix)
        try:
            self._start_x()
        except BaseException:
            self._end_servers()
            raise
        return self

    def __exit__(self, kind, value, trace):
        if isinstance(value, CheckFailed):
            self.verdict.failed_with(value)
        # The screen as the check left it, to see what went wrong.
        if (kind is not None or self.verdict.failures) and self.xvfb is not None:
            self.shot("at-failure", check=False)
        problems = []
        for action in reversed(self.at_exit):
            try:
                action()
            except CheckFailed as problem:
                problems.append(problem)
        try:
            self.stop_wine()
        except CheckFailed as problem:
            problems.append(problem)
        self._end_servers()
        print("Screenshots, recordings and logs: %s" % self.work, flush=True)
        for problem in problems:
            self.verdict.failed_with(problem)
        return False

    def _end_servers(self):
        for process in self.started:
            if process.poll() is None:
                process.kill()
            process.wait()
        for server in (self.pulse, self.xvfb):
            if server is not None:
                server.terminate()
                server.wait()
        for log in self.logs:
            log.close()

    def _start_x(self):
        log = self.log_file("xvfb.log")
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
                                      "-nolisten", "tcp"], pass_fds=[write_end], stdout=log, stderr=subprocess.STDOUT)
        os.close(write_end)
        number, deadline = b"", time.monotonic() + SERVER_SECONDS
        with os.fdopen(read_end, "rb", buffering=0) as display:
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([display], [], [], max(0, deadline - time.monotonic()))
                chunk = display.read(16) if ready else b""
                if not chunk:
                    break
                number += chunk
        if not number.strip().isdigit():
            raise CheckFailed("Xvfb did not start: %s" % read_text(self.path("xvfb.log")))
        self.env["DISPLAY"] = ":" + number.strip().decode()

    def stop_wine(self):
        """Ends every program in the prefix and waits for its server to go, so that the next
        check starts a wine of its own, on its own display."""
        status = subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL).returncode
        # 1: no server was running, nothing to end.
        if status not in (0, 1):
            raise CheckFailed("wineserver -k ended with status %d" % status)
        subprocess.run(["wineserver", "-w"], env=self.env)

    def wait_for_prefix_to_settle(self, after):
        """Waits until nothing runs in the prefix any more and its server has gone."""
        try:
            subprocess.run(["wineserver", "-w"], env=self.env, timeout=SETTLE_SECONDS)
        except subprocess.TimeoutExpired:
            raise CheckFailed("something still runs in the prefix %d s after %s" % (SETTLE_SECONDS, after)) from None

    # --- Files and programs ------------------------------------------------------------------

    def path(self, name):
        return os.path.join(self.work, name)

    def log_file(self, name):
        log = open(self.path(name), "w")
        self.logs.append(log)
        return log

    def start(self, command, log_name):
        """A program in the session, its output in WORK/log_name."""
        process = subprocess.Popen(command, env=self.env, stdout=self.log_file(log_name), stderr=subprocess.STDOUT)
        self.started.append(process)
        return process

    def run(self, command):
        """A program that must succeed; its output."""
        result = subprocess.run(command, env=self.env, capture_output=True, text=True, errors="replace")
        if result.returncode != 0:
            raise CheckFailed("%s ended with status %d: %s"
                              % (" ".join(command), result.returncode, (result.stderr or result.stdout).strip()))
        return result.stdout

    def expect_exit(self, want, log_name, program, *arguments, seconds=SETUP_SECONDS):
        """Runs a Windows program under wine, its output in WORK/log_name; fails unless it
        ends within `seconds` with status want. A setup program that waits for an answer (a
        message box the silent mode should never show) is still running then; the
        screenshot at failure shows it."""
        command = " ".join((program,) + arguments)
        process = self.start(["wine", program] + list(arguments), log_name)
        try:
            status = process.wait(seconds)
        except subprocess.TimeoutExpired:
            raise CheckFailed("%s still running after %d s (see %s)"
                              % (command, seconds, self.path(log_name))) from None
        if status != want:
            raise CheckFailed("%s ended with status %d, not %d: %s"
                              % (command, status, want, read_text(self.path(log_name))))

    def first_start(self):
        """No settings from an earlier check: the app starts as on its first start."""
        shutil.rmtree(os.path.dirname(self.settings_file()), ignore_errors=True)

    def settings_file(self):
        """The app's settings file in the prefix: %APPDATA%\\Pivor\\Pivor.settings."""
        user = pwd.getpwuid(os.getuid()).pw_name
        return os.path.join(self.prefix, "drive_c", "users", user, "AppData", "Roaming", "Pivor", "Pivor.settings")

    def settings_tool(self, *arguments):
        """pivor-settings-tool ARGUMENTS; its output."""
        return self.run([os.path.join(self.linux_tools, "pivor-settings-tool")] + list(arguments))

    def unix_path(self, path):
        """'C:\\...': the same file as Linux sees it in the prefix."""
        if not path.startswith("C:\\"):
            raise CheckFailed("%s is not on drive C:" % path)
        return os.path.join(self.prefix, "drive_c", path.removeprefix("C:\\").replace("\\", "/"))

    def drive_c_files(self):
        """Every file and folder on the prefix's drive C:, sorted, one a line: what an
        install adds and an uninstall takes away. Leaves out Windows' own folder, which wine
        keeps changing by itself, and the temporary folders, where setup and uninstall
        programs unpack themselves (NSIS's uninstaller leaves its copy there for Windows to
        delete at the next restart)."""
        root = os.path.join(self.prefix, "drive_c")
        left_out = re.compile(r"\./windows|\./users/.*/Temp")
        found = ["."]
        for folder, dirs, files in os.walk(root):
            relative = "." if folder == root else "./" + os.path.relpath(folder, root)
            for name in list(dirs):
                if left_out.fullmatch(relative + "/" + name):
                    dirs.remove(name)
            found += [relative + "/" + name for name in dirs + files
                      if not left_out.fullmatch(relative + "/" + name)]
        return sorted_c(found)

    def write_lines(self, name, lines):
        """Lines as WORK/name (or a path), for the record."""
        with open(self.path(name), "w") as f:
            f.writelines(line + "\n" for line in lines)

    def expand(self, text):
        """Text with its %VARIABLES% as Windows' own shell expands them."""
        return self.run(["wine", "cmd", "/c", "echo", text]).replace("\r", "").strip("\n")

    # --- The registry ------------------------------------------------------------------------

    def uninstall_entries(self):
        """The Uninstall key and everything under it, as reg prints it."""
        return self.run(["wine", "reg", "query", UNINSTALL_ROOT, "/s"]).replace("\r", "")

    def registry_values(self, key):
        """{name: data} of the key's values, a REG_DWORD as a number; fails when the key is
        not there."""
        result = subprocess.run(["wine", "reg", "query", key], env=self.env, capture_output=True, text=True,
                                errors="replace")
        if result.returncode != 0:
            raise CheckFailed("no registry key %s: %s" % (key, (result.stdout + result.stderr).strip()))
        values = {}
        for printed, found in parse_registry(result.stdout).items():
            if printed.lower() == full_key(key).lower():
                for name, (kind, data) in found.items():
                    values[name] = int(data, 0) if kind == "REG_DWORD" else data
        return values

    def set_dword(self, key, name, value):
        self.run(["wine", "reg", "add", key, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f"])

    # --- The screen ---------------------------------------------------------------------------

    def shot(self, name, check=True):
        """The whole screen as WORK/name.png."""
        path = self.path(name + ".png")
        status = subprocess.run(["import", "-display", self.env["DISPLAY"], "-window", "root", path],
                                env=self.env).returncode
        if check and status != 0:
            raise CheckFailed("import could not take %s (status %d)" % (path, status))
        return path

    def windows(self, title):
        """The visible windows whose title matches the regular expression."""
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], env=self.env,
                                capture_output=True, text=True)
        return result.stdout.split()

    def find_window(self, title, seconds):
        """The first visible window whose title matches title, a regular expression."""
        found = []
        if not wait_for(lambda: found.extend(self.windows(title)) or found, seconds):
            raise CheckFailed("no window titled %s after %d s" % (title, seconds))
        return found[0]

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen."""
        values = dict(line.split("=", 1) for line in
                      self.run(["xdotool", "getwindowgeometry", "--shell", window]).split())
        return tuple(int(values[name]) for name in ("X", "Y", "WIDTH", "HEIGHT"))

    def window_pid(self, window):
        return int(self.run(["xdotool", "getwindowpid", window]))

    def click(self, x, y):
        """Moves there, lets the program see the pointer arrive, then presses and releases."""
        self.run(["xdotool", "mousemove", str(x), str(y)])
        time.sleep(POINTER_SECONDS)
        self.run(["xdotool", "mousedown", "1"])
        time.sleep(PRESS_SECONDS)
        self.run(["xdotool", "mouseup", "1"])

    def key(self, name):
        self.run(["xdotool", "key", name])

    def find_editor(self, name, scale=1):
        """(x, y) of Pivor's editor in a fresh screenshot WORK/name.png and what
        pivor-find-editor said, or None."""
        result = subprocess.run([os.path.join(self.linux_tools, "pivor-find-editor"), self.shot(name),
                                 "--scale", str(scale)], capture_output=True, text=True)
        if result.returncode == 1:
            return None
        place = re.match(r"editor at (\d+),(\d+) ", result.stdout)
        if result.returncode != 0 or not place:
            raise CheckFailed("pivor-find-editor failed on %s.png (status %d): %s"
                              % (name, result.returncode, (result.stderr or result.stdout).strip()))
        return int(place.group(1)), int(place.group(2)), result.stdout.strip()

    def wait_for_editor(self, name, scale=1):
        """Where the editor shows, once the screen (WORK/name.png) shows it at scale device
        pixels per editor pixel; fails after EDITOR_SECONDS."""
        found = []
        if not wait_for(lambda: found.append(self.find_editor(name, scale)) or found[-1] is not None,
                        EDITOR_SECONDS, EDITOR_POLL_SECONDS):
            raise CheckFailed("no editor on screen after %d s (see %s.png)" % (EDITOR_SECONDS, name))
        return found[-1]

    # --- The app -----------------------------------------------------------------------------

    def start_app(self, program, name):
        """Pivor.exe under wine, its output in WORK/name.log, until its window titled Pivor
        shows; that window is app_window."""
        log = self.path(name + ".log")
        self.app = self.start(["wine", program], name + ".log")
        windows = []

        def shows():
            if self.app.poll() is not None:
                raise CheckFailed("Pivor.exe exited before showing its window: %s" % read_text(log))
            windows.extend(self.windows("^Pivor$"))
            return windows

        if not wait_for(shows, WINDOW_SECONDS):
            raise CheckFailed("no window titled Pivor within %d s: %s" % (WINDOW_SECONDS, read_text(log)))
        self.app_window = windows[0]
        self.verdict.passed("Pivor.exe shows its window, %s" % self.app_window)

    def wait_app_exit(self):
        """Fails unless the app ends within EXIT_SECONDS, with status 0."""
        try:
            status = self.app.wait(EXIT_SECONDS)
        except subprocess.TimeoutExpired:
            raise CheckFailed("Pivor.exe still running %d s later" % EXIT_SECONDS) from None
        self.verdict.require(status == 0, "Pivor.exe exited with status 0",
                             "Pivor.exe exited with status %d" % status)

    def editor_in_place(self, name, scale=1):
        """Waits until the screen (WORK/name.png) shows the editor at scale device pixels per
        editor pixel, then checks that it sits where app_window puts it: at the bottom,
        inside the border. Once it has passed, the window has painted."""
        x, y, said = self.wait_for_editor(name, scale)
        size = EDITOR_SIZE * scale
        wx, wy, width, height = self.geometry(self.app_window)
        border = (width - size) // 2
        expected = (wx + border, wy + height - border - size)
        print("window at %d,%d, %d x %d; %s" % (wx, wy, width, height, said), flush=True)
        self.verdict.require((x, y) == expected, "the editor sits at the bottom of the window, inside its border",
                             "expected the editor at %d,%d" % expected)

    # --- PulseAudio --------------------------------------------------------------------------

    def start_pulse(self):
        """A private PulseAudio server: a null sink as the speakers, and another null sink
        playing a sine whose monitor is the microphone."""
        socket = self.path("pulse-native")
        self.env["PULSE_SERVER"] = "unix:" + socket
        self.pulse = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % socket,
             "-L", "module-null-sink sink_name=" + SPEAKERS,
             "-L", "module-null-sink sink_name=" + TONE_SINK,
             "-L", "module-sine sink=%s frequency=%d" % (TONE_SINK, TONE_HZ)],
            env=self.env, stdout=self.log_file("pulseaudio.log"), stderr=subprocess.STDOUT)

        def answers():
            return subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode == 0

        if not wait_for(answers, SERVER_SECONDS):
            raise CheckFailed("PulseAudio did not start: %s" % read_text(self.path("pulseaudio.log")))
        self.run(["pactl", "set-default-sink", SPEAKERS])
        self.run(["pactl", "set-default-source", TONE_SINK + ".monitor"])

    def pulse_list(self, kind):
        """What pactl list KIND (sink-inputs, source-outputs) says; nothing while the server
        does not answer."""
        result = subprocess.run(["pactl", "list", kind], env=self.env, capture_output=True, text=True,
                                errors="replace")
        return result.stdout if result.returncode == 0 else ""

    def record(self, seconds, source, name):
        """seconds of the PulseAudio source as WORK/name.raw (stereo s16le at RECORD_RATE)."""
        path = self.path(name + ".raw")
        with open(path, "wb") as out:
            parec = subprocess.Popen(["parec", "-d", source, "--format=s16le", "--rate=%d" % RECORD_RATE,
                                      "--channels=2", "--raw"], env=self.env, stdout=out)
            try:
                status = parec.wait(seconds)
            except subprocess.TimeoutExpired:
                parec.terminate()
                parec.wait()
                return path
        raise CheckFailed("parec on %s stopped by itself (status %d)" % (source, status))
