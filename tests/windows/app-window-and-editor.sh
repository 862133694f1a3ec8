#!/usr/bin/env bash
# The app's first start under wine, with no settings and no sound server: its window
# shows, and the editor is painted at the bottom of it, inside its border.
#
#   app-window-and-editor.sh PIVOR.EXE WINE_PREFIX WORK_DIR LINUX_TOOLS
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
app_check_init "$@"

start_app app
editor_in_place app-window
