#!/usr/bin/env bash
# Builds what a musician needs, the Pivor app, pivor-render and the VST3 and LV2
# plug-ins (a Release build, without the tests), and installs it. Missing build
# packages are installed with apt first.
#
#   scripts/install.sh                 for everyone, under /usr/local (sudo when not root)
#   scripts/install.sh --prefix DIR    for everyone, under DIR (bin/, lib/vst3, lib/lv2, share/)
#   scripts/install.sh --user          for you alone: the plug-ins in ~/.vst3 and ~/.lv2, the
#                                      programs in ~/.local/bin, the desktop entry in
#                                      ~/.local/share/applications
#
# The build goes to build-install/ beside the sources (PIVOR_INSTALL_BUILD names
# another folder) and is reused by the next run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() { sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "${BASH_SOURCE[0]}"; }
prefix=/usr/local
user=0
while [ $# -gt 0 ]; do
    case "$1" in
        --prefix) [ $# -ge 2 ] || { usage >&2; exit 2; }; prefix="$2"; shift 2 ;;
        --prefix=*) prefix="${1#--prefix=}"; shift ;;
        --user) user=1; shift ;;
        -h | --help) usage; exit 0 ;;
        *) echo "install.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    esac
done

export CCACHE_BASEDIR="$root" # ccache shares compiles with the other build folders
build="${PIVOR_INSTALL_BUILD:-$root/build-install}"

"$root/scripts/install-deps.sh" build
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPIVOR_BUILD_TESTS=OFF -DPIVOR_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

if [ "$user" = 1 ]; then
    bin="$HOME/.local/bin" vst3="$HOME/.vst3" lv2="$HOME/.lv2" share="$HOME/.local/share"
    cmake --install "$build" --prefix "$HOME/.local" --component app >/dev/null
    cmake --install "$build" --component user-plugins >/dev/null
else
    prefix="$(mkdir -p "$prefix" 2>/dev/null; cd "$prefix" 2>/dev/null && pwd || echo "$prefix")"
    bin="$prefix/bin" vst3="$prefix/lib/vst3" lv2="$prefix/lib/lv2" share="$prefix/share"
    sudo=""
    if [ ! -w "$prefix" ] && [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    $sudo cmake --install "$build" --prefix "$prefix" >/dev/null
fi

cat <<DONE
Pivor is installed:
  the app          $bin/Pivor
  pivor-render     $bin/pivor-render
  VST3 plug-in     $vst3/Pivor.vst3
  LV2 plug-in      $lv2/Pivor.lv2
  desktop entry    $share/applications/pivor.desktop
  manual pages     $share/man/man1
Hosts find the plug-ins there at their next scan.
DONE
case ":$PATH:" in
    *":$bin:"*) ;;
    *) echo "$bin is not on your PATH: start the app as $bin/Pivor, or add the folder to PATH." ;;
esac
