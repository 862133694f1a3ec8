#!/usr/bin/env bash
# Checks the cross-built Windows app and VST3 (build them first with
# scripts/windows/build.sh): CTest in the Windows build folder runs the tests of
# tests/windows/ (its CMakeLists.txt lists them), from the files' imports, version block,
# icons and manifest to the app and the VST3 under wine, and the installer and the
# portable zip: installed, started, installed again and uninstalled in a prefix of their own.
#
# Some read the app's screen and settings with tools of the Linux build, which must be
# built in build/ (the preset default). The Windows build folder is build-windows/
# (the preset windows), and ctest --preset windows runs the same checks.
# PIVOR_SKIP_WINDOWS=1 skips it all.
set -euo pipefail

if [ "${PIVOR_SKIP_WINDOWS:-}" = 1 ]; then
    echo "PIVOR_SKIP_WINDOWS=1: skipping the Windows checks"
    exit 0
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build-windows"

"$root/scripts/windows/install-deps.sh" test
app="$build/Pivor_artefacts/Release/Standalone/Pivor.exe"
plugin="$build/Pivor_artefacts/Release/VST3/Pivor.vst3"
if [ ! -f "$build/CMakeCache.txt" ] || [ ! -f "$app" ] || [ ! -d "$plugin" ] ||
    ! compgen -G "$build/packages/*-win64-setup.exe" >/dev/null ||
    ! compgen -G "$build/packages/*-win64-portable.zip" >/dev/null; then
    echo "No Windows build in $build: run scripts/windows/build.sh first" >&2
    exit 1
fi

cd "$root"
exec ctest --preset windows
