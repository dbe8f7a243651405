#!/bin/sh
# SPDX-License-Identifier: MIT
# In the guest, in a Wine session: the Windows panel (rgb-led-control.exe) on Xvfb against
# virtual boards, driven as a user would by windows_panel_driver.exe (clicks through the
# system's input, what the window shows read from its pixels): the board claimed and sent the
# start-up report once; a click reaching the board; SW5 on the label; unplug and replug (the
# window's state sent again); --serial and --device (with the board's \\?\hid#... path)
# choosing the board, a wrong serial not; and on a USB board (BOARD_ARG --usb) a stalled
# board: amber within about a second, the window answering clicks, and the newest state
# reaching the board once it resumes. Prints each step's time (see windows_panel_driver.cpp).
# Usage: windows_panel_guest.sh PANEL.exe DRIVER.exe CTL VIRTUAL_BOARD [BOARD_ARG...]
#   (CTL: wine-ctl.sh, for the board's Windows path)
set -u
panel=$1
driver=$2
ctl=$3
virtual_board=$4
shift 4
board_args=$*
here=$(cd "$(dirname "$0")" && pwd)
out=${E2E_RESULTS:-/tmp}
work=$(mktemp -d)
[ -f "$panel" ] || { echo "SKIP: the Windows build has no panel ($panel)"; exit 77; }
. "$here/checks.sh"
. "$here/wait_for.sh"

windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# Client-area points of the window (627 x 364, as laid out at 96 dpi): LED n's box (8 rows of
# 19 px, columns 73 px apart), a point of the status bar clear of its text, and the switch label.
led_x() { echo $((23 + $1 / 8 * 73)); }
led_y() { echo $((40 + $1 % 8 * 19)); }
bar="600 355"
switch_label="10 189 126 202"
green=008000
red=FF0000
amber=C87800
cream=FFFBF0
default_report="report 00 00 ff ff ff ff 00 00 00 00"
stall_end="report 00 00 00 f8 ff ff 00 00 00 00"  # LED0-LED10 cleared

start_board() {  # start_board NAME [ARGS...]
    name=$1
    shift
    mkfifo "$work/$name.fifo"
    # shellcheck disable=SC2086 # board_args are separate words
    "$virtual_board" --commands "$work/$name.fifo" $board_args "$@" >"$work/$name.log" 2>&1 &
    echo $! >"$work/$name.pid"
    wait_for 30 grep -qx plugged "$work/$name.log" || fail "board $name did not plug"
}
stop_board() {
    echo quit >"$work/$1.fifo"
    wait "$(cat "$work/$1.pid")" 2>/dev/null
    cp "$work/$1.log" "$out/board-$1.log"
}
# The Windows path of the board with the serial SERIAL, once Wine offers it.
board_path() {
    wait_for 30 sh -c "'$ctl' --serial '$1' list 2>/dev/null | grep -q pid_0003" || return 1
    "$ctl" --serial "$1" list 2>/dev/null | sed -n '1s/ .*//p'
}

# run_scenario NAME BOARD: the scenario in $work/NAME.steps on board BOARD; its steps' output
# goes to NAME.out (and the results).
run_scenario() {
    sh "$here/wine-exec.sh" "$driver" "$(windows_path "$panel")" \
        "$(windows_path "$work/$2.fifo")" "$(windows_path "$work/$2.log")" \
        "$(windows_path "$work/$1.steps")" >"$work/$1.out" 2>"$work/$1.err"
    status=$?
    cp "$work/$1.out" "$out/$1.out"
    cat "$work/$1.out"
    [ $status -eq 0 ] || { fail "$1: $(grep FAIL "$work/$1.out" || cat "$work/$1.err")"; return 1; }
}
# step_ms NAME STEP: the time the driver gave STEP of scenario NAME (its lines end in CR LF).
step_ms() { tr -d '\r' <"$work/$1.out" | sed -n "s/^ok $2: \([0-9.]*\) ms$/\1/p" | head -n 1; }

