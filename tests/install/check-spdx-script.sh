#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/check-spdx on a small repository: it names exactly the source files without the
# licence line (or with it too far down), passes data files by, and fails only then.
#   check-spdx-script.sh
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
. "$(dirname "$0")/lib.sh"

tree="$scratch/tree"
mkdir -p "$tree/src" "$tree/scripts" "$tree/tests/data" "$tree/fuzz/corpus"
line='// SPDX-License-Identifier: Apache-2.0'
# file | content | named by the check
cases=(
    "src/Good.cpp|$line|no"
    "src/Bad.cpp|int x;|yes"
    "src/Good.qml|$line|no"
    "src/Bad.h|#pragma once|yes"
    "src/CMakeLists.txt|# SPDX-License-Identifier: Apache-2.0|no"
    "CMakeLists.txt|project(x)|yes"
    "scripts/run|#!/bin/sh|yes"
    "tests/data/listing.json|{}|no"
    "fuzz/corpus/seed.cpp|int y;|no"
    "README.md|# Title|no"
    "src/late.cpp|1\n2\n3\n4\n5\n$line|yes"
    "src/early.cpp|#!/x\n\n$line|no"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r file content _ <<< "$entry"
    printf '%b\n' "$content" > "$tree/$file"
done
git -C "$tree" init -q && git -C "$tree" add -A

set +e
"$repo/scripts/check-spdx" "$tree" > "$scratch/out" 2> "$scratch/err"
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "exit status $rc with files missing the line, not 1"
for entry in "${cases[@]}"; do
    IFS='|' read -r file _ named <<< "$entry"
    if [ "$named" = yes ]; then
        grep -qx "$file" "$scratch/out" || fail "$file lacks the line but is not named"
    else
        grep -qx "$file" "$scratch/out" && fail "$file is named but needs no line or has it"
    fi
done

# Once every source file has the line, the check passes.
for entry in "${cases[@]}"; do
    IFS='|' read -r file _ named <<< "$entry"
    [ "$named" = yes ] && printf '%s\n' "$line" > "$tree/$file"
done
"$repo/scripts/check-spdx" "$tree" > "$scratch/out" || fail "fails on a tree where every file has the line"
echo "check-spdx: ok"
