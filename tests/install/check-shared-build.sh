#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# On a clean clone, the build of scripts/run followed by that of scripts/test compiles each
# object once: the second reuses everything the first built. It builds the whole tree, so it is
# not part of the test suite; run it by hand after changing either script or scripts/configure.
#   tests/install/check-shared-build.sh [jobs]     (default: 4)
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
jobs="${1:-4}"
. "$(dirname "$0")/lib.sh"

git clone -q --no-checkout "$repo" "$scratch/clone"
cd "$scratch/clone"
git checkout -q "$(git -C "$repo" rev-parse HEAD)"
export CCACHE_DISABLE=1
# What scripts/run builds, then what scripts/test builds, each through the shared configure.
targets="$(sed -n 's/^ *targets=(\(.*\))$/\1/p' scripts/run) quorvel"
scripts/configure build
start=$(date +%s)
# shellcheck disable=SC2086
cmake --build build --parallel "$jobs" --target $targets > run.log
middle=$(date +%s)
scripts/configure build
cmake --build build --parallel "$jobs" > test.log
end=$(date +%s)

twice="$(awk 'NR > 1 { print $4 }' build/.ninja_log | sort | uniq -d)"
[ -z "$twice" ] || fail "built twice: $twice"
echo "run's targets: $((middle - start)) s, the rest: $((end - middle)) s, nothing built twice"
