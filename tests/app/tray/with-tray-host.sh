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

if [ -z "${QUORVEL_OWN_DISPLAY:-}" ]; then
    export QUORVEL_DISPLAY_SCREEN=1280x800x24
    exec "$(dirname "$0")/../../support/with-own-display.sh" "$0" "$@"
fi
if [ "$QUORVEL_OWN_DISPLAY" = none ]; then
    exec "$@" # no display of its own came up: without a tray, as without Xvfb
fi

work="$(mktemp -d)"
cleanup() {
    [ -n "${tray_pid:-}" ] && kill "$tray_pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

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
