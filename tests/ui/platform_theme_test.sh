#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the platform theme test on a private Xvfb, under the desktop a user of THEME would have:
# GNOME's dark Adwaita for gtk3, qt6ct's "darker" scheme for qt6ct.
# Usage: platform_theme_test.sh THEME PROGRAM
set -uo pipefail
theme=$1
program=$2
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed (package xvfb)" && exit 77; }

work=$(mktemp -d)
xvfb=""
cleanup() {
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { cat "$work/xvfb.log" && echo "FAIL: Xvfb did not start" && exit 1; }
export DISPLAY=:$(cat "$work/display")
# No session bus: without an address libdbus would start one through the X server (and leak).
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-session-bus
export XDG_CONFIG_HOME=$work/config
export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=$theme
case $theme in
gtk3) export GTK_THEME=Adwaita:dark ;;
qt6ct)
    mkdir -p "$XDG_CONFIG_HOME/qt6ct"
    printf '[Appearance]\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\ncustom_palette=true\nstyle=Fusion\n' \
        >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf"
    ;;
kde) export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true ;;
esac
# QtTest exits 0 when it skips: a skip here says what is missing, and ctest is told so.
"$program" | tee "$work/out"
status=${PIPESTATUS[0]}
[[ $status -eq 0 ]] && grep -q '^SKIP   : PlatformThemeTest::initTestCase()' "$work/out" && exit 77
exit "$status"
