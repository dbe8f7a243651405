#!/bin/sh
# SPDX-License-Identifier: MIT
# In the guest, in a Wine session, on Xvfb: the Linux panel and the Windows panel under Wine
# against the same uhid board, driven alike through the X server (panel_timings_x11.py):
# start -> first report, click -> board, press -> label, plug -> claimed. Wine's own cost of
# starting and ending a program that does nothing is measured apart. Prints the figures.
# Usage: windows_panel_timings_guest.sh LINUX_PANEL WINDOWS_PANEL.exe DRIVER.exe VIRTUAL_BOARD
set -u
linux_panel=$1
windows_panel=$2
driver=$3
virtual_board=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
. "$here/wait_for.sh"

Xvfb :9 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
wait_for 30 test -S /tmp/.X11-unix/X9 || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:9

modprobe uhid 2>/dev/null
mkfifo "$work/board.fifo"
"$virtual_board" --commands "$work/board.fifo" >"$work/board.log" 2>&1 &
board=$!
wait_for 30 grep -qx plugged "$work/board.log" || { echo "FAIL: the board did not plug"; exit 1; }

status=0
QT_QPA_PLATFORM=xcb python3 "$here/panel_timings_x11.py" linux "$work/board.fifo" \
    "$work/board.log" "$linux_panel" || status=1
python3 "$here/panel_timings_x11.py" windows "$work/board.fifo" "$work/board.log" \
    sh "$here/wine-exec.sh" "$windows_panel" || status=1
# Wine's part of a Windows program's start: one that does nothing, started and ended.
all=""
for _ in 1 2 3 4 5; do
    start=$(date +%s%N)
    sh "$here/wine-exec.sh" "$driver" --noop
    all="$all $((($(date +%s%N) - start) / 1000000))"
done
echo "windows: a program that does nothing, started and ended under Wine:$all ms"
echo quit >"$work/board.fifo"
wait $board
exit $status
