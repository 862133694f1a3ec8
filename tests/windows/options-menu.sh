#!/usr/bin/env bash
# Options, at the title bar's left, opens the app's menu; its first item opens the
# Audio/MIDI Settings dialog, which Escape closes again.
#
#   options-menu.sh PIVOR.EXE WINE_PREFIX WORK_DIR LINUX_TOOLS
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
app_check_init "$@"

# The dialog is gone while the app's window is still there (an X server that stopped
# answering would hide both).
dialog_gone() {
    xdotool search --onlyvisible --name '^Pivor$' >/dev/null 2>&1 &&
        ! xdotool search --onlyvisible --name '^Audio/MIDI Settings$' >/dev/null 2>&1
}

start_app app
editor_in_place app-window

window_geometry "$app_window"
border=$(((WIDTH - EDITOR_SIZE) / 2))
area=($((X + MENU_AREA[0])) $((Y + MENU_AREA[1])) "${MENU_AREA[2]}" "${MENU_AREA[3]}")
click $((X + border + OPTIONS_X)) $((Y + border + OPTIONS_Y))
find_window '^menu$' 5
menu=$window
sleep 0.5 # let it paint
shot menu
# A window named "menu" alone could be an empty one: the menu must show on screen.
changed=$(changed_share "$work/app-window.png" "$work/menu.png" "${area[@]}")
echo "menu $menu opened; $changed of the area below Options changed"
awk -v c="$changed" -v least="$MENU_MIN_CHANGE" 'BEGIN { exit !(c >= least) }' ||
    fail "the menu did not show: less than $MENU_MIN_CHANGE of the area below Options changed"

window_geometry "$menu"
click $((X + MENU_FIRST_ITEM_X)) $((Y + MENU_FIRST_ITEM_Y))
# The dialog looks for audio devices first: with no sound server under wine, that takes
# some nine seconds.
find_window '^Audio/MIDI Settings$' 30
dialog=$window
sleep 0.5 # for the record: the dialog as it shows
shot settings-dialog
echo "Audio/MIDI Settings dialog $dialog opened from the menu"

window_geometry "$dialog"
click $((X + DIALOG_EMPTY_X)) $((Y + HEIGHT - DIALOG_EMPTY_Y))
xdotool key Escape
wait_for 10 dialog_gone || fail "Escape did not close the settings dialog"
