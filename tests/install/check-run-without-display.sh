#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/run on a machine without a display: it says so, keeps the service in the foreground,
# prints how to reach it with quorvel-cli (and those instructions work), and Ctrl-C ends it with
# exit status 0 and the service stopped.
#   check-run-without-display.sh BUILD_DIR
set -euo pipefail
build="$1"
repo="$(cd "$(dirname "$0")/../.." && pwd)"
. "$(dirname "$0")/lib.sh"

out="$scratch/run.out"
# The script runs as a terminal's foreground job does: in a process group of its own, with
# SIGINT at its default (a shell starts background jobs with SIGINT ignored), so that the
# interrupt sent to the group below is the one Ctrl-C sends.
env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$scratch/data" QUORVEL_BUILD_DIR="$build" \
    QUORVEL_RUN_PREBUILT=1 QUORVEL_DEVSERVER_FAST_HASH=1 \
    python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execv(sys.argv[1], sys.argv[1:])' "$repo/scripts/run" > "$out" 2>&1 &
pid=$!
stop() { kill -KILL -- "-$pid" 2> /dev/null || true; cleanup_scratch; }
trap stop EXIT

for _ in $(seq 1 600); do
    grep -q "Press Ctrl-C" "$out" && break
    kill -0 "$pid" 2> /dev/null || { cat "$out"; fail "scripts/run ended before the service was up"; }
    sleep 0.1
done
grep -q "Press Ctrl-C" "$out" || { cat "$out"; fail "scripts/run printed no instructions in time"; }
cat "$out"
[ "$(grep -c "No display" "$out")" -eq 1 ] || fail "the missing display is not said in one line"

# The printed instructions, followed as a user would (with a throwaway session store).
api_root="$(sed -n 's/^ *export QUORVEL_API_ROOT=//p' "$out")"
[ -n "$api_root" ] || fail "no API root printed"
case "$api_root" in https://127.0.0.1:*/api/) ;; *) fail "odd API root $api_root" ;; esac
(
    eval "$(grep '^ *export QUORVEL_' "$out")"
    login="$(grep -- "login demo --password-stdin" "$out" | sed 's/^ *//')"
    export XDG_CONFIG_HOME="$scratch/config" QUORVEL_TOKEN_STORE=file
    cd "$repo"
    eval "$login" || fail "the printed login command failed"
    "$build/src/cli/quorvel-cli" ls > "$scratch/ls.out" || fail "quorvel-cli ls failed"
) || exit 1
[ -s "$scratch/ls.out" ] || fail "the demo drive lists nothing"

server="$(pgrep -g "$pid" -f quorvel-devserver || true)"
[ -n "$server" ] || fail "no service process in the script's group"
kill -INT -- "-$pid"
set +e
timeout 30 tail --pid="$pid" -f /dev/null
kill -0 "$pid" 2> /dev/null && fail "scripts/run still runs 30 s after Ctrl-C"
wait "$pid"
rc=$?
set -e
[ "$rc" -eq 0 ] || { cat "$out"; fail "scripts/run ended with status $rc after Ctrl-C, not 0"; }
grep -q "Aborted\|core dumped" "$out" && fail "something aborted"
for _ in $(seq 1 50); do
    kill -0 "$server" 2> /dev/null || break
    sleep 0.1
done
kill -0 "$server" 2> /dev/null && fail "the service still runs after Ctrl-C"
echo "scripts/run without a display: ok"
