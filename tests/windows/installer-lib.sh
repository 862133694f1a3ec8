# Shared by the installer checks (see CMakeLists.txt here), on top of lib.sh: where the
# setup program puts Pivor in a 64-bit wine prefix, the prefix's files and uninstall
# entries as they stand, and the whole installed state checked in one go.
#
# Install, Reinstall, Uninstall and SetupIntegrity are called the same way and start
# with installer_check_init "$@":
#   CHECK.sh WINE_PREFIX WORK_DIR SETUP.exe PRODUCT COMPANY VERSION APP.exe BUNDLE LICENSE
# APP.exe, BUNDLE and LICENSE are the build's own files, which the installed ones must
# equal byte for byte: an installer left over from an earlier build fails.
#
# They run in turn in a prefix that Windows.InstallerPrefix makes anew each time. Before
# installing, Install records the clean prefix's files and uninstall entries in the
# prefix's own folder (outside drive C:), for the later checks to compare with.
#
# shellcheck shell=bash disable=SC2034 # the variables are for the checks that source it
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly UNINSTALL_ROOT='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
readonly UNINSTALLER=Uninstall.exe

installer_check_init() {
    [ $# -eq 9 ] || fail "usage: $0 WINE_PREFIX WORK_DIR SETUP.exe PRODUCT COMPANY VERSION APP.exe BUNDLE LICENSE"
    setup=$3 product=$4 company=$5 version=$6 built_app=$7 built_bundle=$8 license=$9
    [ -f "$setup" ] || fail "no $setup: scripts/windows/build.sh makes it"
    installed_paths "$product"
    check_init "$1" "$2"
    clean_files="$WINEPREFIX/pivor-clean.files" clean_entries="$WINEPREFIX/pivor-clean.entries"
}

# installed_paths PRODUCT: where the setup program puts things, as Windows names them.
installed_paths() {
    install_dir="C:\\Program Files\\$1"
    vst3_dir='C:\Program Files\Common Files\VST3'
    bundle="$vst3_dir\\$1.vst3"
    shortcut="C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\$1.lnk"
    uninstall_key="$UNINSTALL_ROOT\\$1"
}

# unix_path 'C:\...': the same file as Linux sees it in the prefix.
unix_path() {
    local rest=${1#C:\\}
    [ "$rest" != "$1" ] || fail "unix_path: $1 is not on drive C:"
    echo "$WINEPREFIX/drive_c/${rest//\\//}"
}

# drive_c_path 'C:\...': the same file as drive_c_files lists it.
drive_c_path() {
    local rest=${1#C:\\}
    echo "./${rest//\\//}"
}

# drive_c_files: every file and folder on the prefix's drive C:, sorted, one a line:
# what an install adds and an uninstall takes away. Leaves out Windows' own folder,
# which wine keeps changing by itself, and the temporary folders, where setup and
# uninstall programs unpack themselves (NSIS's uninstaller leaves its copy there for
# Windows to delete at the next restart).
drive_c_files() {
    (cd "$WINEPREFIX/drive_c" && find . \( -path ./windows -o -path './users/*/Temp' \) -prune -o -print) |
        LC_ALL=C sort
}

# uninstall_entries: the Uninstall key and everything under it, as reg prints it.
uninstall_entries() {
    wine reg query "$UNINSTALL_ROOT" /s | tr -d '\r'
}

# reg_values KEY: fills the array values with the key's values (name -> data; a
# REG_DWORD in decimal); fails when the key is not there.
reg_values() {
    local output line
    output=$(wine reg query "$1" 2>&1) || fail "no registry key $1: $output"
    declare -gA values=()
    while IFS= read -r line; do
        line=${line%$'\r'}
        if [[ "$line" =~ ^\ {4}([^\ ]+)\ {4}(REG_[A-Z_]+)\ {4}(.*)$ ]]; then
            values[${BASH_REMATCH[1]}]=${BASH_REMATCH[3]}
            [ "${BASH_REMATCH[2]}" != REG_DWORD ] || values[${BASH_REMATCH[1]}]=$((BASH_REMATCH[3]))
        fi
    done <<<"$output"
}

# expect_exit STATUS LOG PROGRAM [ARGUMENTS...]: runs a Windows program under wine and
# fails unless it ends within two minutes with STATUS. A setup program that waits for an
# answer (a message box the silent mode should never show) is still running then; the
# screenshot at failure shows it.
expect_exit() {
    local want=$1 log=$2 status=0
    shift 2
    timeout 120 wine "$@" >"$log" 2>&1 || status=$?
    [ "$status" -ne 124 ] || fail "$* still running after two minutes (see $log)"
    [ "$status" -eq "$want" ] || fail "$* ended with status $status, not $want: $(cat "$log")"
}

# uninstall_entries_named: the keys under Uninstall whose DisplayName is the product's.
uninstall_entries_named() {
    uninstall_entries | awk -v name="$product" '
        /^HKEY_/ { key = $0 }
        $1 == "DisplayName" && $2 == "REG_SZ" && substr($0, index($0, "REG_SZ") + 10) == name { print key }'
}

# expected_files: the clean prefix's files and folders and what an install adds to them.
expected_files() {
    local item
    {
        cat "$clean_files"
        for item in "$install_dir" "$install_dir\\$product.exe" "$install_dir\\LICENSE.txt" \
            "$install_dir\\$UNINSTALLER" "$vst3_dir" "$shortcut"; do
            drive_c_path "$item"
        done
        # Every file and folder of the bundle, the bundle's own folder first.
        (cd "$(dirname "$built_bundle")" && find "$(basename "$built_bundle")") |
            sed "s|^$product.vst3|$(drive_c_path "$bundle")|"
    } | LC_ALL=C sort -u
}

# check_installed: the prefix holds Pivor as one silent install leaves it. Files: the
# clean prefix's and the installed ones, nothing else, and those equal to the build's.
# Windows: one uninstall entry with all its values, one Start-menu shortcut, starting the
# installed app with the app's icon.
check_installed() {
    expected_files >"$work/expected.files"
    drive_c_files >"$work/found.files"
    diff -u "$work/expected.files" "$work/found.files" >"$work/files.diff" ||
        fail "the files on C: are not the clean prefix's and the installed ones (- missing, + extra):
$(cat "$work/files.diff")"
    cmp "$built_app" "$(unix_path "$install_dir\\$product.exe")" ||
        fail "the installed $product.exe is not the build's (an installer from an earlier build?)"
    cmp "$license" "$(unix_path "$install_dir\\LICENSE.txt")" || fail "the installed LICENSE.txt is not LICENSE"
    diff -r "$built_bundle" "$(unix_path "$bundle")" || fail "the installed bundle is not the build's"
    echo "files: as installed, equal to the build's"

    local keys
    keys=$(uninstall_entries_named)
    [ "$keys" = "HKEY_LOCAL_MACHINE${UNINSTALL_ROOT#HKLM}\\$product" ] ||
        fail "expected one uninstall entry named $product, $uninstall_key; found: ${keys:-none}"
    reg_values "$uninstall_key"
    local name
    for name in "${!values[@]}"; do echo "entry: $name=${values[$name]}"; done | LC_ALL=C sort
    local -A wanted=(
        [DisplayName]=$product [Publisher]=$company [DisplayVersion]=$version
        [DisplayIcon]="$install_dir\\$product.exe,0" [InstallLocation]=$install_dir
        [UninstallString]="\"$install_dir\\$UNINSTALLER\""
        [QuietUninstallString]="\"$install_dir\\$UNINSTALLER\" /S")
    for name in "${!wanted[@]}"; do
        [ "${values[$name]-}" = "${wanted[$name]}" ] ||
            fail "the entry's $name is '${values[$name]-(none)}', not '${wanted[$name]}'"
    done
    # EstimatedSize, in KiB, is what the installed files take: rounded down once for the
    # program folder and once for the bundle.
    local bytes
    bytes=$(find "$(unix_path "$install_dir")" "$(unix_path "$bundle")" -type f -printf '%s\n' | awk '{ n += $1 } END { print n }')
    [ -n "${values[EstimatedSize]-}" ] || fail "the entry has no EstimatedSize"
    if [ $((values[EstimatedSize] * 1024)) -gt "$bytes" ] || [ $(((values[EstimatedSize] + 2) * 1024)) -le "$bytes" ]; then
        fail "EstimatedSize is ${values[EstimatedSize]} KiB; the installed files take $bytes bytes"
    fi

    local link line
    link=$("$(dirname "${BASH_SOURCE[0]}")/shortcut.py" "$(unix_path "$shortcut")")
    while IFS= read -r line; do echo "shortcut: $line"; done <<<"$link"
    local expected_link="target=$install_dir\\$product.exe
arguments=
working_dir=$install_dir
icon=$install_dir\\$product.exe
icon_index=0"
    [ "$link" = "$expected_link" ] || fail "the shortcut is not the one expected:
$expected_link"
}
