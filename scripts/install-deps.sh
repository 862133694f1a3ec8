#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Pivor need.
# Usage: scripts/install-deps.sh [build|test|sanitizers]   (default: build)
# Runs apt-get only when something is missing; uses sudo when not root.
set -euo pipefail

build_pkgs=(
    cmake g++ make pkg-config ccache
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev
    libflac-dev libvorbis-dev help2man dpkg-dev
)
test_pkgs=(
    googletest libgtest-dev libbenchmark-dev clang-format
    xvfb xauth xdotool imagemagick gdb xsettingsd x11-utils openbox wmctrl
    lv2file lv2-dev liblilv-dev lilv-utils sordi jalv jackd2 ardour ecasound qtractor
    dpkg-dev desktop-file-utils lintian
    sound-theme-freedesktop alsa-utils libxtst-dev
)

# The sanitizer builds and fuzzers (scripts/sanitizers.sh): Clang with its run-times
# and libFuzzer, llvm-symbolizer for readable reports.
sanitizer_pkgs=(clang libclang-rt-14-dev llvm)

want=("${build_pkgs[@]}")
case "${1:-build}" in
    test | sanitizers) want+=("${test_pkgs[@]}" "${sanitizer_pkgs[@]}") ;;
esac

"$(dirname "${BASH_SOURCE[0]}")/install-missing.sh" "${want[@]}"

# The CLAP headers, from Debian's qtractor source package, into a cache outside the
# project (the build finds them there).
"$(dirname "${BASH_SOURCE[0]}")/clap-headers.sh" >/dev/null
