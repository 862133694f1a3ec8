#!/usr/bin/env bash
# Installs the Debian packages that cross-building (build) or testing (test) Pivor for
# Linux on arm64 needs: Debian's cross toolchain, the arm64 builds of the libraries
# (multiarch, beside the build machine's own) and qemu-user. Adds arm64 to dpkg's
# architectures first. Runs apt-get only when something is missing; uses sudo when not
# root.
# Usage: scripts/arm64/install-deps.sh [build|test]   (default: build)
set -euo pipefail

build_pkgs=(
    cmake make pkg-config ccache dpkg-dev help2man juce-modules-source
    crossbuild-essential-arm64 qemu-user-static
    libasound2-dev:arm64 libjack-jackd2-dev:arm64 libfreetype-dev:arm64 libfontconfig1-dev:arm64
    libx11-dev:arm64 libxext-dev:arm64 libxinerama-dev:arm64 libxrandr-dev:arm64 libxcursor-dev:arm64
    libgl-dev:arm64 libflac-dev:arm64 libvorbis-dev:arm64 libjpeg-dev:arm64 libpng-dev:arm64
    lv2-dev:arm64 libgtest-dev:arm64
)
# lv2file's own libraries for arm64 (lv2file itself and libargtable2, which cannot be
# installed beside the build machine's, are unpacked by test.sh into a folder of their
# own), and what the package check and the binary check use.
test_pkgs=(
    qemu-user-static python3 binutils lintian desktop-file-utils
    liblilv-0-0:arm64 libsndfile1:arm64
)

case "${1:-build}" in
    build) want=("${build_pkgs[@]}") ;;
    test) want=("${test_pkgs[@]}") ;;
    *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# arm64 packages are known to apt once dpkg takes the architecture and apt has read
# the archive's arm64 lists.
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64
    $sudo apt-get update -qq
fi
"$(dirname "${BASH_SOURCE[0]}")/../install-missing.sh" "${want[@]}"
