#!/usr/bin/env bash
# The uninstaller, started as Apps & features starts it silently (the entry's
# QuietUninstallString), takes away everything the install put in place: drive C: and
# the uninstall entries are as they were before installing. The user's settings in
# %APPDATA%\Pivor stay as they were, for a later install.
#
#   uninstall.sh WINE_PREFIX WORK_DIR SETUP.exe PRODUCT COMPANY VERSION APP.exe BUNDLE LICENSE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/installer-lib.sh"
installer_check_init "$@"
if [ ! -f "$clean_files" ] || [ ! -f "$clean_entries" ]; then
    fail "no record of the prefix before installing (the test Windows.Install makes it)"
fi

reg_values "$uninstall_key"
quiet=${values[QuietUninstallString]-}
[[ "$quiet" =~ ^\"([^\"]+)\"\ /S$ ]] || fail "QuietUninstallString '$quiet' is not '\"PROGRAM\" /S'"
uninstaller=${BASH_REMATCH[1]}

# Settings as the app leaves them, here some bytes of no meaning to anyone else.
settings=$(settings_file)
mkdir -p "$(dirname "$settings")"
head -c 512 /dev/urandom >"$settings"
cp "$settings" "$work/settings-before"

expect_exit 0 "$work/uninstall.log" "$uninstaller" /S
# The uninstaller started above copies itself to the temporary folder, starts the copy
# and returns at once; the copy does the work. Once it ends, nothing runs in the prefix
# and its server goes.
timeout 60 wineserver -w || fail "something still runs in the prefix a minute after the uninstaller started"

cmp "$work/settings-before" "$settings" || fail "the settings in $settings did not stay as they were"
echo "settings: kept"
# What is on C: now: the clean prefix's and the settings.
settings_listed="./${settings#"$WINEPREFIX/drive_c/"}"
{
    cat "$clean_files"
    dirname "$settings_listed"
    echo "$settings_listed"
} | LC_ALL=C sort -u >"$work/expected.files"
drive_c_files >"$work/found.files"
diff -u "$work/expected.files" "$work/found.files" >"$work/files.diff" ||
    fail "the files on C: are not the clean prefix's and the settings (- missing, + left behind):
$(cat "$work/files.diff")"
echo "files: as before installing"
uninstall_entries >"$work/found.entries"
diff -u "$clean_entries" "$work/found.entries" ||
    fail "the uninstall entries are not as they were before installing (+ left behind)"
echo "uninstall entries: as before installing"
