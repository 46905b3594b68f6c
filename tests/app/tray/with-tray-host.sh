#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs a command on an X display of its own with a system tray host, so that tests which need a
# real tray neither depend on the developer's desktop nor share one tray between parallel tests:
# Xvfb picks a free display, and trayer (an XEmbed tray) claims its tray selection.
# Without Xvfb or trayer the command runs as it is, and the tests skip what needs a tray.
set -u

if ! command -v Xvfb > /dev/null || ! command -v trayer > /dev/null; then
    exec "$@"
fi

work="$(mktemp -d)"
cleanup() {
    [ -n "${tray_pid:-}" ] && kill "$tray_pid" 2> /dev/null
    [ -n "${x_pid:-}" ] && kill "$x_pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
x_pid=$!
for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
if [ ! -s "$work/display" ]; then
    echo "with-tray-host: Xvfb did not start; running without a tray" >&2
    exec "$@"
fi
export DISPLAY=":$(tr -d '\n' < "$work/display")"
unset WAYLAND_DISPLAY

# A panel along the top edge, icons to the right, as on most desktops.
trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
    --transparent false --tint 0x2b2b30 > "$work/trayer.log" 2>&1 &
tray_pid=$!
# The tray is ready once its panel window is up.
for _ in $(seq 1 100); do
    xwininfo -root -children 2> /dev/null | grep -q '"panel"' && break
    sleep 0.05
done

"$@"
exit $?
