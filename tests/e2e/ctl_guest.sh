#!/bin/sh
# SPDX-License-Identifier: MIT
# In the guest: rgb-led-ctl against virtual boards on uhid, through the real kernel, hidapi
# and the device watcher: what the boards receive, what watch prints, the exit statuses.
# Usage: ctl_guest.sh root|user CTL VIRTUAL_BOARD [BOARD_ARG...]
#   root  as root without udevd (raw kernel events); an ordinary user's run without the rule
#   user  as the ordinary user of the session, with udevd applying the board's rule
#   BOARD_ARGs are given to every virtual board (another kind of board than uhid's, say)
# E2E_PLATFORM=windows: CTL is rgb-led-ctl.exe under Wine (wine-ctl.sh, in a wine-session.sh,
# as root with udevd). What differs there is said where it differs: list's paths, and who may
# open a board (Wine's HID bus, for every Windows program).
set -u
platform=${E2E_PLATFORM:-linux}
mode=$1
ctl=$2
virtual_board=$3
shift 3
board_args=$*
out=${E2E_RESULTS:-/tmp}
work=$(mktemp -d)
. "$(dirname "$0")/checks.sh"

. "$(dirname "$0")/wait_for.sh"

# start_board NAME [ARGS...]: a virtual board taking commands from a FIFO, logging to NAME.log.
start_board() {
    name=$1
    shift
    mkfifo "$work/$name.fifo"
    # shellcheck disable=SC2086 # board_args are separate words
    "$virtual_board" --commands "$work/$name.fifo" $board_args "$@" >"$work/$name.log" 2>&1 &
    echo $! >"$work/$name.pid"
    case " $* " in
    *" --unplugged "*) ;;
    *) wait_for 30 grep -qx plugged "$work/$name.log" || fail "board $name did not plug" ;;
    esac
}
board() { echo "$2" >"$work/$1.fifo"; }
stop_board() {
    board "$1" quit
    wait "$(cat "$work/$1.pid")" 2>/dev/null
    cp "$work/$1.log" "$out/board-$1.log" 2>/dev/null
}
reports() { grep -c '^report ' "$work/$1.log"; }

