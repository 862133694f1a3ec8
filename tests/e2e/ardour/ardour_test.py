#!/usr/bin/python3
"""Pivor's VST3 or LV2 in a real DAW: Debian's Ardour 7.3, driven without its GUI through
its Lua tool and the dummy audio backend (48 kHz, 1024-frame blocks). Session after
session is created with Pivor on a stereo track, set from the host, saved, rendered,
reopened in a fresh process, rendered again and closed. One more session is saved with
oversampling on and reopened twice. The checker judges every exported sample against
the distortion's reference (or Pivor's own oversampled output), the controls Ardour
reads back and the latency it reports; this driver runs Ardour and says which checks
passed.

  ardour_test.py FORMAT BUNDLE LV2_URI CHECKER SESSIONS      (FORMAT: VST3 or LV2)

Ardour 7.3 can corrupt its own heap around an export and die after writing a complete
file (with Pivor, with its own plug-ins and with none alike; see HOSTS.md). Such a
crash, and only such a crash, is run again: a step whose process crashed before a
complete export, crashed in Pivor's code, or exited with an error fails at once, and
a wrong sample or value is never retried.
"""
import base64
import glob
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "helpers"))
from checks import CheckFailed, Verdict  # noqa: E402  (tests/helpers)

HERE = os.path.dirname(os.path.abspath(__file__))
SCANNER = "/usr/lib/ardour7/ardour-vst3-scanner"
# A factory preset (processor/Presets.h): its name, its six values and its factor.
FACTORY_PRESET = ("Bell Fold", "3 0.7 0.88 4 1 0", 8)
# How many runs of a step an export crash of Ardour's may take, and how long one may run.
MAX_RUNS = 8
PROCESS_SECONDS = 180

# Pivor's parameters as a user would set them: Drive Input Output FM Algo, away from the
# defaults and from each other, so a value that goes astray or a mix-up between
# parameters shows in the sound. Sessions take the rows in turn.
SETTINGS = ["3.3 1.2 0.8 5.5 1", "7.25 0.5 0.66 2 0", "10 1.75 1 18 1", "6.123 0.7 0.35 12.34 0", "4.44 0.25 0.9 1 1"]
DEFAULTS = "1 0.88 1 1 0 0"
# The oversampling factors chosen in the session that checks the settings through
# Ardour: for playback, and for rendering, which its exports use.
OVERSAMPLING = 8
RENDERING = 32


