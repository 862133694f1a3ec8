#!/usr/bin/env bash
# Checks the cross-built arm64 Pivor (build it first with scripts/arm64/build.sh) under
# qemu-user, with no arm64 machine and no binfmt: CTest in build-arm64/ starts each
# arm64 program through qemu-aarch64-static, which finds Debian's arm64 C library and
# the other libraries where multiarch installs them. The checks: the sound's own tests
# and pivor-render's (each path against the formulas), the LV2 in Debian's own arm64
# lv2file, what the LV2's sound binary asks of a system, and the Debian package.
#
# lv2file and libargtable2 for arm64 cannot be installed beside the build machine's
# (they are not multiarch): their packages are unpacked into build-arm64/sysroot/,
# from where the check runs them. ctest --preset arm64 runs the same checks.
# PIVOR_SKIP_ARM64=1 skips it all.
set -euo pipefail

if [ "${PIVOR_SKIP_ARM64:-}" = 1 ]; then
    echo "PIVOR_SKIP_ARM64=1: skipping the arm64 checks"
    exit 0
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build-arm64"
"$root/scripts/arm64/install-deps.sh" test
if [ ! -f "$build/CMakeCache.txt" ] || [ ! -f "$build/Pivor_artefacts/Release/LV2/Pivor.lv2/Pivor.so" ]; then
    echo "No arm64 build in $build: run scripts/arm64/build.sh first" >&2
    exit 1
fi

sysroot="$build/sysroot"
if [ ! -x "$sysroot/usr/bin/lv2file" ] || [ ! -f "$sysroot/usr/lib/aarch64-linux-gnu/libargtable2.so.0" ]; then
    debs="$build/sysroot-debs"
    rm -rf "$debs" "$sysroot"
    mkdir -p "$debs" "$sysroot"
    # apt's download sandbox user may not write here; root downloads unsandboxed.
    (cd "$debs" && apt-get download -q -o APT::Sandbox::User=root lv2file:arm64 libargtable2-0:arm64) \
        >"$debs/download.log" 2>&1 || { cat "$debs/download.log" >&2; exit 1; }
    for deb in "$debs"/*.deb; do
        dpkg-deb -x "$deb" "$sysroot"
    done
fi

cd "$root"
exec ctest --preset arm64
