#!/usr/bin/env bash
# Builds what a musician needs, the Pivor app, pivor-render and the VST3, LV2 and CLAP
# plug-ins (a Release build, without the tests), and installs it. Missing build
# packages are installed with apt first.
#
#   scripts/install.sh                 for everyone, under /usr/local (sudo when not root)
#   scripts/install.sh --prefix DIR    for everyone, under DIR (bin/, lib/vst3, lib/lv2, lib/clap,
#                                      share/)
#   scripts/install.sh --user          for you alone: the plug-ins in ~/.vst3, ~/.lv2 and ~/.clap, the
#                                      programs in ~/.local/bin, the desktop entry in
#                                      ~/.local/share/applications
#   scripts/install.sh --uninstall [--prefix DIR | --user]
#                                      removes what an install there put there, and only that
#
# The build goes to build-install/ beside the sources (PIVOR_INSTALL_BUILD names
# another folder) and is reused by the next run. Each install keeps the list of the
# files it put in place, share/pivor/installed-files beside them, for --uninstall.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() { sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "${BASH_SOURCE[0]}"; }
prefix=/usr/local
user=0
uninstall=0
while [ $# -gt 0 ]; do
    case "$1" in
        --prefix) [ $# -ge 2 ] || { usage >&2; exit 2; }; prefix="$2"; shift 2 ;;
        --prefix=*) prefix="${1#--prefix=}"; shift ;;
        --user) user=1; shift ;;
        --uninstall) uninstall=1; shift ;;
        -h | --help) usage; exit 0 ;;
        *) echo "install.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    esac
done

if [ "$user" = 1 ]; then
    bin="$HOME/.local/bin" vst3="$HOME/.vst3" lv2="$HOME/.lv2" clap="$HOME/.clap" share="$HOME/.local/share"
    sudo=""
else
    prefix="$(mkdir -p "$prefix" 2>/dev/null; cd "$prefix" 2>/dev/null && pwd || echo "$prefix")"
    bin="$prefix/bin" vst3="$prefix/lib/vst3" lv2="$prefix/lib/lv2" clap="$prefix/lib/clap" share="$prefix/share"
    sudo=""
    if [ ! -w "$prefix" ] && [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
fi
list="$share/pivor/installed-files"

if [ "$uninstall" = 1 ]; then
    if [ ! -f "$list" ]; then
        echo "install.sh: nothing to uninstall: there is no $list" >&2
        exit 1
    fi
    # Each file on the list, then the folders that held only them, up to the folders
    # an install shares with everything else (bin/, lib/lv2, ~/.lv2, ...).
    mapfile -t files <"$list"
    removed=0
    for file in "${files[@]}"; do
        if [ -e "$file" ] || [ -L "$file" ]; then
            $sudo rm -f -- "$file"
            removed=$((removed + 1))
        fi
    done
    for file in "${files[@]}"; do
        folder="$(dirname "$file")"
        while [ "$folder" != / ] && [ "$folder" != "$bin" ] && [ "$folder" != "$vst3" ] && [ "$folder" != "$lv2" ] &&
            [ "$folder" != "$clap" ] &&
            [ "$folder" != "$share" ] && [ "$folder" != "$prefix" ] && [ "$folder" != "$HOME" ] &&
            $sudo rmdir -- "$folder" 2>/dev/null; do
            folder="$(dirname "$folder")"
        done
    done
    echo "Pivor is uninstalled: $removed files removed, as listed in $list."
    exit 0
fi

export CCACHE_BASEDIR="$root" # ccache shares compiles with the other build folders
build="${PIVOR_INSTALL_BUILD:-$root/build-install}"

# As many compilers at once as there are cores, and as there is memory: one compiling
# JUCE takes up to 1.5 GB.
cores="$(nproc)"
available_kb="$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || echo 0)"
by_memory=$((available_kb / (1536 * 1024)))
jobs=$((cores < by_memory ? cores : by_memory))
[ "$jobs" -ge 1 ] || jobs=1

"$root/scripts/install-deps.sh" build
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPIVOR_BUILD_TESTS=OFF -DPIVOR_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$jobs"

# CMake lists what each install writes in the build folder's install_manifest.txt;
# the lists of this install's steps, together, are what --uninstall removes.
rm -f "$build"/install_manifest*.txt
manifests=()
if [ "$user" = 1 ]; then
    cmake --install "$build" --prefix "$HOME/.local" --component app >/dev/null
    cmake --install "$build" --component user-plugins >/dev/null
    manifests=("$build/install_manifest_app.txt" "$build/install_manifest_user-plugins.txt")
else
    $sudo cmake --install "$build" --prefix "$prefix" >/dev/null
    manifests=("$build/install_manifest.txt")
fi

# The desktop entry starts the program where it went: ~/.local/bin, say, is often not
# on a desktop session's PATH.
entry="$share/applications/pivor.desktop"
$sudo sed -i "s|^Exec=.*|Exec=$bin/Pivor|" "$entry"

$sudo mkdir -p "$(dirname "$list")"
# (CMake ends its lists without a last line break.)
{ awk 1 "${manifests[@]}"; echo "$list"; } | sed '/^$/d' | sort -u | $sudo tee "$list" >/dev/null

cat <<DONE
Pivor is installed:
  the app          $bin/Pivor
  pivor-render     $bin/pivor-render
  VST3 plug-in     $vst3/Pivor.vst3
  LV2 plug-in      $lv2/Pivor.lv2
  CLAP plug-in     $clap/Pivor.clap
  desktop entry    $entry
  manual pages     $share/man/man1
  what went where  $list (scripts/install.sh --uninstall$( [ "$user" = 1 ] && echo " --user" || echo " --prefix $prefix") removes it)
Hosts find the plug-ins there at their next scan.
DONE
case ":$PATH:" in
    *":$bin:"*) ;;
    *) echo "$bin is not on your PATH: start the app as $bin/Pivor (the desktop entry does), or add the folder to PATH." ;;
esac