class Ardour:
    """Ardour's Lua tool as the ardour7-lua wrapper sets it up, with a private home and a
    private copy of its data folder without the stock export presets (with those in
    place a quarter to a half of the processes died of a corrupted heap around their
    exports, with or without a plug-in; with only our own preset, about one in a few
    hundred)."""

    def __init__(self, work, checker):
        self.work, self.checker = work, checker
        wrapper = shutil.which("ardour7-lua")
        if wrapper is None:
            raise CheckFailed("ardour7-lua is not installed")
        text = open(wrapper).read()
        # The wrapper's own exports, evaluated by the shell they are written for.
        exports = "\n".join(re.findall(r"^export [A-Z_]+=.*$", text, re.M))
        listed = subprocess.run(["sh", "-c", exports + "\nenv -0"], capture_output=True, check=True).stdout
        self.env = dict(entry.decode().split("=", 1) for entry in listed.split(b"\0") if b"=" in entry)
        self.luasession = re.search(r"^exec (\S+) ", text, re.M).group(1)
        stock = self.env.get("ARDOUR_DATA_PATH", "")
        if not os.access(self.luasession, os.X_OK) or not os.path.isdir(os.path.join(stock, "export")):
            raise CheckFailed("unexpected ardour7-lua wrapper " + wrapper)
        data = os.path.join(work, "ardour-data")
        os.makedirs(os.path.join(data, "export"))
        for entry in os.listdir(stock):
            if entry != "export":
                os.symlink(os.path.join(stock, entry), os.path.join(data, entry))

        home = os.path.join(work, "home")
        config = os.path.join(home, ".config")
        self.env.update(HOME=home, XDG_CONFIG_HOME=config, XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_DATA_HOME=os.path.join(home, ".local/share"), ARDOUR_DATA_PATH=data)
        os.makedirs(os.path.join(config, "ardour7", "export"))
        os.makedirs(self.env["XDG_CACHE_HOME"])
        os.makedirs(self.env["XDG_DATA_HOME"])
        for name in ("pivor-float.format", "pivor-float.preset"):
            shutil.copy(os.path.join(HERE, name), os.path.join(config, "ardour7", "export"))
        # No display: with DISPLAY unset JUCE's X11 code opens ":0.0", and when a display
        # server that some other program started there goes away, Xlib ends the whole
        # process from under Ardour. An unused display number makes the plug-ins run as
        # they do on a machine without X.
        number = 60000
        while os.path.exists("/tmp/.X11-unix/X%d" % number):
            number += 1
        self.env["DISPLAY"] = ":%d" % number

        # Where a crashed process's core goes: beside it, unless the kernel pipes cores
        # elsewhere, in which case Ardour runs under gdb.
        pattern = open("/proc/sys/kernel/core_pattern").read().strip()
        self.cores = "|" not in pattern and "/" not in pattern

    def run(self, run_dir, log, arguments, environment=None):
        """One Ardour process running session.lua with the arguments (and any variables
        added to its environment), in run_dir (where a core lands). Returns (status,
        stack): the exit status (128 + signal for a crash, 124 for a hang) and the crashed
        thread's frames (empty after a clean exit)."""
        shutil.rmtree(run_dir, ignore_errors=True)
        os.makedirs(run_dir)
        command = [self.luasession, os.path.join(HERE, "session.lua")] + arguments
        if not self.cores:
            command = ["gdb", "-q", "-batch", "-nx", "-iex", "set print thread-events off", "-iex",
                       "set auto-solib-add off", "-ex", "handle SIGPIPE nostop noprint pass", "-ex", "run", "-ex",
                       "sharedlibrary", "-x", os.path.join(HERE, "frames.py"), "-ex", "kill", "--args"] + command
        with open(log, "w") as out:
            process = subprocess.Popen(command, cwd=run_dir, env=dict(self.env, **(environment or {})), stdout=out,
                                       stderr=subprocess.STDOUT,
                                       preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE,
                                                                             (resource.RLIM_INFINITY,) * 2))
            try:
                status = process.wait(PROCESS_SECONDS)
            except subprocess.TimeoutExpired:
                process.send_signal(signal.SIGABRT)  # a core shows where it hung
                try:
                    process.wait(15)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
                status = 124
        status = 128 - status if status < 0 else status
        if not self.cores:
            text = open(log, errors="replace").read()
            stack = re.findall(r"^frame \d+: .*$", text, re.M)
            crash = re.findall(r"received signal (SIG[A-Z0-9]+)", text)
            exited = re.findall(r"exited with code (\d+)\]", text)
            if crash:
                status = 128 + getattr(signal, crash[-1]).value
            elif exited:
                status = int(exited[-1], 8)  # gdb prints it in octal
            elif "exited normally" in text:
                status = 0
            return status, stack
        stack = []
        for core in glob.glob(os.path.join(run_dir, "core*")):
            frames = subprocess.run(["gdb", "-q", "-batch", "-nx", "-x", os.path.join(HERE, "frames.py"),
                                     self.luasession, core], capture_output=True, text=True).stdout
            stack = re.findall(r"^frame \d+: .*$", frames, re.M)
            os.remove(core)
        return status, stack


def top_frames(stack):
    """The first frames of a stack past the C library's own (abort, waits), on one line."""
    frames = [re.sub(r"^frame \d+: ", "", f) for f in stack if not re.search(r" in /.*/libc\.so[.0-9]*$", f)]
    return " <- ".join(re.sub(r" in .*/([^/]+)$", r" (\1)", f) for f in frames[:6])


