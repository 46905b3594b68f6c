#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The programs' command lines: help and version answer at once without a display, an unusable
# setting is one line and exit status 2, and from a desktop menu the window opens anyway.
#   check-command-lines.sh BUILD_DIR VERSION
set -euo pipefail
build="$1"
version="$2"
. "$(dirname "$0")/lib.sh"

quorvel="$build/src/app/quorvel"
cli="$build/src/cli/quorvel-cli"
devserver="$build/src/devserver/quorvel-devserver"

# No display and no platform plugin that could start: anything that makes a GUI fails.
mkdir -m 700 "$scratch/runtime"
no_gui=(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=none XDG_CONFIG_HOME="$scratch/config"
        XDG_CONFIG_DIRS="$scratch/nowhere" XDG_RUNTIME_DIR="$scratch/runtime"
        QUORVEL_TOKEN_STORE=file)

# program | argument | status | what standard output starts with
cases=(
    "$quorvel|--help|0|Usage: quorvel"
    "$quorvel|-h|0|Usage: quorvel"
    "$quorvel|--version|0|quorvel $version"
    "$quorvel|-v|0|quorvel $version"
    "$cli|--version|0|quorvel-cli $version"
    "$cli|--help|0|"
    "$devserver|--version|0|quorvel-devserver $version"
    "$devserver|-v|0|quorvel-devserver $version"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r program argument status expected <<< "$entry"
    name="$(basename "$program") $argument"
    set +e
    out="$(timeout 20 "${no_gui[@]}" "$program" "$argument" 2> "$scratch/err")"
    rc=$?
    set -e
    [ "$rc" -eq "$status" ] || fail "$name: exit status $rc, not $status ($(cat "$scratch/err"))"
    [ -n "$out" ] || fail "$name printed nothing"
    case "$out" in "$expected"*) ;; *) fail "$name printed \"${out%%$'\n'*}\"" ;; esac
done

# Qt reads certificates only once an application (and so a platform) exists; every other
# setting is checked with none.
echo "not a certificate" > "$scratch/empty.pem"
# setting | value | what the line names | platform
settings=(
    "QUORVEL_API_ROOT|http://drive.example.com/api/|http://drive.example.com/api/|none"
    "QUORVEL_API_ROOT|ftp://drive.example.com/api/|ftp://drive.example.com/api/|none"
    "QUORVEL_SHARE_LINK_ROOT|/s/|/s/|none"
    "QUORVEL_SCRAMBLE_OFFSET|three|three|none"
    "QUORVEL_CA_CERTIFICATES|$scratch/missing.pem|$scratch/missing.pem|offscreen"
    "QUORVEL_CA_CERTIFICATES|$scratch/empty.pem|$scratch/empty.pem|offscreen"
)
for entry in "${settings[@]}"; do
    IFS='|' read -r variable value named platform <<< "$entry"
    set +e
    out="$(timeout 20 "${no_gui[@]}" QT_QPA_PLATFORM="$platform" "$variable=$value" "$quorvel" \
        2> "$scratch/err")"
    rc=$?
    set -e
    [ "$rc" -eq 2 ] || fail "$variable=$value: exit status $rc, not 2"
    [ -z "$out" ] || fail "$variable=$value: printed on standard output: $out"
    [ "$(wc -l < "$scratch/err")" -eq 1 ] || fail "$variable=$value: not one line: $(cat "$scratch/err")"
    grep -qF "$named" "$scratch/err" || fail "$variable=$value: the line does not name the value"
done

# From a desktop menu the same setting opens the window (whose login screen shows the line)
# instead of ending before anything could be seen. A runtime folder of its own: with the user's,
# a Quorvel already running (another test's, or the user's own) would be handed the launch.
set +e
out="$(timeout 60 env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$scratch/config" \
    XDG_CONFIG_DIRS="$scratch/nowhere" XDG_RUNTIME_DIR="$scratch/runtime" \
    QUORVEL_TOKEN_STORE=file QUORVEL_EXIT_AFTER_FIRST_FRAME=1 \
    QUORVEL_API_ROOT=http://drive.example.com/api/ \
    "$quorvel" --settings-errors-in-window 2> "$scratch/err")"
rc=$?
set -e
[ "$rc" -eq 0 ] || fail "--settings-errors-in-window: exit status $rc ($(cat "$scratch/err"))"
[ "$out" = "first frame" ] || fail "--settings-errors-in-window: no window was drawn"
grep -q "http://drive.example.com/api/" "$scratch/err" ||
    fail "--settings-errors-in-window: the problem is not printed as well"
echo "command lines: ok"
