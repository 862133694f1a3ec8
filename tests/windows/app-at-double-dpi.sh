#!/usr/bin/env bash
# The app on a Windows desktop at 200 % (192 DPI, which Windows' display settings
# set and wine reads from the prefix's registry): its editor fills 800 x 800 device
# pixels, drawn from the double-size skin, at the bottom of its window.
#
#   app-at-double-dpi.sh PIVOR.EXE WINE_PREFIX WORK_DIR LINUX_TOOLS
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
screen_size=2000x1400x24 # room for a window twice the size
app_check_init "$@"

# For this check only: the prefix is shared, so the setting goes again at the end.
set_dpi() {
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
        /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    stop_wine
}
restore_dpi() {
    local status=$?
    set_dpi 96 || status=1
    check_cleanup_with "$status"
}
set_dpi 192
trap restore_dpi EXIT

start_app app
editor_in_place app-at-192-dpi 2
