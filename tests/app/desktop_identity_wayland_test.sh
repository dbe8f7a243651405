#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# On Wayland the window's app_id names the desktop entry, so docks and task switchers group it
# under the menu entry and show its icon. Runs the window on Qt's Wayland platform under a
# private headless weston and reads the protocol (WAYLAND_DEBUG): the top-level gets the app_id,
# is configured and shows a frame. A screenshot then shows the status bar painted by the
# start-up's first device check (red, amber or green instead of the form's plain caption).
# usage: desktop_identity_wayland_test.sh PROGRAM DESKTOP_FILE
set -uo pipefail

program=$1
desktop_file=$2
for tool in weston weston-screenshooter convert; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is not installed" && exit 77; }
done
[[ -n $(find /usr/lib -path '*/qt6/plugins/platforms/libqwayland-generic.so' -print -quit) ]] ||
    { echo "SKIP: Qt's Wayland platform (qt6-wayland) is not installed" && exit 77; }

start_dir=$PWD
work=$(mktemp -d)
chmod 700 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
desktop_id=$(basename "$desktop_file" .desktop)

export XDG_RUNTIME_DIR=$work
unset DISPLAY
# --debug lets weston-screenshooter in; pixman renders what it takes.
weston --backend=headless-backend.so --use-pixman --debug --socket=wayland-test --idle-time=0 \
    --width=1024 --height=768 --log="$work/weston.log" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -S $work/wayland-test ]] && break; sleep 0.1; done
[[ -S $work/wayland-test ]] || { cat "$work/weston.log" && echo "FAIL: weston did not start" && exit 1; }
export WAYLAND_DISPLAY=wayland-test

WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland "$program" >"$work/out" 2>"$work/protocol" &
pid=$!
pids+=("$pid")

# From the client's requests: the top-level's app_id, and whether its surface has had a buffer
# committed after a configure was acknowledged. Prints "<app_id> shown" once it has. Objects are
# written interface@id up to libwayland 1.22 and interface#id from 1.23 on: the separator is
# taken from the display's first request, and every match below uses it.
read_protocol() {
    local log=$work/protocol s set_app_id toplevel app_id xdg surface
    s=$(grep -o -m 1 'wl_display[@#]1\.' "$log" | cut -c 11)
    [[ -n $s ]] || return 0
    set_app_id=$(grep -o "xdg_toplevel$s[0-9]*\.set_app_id(\"[^\"]*\")" "$log" | tail -1)
    [[ $set_app_id =~ ^xdg_toplevel$s([0-9]+)\.set_app_id\(\"(.*)\"\)$ ]] || return 0
    toplevel=${BASH_REMATCH[1]}
    app_id=${BASH_REMATCH[2]}
    xdg=$(grep -o "xdg_surface$s[0-9]*\.get_toplevel(new id xdg_toplevel$s$toplevel)" "$log" |
        tail -1 | sed "s/^xdg_surface$s\([0-9]*\).*/\1/")
    surface=$(grep -o "get_xdg_surface(new id xdg_surface$s$xdg, wl_surface$s[0-9]*)" "$log" |
        tail -1 | sed "s/.*wl_surface$s\([0-9]*\))$/\1/")
    [[ -n $xdg && -n $surface ]] || { echo "$app_id not-shown" && return 0; }
    awk -v ack="xdg_surface$s$xdg.ack_configure(" -v attach="wl_surface$s$surface.attach(wl_buffer$s" \
        -v commit="wl_surface$s$surface.commit()" -v app_id="$app_id" '
        index($0, ack) { configured = 1 }
        configured && index($0, attach) { attached = 1 }
        attached && index($0, commit) { shown = 1 }
        END { print app_id, (shown ? "shown" : "not-shown") }' "$log"
}

failures=0
state=
for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    state=$(read_protocol)
    [[ $state == *" shown" ]] && break
    sleep 0.1
done
if [[ $state != "$desktop_id shown" ]]; then
    echo "FAIL: app_id and window: '$state', expected '$desktop_id shown'"
    grep -v '^\[' "$work/protocol" | head -20
    failures=$((failures + 1))
fi

# The status bar's colours after the first device check: not detected, no access, detected.
status_pixels=0
cd "$work" || exit 1
for _ in $(seq 20); do
    kill -0 "$pid" 2>/dev/null || break
    rm -f wayland-screenshot-*.png
    timeout 10 weston-screenshooter >/dev/null 2>&1
    shot=$(ls wayland-screenshot-*.png 2>/dev/null | head -1)
    if [[ -n $shot ]]; then
        status_pixels=$(convert "$shot" -format %c histogram:info:- |
            awk '/#FF0000|#C87800|#008000/ {sum += $1} END {print sum + 0}')
        # The status bar is 627 x 18 pixels; its text covers part of it.
        [[ $status_pixels -ge 5000 ]] && break
    fi
    sleep 0.5
done
if [[ $status_pixels -lt 5000 ]]; then
    echo "FAIL: no status bar coloured by the start-up's device check ($status_pixels pixels)"
    [[ -n ${shot:-} ]] && cp "$shot" "$start_dir/desktop_identity_wayland.png" &&
        echo "the last screenshot is $start_dir/desktop_identity_wayland.png"
    failures=$((failures + 1))
fi
kill -0 "$pid" 2>/dev/null || { echo "FAIL: the program ended:" && cat "$work/out" && failures=$((failures + 1)); }

[[ $failures -eq 0 ]] || exit 1
echo "app_id names the desktop entry $desktop_id; the window shows and has run its start-up"
