#!/bin/sh
# SPDX-License-Identifier: MIT
# In the guest, in a Wine session: the Windows HID backend's test against a virtual board it
# drives through the board's commands FIFO and whose output it reads (Windows paths on Wine's
# Z: drive).
# Usage: windows_backend_guest.sh TEST.exe VIRTUAL_BOARD [BOARD_ARG...]
set -u
test_exe=$1
virtual_board=$2
shift 2
work=$(mktemp -d)
out=${E2E_RESULTS:-/tmp}
modprobe uhid 2>/dev/null
mkfifo "$work/board.fifo"
"$virtual_board" --commands "$work/board.fifo" "$@" >"$work/board.log" 2>&1 &
board=$!
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
sh "$(dirname "$0")/wine-exec.sh" "$test_exe" "$(windows_path "$work/board.fifo")" \
    "$(windows_path "$work/board.log")"
status=$?
echo quit >"$work/board.fifo"
wait $board
cp "$work/board.log" "$out/board.log"
exit $status
