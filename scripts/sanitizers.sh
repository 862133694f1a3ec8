#!/usr/bin/env bash
# The sanitizer builds and the fuzzers, which the test command runs after the suite,
# through the presets of CMakePresets.json:
#   asan (build-asan): Clang with AddressSanitizer, UndefinedBehaviorSanitizer and
#     libFuzzer's coverage, JUCE's modules included. Runs the unit and host tests
#     (test preset asan), then each fuzzer for PIVOR_FUZZ_SECONDS, default 60 (fuzz).
#   tsan (build-tsan): ThreadSanitizer, for the tests that run a host's threads at once
#     (PIVOR_THREAD_TEST_SECONDS, default 3).
# Any finding stops its run with a report and fails this script.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# Shared with every other JUCE compile on this machine: one JUCE build at a time.
lock=/tmp/pivor-juce-build.lock
# ccache shares compiles between clones in different folders; these builds carry
# debug information, whose build folder ccache would otherwise hash too.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

"$root/scripts/install-deps.sh" sanitizers

status=0
cmake --preset asan >/dev/null
flock "$lock" cmake --build --preset asan
ctest --preset asan || status=1
ctest --preset fuzz || status=1
cat "$root"/build-asan/tests/fuzz/*/summary.txt 2>/dev/null || true

cmake --preset tsan >/dev/null
flock "$lock" cmake --build --preset tsan
ctest --preset tsan || status=1

exit $status