# usable PID: a hidraw node of a 1FC9:PID board exists and this user may open it; under Wine,
# also that Wine offers it to Windows programs, which comes a moment after the kernel has it.
usable() {
    for dev in /sys/class/hidraw/*; do
        case $(basename "$(readlink -f "$dev/device")") in
        0003:1FC9:$1.*) node=/dev/$(basename "$dev")
            [ -r "$node" ] && [ -w "$node" ] && offered "$1" && return 0 ;;
        esac
    done
    return 1
}
offered() {
    [ "$platform" = windows ] || return 0
    "$ctl" --pid "$1" list 2>/dev/null | grep -q "pid_$1"
}
present() {
    for dev in /sys/class/hidraw/*; do
        case $(basename "$(readlink -f "$dev/device")") in 0003:1FC9:$1.*) return 0 ;; esac
    done
    return 1
}
# denied PID: the hidraw node of a 1FC9:PID board has no permissions at all.
denied() {
    for dev in /sys/class/hidraw/*; do
        case $(basename "$(readlink -f "$dev/device")") in
        0003:1FC9:$1.*) [ "$(stat -c %a "/dev/$(basename "$dev")")" = 0 ] && return 0 ;;
        esac
    done
    return 1
}

# ctl_bg NAME ARGS...: rgb-led-ctl in the background, output in NAME.out/.err, status in .rc.
ctl_bg() {
    name=$1
    shift
    (
        timeout 30 "$ctl" "$@" >"$work/$name.out" 2>"$work/$name.err"
        echo $? >"$work/$name.rc"
    ) &
}
ctl_wait() {  # ctl_wait NAME: waits for it to end; prints its status
    wait_for 30 test -s "$work/$1.rc" || { echo timeout; return; }
    cp "$work/$1.out" "$out/ctl-$1.out"
    cat "$work/$1.rc"
}
lines() { wc -l <"$1" | tr -d ' '; }

check_set_writes_one_report() {
    before=$failures
    start_board set
    wait_for 30 usable 0003 || fail "set: the board's node is not usable"
    "$ctl" set --leds 0-7 --red 255 --intensity 255 2>"$work/set.err"
    rc=$?
    [ $rc -eq 0 ] || fail "set: exit status $rc: $(cat "$work/set.err")"
    wanted="report 00 00 ff 00 00 00 ff 00 00 ff"
    [ "report $("$ctl" set --leds 0-7 --red 255 --intensity 255 --dry-run)" = "$wanted" ] ||
        fail "set: --dry-run does not print the bytes written"
    wait_for 30 grep -qx "$wanted" "$work/set.log" || fail "set: the board did not receive $wanted"
    "$ctl" raw 00 01 02 03 04 05 06 07 08 09 || fail "raw: exit status $?"
    wait_for 30 grep -qx "report 00 01 02 03 04 05 06 07 08 09" "$work/set.log" ||
        fail "raw: the board did not receive the bytes"
    stop_board set
    [ "$(reports set)" -eq 2 ] || fail "set and raw: the board received $(reports set) reports, not 2"
    [ $failures -eq $before ] && pass "set writes one report with the right bytes, raw its bytes"
}

check_watch_json_count() {
    before=$failures
    start_board json
    wait_for 30 usable 0003 || fail "watch: the board's node is not usable"
    ctl_bg json watch --json --count 3
    ctl_bg beside watch --count 3  # a second reader of the same board, as beside the panel
    wait_for 30 grep -q '"event":"attached"' "$work/json.out" || fail "watch: no attached line"
    wait_for 30 grep -q ' attached$' "$work/beside.out" || fail "watch beside: no attached line"
    board json press
    board json release
    board json press
    rc=$(ctl_wait json)
    [ "$rc" = 0 ] || fail "watch --count 3: exit status $rc: $(cat "$work/json.err")"
    states=$(grep -o '"switch":"[a-z ]*"' "$work/json.out" | tr '\n' ';')
    [ "$states" = '"switch":"pressed";"switch":"not pressed";"switch":"pressed";' ] ||
        fail "watch --json: switch states $states"
    [ "$(lines "$work/json.out")" -eq 4 ] || fail "watch --json: $(lines "$work/json.out") lines"
    rc=$(ctl_wait beside)
    [ "$rc" = 0 ] || fail "watch beside another: exit status $rc: $(cat "$work/beside.err")"
    [ "$(grep -c ' SW5 ' "$work/beside.out")" -eq 3 ] || fail "watch beside another missed reports"
    stop_board json
    [ "$(reports json)" -eq 0 ] || fail "watch wrote to the board"
    [ $failures -eq $before ] && pass "watch --json --count 3 prints the three pushed states, and so does a second watch"
}

check_wait() {
    before=$failures
    start_board late --unplugged
    ctl_bg late -v --wait 20 set --red 7
    wait_for 30 grep -q "waiting for a" "$work/late.err" || fail "--wait: not waiting"
    board late plug
    rc=$(ctl_wait late)
    [ "$rc" = 0 ] || fail "--wait, board plugged meanwhile: exit status $rc: $(cat "$work/late.err")"
    wait_for 30 grep -qx "report 00 00 ff ff ff ff 07 00 00 ff" "$work/late.log" ||
        fail "--wait: the board did not receive the report"
    stop_board late
    [ "$(reports late)" -eq 1 ] || fail "--wait: the board received $(reports late) reports"
    wait_for 30 sh -c '! ls /sys/class/hidraw/ | grep -q .' || fail "a board is still there"

    start=$(date +%s)
    "$ctl" --wait 1 set 2>"$work/none.err"
    rc=$?
    [ $rc -eq 3 ] || fail "--wait, no board: exit status $rc"
    [ $(($(date +%s) - start)) -ge 1 ] || fail "--wait 1 did not wait"
    "$ctl" watch 2>>"$work/none.err"
    rc=$?
    [ $rc -eq 3 ] || fail "watch, no board: exit status $rc"
    grep -q "no 1FC9:0003 board found" "$work/none.err" || fail "no board: $(cat "$work/none.err")"
    [ $failures -eq $before ] && pass "--wait gives 0 for a board plugged in meanwhile, 3 for none"
}

check_watch_replug() {
    before=$failures
    start_board replug
    wait_for 30 usable 0003 || fail "replug: the board's node is not usable"
    ctl_bg replug watch --count 2
    wait_for 30 grep -q ' attached$' "$work/replug.out" || fail "replug: no attached line"
    board replug press
    wait_for 30 grep -q ' SW5 pressed ' "$work/replug.out" || fail "replug: no pressed line"
    board replug unplug
    wait_for 30 grep -q ' detached$' "$work/replug.out" || fail "replug: no detached line"
    board replug plug
    wait_for 30 sh -c "[ \$(grep -c ' attached\$' '$work/replug.out') -eq 2 ]" ||
        fail "replug: not attached again"
    board replug release
    rc=$(ctl_wait replug)
    [ "$rc" = 0 ] || fail "watch through a replug: exit status $rc: $(cat "$work/replug.err")"
    events=$(sed 's/^[^ ]* //; s/ 00.*//' "$work/replug.out" | tr '\n' ';')
    [ "$events" = "attached;SW5 pressed;detached;attached;SW5 not pressed;" ] ||
        fail "watch through a replug printed: $events"
    stop_board replug
    [ $failures -eq $before ] && pass "watch follows unplug and replug and prints both"
}

