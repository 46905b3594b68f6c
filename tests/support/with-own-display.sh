#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs a command on an X display of its own. Tests that need the keyboard focus cannot share a
# display with parallel tests: any of their windows may take the focus at any moment. Xvfb
# picks a free display itself, so parallel starts never race for a number.
# Without Xvfb the command runs on the display it was given, and says so.
#
# usage: with-own-display.sh <command> [arguments...]
# QUORVEL_DISPLAY_SCREEN sets the screen (default 1920x1080x24). The command finds its display's
# name in QUORVEL_OWN_DISPLAY too, or "none" there when it runs on the display given.
set -u

if ! command -v Xvfb > /dev/null; then
    echo "with-own-display: no Xvfb; running on the display given" >&2
    export QUORVEL_OWN_DISPLAY=none
    exec "$@"
fi

work="$(mktemp -d)"
cleanup() {
    [ -n "${x_pid:-}" ] && kill "$x_pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 "${QUORVEL_DISPLAY_SCREEN:-1920x1080x24}" -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
x_pid=$!
for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
if [ ! -s "$work/display" ]; then
    echo "with-own-display: Xvfb did not start; running on the display given" >&2
    kill "$x_pid" 2> /dev/null
    x_pid=
    export QUORVEL_OWN_DISPLAY=none
    "$@"
    exit $?
fi
export DISPLAY=":$(tr -d '\n' < "$work/display")"
export QUORVEL_OWN_DISPLAY="$DISPLAY"
unset WAYLAND_DISPLAY

"$@"
exit $?
