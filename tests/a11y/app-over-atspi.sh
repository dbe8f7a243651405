#!/bin/sh
# SPDX-License-Identifier: MIT
# In the guest: the program's own binary on Xvfb with a virtual board, its accessibility bridge
# on a session D-Bus with the AT-SPI bus, and a pyatspi client acting as a screen reader.
# Usage: app-over-atspi.sh PROGRAM VIRTUAL_BOARD
set -u
program=$1
virtual_board=$2
here=$(cd "$(dirname "$0")" && pwd)
out=${E2E_RESULTS:-/tmp}
work=$(mktemp -d)
fail() {
    echo "FAIL: $*"
    exit 1
}
cleanup() {
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null
    [ -n "${board_pid:-}" ] && { echo quit >"$work/commands"; wait "$board_pid"; }
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    cp "$work"/*.log "$out/" 2>/dev/null
}
trap cleanup EXIT

# Debian's own Python, which has pyatspi (not one found earlier on the PATH).
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null ||
    fail "pyatspi is missing: run scripts/install-deps.sh --test (package python3-pyatspi)"
command -v dbus-run-session >/dev/null || fail "dbus-run-session is missing (package dbus)"

. "$here/../e2e/wait_for.sh"

if [ -z "${IN_SESSION_BUS:-}" ]; then
    Xvfb :8 -screen 0 1024x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_for 20 test -S /tmp/.X11-unix/X8 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

    mkfifo "$work/commands"
    "$virtual_board" --commands "$work/commands" >"$work/board.log" 2>&1 &
    board_pid=$!
    wait_for 10 sh -c 'ls /sys/class/hidraw/ | grep -q hidraw' || fail "no hidraw node"

    # The rest runs on a private session bus, which ends with it.
    WORK=$work IN_SESSION_BUS=1 dbus-run-session -- sh "$0" "$@" >"$work/session.log" 2>&1
    status=$?
    cat "$work/session.log"
    exit $status
fi

# On the session bus: start the AT-SPI bus first, so the program's bridge finds it at once.
work=$WORK
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null || fail "the AT-SPI bus did not start (package at-spi2-core)"
DISPLAY=:8 QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 30 grep -qx "report 00 00 ff ff ff ff 00 00 00 00" "$work/board.log" ||
    fail "the board received no default report: $(cat "$work/board.log" "$work/app.log")"
DISPLAY=:8 "$python" "$here/screen_reader_client.py" "$work/board.log" "$work/commands" ||
    fail "the screen reader's checks failed; program output: $(cat "$work/app.log")"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended early: $(cat "$work/app.log")"
