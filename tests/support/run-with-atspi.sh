#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs a view test on an accessibility bus of its own, as a screen reader's desktop would have:
# a private session bus, the AT-SPI bus launcher on it, and the application told that an
# assistive technology is listening. The user's own buses are never reached. Where something is
# missing the test does not run and the run fails with one line saying what.
#
# usage: run-with-atspi.sh <test binary> [test arguments...]
set -u

fail() {
    echo "run-with-atspi: $*" >&2
    exit 1
}

launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$candidate" ] && launcher=$candidate && break
done
[ -n "$launcher" ] || fail "at-spi-bus-launcher not found (Debian package at-spi2-core)"
command -v dbus-run-session >/dev/null 2>&1 || fail "dbus-run-session not found (Debian package dbus)"
command -v dbus-send >/dev/null 2>&1 || fail "dbus-send not found (Debian package dbus)"
/usr/bin/python3 -c "import pyatspi" 2>/dev/null ||
    fail "python3 cannot import pyatspi (Debian package python3-pyatspi)"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: the AT-SPI bridge needs a real window system (run under xvfb-run)"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-atspi.XXXXXX") || fail "cannot make a scratch folder"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/runtime"
chmod 700 "$scratch/runtime"
export XDG_RUNTIME_DIR="$scratch/runtime"
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

export QUORVEL_ATSPI_LAUNCHER="$launcher"
dbus-run-session -- sh -c '
    # Without a display the launcher keeps its address off the X root window, which other tests
    # on the same display would otherwise find; the address is handed over below instead.
    env -u DISPLAY "$QUORVEL_ATSPI_LAUNCHER" --launch-immediately --a11y=1 >/dev/null 2>&1 &
    launcher=$!
    # Asked only once the launcher owns its name: an earlier call would have the bus start a
    # second launcher of its own.
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null |
            grep -q "boolean true"; do
        if ! kill -0 "$launcher" 2>/dev/null; then
            echo "run-with-atspi: at-spi-bus-launcher exited at start" >&2
            exit 1
        fi
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            kill "$launcher" 2>/dev/null
            echo "run-with-atspi: the AT-SPI bus launcher did not come up within 10 s" >&2
            exit 1
        fi
        sleep 0.1
    done
    address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null | tr -d " \n")
    if [ -z "$address" ]; then
        kill "$launcher" 2>/dev/null
        echo "run-with-atspi: the AT-SPI bus launcher gave no bus address" >&2
        exit 1
    fi
    # The application finds the bus through the session bus, as on a desktop (Qt 6.4 connects to
    # an AT_SPI_BUS_ADDRESS but never turns its bridge on there); a reader the test starts gets
    # the address handed over.
    QUORVEL_ATSPI_BUS_ADDRESS=$address QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$@"
    status=$?
    kill "$launcher" 2>/dev/null
    wait "$launcher" 2>/dev/null
    exit "$status"
' sh "$@"
