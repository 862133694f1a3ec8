#!/usr/bin/env bash
# Installs the Debian packages that cross-building (build) or testing (test) the
# Windows app and VST3 need. Runs apt-get only when something is missing; uses sudo
# when not root. Also makes sure apt knows Debian's source packages, since libjpeg
# and libpng are built from them (Debian ships no mingw builds of either).
# Usage: scripts/windows/install-deps.sh [build|test]   (default: build)
set -euo pipefail

build_pkgs=(
    cmake make dpkg-dev juce-modules-source
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libz-mingw-w64-dev nsis
)
test_pkgs=(
    wine wine64 xvfb xauth xdotool imagemagick pulseaudio pulseaudio-utils python3 python3-pefile
    cmake g++-mingw-w64-x86-64-posix
)

case "${1:-build}" in
    build) want=("${build_pkgs[@]}") ;;
    test) want=("${test_pkgs[@]}") ;;
    *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

"$(dirname "${BASH_SOURCE[0]}")/../install-missing.sh" "${want[@]}"

[ "${1:-build}" = build ] || exit 0

# Source packages: add a deb-src entry for bookworm if apt has none, on the same
# archive that apt already takes bookworm's binary packages from. The entry must use
# the same Signed-By as that binary entry, or apt refuses the whole list, so try both.
if ! apt-get source --print-uris -qq libpng1.6/bookworm >/dev/null 2>&1; then
    archive=$(apt-cache policy | awk '$3 == "bookworm/main" && $4 == "amd64" { print $2; exit }')
    [ -n "$archive" ] || { echo "apt has no bookworm main archive to take sources from" >&2; exit 1; }
    list=/etc/apt/sources.list.d/pivor-deb-src.list
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    for options in "" "[signed-by=$keyring] "; do
        echo "deb-src ${options}${archive} bookworm main" | $sudo tee "$list" >/dev/null
        if $sudo apt-get update -qq 2>/dev/null \
            && apt-get source --print-uris -qq libpng1.6/bookworm >/dev/null 2>&1; then
            break
        fi
        $sudo rm -f "$list"
    done
    [ -f "$list" ] || { echo "could not enable Debian source packages" >&2; exit 1; }
fi
