#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# On X11 the window's WM_CLASS names the desktop entry, so docks and task switchers group it
# under the menu entry and show its icon. Runs the window on a private Xvfb and reads the
# property with xprop: with no arguments, and with Qt's standard options, which must reach Qt
# (-platform picks X11 over the offscreen platform the tests default to, -name sets WM_CLASS's
# instance part).
# usage: desktop_identity_x11_test.sh PROGRAM DESKTOP_FILE
set -uo pipefail

program=$1
desktop_file=$2
for tool in Xvfb xprop xwininfo; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is not installed" && exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

desktop_id=$(basename "$desktop_file" .desktop)
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_file")
[[ $wm_class == "$desktop_id" ]] ||
    { echo "FAIL: StartupWMClass is '$wm_class', the desktop entry is '$desktop_id'" && exit 1; }

# Runs COMMAND until it succeeds, for up to SECONDS by the clock: a busy machine takes longer,
# however many tries that is.
retry_for() { # seconds command...
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}
xvfb_alive() { kill -0 "$xvfb" 2>/dev/null; }
# Whether Xvfb has died, or accepts a client on $DISPLAY.
xvfb_answers() { ! xvfb_alive || xwininfo -root >/dev/null 2>&1; }

# -noreset: the server does not reset, and for that moment refuse clients, each time its last
# client (a probe, or the program of one row) goes.
exec 3>"$work/display"
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
pids+=("$xvfb")
exec 3>&-
# Xvfb writes its display number once it listens.
retry_for 60 test -s "$work/display"
[[ -s $work/display ]] || { cat "$work/xvfb.log" && echo "FAIL: Xvfb did not start" && exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")
retry_for 60 xvfb_answers
if ! xvfb_alive || ! xwininfo -root >/dev/null 2>&1; then
    cat "$work/xvfb.log"
    echo "FAIL: Xvfb on $DISPLAY accepts no client ($(xvfb_alive && echo running || echo exited))"
    exit 1
fi

# The WM_CLASS of the program's top-level window, once it is mapped (empty after 60 s).
window_class() { # pid
    local window deadline=$((SECONDS + 60))
    while ((SECONDS < deadline)); do
        kill -0 "$1" 2>/dev/null || return 1
        # Qt's hidden client leader window bears the program's display name too.
        for window in $(xwininfo -root -children 2>/dev/null | awk '/"RGB LED Control/ {print $1}'); do
            if xwininfo -id "$window" | grep -q 'Map State: IsViewable'; then
                xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p'
                return 0
            fi
        done
        sleep 0.1
    done
    return 1
}

failures=0
# environment's platform | arguments | WM_CLASS expected
while IFS='|' read -r platform arguments expected; do
    [[ -z $platform ]] && continue
    read -ra args <<<"$arguments"
    QT_QPA_PLATFORM=$platform XDG_RUNTIME_DIR=$work "$program" "${args[@]}" >"$work/out" 2>&1 &
    pid=$!
    pids+=("$pid")
    class=$(window_class "$pid")
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    if [[ $class != "$expected" ]]; then
        echo "FAIL: '$arguments' with QT_QPA_PLATFORM=$platform: WM_CLASS '$class', expected $expected"
        cat "$work/out"
        failures=$((failures + 1))
    fi
done <<TABLE
xcb||"rgb-led-control", "$desktop_id"
offscreen|-platform xcb -name other -style fusion -reverse|"other", "$desktop_id"
TABLE

[[ $failures -eq 0 ]] || exit 1
echo "WM_CLASS names the desktop entry $desktop_id"
