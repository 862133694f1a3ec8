#!/usr/bin/env bash
# Installs what is missing, builds everything (plug-ins, tests, benchmarks) and runs
# the whole test suite. GUI tests get a virtual display when there is none.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# ccache shares compiles between clones of the project in different folders.
export CCACHE_BASEDIR="$root"

# The build trees are CMakePresets.json's presets, in order: default (build/), the
# sanitizers' asan and tsan, windows and arm64. `ctest --preset NAME` runs one alone.
"$root/scripts/install-deps.sh" test
cmake --preset default >/dev/null
cmake --build --preset default

status=0
# A virtual display where there is none, with room for an editor at twice its size.
if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1920x1200x24" ctest --preset default || status=1
else
    ctest --preset default || status=1
fi

# The sanitizer builds and the fuzzers. PIVOR_SKIP_SANITIZERS=1 leaves them out.
if [ "${PIVOR_SKIP_SANITIZERS:-0}" != 1 ]; then
    if [ -z "${DISPLAY:-}" ]; then
        xvfb-run -a -s "-screen 0 1920x1200x24" bash "$root/scripts/sanitizers.sh" || status=1
    else
        bash "$root/scripts/sanitizers.sh" || status=1
    fi
fi

# The Windows app and VST3, cross-built with mingw-w64 and started under wine.
# PIVOR_SKIP_WINDOWS=1 leaves them out on a desktop where that is not wanted.
if [ "${PIVOR_SKIP_WINDOWS:-0}" != 1 ]; then
    { bash "$root/scripts/windows/build.sh" && bash "$root/scripts/windows/test.sh"; } || status=1
fi
# Linux on arm64, cross-built with Debian's toolchain and checked under qemu-user.
# PIVOR_SKIP_ARM64=1 leaves it out.
if [ "${PIVOR_SKIP_ARM64:-0}" != 1 ]; then
    { bash "$root/scripts/arm64/build.sh" && bash "$root/scripts/arm64/test.sh"; } || status=1
fi
exit $status
