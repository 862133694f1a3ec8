#!/usr/bin/env bash
# Instructions a stereo sample takes on each arm64 processing path, counted under
# qemu-user (no arm64 machine needed, and no clock to trust): with one instruction per
# translation block and no chaining, qemu's exec log has one line per instruction run.
# Each case runs over N and 2N samples; the difference, over N, leaves out start-up.
#   tools/counted-run/count-instructions.sh [build-arm64]
# Prints: path, factor, filters, instructions per stereo sample.
set -euo pipefail
build="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build-arm64}"
run="$build/tools/counted-run/pivor-counted-run"
[ -x "$run" ] || { echo "no $run: build the arm64 preset first" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() { # path factor filters samples -> file with the count
    # The log goes down the same pipe as the program's one line of output, which no
    # "Trace" line can be mistaken for.
    qemu-aarch64-static -singlestep -d nochain,exec -D /dev/stdout "$run" "$1" "$2" "$3" "$4" |
        grep -c '^Trace' >"$out/$1-$2-$3-$4"
}

cases=("1 linear 2048" "8 linear 256" "8 low-latency 256")
for path in neon scalar; do
    for each in "${cases[@]}"; do
        read -r factor filters n <<<"$each"
        count "$path" "$factor" "$filters" "$n" &
        count "$path" "$factor" "$filters" $((2 * n)) &
    done
done
wait
for path in neon scalar; do
    for each in "${cases[@]}"; do
        read -r factor filters n <<<"$each"
        a=$(cat "$out/$path-$factor-$filters-$n") b=$(cat "$out/$path-$factor-$filters-$((2 * n))")
        awk -v p="$path" -v f="$factor" -v k="$filters" -v a="$a" -v b="$b" -v n="$n" \
            'BEGIN { printf "%-7s %2sx %-12s %8.1f\n", p, f, k, (b - a) / n }'
    done
done
