#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs a command on an X display of its own with a private D-Bus session bus on which a
# StatusNotifierWatcher with a host is registered (sni_watcher.py), as on KDE Plasma or GNOME
# with the AppIndicator extension. Qt then shows a QSystemTrayIcon as a StatusNotifierItem.
# Without Xvfb, dbus-daemon or Python's GObject bindings the command runs as it is, and the
# tests skip what needs the watcher.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# Debian's Python, which sees Debian's python3-gi, whatever other Python comes first on PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

if ! command -v Xvfb > /dev/null || ! command -v dbus-daemon > /dev/null ||
    ! "$python" -c 'from gi.repository import Gio' 2> /dev/null; then
    exec "$@"
fi

work="$(mktemp -d)"
cleanup() {
    [ -n "${watcher_pid:-}" ] && kill "$watcher_pid" 2> /dev/null
    [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2> /dev/null
    [ -n "${x_pid:-}" ] && kill "$x_pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

wait_for() { # file
    for _ in $(seq 1 200); do
        [ -s "$1" ] && return 0
        sleep 0.05
    done
    return 1
}

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
x_pid=$!
wait_for "$work/display" || { echo "with-sni-host: Xvfb did not start" >&2; exec "$@"; }
export DISPLAY=":$(tr -d '\n' < "$work/display")"
unset WAYLAND_DISPLAY

dbus-daemon --session --nofork --print-address=4 4> "$work/bus" &
bus_pid=$!
wait_for "$work/bus" || { echo "with-sni-host: dbus-daemon did not start" >&2; exec "$@"; }
DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus")"
export DBUS_SESSION_BUS_ADDRESS

"$python" "$here/sni_watcher.py" > "$work/watcher" 2> "$work/watcher.log" &
watcher_pid=$!
wait_for "$work/watcher" || echo "with-sni-host: the watcher did not start" >&2

"$@"
exit $?
