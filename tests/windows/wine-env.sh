# What wine.sh and wine-prefix.sh share: wine in a prefix, and ending it there. The checks
# in Python set up the same environment in wine_session.py.
#
# shellcheck shell=bash

set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# wine_env PREFIX: wine in that prefix, 64-bit, quiet, with no Mono or Gecko install
# prompts, no crash debugger waiting for someone to answer it, and no menu entries or
# file types copied to the Linux desktop from the shortcuts that programs make.
wine_env() {
    export WINEPREFIX="$1" WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe,winemenubuilder.exe="
}

# stop_wine: ends every program in the prefix and waits for its server to go, so that
# the next check starts a wine of its own, on its own display.
stop_wine() {
    local status=0
    wineserver -k 2>/dev/null || status=$?
    # 1: no server was running, nothing to end.
    [ "$status" -le 1 ] || fail "wineserver -k ended with status $status"
    wineserver -w
}
