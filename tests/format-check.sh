#!/usr/bin/env bash
# Every C and C++ source of ours is laid out as the root .clang-format says, so the
# style never drifts file by file.
#
#   format-check.sh SOURCE_DIR
set -euo pipefail
cd "$1"
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ ${#files[@]} -eq 0 ]; then
    echo "no sources found in $1"
    exit 1
fi
clang-format --dry-run --Werror "${files[@]}"
echo "${#files[@]} files follow .clang-format"