Xvfb :9 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
wait_for 30 test -S /tmp/.X11-unix/X9 || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:9

check_link() {
    before=$failures
    start_board link
    cat >"$work/link.steps" <<EOF
# Wine's own cost of a program's start and end, apart from the panel's
noop-process
start
window
log 1 $default_report
colour $bar $green
# claimed once, the start-up report once
log-stays 1 $default_report / 1500
click $(led_x 0) $(led_y 0)
log 1 report 00 00 fe ff ff ff 00 00 00 00
board press
colour-count $switch_label $red 600
board release
colour-count $switch_label $cream 600
board unplug
colour $bar $red
board plug
colour $bar $green
log 2 report 00 00 fe ff ff ff 00 00 00 00
quit
EOF
    run_scenario link link
    stop_board link
    [ "$(grep -c '^report ' "$work/link.log")" -eq 3 ] ||
        fail "the board received $(grep -c '^report ' "$work/link.log") reports, not 3"
    [ $failures -eq $before ] && pass "claimed with one start-up report; click, SW5, unplug and replug"
}

# The kernel gives a write to a USB board up after 5 s: a window that waited for one would not
# answer for that long, and half of it tells such a wait from a loaded machine.
half_write_timeout_ms=2500
check_stall() {
    before=$failures
    start_board stall
    {
        echo "start"
        echo "window"
        echo "log 1 $default_report"
        echo "board stall"
        echo "log 1 stalled"
        # The board's queues take a few reports, one a click when the clicks are apart; a
        # write after them waits in the kernel.
        for n in 0 1 2 3 4 5 6 7 8 9; do
            echo "click $(led_x $n) $(led_y $n)"
            echo "sleep 300"
        done
        echo "colour $bar $amber"
        echo "responsive $half_write_timeout_ms"
        echo "click $(led_x 10) $(led_y 10)"
        echo "responsive $half_write_timeout_ms"
        echo "board resume"
        echo "log 1 $stall_end"
        echo "colour $bar $green"
        echo "quit"
    } >"$work/stall.steps"
    run_scenario stall stall
    stop_board stall
    # Since the last click: the write that waits began at it or before.
    amber_ms=$(step_ms stall "colour $bar $amber")
    [ -n "$amber_ms" ] && [ "${amber_ms%.*}" -le $half_write_timeout_ms ] ||
        fail "amber ${amber_ms:-never} ms after the last click, not about a second"
    last=$(grep '^report ' "$work/stall.log" | tail -n 1)
    [ "$last" = "$stall_end" ] || fail "the board ended on $last"
    [ $failures -eq $before ] &&
        pass "a stalled board: amber, the window answering clicks, the newest state after resume"
}

check_choice() {
    before=$failures
    start_board first --serial A1
    start_board second --serial B2
    second=$(board_path B2) || fail "Wine offers no board with the serial B2"
    for choice in "--serial B2" "--device $second"; do
        cat >"$work/choice.steps" <<EOF
use $(windows_path "$work/second.fifo") $(windows_path "$work/second.log")
start $choice
window
log 1 $default_report
colour $bar $green
quit
EOF
        run_scenario choice first
    done
    cat >"$work/wrong.steps" <<EOF
start --serial C3
window
colour $bar $red
log-stays 0 $default_report / 3000
quit
EOF
    run_scenario wrong first
    stop_board first
    stop_board second
    [ "$(grep -c '^report ' "$work/first.log")" -eq 0 ] || fail "the board not chosen got reports"
    [ "$(grep -c '^report ' "$work/second.log")" -eq 2 ] ||
        fail "the chosen board got $(grep -c '^report ' "$work/second.log") reports, not 2"
    [ $failures -eq $before ] && pass "--serial and --device choose the board, a wrong serial none"
}

modprobe uhid 2>/dev/null
modprobe -a dummy_hcd libcomposite usb_f_hid 2>/dev/null
check_link
case " $board_args " in
*" --usb "*) check_stall ;;
*) check_choice ;;
esac
[ $failures -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "the Windows panel: every check passed"
