#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs a test binary against a Secret Service of its own: a private session bus and a
# gnome-keyring daemon with a fresh login keyring, unlocked, under a temporary HOME. The user's
# own keychain is never reached. Where the tools are missing the test still runs, and skips.
#
# usage: run-with-secret-service.sh <test binary> [test arguments...]
set -u

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-secret-service.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime" "$scratch/config" "$scratch/data" "$scratch/cache"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config" \
    XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
unset DBUS_SESSION_BUS_ADDRESS QUORVEL_TOKEN_STORE
# A prompt would need a display; with no display the keyring cannot ask and must not hang.
unset DISPLAY WAYLAND_DISPLAY

if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
    QUORVEL_SECRET_SERVICE_MISSING="dbus-run-session or gnome-keyring-daemon is not installed" \
        "$@"
    exit $?
fi

# The daemon stays in the foreground so that it can be stopped by its own id at the end: left
# alone it would outlive the bus. The test starts once the daemon owns the Secret Service name,
# so that no call of the test starts a second daemon through bus activation.
dbus-run-session -- sh -c '
    printf %s quorvel-test | gnome-keyring-daemon --foreground --unlock --components=secrets \
        >/dev/null 2>&1 &
    keyring=$!
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
            grep -q "boolean true"; do
        tries=$((tries + 1))
        [ "$tries" -gt 50 ] && break
        sleep 0.1
    done
    QUORVEL_ISOLATED_SESSION_BUS=1 "$@"
    status=$?
    kill "$keyring" 2>/dev/null
    wait "$keyring" 2>/dev/null
    exit "$status"
' sh "$@"
