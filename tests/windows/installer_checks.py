#!/usr/bin/python3
"""The setup program and what it installs, under wine in a 64-bit prefix of their own
that the test Windows.InstallerPrefix makes anew on every run:

  installer_checks.py CHECK WINE_PREFIX WORK_DIR SETUP.exe PRODUCT COMPANY VERSION APP.exe BUNDLE LICENSE
      CHECK is setup-integrity  damaged copies of the setup program change nothing
               install          a silent install puts everything in place, nothing else
               reinstall        installing again replaces the install in place
               uninstall        the uninstaller takes it all away, the settings stay
  installer_checks.py installed-app PRODUCT WINE_PREFIX WORK_DIR LINUX_TOOLS
                                the installed app starts from its Start-menu shortcut
  installer_checks.py installed-vst3 WINE_PREFIX WORK_DIR PROBE.exe VENDOR PRODUCT SUBCATEGORIES VERSION
                                the probe lists the installed VST3 from the VST3 folder

APP.exe, BUNDLE and LICENSE are the build's own files, which the installed ones must
equal byte for byte: an installer left over from an earlier build fails. The checks run
in turn; before installing, install records the clean prefix's files and uninstall
entries in the prefix's own folder (outside drive C:), for the later checks to compare
with. WORK_DIR keeps the logs and listings. Prints what it read, then a PASS or FAIL line
for each thing it checks; exits 0 when all hold, 1 otherwise, and 2 on bad usage.
"""
import os
import re
import shutil
import struct
import sys

import shortcut
from wine_session import (WINDOW_SECONDS, CheckFailed, Installed, WineSession, drive_c_path, full_key,
                          line_diff, parse_registry, read_text, run_command, same_file, sorted_c, tree_differences)


