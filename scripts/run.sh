#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the panel and starts it. Without a display it runs on a
# virtual X server (Xvfb), so it starts on a headless machine too; it then says which display
# that is and how to stop it, and leaves a picture of the window in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --run
cmake --preset release >/dev/null
cmake --build --preset release --target rgb-led-control
panel=build/release/app/rgb-led-control
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    exec "$panel" "$@"
fi

shot=build/rgb-led-control-window.png
# Runs on the virtual server, with DISPLAY set to it; a string, as xvfb-run's sh passes no
# shell functions on.
on_virtual_display=$(
    cat <<'SCRIPT'
"$panel" "$@" &
pid=$!
trap 'kill $pid 2>/dev/null' INT TERM
cat >&2 <<EOF
No display: the panel runs on the virtual X server at DISPLAY=$DISPLAY (Xvfb, 1280x1024),
which shows on no screen. Stop it with Ctrl-C here, or from another shell: kill $pid
EOF
rm -f "$shot"
# Once the window is mapped it draws itself at once; the picture is taken a moment later.
# The panel's mapped window: its title ends in the program's name, which Qt's hidden client
# leader window bears too.
panel_window() {
    for w in $(xwininfo -root -children 2>/dev/null | awk '/RGB LED Control"/ {print $1}'); do
        xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$w" && return 0
    done
    return 1
}
tries=100
until panel_window >/dev/null; do
    kill -0 $pid 2>/dev/null || break
    tries=$((tries - 1))
    [[ $tries -gt 0 ]] || { echo "The panel's window did not appear within 20 s." >&2 && break; }
    sleep 0.2
done
window=$(panel_window || true)
if [[ -n $window ]] && sleep 1 && import -window "$window" "$shot" 2>/dev/null; then
    # The virtual server admits only clients with its key: another shell needs XAUTHORITY.
    echo "A picture of the window: $shot (another, from any shell of this user:" >&2
    echo "  DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY import -window root shot.png)" >&2
fi
wait $pid
SCRIPT
)
export panel shot
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$on_virtual_display" run.sh "$@"