check_watch_interrupt() {
    before=$failures
    start_board quiet
    wait_for 30 usable 0003 || fail "interrupt: the board's node is not usable"
    # SIGINT once it watches (under Wine, Ctrl-C: Wine makes SIGINT a console control event),
    # and the watch's own exit status kept.
    "$ctl" watch >"$work/interrupt.out" 2>"$work/interrupt.err" &
    watch=$!
    wait_for 30 grep -q ' attached$' "$work/interrupt.out"
    kill -INT $watch
    wait $watch
    rc=$?
    [ $rc -eq 0 ] || fail "watch ended by SIGINT: exit status $rc: $(cat "$work/interrupt.err")"
    grep -q ' attached$' "$work/interrupt.out" || fail "interrupt: no attached line"
    stop_board quiet
    [ $failures -eq $before ] && pass "watch ends with 0 on SIGINT"
}

check_permission() {  # check_permission STATUS [CTL ARGS...]
    before=$failures
    wanted=$1
    shift
    start_board perm
    wait_for 30 present 0003 || fail "permission: no board"
    [ "$mode" = user ] && { wait_for 30 usable 0003 || fail "permission: not usable through the rule"; }
    if [ "$mode" = root ]; then
        setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups -- \
            "$ctl" set "$@" 2>"$work/perm.err"
    else
        "$ctl" set "$@" 2>"$work/perm.err"
    fi
    rc=$?
    [ $rc -eq "$wanted" ] || fail "permission: exit status $rc, not $wanted: $(cat "$work/perm.err")"
    sleep 0.3
    stop_board perm
    if [ "$wanted" -eq 4 ]; then
        grep -q "60-rgb-led-demo.rules" "$work/perm.err" || fail "permission: the rule is not named"
        [ "$(reports perm)" -eq 0 ] || fail "permission: a report reached the board"
        [ $failures -eq $before ] && pass "an ordinary user without the udev rule gets 4"
    else
        [ "$(reports perm)" -eq 1 ] || fail "permission: $(reports perm) reports reached the board"
        [ $failures -eq $before ] && pass "an ordinary user with the udev rule gets 0"
    fi
}

check_list() {
    before=$failures
    start_board listed
    start_board other --pid 0004
    wait_for 30 usable 0003 || fail "list: the board is not usable"
    wait_for 30 present 0004 || fail "list: no look-alike"
    "$ctl" list >"$work/list.out" 2>"$work/list.err"
    rc=$?
    cp "$work/list.out" "$out/ctl-list.out"
    [ $rc -eq 0 ] || fail "list: exit status $rc: $(cat "$work/list.err")"
    first=$(sed -n 1p "$work/list.out")
    second=$(sed -n 2p "$work/list.out")
    product='product "RGB LED virtual board"'  # the name uhid's board gives itself
    [ -n "$board_args" ] && product='product "?'
    if [ "$platform" = windows ]; then
        # The device interface path and the device instance ID Windows gives the board.
        case $first in
        '\\?\hid#vid_1fc9&pid_0003'*'  HID\VID_1FC9&PID_0003'*" 1fc9:0003 "*$product*"  ok") ;;
        *) fail "list: first line $first" ;;
        esac
        case $second in
        '\\?\hid#vid_1fc9&pid_0004'*" 1fc9:0004 "*"  not claimed") ;;
        *) fail "list: second line $second" ;;
        esac
    else
        case $first in
        "/dev/hidraw"*" 0003:1FC9:0003."*" 1fc9:0003 "*$product*"  ok") ;;
        *) fail "list: first line $first" ;;
        esac
        case $second in
        "/dev/hidraw"*" 1fc9:0004 "*"  not claimed") ;;
        *) fail "list: second line $second" ;;
        esac
    fi
    [ "$(lines "$work/list.out")" -eq 2 ] || fail "list: $(lines "$work/list.out") lines"
    stop_board listed
    stop_board other
    [ $failures -eq $before ] && pass "list shows the board, its names and access, and the look-alike"
}