class SetupCheck(WineSession):
    """A check of the setup program, with the build's files to compare with, the places
    where the setup puts them and the record of the clean prefix."""

    def __init__(self, verdict, prefix, work, setup, product, company, version, app, bundle, license):
        if not os.path.isfile(setup):
            raise CheckFailed("no %s: scripts/windows/build.sh makes it" % setup)
        super().__init__(verdict, prefix, work)
        self.setup, self.product, self.company, self.version = setup, product, company, version
        self.built_app, self.built_bundle, self.built_license = app, bundle, license
        self.installed = Installed(product)
        self.clean_files = os.path.join(prefix, "pivor-clean.files")
        self.clean_entries = os.path.join(prefix, "pivor-clean.entries")

    def clean_record(self):
        """The clean prefix's files (a list) and uninstall entries (as reg prints them)."""
        if not (os.path.isfile(self.clean_files) and os.path.isfile(self.clean_entries)):
            raise CheckFailed("no record of the prefix before installing (the test Windows.Install makes it)")
        return read_text(self.clean_files).splitlines(), read_text(self.clean_entries)

    def uninstall_entries_named(self):
        """The keys under Uninstall whose DisplayName is the product's."""
        return [key for key, values in parse_registry(self.uninstall_entries()).items()
                if values.get("DisplayName") == ("REG_SZ", self.product)]

    def expected_files(self):
        """The clean prefix's files and folders and what an install adds to them."""
        installed = self.installed
        files, _ = self.clean_record()
        files += [drive_c_path(path) for path in (installed.folder, installed.app, installed.license,
                                                  installed.uninstaller, installed.vst3_folder, installed.shortcut)]
        # The bundle's own folder and every file and folder in it.
        bundle = drive_c_path(installed.bundle)
        files.append(bundle)
        for folder, dirs, names in os.walk(self.built_bundle):
            files += [bundle + "/" + os.path.relpath(os.path.join(folder, name), self.built_bundle)
                      for name in dirs + names]
        return sorted_c(files)

    def compare_files(self, expected, what, extra):
        """Drive C: against the expected list, both kept in WORK with their differences."""
        found = self.drive_c_files()
        self.write_lines("expected.files", expected)
        self.write_lines("found.files", found)
        diff = line_diff(expected, found, "expected.files", "found.files")
        with open(self.path("files.diff"), "w") as f:
            f.write(diff)
        self.verdict.expect(not diff, "the files on C: are %s" % what,
                            "the files on C: are not %s (- missing, + %s):\n%s" % (what, extra, diff.rstrip()))

    def check_installed(self):
        """The prefix holds Pivor as one silent install leaves it. Files: the clean prefix's
        and the installed ones, nothing else, and those equal to the build's. Windows: one
        uninstall entry with all its values, one Start-menu shortcut, starting the installed
        app with the app's icon."""
        verdict, installed, product = self.verdict, self.installed, self.product
        self.compare_files(self.expected_files(), "the clean prefix's and the installed ones", "extra")
        verdict.expect(same_file(self.built_app, self.unix_path(installed.app)),
                       "the installed %s.exe is the build's" % product,
                       "the installed %s.exe is not the build's (an installer from an earlier build?)" % product)
        verdict.expect(same_file(self.built_license, self.unix_path(installed.license)),
                       "the installed LICENSE.txt is LICENSE", "the installed LICENSE.txt is not LICENSE")
        differences = tree_differences(self.built_bundle, self.unix_path(installed.bundle))
        for difference in differences:
            print(difference)
        verdict.expect(not differences, "the installed bundle is the build's",
                       "the installed bundle is not the build's")

        keys = self.uninstall_entries_named()
        verdict.require(keys == [full_key(installed.uninstall_key)],
                        "one uninstall entry named %s, %s" % (product, installed.uninstall_key),
                        "expected one uninstall entry named %s, %s; found: %s"
                        % (product, installed.uninstall_key, " ".join(keys) or "none"))
        values = self.registry_values(installed.uninstall_key)
        for name in sorted(values):
            print("entry: %s=%s" % (name, values[name]))
        wanted = {"DisplayName": product, "Publisher": self.company, "DisplayVersion": self.version,
                  "DisplayIcon": installed.app + ",0", "InstallLocation": installed.folder,
                  "UninstallString": '"%s"' % installed.uninstaller,
                  "QuietUninstallString": '"%s" /S' % installed.uninstaller}
        for name, value in wanted.items():
            verdict.expect(values.get(name) == value, "the entry's %s is '%s'" % (name, value),
                           "the entry's %s is '%s', not '%s'" % (name, values.get(name, "(none)"), value))
        # EstimatedSize, in KiB, is what the installed files take: rounded down once for the
        # program folder and once for the bundle.
        size = 0
        for top in (installed.folder, installed.bundle):
            for folder, _, names in os.walk(self.unix_path(top)):
                size += sum(os.lstat(os.path.join(folder, name)).st_size for name in names
                            if os.path.isfile(os.path.join(folder, name))
                            and not os.path.islink(os.path.join(folder, name)))
        estimated = values.get("EstimatedSize")
        verdict.require(isinstance(estimated, int), "the entry has an EstimatedSize",
                        "the entry has no EstimatedSize (a REG_DWORD)")
        verdict.expect(estimated * 1024 <= size < (estimated + 2) * 1024,
                       "EstimatedSize, %d KiB, is what the installed files take, %d bytes" % (estimated, size),
                       "EstimatedSize is %d KiB; the installed files take %d bytes" % (estimated, size))

        link = self.unix_path(installed.shortcut)
        try:
            with open(link, "rb") as f:
                fields = shortcut.read(f.read())
        except (OSError, ValueError, struct.error, IndexError) as error:
            raise CheckFailed("cannot read the shortcut %s: %s" % (installed.shortcut, error)) from None
        names = ["target", "arguments", "working_dir", "icon", "icon_index"]
        for name in names:
            print("shortcut: %s=%s" % (name, fields[name]))
        expected = {"target": installed.app, "arguments": "", "working_dir": installed.folder,
                    "icon": installed.app, "icon_index": "0"}
        verdict.expect(all(fields[name] == expected[name] for name in names),
                       "the shortcut starts the installed app, in its folder, with its icon",
                       "the shortcut is not the one expected:\n"
                       + "\n".join("%s=%s" % (name, expected[name]) for name in names))


