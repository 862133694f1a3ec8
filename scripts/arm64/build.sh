#!/usr/bin/env bash
# Cross-builds Pivor for Linux on arm64 (Raspberry Pi boards, pedalboards, ARM laptops)
# with Debian's arm64 toolchain: the app, pivor-render, the VST3 and the LV2, and the
# checks that scripts/arm64/test.sh runs under qemu-user; then packs them,
# pivor_<version>_arm64.deb in build-arm64/. One command from a fresh machine (root, or
# a user with sudo):
#   scripts/arm64/build.sh
# The build folder is build-arm64/, the preset arm64 of CMakePresets.json.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export CCACHE_BASEDIR="$root" # ccache shares compiles between clones in different folders
build="$root/build-arm64"
# Shared with every other JUCE compile on this machine: two cores, one JUCE build at a time.
lock=/tmp/pivor-juce-build.lock

"$root/scripts/arm64/install-deps.sh" build

(cd "$root" && cmake --preset arm64 >/dev/null)
(cd "$root" && flock "$lock" cmake --build --preset arm64)
(cd "$build" && cpack >"$build/cpack.log") || { tail -n 30 "$build/cpack.log" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
package="$build/pivor_${version}_arm64.deb"
artefacts="$build/Pivor_artefacts/Release"
for file in "$artefacts/Standalone/Pivor" "$build/tools/render/pivor-render" \
    "$artefacts/VST3/Pivor.vst3/Contents/aarch64-linux/Pivor.so" "$artefacts/LV2/Pivor.lv2/Pivor.so" \
    "$artefacts/LV2/Pivor.lv2/PivorUI.so" "$artefacts/CLAP/Pivor.clap" "$package"; do
    [ -f "$file" ] || { echo "missing: $file" >&2; exit 1; }
done
echo "arm64 app:     $artefacts/Standalone/Pivor"
echo "pivor-render:  $build/tools/render/pivor-render"
echo "arm64 VST3:    $artefacts/VST3/Pivor.vst3"
echo "arm64 LV2:     $artefacts/LV2/Pivor.lv2"
echo "arm64 CLAP:    $artefacts/CLAP/Pivor.clap"
echo "package:       $package"
