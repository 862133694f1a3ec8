#!/usr/bin/env bash
# Runs a Windows program of the build under wine, in the tests' prefix:
#
#   wine.sh WINE_PREFIX PROGRAM.exe [ARGUMENTS...]
#
# The Windows test programs name it as their CROSSCOMPILING_EMULATOR, so CTest runs
# them as it runs any test. Absolute paths of existing files reach the program the way
# wine names them (drive Z: is the Linux root). Exits with the program's status.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
wine_env "$1"
shift
args=()
for arg in "$@"; do
    if [[ "$arg" == /* && -e "$arg" ]]; then
        arg="Z:${arg//\//\\}"
    fi
    args+=("$arg")
done
status=0
wine "${args[@]}" || status=$?
stop_wine
exit "$status"
