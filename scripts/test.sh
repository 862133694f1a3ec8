#!/usr/bin/env bash
# Installs what is missing, builds everything (plug-ins, tests, benchmarks) and runs
# the whole test suite. GUI tests get a virtual display when there is none.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PIVOR_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh" test
cmake -S "$root" -B "$build" -DPIVOR_BUILD_TESTS=ON -DPIVOR_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

cd "$build"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" ctest --output-on-failure -j"$(nproc)"
fi
exec ctest --output-on-failure -j"$(nproc)"
