#!/usr/bin/env bash
# Makes a wine prefix for the checks that run wine:
#
#   wine-prefix.sh WINE_PREFIX          once; later runs keep it (it takes a while to
#                                       make and some 700 MB)
#   wine-prefix.sh WINE_PREFIX fresh    anew on every run, for the installer checks,
#                                       which start from a Windows that never had Pivor
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
[ $# -eq 1 ] || { [ $# -eq 2 ] && [ "$2" = fresh ]; } || fail "usage: $0 WINE_PREFIX [fresh]"
wine_env "$1"
if [ "${2:-}" = fresh ]; then
    # Anything an earlier run left running there goes first: its server would outlive
    # the folder.
    [ ! -d "$WINEPREFIX" ] || stop_wine
    rm -rf "$WINEPREFIX"
elif [ -f "$WINEPREFIX/system.reg" ]; then
    echo "wine prefix: $WINEPREFIX"
    exit 0
fi
echo "Making the wine prefix $WINEPREFIX"
wineboot -i
# Let the server end by itself: it writes the registry out as it goes.
wineserver -w
[ -f "$WINEPREFIX/system.reg" ] || fail "wineboot made no prefix in $WINEPREFIX"
