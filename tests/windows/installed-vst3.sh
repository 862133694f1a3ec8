#!/usr/bin/env bash
# The installed VST3 plug-in where a Windows host looks for it: the VST3 folder in
# %CommonProgramFiles% holds Pivor's bundle (and, in this prefix, nothing else), and the
# probe lists the plug-in from there as from the build.
#
#   installed-vst3.sh WINE_PREFIX WORK_DIR PROBE.exe VENDOR PRODUCT SUBCATEGORIES VERSION
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/installer-lib.sh"
[ $# -eq 7 ] || fail "usage: $0 WINE_PREFIX WORK_DIR PROBE.exe VENDOR PRODUCT SUBCATEGORIES VERSION"
probe=$3 vendor=$4 product=$5 categories=$6 version=$7
check_init "$1" "$2"

common=$(wine cmd /c echo '%CommonProgramFiles%' | tr -d '\r')
[[ "$common" == C:\\* ]] || fail "%CommonProgramFiles% is '$common'"
folder="$common\\VST3"
bundles=$(cd "$(unix_path "$folder")" && find . -mindepth 1 -maxdepth 1 -name '*.vst3' -printf '%f\n')
echo "$folder holds: $bundles"
[ "$bundles" = "$product.vst3" ] || fail "expected $product.vst3 alone in $folder (the test Windows.Install installs it)"

module="$folder\\$product.vst3\\Contents\\x86_64-win\\$product.vst3"
expect_exit 0 "$work/probe.log" "$probe" "$module" "$vendor" "$product" "$categories" "$version"
cat "$work/probe.log"
