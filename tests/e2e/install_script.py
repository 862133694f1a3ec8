#!/usr/bin/python3
"""scripts/install.sh as a musician runs it: into a prefix, and for one user (a home
folder of the test's own). Every file must be where the script says; the desktop
entry must start the installed program; lv2ls must find the LV2 there; the VST3 must
load from there through JUCE's VST3 hosting, and the CLAP through the tests' CLAP host. Then --uninstall, with the same choice
of place, must remove every file the install listed and the folders that held only
them, and nothing else (a file of another plug-in stays).

  install_script.py SOURCE_DIR BUILD_DIR PLUGIN_HOST LV2_URI

PLUGIN_HOST is the program of the VST3 and CLAP host tests.

BUILD_DIR is the install build's folder, shared by both runs. Prints a PASS or FAIL
line per check; exits 1 if any failed.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from e2e import run_check

PROGRAMS = ["Pivor", "pivor-render"]
VST3 = "Pivor.vst3/Contents/x86_64-linux/Pivor.so"
LV2 = ["Pivor.lv2/manifest.ttl", "Pivor.lv2/Pivor.ttl", "Pivor.lv2/Pivor.so"]


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def main(checks, source, build, plugin_host, lv2_uri):
    work = tempfile.mkdtemp(prefix="pivor-install-script-")
    try:
        home = os.path.join(work, "home")
        os.makedirs(home)
        env = dict(os.environ, HOME=home, PIVOR_INSTALL_BUILD=build)
        script = os.path.join(source, "scripts", "install.sh")
        prefix = os.path.join(work, "prefix")

        for what, arguments, bin_dir, vst3_dir, lv2_dir, clap_dir, apps in [
                ("--prefix", ["--prefix", prefix], os.path.join(prefix, "bin"), os.path.join(prefix, "lib/vst3"),
                 os.path.join(prefix, "lib/lv2"), os.path.join(prefix, "lib/clap"),
                 os.path.join(prefix, "share/applications")),
                ("--user", ["--user"], os.path.join(home, ".local/bin"), os.path.join(home, ".vst3"),
                 os.path.join(home, ".lv2"), os.path.join(home, ".clap"),
                 os.path.join(home, ".local/share/applications"))]:
            result = run(["bash", script] + arguments, env=env)
            if not checks.expect(result.returncode == 0, "install.sh %s" % what,
                                 detail=result.stdout[-3000:] + result.stderr[-3000:]):
                continue
            files = [os.path.join(bin_dir, p) for p in PROGRAMS] + [os.path.join(vst3_dir, VST3)] + \
                [os.path.join(lv2_dir, f) for f in LV2] + [os.path.join(clap_dir, "Pivor.clap")] + \
                [os.path.join(apps, "pivor.desktop")]
            missing = [f for f in files if not os.path.isfile(f) or os.path.getsize(f) == 0]
            missing += [p for p in PROGRAMS if not os.access(os.path.join(bin_dir, p), os.X_OK)]
            checks.expect(not missing, "%s: every file in place" % what, detail="missing: " + " ".join(missing))
            told = all(d in result.stdout for d in (bin_dir, vst3_dir, lv2_dir, clap_dir))
            checks.expect(told, "%s: it says where everything went" % what, detail=result.stdout)

            listed = run(["lv2ls"], env=dict(env, LV2_PATH=lv2_dir))
            checks.expect(lv2_uri in listed.stdout.split(), "%s: lv2ls finds the LV2 in %s" % (what, lv2_dir),
                          detail=listed.stdout + listed.stderr)
            loaded = run([plugin_host, "--gtest_filter=Vst3Host.ShowsTheSixParametersInOrder"],
                         env=dict(env, PIVOR_VST3_BUNDLE=os.path.join(vst3_dir, "Pivor.vst3")))
            checks.expect(loaded.returncode == 0 and "[  PASSED  ] 1 test" in loaded.stdout,
                          "%s: the VST3 loads from %s through JUCE's hosting" % (what, vst3_dir),
                          detail=loaded.stdout[-2000:] + loaded.stderr[-2000:])
            loaded = run([plugin_host, "--gtest_filter=ClapHost.Describes*"],
                         env=dict(env, PIVOR_CLAP_BINARY=os.path.join(clap_dir, "Pivor.clap")))
            checks.expect(loaded.returncode == 0 and "[  PASSED  ] 1 test" in loaded.stdout,
                          "%s: the CLAP loads from %s in the tests' CLAP host" % (what, clap_dir),
                          detail=loaded.stdout[-2000:] + loaded.stderr[-2000:])
            entry = open(os.path.join(apps, "pivor.desktop")).read()
            checks.expect("\nExec=%s\n" % os.path.join(bin_dir, "Pivor") in entry,
                          "%s: the desktop entry starts %s" % (what, os.path.join(bin_dir, "Pivor")), detail=entry)

            # Beside Pivor's, a file of someone else's that must stay.
            other = os.path.join(lv2_dir, "other.lv2", "manifest.ttl")
            os.makedirs(os.path.dirname(other), exist_ok=True)
            open(other, "w").write("# another plug-in\n")
            listed_files = open(os.path.join(os.path.dirname(apps), "pivor", "installed-files")).read().split()
            removed = run(["bash", script, "--uninstall"] + arguments, env=env)
            left = [f for f in listed_files if os.path.lexists(f)]
            bundles = [b for b in (os.path.join(vst3_dir, "Pivor.vst3"), os.path.join(lv2_dir, "Pivor.lv2"),
                                   os.path.join(clap_dir, "Pivor.clap")) if os.path.exists(b)]
            checks.expect(removed.returncode == 0 and not left and not bundles and os.path.isfile(other),
                          "%s: --uninstall removes the %d files it lists, and nothing else" % (what, len(listed_files)),
                          detail=removed.stdout + removed.stderr + "\nleft: " + " ".join(left + bundles))
            checks.expect("files removed" in removed.stdout, "%s: --uninstall says what it did: %s"
                          % (what, removed.stdout.strip()), detail=removed.stdout)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_check(__doc__, sys.argv, main, 4))
