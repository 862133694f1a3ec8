#!/usr/bin/env bash
# Installs what is missing, builds the Pivor standalone app and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$root" # ccache shares compiles between clones in different folders
build="$root/build" # the preset default's folder, shared with the test command

"$root/scripts/install-deps.sh" build
cmake -S "$root" -B "$build" -DPIVOR_BUILD_TESTS=OFF -DPIVOR_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target Pivor_Standalone -j"$(nproc)"
exec "$build/Pivor_artefacts/Release/Standalone/Pivor" "$@"
