#!/bin/sh
# SPDX-License-Identifier: MIT
# In the guest: the program's own binary on Xvfb with a virtual board; screenshots of the
# whole screen, attached and detached, checked by the status bar's colour and copied to the
# results share. Usage: app-on-xvfb.sh PROGRAM VIRTUAL_BOARD
set -u
program=$1
virtual_board=$2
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
}
trap cleanup EXIT

. "$(dirname "$0")/wait_for.sh"

# Pixels of exactly COLOUR in IMAGE.
count_colour() {
    convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" \
        -format '%[fx:round(mean*w*h)]' info:
}

# Status bar is 627 x 18 at 96 dpi with a little text on it: most of it is its background.
status_bar_is() {  # status_bar_is IMAGE COLOUR OTHER_COLOUR
    shot=$1
    colour=$2
    other=$3
    wanted=$(count_colour "$shot" "$colour")
    unwanted=$(count_colour "$shot" "$other")
    echo "$shot: $wanted pixels of $colour, $unwanted of $other"
    [ "$wanted" -ge 6000 ] && [ "$unwanted" -lt 3000 ]
}

shoot() {  # shoot NAME COLOUR OTHER: waits (up to 20 s) until the status bar shows COLOUR
    tries=100
    while :; do
        import -display :7 -window root "$work/$1.png" 2>/dev/null &&
            status_bar_is "$work/$1.png" "$2" "$3" && break
        tries=$((tries - 1))
        [ $tries -gt 0 ] || { cp "$work/$1.png" "$out/" 2>/dev/null; fail "$1: status bar not $2"; }
        sleep 0.2
    done
    cp "$work/$1.png" "$out/$1.png"
}

Xvfb :7 -screen 0 1024x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 30 test -S /tmp/.X11-unix/X7 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

mkfifo "$work/commands"
"$virtual_board" --commands "$work/commands" >"$work/board.log" 2>&1 &
board_pid=$!
wait_for 30 sh -c 'ls /sys/class/hidraw/ | grep -q hidraw' || fail "no hidraw node"

DISPLAY=:7 QT_QPA_PLATFORM=xcb "$program" >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 30 grep -qx "report 00 00 ff ff ff ff 00 00 00 00" "$work/board.log" ||
    fail "the board received no default report: $(cat "$work/board.log" "$work/app.log")"
shoot attached '#008000' '#FF0000'

echo unplug >"$work/commands"
wait_for 30 grep -qx unplugged "$work/board.log" || fail "the board did not unplug"
shoot detached '#FF0000' '#008000'

reports=$(grep -c '^report ' "$work/board.log")
[ "$reports" -eq 1 ] || fail "the board received $reports reports, expected the default one only"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended early: $(cat "$work/app.log")"
cp "$work/board.log" "$out/board.log"
echo "PASS: status bar green with the board attached, red once it was unplugged"
