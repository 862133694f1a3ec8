#!/usr/bin/env bash
# Installation as a user or a distribution meets it: cmake --install into a prefix,
# the per-user plug-in install, and the Debian package built by CPack, unpacked into
# a throw-away root and read back with dpkg-deb.
#
#   install-and-package.sh BUILD_DIR VERSION
set -uo pipefail
build=$(realpath "$1") version=$2
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/lib.sh"
e2e_init

layout=(
    bin/Pivor
    bin/pivor-render
    lib/vst3/Pivor.vst3/Contents/x86_64-linux/Pivor.so
    lib/lv2/Pivor.lv2/manifest.ttl
    lib/lv2/Pivor.lv2/Pivor.ttl
    lib/lv2/Pivor.lv2/Pivor.so
    share/applications/pivor.desktop
    share/icons/hicolor/512x512/apps/pivor.png
)

check_layout() {
    local root=$1 what=$2 missing=""
    for f in "${layout[@]}"; do [ -s "$root/$f" ] || missing="$missing $f"; done
    [ -x "$root/bin/Pivor" ] || missing="$missing (bin/Pivor not executable)"
    if [ -z "$missing" ]; then pass "$what: every file in place"; else fail "$what: missing$missing"; fi
}

# 1. cmake --install into a prefix.
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || fail "cmake --install"
check_layout "$work/prefix" "cmake --install"
[ ! -e "$HOME/.vst3" ] && pass "a normal install leaves the home folder alone" || fail "a normal install wrote to HOME"
desktop-file-validate "$work/prefix/share/applications/pivor.desktop" && pass "desktop entry validates" || fail "desktop entry"

# 2. The plug-ins for the current user only.
cmake --install "$build" --component user-plugins >/dev/null || fail "user-plugins install"
[ -s "$HOME/.vst3/Pivor.vst3/Contents/x86_64-linux/Pivor.so" ] && [ -s "$HOME/.lv2/Pivor.lv2/Pivor.so" ] \
    && pass "user-plugins: ~/.vst3 and ~/.lv2" || fail "user-plugins layout"

# 3. The Debian package.
(cd "$build" && cpack -B "$work/package" >"$work/cpack.log" 2>&1) || { fail "cpack"; cat "$work/cpack.log"; }
deb="$work/package/pivor_${version}_amd64.deb"
if [ -s "$deb" ]; then
    pass "package built: $(basename "$deb")"
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = pivor ] && [ "$(field Version)" = "$version" ] && [ "$(field Architecture)" = amd64 ] \
        && pass "control: pivor $version amd64" || fail "control fields: $(field Package) $(field Version) $(field Architecture)"
    grep -q "^juce (= " <<<"$(field Built-Using)" && pass "Built-Using: $(field Built-Using)" || fail "no Built-Using juce"
    depends=$(field Depends)
    for lib in libc6 libstdc++6 libfreetype6 libasound2; do
        grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
    done
    grep -q "curl\|webkit\|gtk" <<<"$depends" && fail "Depends pulls in what the program does not use: $depends"
    pass "Depends: $depends"
    dpkg -x "$deb" "$work/root" && check_layout "$work/root/usr" "package contents"
else
    fail "no package at $deb"
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
