#!/usr/bin/env bash
# The setup program run again over an install replaces it in place: afterwards the
# prefix holds exactly what one install leaves, with one uninstall entry and one
# shortcut, and a file that only the earlier install's bundle had is gone (a later
# version's bundle may well lack a file an earlier one shipped).
#
#   reinstall.sh WINE_PREFIX WORK_DIR SETUP.exe PRODUCT COMPANY VERSION APP.exe BUNDLE LICENSE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/installer-lib.sh"
installer_check_init "$@"

installed_bundle=$(unix_path "$bundle")
[ -d "$installed_bundle" ] || fail "nothing installed to install over: no $bundle (the test Windows.Install installs it)"
stale="$installed_bundle/Contents/Resources/moduleinfo.json"
mkdir -p "$(dirname "$stale")"
echo '{ "Name": "from an earlier install" }' >"$stale"

expect_exit 0 "$work/setup.log" "$setup" /S
[ ! -e "$stale" ] || fail "the earlier install's $(basename "$stale") is still in the bundle"
check_installed