class Run:
    def __init__(self, fmt, bundle, lv2_uri, checker, sessions):
        self.format, self.checker, self.sessions = fmt, checker, sessions
        self.fmt = fmt.lower()
        self.plugin = "Pivor" if fmt == "VST3" else lv2_uri
        self.bundle = bundle
        self.work = tempfile.mkdtemp(prefix="pivor-ardour-%s." % self.fmt)
        self.ardour = Ardour(self.work, checker)
        self.verdict = Verdict()
        self.retried = []

    def install_bundle(self, target):
        """A copy of the bundle (the build rewrites it in place), dated back: Ardour's
        VST3 scanner skips a bundle whose times look no newer than its cache."""
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(self.bundle, target, symlinks=True)
        hour_ago = time.time() - 3600
        for folder, _, files in os.walk(target):
            for name in files + [""]:
                os.utime(os.path.join(folder, name), (hour_ago, hour_ago), follow_symlinks=False)

    def step(self, label, out, arguments, environment=None):
        """Runs a session.lua step until it ends cleanly; raises CheckFailed otherwise."""
        for run in range(1, MAX_RUNS + 1):
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            status, stack = self.ardour.run(out + ".run", out + ".log", arguments, environment)
            if status == 0 and os.path.exists(os.path.join(out, "done")):
                return
            log = open(out + ".log", errors="replace").read()
            tail = "\n".join(line for line in log.splitlines() if "Ignored format" not in line)[-3000:]
            if status < 124 or status in (125, 126, 127):
                raise CheckFailed("%s: Ardour exited with status %d\n%s" % (label, status, tail))
            what = "a hang (aborted after %d s)" % PROCESS_SECONDS if status == 124 else \
                signal.Signals(status - 128).name
            if any(re.search(r"Pivor\.(vst3|lv2)/", frame) for frame in stack):
                raise CheckFailed("%s: crash (%s) in Pivor's code: %s\n%s" % (label, what, top_frames(stack),
                                                                        "\n".join(stack)))
            if not stack:
                raise CheckFailed("%s: crash (%s) without a stack to tell whose it is\n%s" % (label, what, tail))
            # Ardour's own frames only: run again when it came after a complete export.
            written = [os.path.basename(f) for f in sorted(glob.glob(os.path.join(out, "*.wav")))
                       if subprocess.run([self.checker, "complete", f], capture_output=True).returncode == 0]
            if not written:
                raise CheckFailed("%s: Ardour crashed (%s) before any complete export\n%s" % (label, what,
                                                                                        "\n".join(stack)))
            self.retried.append("%s, run %d: %s after writing %s: %s" % (label, run, what, " ".join(written),
                                                                         top_frames(stack)))
            print("retrying %s: Ardour crashed (%s) after a complete export" % (label, what), flush=True)
        raise CheckFailed("%s: Ardour crashed %d times in a row after its exports" % (label, MAX_RUNS))

    def check(self, verbose, label, *arguments):
        """One verdict of the checker; raises CheckFailed on a failure. Passes are printed for
        the first session; later sessions print one line for all of theirs."""
        result = subprocess.run([self.checker] + list(arguments), capture_output=True, text=True)
        if result.returncode != 0:
            raise CheckFailed("%s\n%s" % (label, result.stdout + result.stderr))
        if verbose:
            self.verdict.passed("%s: %s" % (label, result.stdout.strip().splitlines()[-1]))
        return 1

    def create(self, folder, label, values, mode="create", environment=None, extra=()):
        """A new session with Pivor set to values; returns the session's folder and the
        create step's."""
        host = subprocess.run([self.checker, "host-values", self.fmt] + values.split() + ["0"],
                              capture_output=True, text=True)
        if host.returncode != 0:
            raise CheckFailed("%s: host values for %s" % (label, values))
        session_dir = os.path.join(folder, "session")
        create = os.path.join(folder, "create")
        self.step(label + ", created", create,
                  [mode, session_dir, create, self.format, self.plugin, self.checker] + host.stdout.split()
                  + list(extra), environment)
        return session_dir, create

    def session(self, number):
        folder = os.path.join(self.work, self.format, "session-%d" % number)
        values = SETTINGS[(number - 1) % len(SETTINGS)]
        label = "%s session %d" % (self.format, number)
        verbose = number == 1
        checks = 0
        # The LV2's factory presets are Ardour's too: the first session loads one.
        preset = FACTORY_PRESET if number == 1 and self.format == "LV2" else None
        session_dir, create = self.create(folder, label, values, extra=[preset[0]] if preset else ())
        sources = open(os.path.join(create, "sources.txt")).read().split()
        if preset:
            name, preset_values, factor = preset
            checks += self.check(verbose, "%s: the factory preset %s loaded from Ardour's presets" % (label, name),
                                 "controls", self.fmt, os.path.join(create, "controls-preset.txt"),
                                 *(preset_values.split() + ["0"]))
            checks += self.check(verbose, "%s: with the preset's oversampling, %dx" % (label, factor), "latency",
                                 str(factor), os.path.join(create, "latency-preset.txt"))
        checks += self.check(verbose, label + ": with oversampling off, no latency", "latency", "1",
                             os.path.join(create, "latency-set.txt"))
        checks += self.check(verbose, label + ": on insertion, Pivor's defaults", "controls", self.fmt,
                             os.path.join(create, "controls-defaults.txt"), *(DEFAULTS.split() + ["0"]))
        checks += self.check(verbose, "%s: set from the host to %s" % (label, values), "controls", self.fmt,
                             os.path.join(create, "controls-set.txt"), *(values.split() + ["0", "0"]))
        checks += self.check(verbose, label + ": the render matches the reference", "compare", "formula", self.fmt,
                             os.path.join(create, "controls-set.txt"), *sources, os.path.join(create, "create.wav"))

        bypass = "1" if number == 1 else "0"
        reopen = os.path.join(folder, "reopen")
        self.step(label + ", reopened", reopen,
                  ["reopen", session_dir, reopen, self.format, self.plugin, self.checker, bypass])
        sources = open(os.path.join(reopen, "sources.txt")).read().split()
        checks += self.check(verbose, "%s: reopened in a new process, still %s" % (label, values), "controls",
                             self.fmt, os.path.join(reopen, "controls-reopened.txt"), *(values.split() + ["0", "0"]))
        checks += self.check(verbose, label + ": after reopening the render matches the reference", "compare",
                             "formula", self.fmt, os.path.join(reopen, "controls-reopened.txt"), *sources,
                             os.path.join(reopen, "reopen.wav"))
        if bypass == "1":
            identity = lambda what, wav: self.check(True, label + ": " + what, "compare", "identity", self.fmt,
                                                    "none", *sources, os.path.join(reopen, wav))
            identity("deactivated by Ardour, the plug-in passes audio bit for bit", "daw-deactivated.wav")
            self.check(True, "%s: disabled by Ardour through the host's bypass, the values kept" % label,
                       "controls", self.fmt, os.path.join(reopen, "controls-daw-disabled.txt"),
                       *(values.split() + ["0", "1"]))
            identity("disabled by Ardour, the plug-in passes audio bit for bit", "daw-disabled.wav")
            self.check(True, label + ": Pivor's own Bypass set on from the host", "controls", self.fmt,
                       os.path.join(reopen, "controls-own-bypass.txt"), *(values.split() + ["1", "0"]))
            identity("with Pivor's own Bypass on, audio passes bit for bit", "own-bypass.wav")
        else:
            self.verdict.passed("%s (%s): %d checks" % (label, values, checks))
        shutil.rmtree(folder)  # a session and its renders take a few megabytes

    def oversample_saved_session(self, session_dir):
        """The VST3's oversampling put into a saved session's state of Pivor (the
        chunk Ardour keeps, base 64 in the session file), as a session saved after a
        choice on Pivor's panel holds it."""
        path = os.path.join(session_dir, "pivor.ardour")
        text = open(path).read()
        found = re.findall(r"<chunk>([^<]*)</chunk>", text)
        if len(found) != 1:
            raise CheckFailed("the session holds %d plug-in states, not Pivor's alone" % len(found))
        chunk = os.path.join(self.work, "chunk.bin")
        with open(chunk, "wb") as f:
            f.write(base64.b64decode(found[0]))
        result = subprocess.run([self.checker, "oversampled-chunk", chunk, str(OVERSAMPLING), str(RENDERING)],
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise CheckFailed("changing the session's state: " + result.stdout + result.stderr)
        with open(chunk, "rb") as f:
            changed = base64.b64encode(f.read()).decode()
        with open(path, "w") as f:
            f.write(text.replace("<chunk>%s</chunk>" % found[0], "<chunk>%s</chunk>" % changed))

    def chosen_session(self):
        """Oversampling, a setting that a host keeps only inside Pivor's state. In the LV2
        chosen while the session runs on Ardour's generic controls (the LV2 parameters'
        property controls: headless Ardour shows no panel to click), Ardour reports
        the new latency; in the VST3 put into the saved session's state. Saved, the session
        reopens with the factor, its latency reported and made up for, through Ardour's
        own next save too. A factor for rendering is chosen with it: Ardour's exports run
        faster than real time, and must be Pivor's output at that factor, lined up to
        the sample. In the VST3, Ardour's own bypass goes through the wrapper's bypass
        switch, in the LV2 through its enabled port: it must keep the audio in time.
        (Ardour 7.3's Lua cannot read whether it
        marked the session modified; the tests of the notifications themselves are in
        the in-process hosts.)"""
        folder = os.path.join(self.work, self.format, "oversampled")
        values = SETTINGS[0]
        label = "%s session with %dx oversampling chosen, %dx when rendering" % (self.format, OVERSAMPLING,
                                                                                  RENDERING)
        latency = subprocess.run([self.checker, "latency-of", str(OVERSAMPLING)], capture_output=True, text=True,
                                 check=True).stdout.strip()
        if self.format == "LV2":
            session_dir, chosen = self.create(folder, label, values, "choose",
                                              extra=[latency, str(OVERSAMPLING), str(RENDERING)])
            self.check(True, "%s while the session plays: Ardour reports the playback factor's latency" % label,
                       "latency", str(OVERSAMPLING), os.path.join(chosen, "latency-chosen.txt"))
        else:
            # Headless Ardour hangs loading a VST3 preset while a session runs (JUCE's
            # controller tells it the parameters changed, and Ardour waits for its GUI
            # loop, which ardour7-lua has not): the session is saved with the choice
            # in Pivor's state instead, as after a choice on the panel.
            session_dir, chosen = self.create(folder, label, values, "choose", extra=[latency, "-"])
            self.oversample_saved_session(session_dir)
        for number, what in enumerate(["reopened", "saved by Ardour, reopened again"]):
            out = os.path.join(folder, "reopen-%d" % number)
            bypass = "1" if number == 0 else "0"
            self.step("%s, %s" % (label, what), out,
                      ["reopen", session_dir, out, self.format, self.plugin, self.checker, bypass])
            sources = open(os.path.join(out, "sources.txt")).read().split()
            controls = os.path.join(out, "controls-reopened.txt")
            self.check(True, "%s, %s: the latency" % (label, what), "latency", str(OVERSAMPLING),
                       os.path.join(out, "latency-reopened.txt"))
            self.check(True, "%s, %s: still %s" % (label, what, values), "controls", self.fmt, controls,
                       *(values.split() + ["0", "0"]))
            self.check(True, "%s, %s: the export is Pivor's at %dx, in time" % (label, what, RENDERING),
                       "compare", "oversampled-%d" % RENDERING, self.fmt, controls, *sources,
                       os.path.join(out, "reopen.wav"))
            if bypass == "1":
                self.check(True, "%s: disabled by Ardour through the host's bypass, audio passes in time, bit "
                           "for bit" % label, "compare", "identity", self.fmt, "none", *sources,
                           os.path.join(out, "daw-disabled.wav"))
                self.check(True, "%s: disabled by Ardour, the host's bypass reads on" % label, "controls",
                           self.fmt, os.path.join(out, "controls-daw-disabled.txt"), *(values.split() + ["0", "1"]))
                self.check(True, "%s: Pivor's own Bypass, audio passes in time, bit for bit" % label, "compare",
                           "identity", self.fmt, "none", *sources, os.path.join(out, "own-bypass.wav"))
        shutil.rmtree(folder)

    def main(self):
        started = time.monotonic()
        try:
            if self.format == "VST3":
                # Headless Ardour reads only its plug-in cache, which the scanner writes.
                copy = os.path.join(self.ardour.env["HOME"], ".vst3", "Pivor.vst3")
                self.install_bundle(copy)
                scan = subprocess.run([SCANNER, "-f", "-q", copy], env=self.ardour.env, capture_output=True,
                                      text=True)
                cache = glob.glob(os.path.join(self.ardour.env["XDG_CACHE_HOME"], "ardour7", "vst", "*.v3i"))
                listed = any('name="Pivor"' in open(f, errors="replace").read() for f in cache)
                if not self.verdict.expect(scan.returncode == 0 and listed, "VST3: Ardour's scanner lists Pivor",
                                           detail=scan.stdout + scan.stderr):
                    return self.verdict.status()
            else:
                # Ardour finds LV2 bundles through LV2_PATH (lilv), so only the copy counts.
                self.ardour.env["LV2_PATH"] = os.path.join(self.work, "lv2")
                self.install_bundle(os.path.join(self.work, "lv2", "Pivor.lv2"))
            for number in range(1, self.sessions + 1):
                self.session(number)
            self.chosen_session()
            self.verdict.passed("%s: %d sessions created, saved, reopened and closed (%d s)"
                     % (self.format, self.sessions, time.monotonic() - started))
        except CheckFailed as failure:
            self.verdict.failed(str(failure))
        finally:
            print("Ardour crashes after a complete export, run again: %d" % len(self.retried))
            for report in self.retried:
                print("  " + report)
            print("crash stacks from %s" % ("core files" if self.ardour.cores else "gdb"))
            shutil.rmtree(self.work, ignore_errors=True)
        return self.verdict.status()


def main():
    if len(sys.argv) != 6 or sys.argv[1] not in ("VST3", "LV2") or not sys.argv[5].isdigit() \
            or int(sys.argv[5]) < 1:
        print(__doc__)
        return 2
    fmt, bundle, lv2_uri, checker, sessions = sys.argv[1:6]
    bundle = os.path.realpath(bundle.rstrip("/"))
    if fmt == "LV2":
        bundle = os.path.join(bundle, "Pivor.lv2") if not bundle.endswith("Pivor.lv2") else bundle
    try:
        return Run(fmt, bundle, lv2_uri, os.path.realpath(checker), int(sessions)).main()
    except CheckFailed as failure:
        print("FAIL " + str(failure))
        return 1


if __name__ == "__main__":
    sys.exit(main())
