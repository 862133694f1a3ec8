#!/usr/bin/env bash
# Folds what the fuzzers learnt (build-asan/tests/fuzz/NAME/corpus, grown by every
# `ctest --preset fuzz`) into the repository's corpus, tests/fuzz/corpus/NAME: libFuzzer's
# merge adds only the inputs that reach code the corpus does not reach yet, named by
# their hash, and keeps the named seeds as they are. Review and commit the new files.
#
# Usage: tests/fuzz/merge-corpus.sh [state|render]...   (both by default)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build-asan/tests/fuzz"
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(state render)
for name in "${names[@]}"; do
    learnt="$build/$name/corpus"
    if [ ! -d "$learnt" ]; then
        echo "nothing learnt for $name yet: run ctest --preset fuzz first" >&2
        exit 1
    fi
    corpus="$root/tests/fuzz/corpus/$name"
    before=$(ls "$corpus" | wc -l)
    "$build/pivor-fuzz-$name" -merge=1 -max_len=16384 "$corpus" "$learnt" >"$build/$name/merge.log" 2>&1
    echo "$name: $before inputs, now $(ls "$corpus" | wc -l) (log: $build/$name/merge.log)"
done
