#!/usr/bin/env bash
# The close button JUCE draws at the title bar's right end ends the app, which writes
# its settings on the way out: the state it started with and its window position.
#
#   close-button-saves-settings.sh PIVOR.EXE WINE_PREFIX WORK_DIR LINUX_TOOLS
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
app_check_init "$@"

# A state that is no parameter's default, for the app to load, keep and save again.
settings=$(settings_file)
mkdir -p "$(dirname "$settings")"
"$settings_tool" write "$settings" --state 3.3 1.2 0.8 5.5 1 0

start_app app
editor_in_place app-window

window_geometry "$app_window"
shot before-close
button=$(red_centre "$work/before-close.png" \
    $((X + WIDTH - CLOSE_STRIP_LEFT)) "$Y" "$CLOSE_STRIP_WIDTH" "$CLOSE_STRIP_HEIGHT")
read -r button_x button_y <<<"$button"
echo "close button at $button_x,$button_y"
click "$button_x" "$button_y"
wait_app_exit 60

found=$(find "$WINEPREFIX/drive_c/users" -name Pivor.settings)
echo "settings files: $found"
[ "$found" = "$settings" ] || fail "the settings are not (only) in $settings"
saved=$("$settings_tool" read "$settings")
echo "$saved"
grep -qx "filterState dissl=3.3 amp=1.2 make=0.8 d3=5.5 button=1 bypass=0" <<<"$saved" ||
    fail "the saved state is not the one the app started with"
# The file as written above has no window position: only the app's own save adds it.
if ! grep -q "^windowX " <<<"$saved" || ! grep -q "^windowY " <<<"$saved"; then
    fail "the app did not save its settings when closed"
fi
