#!/usr/bin/env bash
# Cross-builds the 64-bit Windows Pivor app (Pivor.exe) and VST3 (Pivor.vst3) on Debian
# bookworm with mingw-w64, and packs them: an installer made with NSIS
# (Pivor-<version>-win64-setup.exe) and a portable zip, both in packages/ of the build
# folder. One command from a fresh machine (root, or a user with sudo):
#   scripts/windows/build.sh
# Installs what is missing from Debian, builds static libjpeg and libpng from Debian's
# own source packages into the build folder (once; kept for later runs), then JUCE.
# The build folder is build-windows/, the preset windows of CMakePresets.json.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export CCACHE_BASEDIR="$root" # ccache shares compiles between clones in different folders
build="$root/build-windows"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs=2
# Shared with every other JUCE compile on this machine: two cores, one JUCE build at a time.
lock=/tmp/pivor-juce-build.lock

# The cross toolchain and sources, and wine and friends for scripts/windows/test.sh.
"$root/scripts/windows/install-deps.sh" build
"$root/scripts/windows/install-deps.sh" test

# --- libjpeg and libpng -------------------------------------------------------------
# Debian's JUCE has its bundled copies removed, and Debian has no mingw builds of them
# (zlib it has: libz-mingw-w64-dev). Static, so Pivor.exe needs no extra DLLs.
deps="$build/deps"
stamp="$deps/.pivor-deps-built"
if [ ! -f "$stamp" ] || [ ! -f "$deps/lib/libjpeg.a" ] || [ ! -f "$deps/lib/libpng16.a" ]; then
    src="$build/deps-src"
    rm -rf "$src" "$deps"
    mkdir -p "$src" "$deps"
    if ! (cd "$src" && apt-get source libjpeg-turbo/bookworm libpng1.6/bookworm) >"$src/apt-source.log" 2>&1; then
        echo "apt-get source failed:" >&2
        tail -n 20 "$src/apt-source.log" >&2
        exit 1
    fi
    jpeg_src=$(find "$src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n1)
    png_src=$(find "$src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n1)
    [ -n "$jpeg_src" ] && [ -n "$png_src" ] || { echo "apt-get source failed" >&2; exit 1; }

    common=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_INSTALL_PREFIX="$deps")
    # No SIMD: it needs nasm, and JPEG decoding speed does not matter to Pivor (its
    # artwork is PNG; JUCE just wants the decoder linked).
    cmake -S "$jpeg_src" -B "$src/jpeg-build" "${common[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >"$src/jpeg-configure.log"
    cmake --build "$src/jpeg-build" -j"$jobs" >"$src/jpeg-build.log"
    cmake --install "$src/jpeg-build" >"$src/jpeg-install.log"
    # JUCE's JPEG loader includes libjpeg's internal header as well.
    cp "$jpeg_src/jpegint.h" "$deps/include/"
    # JUCE declares libjpeg inside a namespace of its own and expects `boolean` there.
    # libjpeg-turbo's Windows jconfig.h skips its typedef once <windows.h> (rpcndr.h)
    # has been read, which JUCE always has by then; declare it unconditionally (the
    # same unsigned char the library was compiled with, so the ABI is unchanged).
    sed -i '/#ifndef __RPCNDR_H__/{N;N;s/#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
        "$deps/include/jconfig.h"
    if grep -q __RPCNDR_H__ "$deps/include/jconfig.h" || ! grep -q '^typedef unsigned char boolean;' "$deps/include/jconfig.h"; then
        echo "could not patch jconfig.h for JUCE" >&2; exit 1
    fi

    cmake -S "$png_src" -B "$src/png-build" "${common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
        -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF >"$src/png-configure.log"
    cmake --build "$src/png-build" -j"$jobs" >"$src/png-build.log"
    cmake --install "$src/png-build" >"$src/png-install.log"

    printf '%s\n' "$(basename "$jpeg_src")" "$(basename "$png_src")" >"$stamp"
    echo "libjpeg and libpng for Windows: $deps"
fi

# --- Pivor ----------------------------------------------------------------------------
# The preset builds the app, the VST3, the installer, the zip and the Windows test
# programs (the probe and the host).
(cd "$root" && cmake --preset windows >/dev/null)
(cd "$root" && flock "$lock" cmake --build --preset windows)

app="$build/Pivor_artefacts/Release/Standalone/Pivor.exe"
vst3="$build/Pivor_artefacts/Release/VST3/Pivor.vst3"
[ -f "$app" ] && [ -f "$vst3/Contents/x86_64-win/Pivor.vst3" ] || { echo "build artefacts missing" >&2; exit 1; }
setup=$(find "$build/packages" -maxdepth 1 -name '*-win64-setup.exe' -newer "$app")
zip=$(find "$build/packages" -maxdepth 1 -name '*-win64-portable.zip' -newer "$app")
if [ -z "$setup" ] || [ -z "$zip" ]; then
    echo "installer or zip missing, or older than the app" >&2
    exit 1
fi
echo "Windows app:  $app"
echo "Windows VST3: $vst3"
echo "Installer:    $setup"
echo "Portable zip: $zip"
