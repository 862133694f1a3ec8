#!/usr/bin/env bash
# A setup program damaged on its way to the user (cut short, or one byte changed) fails
# NSIS's own check of its contents: it ends with status 2, NSIS's status for a setup
# that stopped on an error, shows nothing (it runs silently) and changes nothing, even
# when told to skip the check (/NCRC, which this installer ignores).
#
#   setup-integrity.sh WINE_PREFIX WORK_DIR SETUP.exe PRODUCT COMPANY VERSION APP.exe BUNDLE LICENSE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/installer-lib.sh"
installer_check_init "$@"

size=$(stat -c %s "$setup")
# Cut at half, as a download that broke off.
head -c $((size / 2)) "$setup" >"$work/cut-short-setup.exe"
# One byte in the middle of the packed files turned into its complement.
cp "$setup" "$work/one-byte-changed-setup.exe"
offset=$((size / 2))
byte=$(od -An -tu1 -j "$offset" -N1 "$setup" | tr -d ' ')
# shellcheck disable=SC2059 # the format is the byte itself, as an octal escape
printf "$(printf '\\%03o' $((byte ^ 255)))" |
    dd of="$work/one-byte-changed-setup.exe" bs=1 seek="$offset" conv=notrunc status=none
[ "$(cmp -l "$setup" "$work/one-byte-changed-setup.exe" | wc -l)" -eq 1 ] || fail "changing one byte of the copy went wrong"

drive_c_files >"$work/before.files"
uninstall_entries >"$work/before.entries"
run=0
for damaged in "cut-short-setup.exe /S" "one-byte-changed-setup.exe /S" "one-byte-changed-setup.exe /S /NCRC"; do
    read -r file args <<<"$damaged"
    run=$((run + 1))
    # shellcheck disable=SC2086 # the arguments, one word each
    expect_exit 2 "$work/run-$run.log" "$work/$file" $args
    echo "$file $args: status 2"
done
# Let anything the runs started end, before looking.
timeout 60 wineserver -w || fail "something still runs in the prefix a minute after the damaged setups ended"
drive_c_files >"$work/after.files"
diff -u "$work/before.files" "$work/after.files" || fail "a damaged setup program changed files on C:"
uninstall_entries >"$work/after.entries"
diff -u "$work/before.entries" "$work/after.entries" || fail "a damaged setup program changed the uninstall entries"
echo "files and uninstall entries: unchanged"
