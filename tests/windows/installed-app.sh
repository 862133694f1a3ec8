#!/usr/bin/env bash
# The installed app, started the way a user starts it, from its Start-menu shortcut:
# the window that shows belongs to the program in its installed place, which runs in
# that folder, and its editor is painted at the bottom of the window, inside its border.
#
#   installed-app.sh PRODUCT WINE_PREFIX WORK_DIR LINUX_TOOLS
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/installer-lib.sh"
[ $# -eq 4 ] || fail "usage: $0 PRODUCT WINE_PREFIX WORK_DIR LINUX_TOOLS"
product=$1
installed_paths "$product"
shift
app_check_init "$shortcut" "$@"
[ -f "$(unix_path "$shortcut")" ] || fail "no $shortcut (the test Windows.Install installs it)"

# start opens the shortcut as Explorer does and returns once the app has started.
status=0
wine start "$shortcut" >"$work/start.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "start $shortcut ended with status $status: $(cat "$work/start.log")"
find_window "^$product\$" 60
app_window=$window

# The process that owns the window: wine names it by its Windows path.
pid=$(xdotool getwindowpid "$app_window")
IFS= read -r -d "" program <"/proc/$pid/cmdline" || fail "no command line for process $pid"
folder=$(readlink "/proc/$pid/cwd")
echo "window $app_window: process $pid, $program, in $folder"
[ "$program" = "$install_dir\\$product.exe" ] || fail "the window is not the installed app's, $install_dir\\$product.exe"
[ "$folder" = "$(unix_path "$install_dir")" ] || fail "the app does not run in $install_dir"
editor_in_place installed-app-window
