#!/usr/bin/env bash
# The sanitizer builds and the fuzzers, which the test command runs after the suite:
#   build-asan: Clang with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's
#     coverage, JUCE's modules included. Runs the unit and host tests, then each
#     fuzzer for PIVOR_FUZZ_SECONDS (default 60).
#   build-tsan: ThreadSanitizer, for the test that runs a host's threads at once
#     (PIVOR_THREAD_TEST_SECONDS, default 3).
# Any finding stops its run with a report and fails this script. The folders can be
# moved with PIVOR_ASAN_BUILD_DIR and PIVOR_TSAN_BUILD_DIR.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
asan="${PIVOR_ASAN_BUILD_DIR:-$root/build-asan}"
tsan="${PIVOR_TSAN_BUILD_DIR:-$root/build-tsan}"
jobs="$(nproc)"
# Shared with every other JUCE compile on this machine: one JUCE build at a time.
lock=/tmp/pivor-juce-build.lock
# ccache shares compiles between clones in different folders; these builds carry
# debug information, whose build folder ccache would otherwise hash too.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

"$root/scripts/install-deps.sh" sanitizers

# Every finding stops the program; leaks are reported at exit. The suppression file
# names what is not ours and why.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/sanitizers/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
# Plug-ins built with AddressSanitizer need its run-time in an uninstrumented host
# (lv2file): the host tests preload it there.
PIVOR_HOST_PRELOAD="$(clang -print-file-name=libclang_rt.asan-x86_64.so)"
export PIVOR_HOST_PRELOAD

status=0

CC=clang CXX=clang++ cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPIVOR_SANITIZE=address,undefined -DPIVOR_BUILD_BENCHMARKS=OFF >/dev/null
flock "$lock" cmake --build "$asan" -j"$jobs" --target \
    PivorTests PivorThreadTests PivorScreenshots PivorRenderTests pivor-render \
    PivorLv2HostTests Pivor_LV2 PivorVst3HostTests Pivor_VST3 pivor-fuzz-state pivor-fuzz-render
(cd "$asan" && ctest -L 'unit|hosts' -E '^Format\.' --output-on-failure -j"$jobs") || status=1
(cd "$asan" && ctest -L fuzz --output-on-failure -j"$jobs") || status=1
cat "$asan"/tests/fuzz/*/summary.txt 2>/dev/null || true

cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIVOR_SANITIZE=thread \
    -DPIVOR_BUILD_BENCHMARKS=OFF >/dev/null
flock "$lock" cmake --build "$tsan" -j"$jobs" --target PivorThreadTests
"$tsan/tests/PivorThreadTests" || status=1

exit $status
