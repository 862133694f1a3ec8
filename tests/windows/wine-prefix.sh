#!/usr/bin/env bash
# Makes the tests' wine prefix, once; later runs keep it (it takes a while to make and
# some 700 MB). The checks that run wine need it first.
#
#   wine-prefix.sh WINE_PREFIX
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wine_env "$1"
if [ -f "$WINEPREFIX/system.reg" ]; then
    echo "wine prefix: $WINEPREFIX"
    exit 0
fi
echo "Making the wine prefix $WINEPREFIX"
wineboot -i
# Let the server end by itself: it writes the registry out as it goes.
wineserver -w
[ -f "$WINEPREFIX/system.reg" ] || fail "wineboot made no prefix in $WINEPREFIX"
