#!/usr/bin/env bash
# Runs one fuzzer for PIVOR_FUZZ_SECONDS (default 60), starting from the seeds in
# CORPUS, which it leaves as they are: what it learns goes to WORK/corpus, which later
# runs start from too. A finding fails the run and stays in WORK/findings.
#
# Usage: run-fuzzer.sh FUZZER CORPUS WORK [libFuzzer options...]
#   PIVOR_FUZZ_SECONDS=3600 ctest --preset fuzz   (an hour each)
set -euo pipefail
fuzzer="$1" seeds="$2" work="$3"
shift 3
seconds="${PIVOR_FUZZ_SECONDS:-60}"

mkdir -p "$work/corpus" "$work/findings"
log="$work/last-run.log"

status=0
"$fuzzer" "$work/corpus" "$seeds" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "$@" >"$log" 2>&1 || status=$?

runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
summary="$(basename "$fuzzer"): $runs executions in ${seconds} s, corpus $(ls "$work/corpus" | wc -l) inputs"
echo "$summary" | tee "$work/summary.txt"
if [ "$status" -ne 0 ]; then
    echo "FINDING (status $status); the input is in $work/findings:"
    grep -v '^#[0-9]' "$log" | tail -60
    exit 1
fi