def setup_integrity(verdict, *arguments):
    """A setup program damaged on its way to the user (cut short, or one byte changed)
    fails NSIS's own check of its contents: it ends with status 2, NSIS's status for a
    setup that stopped on an error, shows nothing (it runs silently) and changes nothing,
    even when told to skip the check (/NCRC, which this installer ignores)."""
    with SetupCheck(verdict, *arguments) as check:
        with open(check.setup, "rb") as f:
            setup = f.read()
        middle = len(setup) // 2
        # Cut at half, as a download that broke off.
        with open(check.path("cut-short-setup.exe"), "wb") as f:
            f.write(setup[:middle])
        # One byte in the middle of the packed files turned into its complement.
        changed = bytearray(setup)
        changed[middle] ^= 0xFF
        with open(check.path("one-byte-changed-setup.exe"), "wb") as f:
            f.write(changed)
        with open(check.path("one-byte-changed-setup.exe"), "rb") as f:
            written = f.read()
        if len(written) != len(setup) or sum(a != b for a, b in zip(written, setup)) != 1:
            raise CheckFailed("changing one byte of the copy went wrong")

        before_files, before_entries = check.drive_c_files(), check.uninstall_entries()
        check.write_lines("before.files", before_files)
        check.write_lines("before.entries", before_entries.splitlines())
        damaged = [("cut-short-setup.exe", "/S"), ("one-byte-changed-setup.exe", "/S"),
                   ("one-byte-changed-setup.exe", "/S", "/NCRC")]
        for run, (name, *options) in enumerate(damaged, 1):
            check.expect_exit(2, "run-%d.log" % run, check.path(name), *options)
            verdict.passed("%s %s: status 2" % (name, " ".join(options)))
        # Let anything the runs started end, before looking.
        check.wait_for_prefix_to_settle("the damaged setups ended")
        after_files, after_entries = check.drive_c_files(), check.uninstall_entries()
        check.write_lines("after.files", after_files)
        check.write_lines("after.entries", after_entries.splitlines())
        diff = line_diff(before_files, after_files, "before.files", "after.files")
        verdict.expect(not diff, "the files on C: are unchanged",
                       "a damaged setup program changed files on C:\n" + diff.rstrip())
        diff = line_diff(before_entries.splitlines(), after_entries.splitlines(), "before.entries", "after.entries")
        verdict.expect(not diff, "the uninstall entries are unchanged",
                       "a damaged setup program changed the uninstall entries:\n" + diff.rstrip())


def install(verdict, *arguments):
    """A silent install (/S) into a prefix that never had Pivor: the app in Program Files,
    the VST3 bundle in Common Files\\VST3, the Start-menu shortcut and the uninstall entry,
    and nothing else anywhere on drive C: (check_installed). Records the clean prefix
    first, for reinstall and uninstall to compare with."""
    with SetupCheck(verdict, *arguments) as check:
        installed = check.installed
        verdict.require(not os.path.exists(check.unix_path(installed.folder)),
                        "%s is not there before installing" % installed.folder,
                        "%s is there before installing" % installed.folder)
        check.write_lines(check.clean_files, check.drive_c_files())
        entries = check.uninstall_entries()
        with open(check.clean_entries, "w") as f:
            f.write(entries)
        verdict.require(full_key(installed.uninstall_key) not in entries.splitlines(),
                        "the prefix has no uninstall entry %s before installing" % installed.uninstall_key,
                        "the prefix has an uninstall entry %s before installing" % installed.uninstall_key)

        check.expect_exit(0, "setup.log", check.setup, "/S")
        verdict.passed("the setup program ends with status 0")
        check.check_installed()


def reinstall(verdict, *arguments):
    """The setup program run again over an install replaces it in place: afterwards the
    prefix holds exactly what one install leaves, with one uninstall entry and one
    shortcut, and a file that only the earlier install's bundle had is gone (a later
    version's bundle may well lack a file an earlier one shipped)."""
    with SetupCheck(verdict, *arguments) as check:
        installed_bundle = check.unix_path(check.installed.bundle)
        verdict.require(os.path.isdir(installed_bundle), "%s is installed" % check.installed.bundle,
                        "nothing installed to install over: no %s (the test Windows.Install installs it)"
                        % check.installed.bundle)
        stale = os.path.join(installed_bundle, "Contents", "Resources", "moduleinfo.json")
        os.makedirs(os.path.dirname(stale), exist_ok=True)
        with open(stale, "w") as f:
            f.write('{ "Name": "from an earlier install" }\n')

        check.expect_exit(0, "setup.log", check.setup, "/S")
        verdict.passed("the setup program ends with status 0")
        verdict.expect(not os.path.exists(stale), "the earlier install's moduleinfo.json is gone from the bundle",
                       "the earlier install's moduleinfo.json is still in the bundle")
        check.check_installed()


