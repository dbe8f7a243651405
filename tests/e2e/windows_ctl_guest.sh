#!/bin/sh
# SPDX-License-Identifier: MIT
# In the guest, in a Wine session: what rgb-led-ctl.exe does as a Windows program beyond the
# checks it shares with rgb-led-ctl (ctl_guest.sh): its --help names a Windows device path and
# Windows' own causes of a refused open, and a write to a USB board halted past 5 s gives up,
# as on Linux, with exit status 5 and the reason (Windows itself would wait without limit),
# after which the board takes writes again once it resumes.
# Usage: windows_ctl_guest.sh CTL VIRTUAL_BOARD (CTL: wine-ctl.sh)
set -u
ctl=$1
virtual_board=$2
out=${E2E_RESULTS:-/tmp}
work=$(mktemp -d)
. "$(dirname "$0")/checks.sh"
. "$(dirname "$0")/wait_for.sh"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
board() { echo "$1" >"$work/board.fifo"; }

check_help_names_a_windows_path() {
    before=$failures
    "$ctl" --help >"$work/help.out" 2>&1 || fail "--help: exit status $?"
    cp "$work/help.out" "$out/ctl-help.out"
    grep -qF '\\?\hid#vid_1fc9&pid_0003#' "$work/help.out" ||
        fail "--help shows no Windows device path: $(grep -e --device "$work/help.out")"
    ! grep -q '/dev/hidraw' "$work/help.out" || fail "--help shows a hidraw node"
    # Exit status 4's causes are Windows' own: there is no udev rule or group to blame.
    ! grep -qE 'udev|plugdev' "$work/help.out" || fail "--help names udev: $(grep -E 'udev|plugdev' "$work/help.out")"
    grep -q 'device policy' "$work/help.out" || fail "--help gives no Windows cause for exit status 4"
    [ $failures -eq $before ] && pass "--help shows a Windows device path and causes, no hidraw node or udev rule"
}

check_halted_board_write_gives_up_after_5_s() {
    before=$failures
    mkfifo "$work/board.fifo"
    "$virtual_board" --usb --commands "$work/board.fifo" >"$work/board.log" 2>&1 &
    board_pid=$!
    wait_for 30 grep -qx plugged "$work/board.log" || fail "the USB board did not plug"
    wait_for 30 sh -c "'$ctl' list 2>/dev/null | grep -q pid_0003" || fail "Wine offers no board"
    "$ctl" set --red 1 2>"$work/first.err" || fail "a write to the running board: $(cat "$work/first.err")"
    wait_for 30 grep -qx "report 00 00 ff ff ff ff 01 00 00 ff" "$work/board.log" ||
        fail "the running board did not receive the report"
    board stall
    wait_for 30 grep -qx stalled "$work/board.log" || fail "the board did not stall"
    # The first few reports fit in the board's queues; the one after them waits.
    status=0
    slowest=0  # of the runs whose write went through: Wine's start and end of a program
    for red in 2 3 4 5 6 7 8 9; do
        start=$(now_ms)
        "$ctl" set --red $red 2>"$work/halted.err"
        status=$?
        took=$(($(now_ms) - start))
        echo "set --red $red on the halted board: exit status $status after $took ms"
        [ $status -eq 0 ] || break
        [ "$took" -gt $slowest ] && slowest=$took
    done
    cp "$work/halted.err" "$out/ctl-halted.err"
    [ $status -eq 5 ] || fail "a write to the halted board: exit status $status, not 5"
    grep -q "within 5 s" "$work/halted.err" || fail "no reason given: $(cat "$work/halted.err")"
    # The 5 s wait, with a Wine program's start and end around it. What those take is measured
    # in this run, as close to the halted write as can be (a loaded machine can make them take
    # seconds): the slowest write that went through before it, and --help, which opens no
    # board, right after it. Twice the slower of them: the load moves while the write waits.
    start=$(now_ms)
    "$ctl" --help >/dev/null 2>&1
    help_took=$(($(now_ms) - start))
    wine_took=$slowest
    [ "$help_took" -gt "$wine_took" ] && wine_took=$help_took
    echo "a Wine program's start and end: $wine_took ms (the slowest write through: $slowest ms," \
        "--help after the halted write: $help_took ms)"
    [ "$took" -ge 4500 ] && [ "$took" -le $((5000 + 2 * wine_took)) ] ||
        fail "it gave up after $took ms, not 5 s more than a Wine program's $wine_took ms" \
            "(a write that went through: $slowest ms, --help: $help_took ms)"
    board resume
    wait_for 30 grep -qx resumed "$work/board.log" || fail "the board did not resume"
    "$ctl" set --red 42 2>"$work/after.err" || fail "after resume: $(cat "$work/after.err")"
    wait_for 30 grep -qx "report 00 00 ff ff ff ff 2a 00 00 ff" "$work/board.log" ||
        fail "after resume the board did not receive the report"
    board quit
    wait $board_pid
    cp "$work/board.log" "$out/board-halted.log"
    [ $failures -eq $before ] &&
        pass "a write to a halted USB board gives up after 5 s with 5 and the reason"
}

modprobe -a dummy_hcd libcomposite usb_f_hid 2>/dev/null
check_help_names_a_windows_path
check_halted_board_write_gives_up_after_5_s
[ $failures -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "rgb-led-ctl.exe: every Windows check passed"