# --device at the node of another HID device says whose node it is; watch --timeout ends with 6
# when its --until is not met, with 0 when it only bounds the watch.
check_device_of_another_and_timeout() {
    before=$failures
    start_board mine
    start_board other --pid 0004
    wait_for 30 usable 0003 || fail "timeout: the board is not usable"
    wait_for 30 present 0004 || fail "another device: no look-alike"
    other=
    for dev in /sys/class/hidraw/*; do
        case $(basename "$(readlink -f "$dev/device")") in
        0003:1FC9:0004.*) other=/dev/$(basename "$dev") ;;
        esac
    done
    "$ctl" --device "$other" set 2>"$work/other.err"
    rc=$?
    [ $rc -eq 3 ] || fail "--device of another device: exit status $rc, not 3"
    grep -qF "no 1FC9:0003 board at $other found: it is the node of another device, 1fc9:0004" \
        "$work/other.err" || fail "--device of another device: $(cat "$work/other.err")"
    "$ctl" watch --until pressed --timeout 0.5 >"$work/timeout.out" 2>"$work/timeout.err"
    rc=$?
    [ $rc -eq 6 ] || fail "watch --until pressed --timeout 0.5, not pressed: exit status $rc, not 6"
    grep -q "SW5 was not pressed within 0.5 s" "$work/timeout.err" ||
        fail "timeout: $(cat "$work/timeout.err")"
    "$ctl" watch --timeout 0.5 >"$work/timeout.out" 2>"$work/timeout.err"
    rc=$?
    [ $rc -eq 0 ] || fail "watch --timeout 0.5: exit status $rc, not 0: $(cat "$work/timeout.err")"
    grep -q ' attached$' "$work/timeout.out" || fail "watch --timeout: no attached line"
    stop_board mine
    stop_board other
    [ "$(reports mine)" -eq 0 ] || fail "another device, timeout: a report reached the board"
    [ $failures -eq $before ] &&
        pass "--device of another device's node says so (3); watch --timeout: 6 with --until unmet, else 0"
}

# On Windows under Wine: Wine's HID bus opens the hidraw nodes for every Windows program, with
# the rights of the user running Wine (root without its capabilities, as wine-exec.sh runs it).
# A board whose node it may not open is not offered to Windows programs at all: rgb-led-ctl
# finds no board (3), and nothing reaches the board. Made so by a rule that takes the node's
# permissions away.
check_permission_under_wine() {
    before=$failures
    rule=/run/udev/rules.d/99-e2e-deny-board.rules
    echo 'KERNEL=="hidraw*", SUBSYSTEMS=="hid", KERNELS=="0003:1FC9:0003.*", MODE="0000"' >"$rule"
    udevadm control --reload
    start_board perm
    wait_for 30 present 0003 || fail "permission: no board"
    # udevd applies the rule after the kernel made the node: on a loaded machine, seconds after;
    # and a node made before udevd had read the rule again keeps its old permissions, so the
    # rules are applied to it once more.
    udevadm settle --timeout=30
    udevadm trigger --action=change --subsystem-match=hidraw
    wait_for 30 denied 0003 || fail "permission: the rule did not take the node's permissions away"
    udevadm settle --timeout=30
    "$ctl" set --red 1 2>"$work/perm.err"
    rc=$?
    [ $rc -eq 3 ] || fail "permission under Wine: exit status $rc, not 3: $(cat "$work/perm.err")"
    grep -q "no 1FC9:0003 board found" "$work/perm.err" ||
        fail "permission under Wine: $(cat "$work/perm.err")"
    stop_board perm
    [ "$(reports perm)" -eq 0 ] || fail "permission under Wine: a report reached the board"
    rm -f "$rule"
    udevadm control --reload
    [ $failures -eq $before ] &&
        pass "a board Wine may not open is not offered to Windows programs: 3, nothing written"
}

modprobe uhid 2>/dev/null
check_set_writes_one_report
check_watch_json_count
check_watch_replug
check_list
[ "$platform" = linux ] && check_device_of_another_and_timeout
if [ "$platform" = windows ]; then
    check_watch_interrupt
    check_permission_under_wine
    check_wait
elif [ "$mode" = root ]; then
    check_watch_interrupt
    check_permission 4
    check_wait
else
    check_permission 0 --mode seq2 --speed 32
    check_wait
fi
[ $failures -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "rgb-led-ctl: every check passed"
