#!/usr/bin/env bash
# A silent install (/S) into a prefix that never had Pivor: the app in Program Files, the
# VST3 bundle in Common Files\VST3, the Start-menu shortcut and the uninstall entry, and
# nothing else anywhere on drive C: (check_installed in installer-lib.sh). Records the
# clean prefix first, for Reinstall and Uninstall to compare with.
#
#   install.sh WINE_PREFIX WORK_DIR SETUP.exe PRODUCT COMPANY VERSION APP.exe BUNDLE LICENSE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/installer-lib.sh"
installer_check_init "$@"

[ ! -e "$(unix_path "$install_dir")" ] || fail "$install_dir is there before installing"
drive_c_files >"$clean_files"
uninstall_entries >"$clean_entries"
status=0
grep -qxF "HKEY_LOCAL_MACHINE${uninstall_key#HKLM}" "$clean_entries" || status=$?
# 1: no such line; 0 is an entry there already, 2 a file grep could not read.
[ "$status" -eq 1 ] || fail "the prefix has an uninstall entry $uninstall_key before installing (grep status $status)"

expect_exit 0 "$work/setup.log" "$setup" /S
check_installed