def uninstall(verdict, *arguments):
    """The uninstaller, started as Apps & features starts it silently (the entry's
    QuietUninstallString), takes away everything the install put in place: drive C: and
    the uninstall entries are as they were before installing. The user's settings in
    %APPDATA%\\Pivor stay as they were, for a later install."""
    with SetupCheck(verdict, *arguments) as check:
        clean_files, clean_entries = check.clean_record()
        quiet = check.registry_values(check.installed.uninstall_key).get("QuietUninstallString", "")
        uninstaller = re.fullmatch(r'"([^"]+)" /S', quiet)
        verdict.require(uninstaller, "the entry's QuietUninstallString is %s" % quiet,
                        "QuietUninstallString '%s' is not '\"PROGRAM\" /S'" % quiet)

        # Settings as the app leaves them, here some bytes of no meaning to anyone else.
        settings = check.settings_file()
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        with open(settings, "wb") as f:
            f.write(os.urandom(512))
        shutil.copyfile(settings, check.path("settings-before"))

        check.expect_exit(0, "uninstall.log", uninstaller.group(1), "/S")
        verdict.passed("the uninstaller ends with status 0")
        # The uninstaller started above copies itself to the temporary folder, starts the
        # copy and returns at once; the copy does the work. Once it ends, nothing runs in
        # the prefix and its server goes.
        check.wait_for_prefix_to_settle("the uninstaller started")

        verdict.expect(same_file(check.path("settings-before"), settings), "the settings are kept",
                       "the settings in %s did not stay as they were" % settings)
        # What is on C: now: the clean prefix's and the settings.
        listed = "./" + os.path.relpath(settings, os.path.join(check.prefix, "drive_c"))
        check.compare_files(sorted_c(clean_files + [os.path.dirname(listed), listed]),
                            "the clean prefix's and the settings", "left behind")
        entries = check.uninstall_entries()
        with open(check.path("found.entries"), "w") as f:
            f.write(entries)
        diff = line_diff(clean_entries.splitlines(), entries.splitlines(), "clean.entries", "found.entries")
        verdict.expect(not diff, "the uninstall entries are as before installing",
                       "the uninstall entries are not as they were before installing (+ left behind):\n"
                       + diff.rstrip())


def installed_app(verdict, product, prefix, work, linux_tools):
    """The installed app, started the way a user starts it, from its Start-menu shortcut:
    the window that shows belongs to the program in its installed place, which runs in
    that folder, and its editor is painted at the bottom of the window, inside its border."""
    installed = Installed(product)
    with WineSession(verdict, prefix, work, linux_tools) as session:
        session.first_start()
        verdict.require(os.path.isfile(session.unix_path(installed.shortcut)),
                        "the Start menu has %s" % installed.shortcut,
                        "no %s (the test Windows.Install installs it)" % installed.shortcut)
        # start opens the shortcut as Explorer does and returns once the app has started.
        session.expect_exit(0, "start.log", "start", installed.shortcut, seconds=WINDOW_SECONDS)
        session.app_window = session.find_window("^%s$" % product, WINDOW_SECONDS)

        # The process that owns the window: wine names it by its Windows path.
        pid = session.window_pid(session.app_window)
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                program = f.read().split(b"\0")[0].decode(errors="replace")
            folder = os.readlink("/proc/%d/cwd" % pid)
        except OSError as error:
            raise CheckFailed("no command line or folder for process %d: %s" % (pid, error)) from None
        print("window %s: process %d, %s, in %s" % (session.app_window, pid, program, folder))
        verdict.require(program == installed.app, "the window is the installed app's, %s" % installed.app,
                        "the window is not the installed app's, %s" % installed.app)
        verdict.require(folder == session.unix_path(installed.folder), "the app runs in %s" % installed.folder,
                        "the app does not run in %s" % installed.folder)
        session.editor_in_place("installed-app-window")


def installed_vst3(verdict, prefix, work, probe, vendor, product, categories, version):
    """The installed VST3 plug-in where a Windows host looks for it: the VST3 folder in
    %CommonProgramFiles% holds Pivor's bundle (and, in this prefix, nothing else), and the
    probe lists the plug-in from there as from the build."""
    with WineSession(verdict, prefix, work) as session:
        common = session.expand("%CommonProgramFiles%")
        verdict.require(common.startswith("C:\\"), "%%CommonProgramFiles%% is %s" % common,
                        "%%CommonProgramFiles%% is '%s'" % common)
        folder = common + "\\VST3"
        unix_folder = session.unix_path(folder)
        bundles = sorted(name for name in os.listdir(unix_folder) if name.endswith(".vst3")) \
            if os.path.isdir(unix_folder) else []
        print("%s holds: %s" % (folder, " ".join(bundles)))
        verdict.require(bundles == [product + ".vst3"], "%s holds %s.vst3 alone" % (folder, product),
                        "expected %s.vst3 alone in %s (the test Windows.Install installs it)" % (product, folder))

        module = "%s\\%s.vst3\\Contents\\x86_64-win\\%s.vst3" % (folder, product, product)
        session.expect_exit(0, "probe.log", probe, module, vendor, product, categories, version)
        print(read_text(session.path("probe.log")).rstrip())
        verdict.passed("the probe lists the plug-in from %s" % module)


CHECKS = {
    "setup-integrity": (setup_integrity, 9),
    "install": (install, 9),
    "reinstall": (reinstall, 9),
    "uninstall": (uninstall, 9),
    "installed-app": (installed_app, 4),
    "installed-vst3": (installed_vst3, 7),
}

if __name__ == "__main__":
    sys.exit(run_command(__doc__, sys.argv, CHECKS))
