#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Where the window opens on an X server whose desktop panel takes part of the screen: inside
# the area the panel leaves (the root window's _NET_WORKAREA, as a desktop sets it), not merely
# on the screen. The offscreen platform of the other placement runs has no panel to leave out.
# Usage: initial_placement_x11_test.sh PLACEMENT_TEST
set -uo pipefail
placement_test=$1
for tool in Xvfb xprop; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is not installed" && exit 77; }
done

work=$(mktemp -d)
xvfb=""
cleanup() {
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# -noreset: the work area set on the root window outlives xprop, the server's only client then.
exec 3>"$work/display"
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { cat "$work/xvfb.log" && echo "FAIL: Xvfb did not start" && exit 1; }
export DISPLAY=:$(cat "$work/display")
# No session bus: without an address libdbus would start one through the X server (and leak).
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-session-bus

failures=0
# The window's frame is taken as 643 x 402 until it is shown; designed at 364,372, it fits on
# the whole 1024 x 768 screen at 364,366.
# panel | work area (x, y, width, height) | expected frame top-left
while IFS='|' read -r panel area expected; do
    xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "$area" || exit 1
    if ! QT_QPA_PLATFORM=xcb RGB_EXPECTED_POSITION=$expected "$placement_test" \
        >"$work/out" 2>&1; then
        cat "$work/out"
        echo "FAIL: with a panel $panel (work area $area) the window is not at $expected"
        failures=$((failures + 1))
    fi
done <<TABLE
68 px high at the bottom|0, 0, 1024, 700|364,298
124 px wide on the right|0, 0, 900, 768|257,366
TABLE
[[ $failures -eq 0 ]] || exit 1
echo "the window opens inside the area a desktop panel leaves"
