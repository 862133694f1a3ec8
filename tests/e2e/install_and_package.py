#!/usr/bin/python3
"""Installation as a user or a distribution meets it: cmake --install into a prefix,
the per-user plug-in install, and the Debian package built by CPack, read back with
dpkg-deb, unpacked into a throw-away root and judged by Debian's lintian.

  install_and_package.py BUILD_DIR VERSION [ARCHITECTURE]

ARCHITECTURE is Debian's name for the machine built for: amd64 (the default) or, for
the cross build, arm64.
Prints a PASS or FAIL line per check; exits 1 if any failed.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from e2e import run_check

VST3_FOLDERS = {"amd64": "x86_64-linux", "arm64": "aarch64-linux"}
LAYOUT = [
    "bin/Pivor",
    "bin/pivor-render",
    "lib/vst3/Pivor.vst3/Contents/{vst3_arch}/Pivor.so",
    "lib/lv2/Pivor.lv2/manifest.ttl",
    "lib/lv2/Pivor.lv2/Pivor.ttl",
    "lib/lv2/Pivor.lv2/Pivor.so",
    "lib/clap/Pivor.clap",
    "share/applications/pivor.desktop",
    "share/icons/hicolor/512x512/apps/pivor.png",
    "share/doc/pivor/copyright",
    "share/doc/pivor/changelog.gz",
    "share/man/man1/Pivor.1.gz",
    "share/man/man1/pivor-render.1.gz",
]


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def check_layout(checks, root, what, architecture):
    layout = [f.format(vst3_arch=VST3_FOLDERS[architecture]) for f in LAYOUT]
    missing = [f for f in layout
               if not os.path.isfile(os.path.join(root, f)) or os.path.getsize(os.path.join(root, f)) == 0]
    if not os.access(os.path.join(root, "bin/Pivor"), os.X_OK):
        missing.append("(bin/Pivor not executable)")
    checks.expect(not missing, "%s: every file in place" % what, detail="missing " + " ".join(missing))


def main(checks, build, version, architecture="amd64"):
    build = os.path.realpath(build)
    work = tempfile.mkdtemp(prefix="pivor-install-")
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home)
    try:
        # 1. cmake --install into a prefix.
        prefix = os.path.join(work, "prefix")
        result = run(["cmake", "--install", build, "--prefix", prefix], env=env)
        checks.expect(result.returncode == 0, "cmake --install", detail=result.stderr)
        check_layout(checks, prefix, "cmake --install", architecture)
        checks.expect(not os.path.exists(os.path.join(home, ".vst3")), "a normal install leaves the home folder alone")
        result = run(["desktop-file-validate", os.path.join(prefix, "share/applications/pivor.desktop")])
        checks.expect(result.returncode == 0 and not result.stdout.strip(), "the desktop entry validates",
                      detail=result.stdout + result.stderr)

        # 2. The plug-ins for the current user only.
        result = run(["cmake", "--install", build, "--component", "user-plugins"], env=env)
        checks.expect(result.returncode == 0
                      and os.path.getsize(os.path.join(home, ".vst3/Pivor.vst3/Contents", VST3_FOLDERS[architecture], "Pivor.so")) > 0
                      and os.path.getsize(os.path.join(home, ".lv2/Pivor.lv2/Pivor.so")) > 0
                      and os.path.getsize(os.path.join(home, ".clap/Pivor.clap")) > 0,
                      "user-plugins: ~/.vst3, ~/.lv2 and ~/.clap", detail=result.stderr)

        # 3. The Debian package.
        package = os.path.join(work, "package")
        result = run(["cpack", "-B", package], cwd=build, env=env)
        deb = os.path.join(package, "pivor_%s_%s.deb" % (version, architecture))
        if not checks.expect(result.returncode == 0 and os.path.isfile(deb), "package built: " + os.path.basename(deb),
                             detail=result.stdout[-2000:] + result.stderr):
            return

        def field(name):
            return run(["dpkg-deb", "-f", deb, name]).stdout.strip()

        checks.expect([field("Package"), field("Version"), field("Architecture")] == ["pivor", version, architecture],
                      "control: pivor %s %s" % (version, architecture))
        checks.expect(field("Built-Using").startswith("juce (= "), "Built-Using: " + field("Built-Using"))
        depends = field("Depends")
        wanted = [lib for lib in ("libc6", "libstdc++6", "libfreetype6", "libasound2") if lib not in depends]
        unwanted = [lib for lib in ("curl", "webkit", "gtk") if lib in depends]
        checks.expect(not wanted and not unwanted, "Depends: " + depends,
                      detail="lacks %s; pulls in what the program does not use: %s" % (wanted, unwanted))
        root = os.path.join(work, "root")
        result = run(["dpkg", "-x", deb, root])
        checks.expect(result.returncode == 0, "the package unpacks", detail=result.stderr)
        check_layout(checks, os.path.join(root, "usr"), "package contents", architecture)

        # As Debian judges packages: no error and no warning (informational notes
        # are not asked for).
        result = run(["lintian", "--no-tag-display-limit", deb])
        problems = [line for line in result.stdout.splitlines() if line.startswith(("E:", "W:"))]
        checks.expect(not problems and result.returncode == 0, "lintian: no error or warning",
                      detail="\n".join(problems) or result.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_check(__doc__, sys.argv, main, 3 if len(sys.argv) == 4 else 2))
