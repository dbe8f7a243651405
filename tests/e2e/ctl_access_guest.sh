#!/bin/sh
# SPDX-License-Identifier: MIT
# In the guest, as root with udevd: who may use a board through the udev rule, and what exit 4
# says to those who may not. Users are made here: a member of plugdev at no seat, one in
# neither, one at the "seat" (no logind in the guest: a stand-in rule makes that user the owner
# of the uaccess-tagged node, leaving its group and mode, as logind's access list would), and
# one listed in plugdev whose session predates it. Also: watch ends on SIGTERM while its output
# pipe is full, and a board chosen by its serial or node among several, by rgb-led-ctl and by the
# panel.
# Usage: ctl_access_guest.sh CTL VIRTUAL_BOARD PANEL
set -u
ctl=$1
virtual_board=$2
panel=$3
work=$(mktemp -d)
chmod 755 "$work"
. "$(dirname "$0")/checks.sh"

. "$(dirname "$0")/wait_for.sh"

rule=60-rgb-led-demo.rules
rules=/run/udev/rules.d
here=$(cd "$(dirname "$0")" && pwd)
# The guest hides copies installed on the host (guest-init.sh): the tree's, here, is the only one.
[ -f "$rules/$rule" ] || { echo "no $rules/$rule: run with --udev"; exit 1; }

getent group plugdev >/dev/null || groupadd --system plugdev
useradd --no-create-home --user-group rig_member && usermod -a -G plugdev rig_member
useradd --no-create-home --user-group rig_stranger
useradd --no-create-home --user-group rig_seat
useradd --no-create-home --user-group rig_late && usermod -a -G plugdev rig_late
echo 'SUBSYSTEM=="hidraw", TAG=="uaccess", OWNER="rig_seat"' >"$rules/70-e2e-seat-user.rules"
udevadm control --reload-rules

# as USER [GROUPS] -- COMMAND...: runs COMMAND as USER with only GROUPS as its extra groups
# (a session that started before the user was added to a group lacks it).
as() {
    user=$1
    groups=$2
    shift 3
    if [ -n "$groups" ]; then
        setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --groups="$groups" -- "$@"
    else
        setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups -- "$@"
    fi
}
plugdev=$(getent group plugdev | cut -d: -f3)

start_board() {
    mkfifo "$work/board.fifo"
    "$virtual_board" --commands "$work/board.fifo" >"$work/board.log" 2>&1 &
    echo $! >"$work/board.pid"
    wait_for 30 grep -qx plugged "$work/board.log" || fail "the board did not plug"
    udevadm settle --timeout=30
    node=
    for dev in /sys/class/hidraw/*; do
        case $(basename "$(readlink -f "$dev/device")") in
        0003:1FC9:0003.*) node=/dev/$(basename "$dev") ;;
        esac
    done
    [ -n "$node" ] || fail "no hidraw node for the board"
    node_settled "$node"
}
# node_settled NODE: waits until udevd has handled NODE's events (its rules applied) and has
# none queued.
node_settled() {
    if udevadm wait --help >/dev/null 2>&1; then
        udevadm wait --settle --timeout=60 "$1" || fail "udevd did not finish with $1"
    else
        udevadm settle --timeout=60
    fi
}
stop_board() {
    echo quit >"$work/board.fifo"
    wait "$(cat "$work/board.pid")" 2>/dev/null
    rm -f "$work/board.fifo"
    wait_for 30 sh -c '! ls /sys/class/hidraw/ | grep -q .' || fail "a board is still there"
}
reports() { grep -c '^report ' "$work/board.log"; }

# expect_refusal WHAT USER GROUPS PART...: `set` as USER exits 4 and says every PART.
expect_refusal() {
    what=$1
    user=$2
    groups=$3
    shift 3
    as "$user" "$groups" -- "$ctl" set 2>"$work/err"
    rc=$?
    [ $rc -eq 4 ] || fail "$what: exit status $rc, not 4: $(cat "$work/err")"
    for part in "$@"; do
        grep -qF -- "$part" "$work/err" || fail "$what: does not say '$part': $(cat "$work/err")"
    done
}

check_diagnoses() {
    before=$failures
    rm -f "$rules/$rule"
    udevadm control --reload-rules
    # Under load udevd once made the node with the rule just removed (its group plugdev): the
    # advice for no rule is checked on a node made without it, plugged in again until it is.
    start_board
    replugs=0
    while [ "$(stat -c %G "$node")" = plugdev ] && [ $replugs -lt 5 ]; do
        echo "$node was made with the removed rule ($(stat -c %U:%G:%a "$node")): plugging again"
        stop_board
        udevadm control --reload-rules
        udevadm settle --timeout=60
        start_board
        replugs=$((replugs + 1))
    done
    [ "$(stat -c %G "$node")" != plugdev ] ||
        fail "udevd keeps giving $node the removed rule's group: $(stat -c %U:%G:%a "$node")"
    expect_refusal "no rule" rig_stranger "" "$rule is not installed" "udevadm trigger"
    expect_refusal "no rule, a member of plugdev" rig_member "$plugdev" "$rule is not installed"

    cp "$here/../../packaging/linux/$rule" "$rules/"
    udevadm control --reload-rules
    expect_refusal "rule newer than the node" rig_member "$plugdev" \
        "$node was made before it" "plug the board in again" "udevadm trigger --subsystem-match=hidraw"

    udevadm trigger --subsystem-match=hidraw --action=change
    udevadm settle --timeout=30
    wait_for 30 sh -c "[ \"\$(stat -c %G:%a '$node')\" = plugdev:660 ]" ||
        fail "the rule did not give $node to plugdev 0660: $(stat -c %U:%G:%a "$node")"
    expect_refusal "a user in neither" rig_stranger "" \
        "rig_stranger is neither the user at the active seat nor in the group plugdev" \
        "sudo adduser rig_stranger plugdev"
    expect_refusal "added, not logged in again" rig_late "" \
        "rig_late was added to the group plugdev after this session started" "log in again"
    as rig_stranger "" -- "$ctl" list >"$work/list" 2>"$work/err"
    grep -qF "  no permission: rig_stranger is neither the user at the active seat nor in the group plugdev" \
        "$work/list" || fail "list does not say why: $(cat "$work/list" "$work/err")"
    # The user and the session have the group, the node is the group's: its mode is at fault.
    chmod 600 "$node"
    expect_refusal "in the group, the node's mode wrong" rig_member "$plugdev" \
        "$node belongs to the group plugdev and this session has it, but its mode"
    ! grep -q "log in again" "$work/err" || fail "mode wrong: says to log in again: $(cat "$work/err")"
    chmod 660 "$node"
    stop_board
    [ "$(reports)" -eq 0 ] || fail "diagnoses: a report reached the board"
    [ $failures -eq $before ] && pass "exit 4 says: no rule, node older than the rule, user in neither group, added but not logged in again, the node's mode; list says it too"
}

check_access() {
    before=$failures
    start_board
    wait_for 30 sh -c "[ \"\$(stat -c %G:%a '$node')\" = plugdev:660 ]" ||
        fail "$node is $(stat -c %U:%G:%a "$node")"
    [ "$(stat -c %a "$node" | cut -c3)" = 0 ] || fail "$node is open to others"
    as rig_member "$plugdev" -- "$ctl" set --red 1 2>"$work/err" || fail "plugdev member: exit $?: $(cat "$work/err")"
    wait_for 30 grep -qx "report 00 00 ff ff ff ff 01 00 00 ff" "$work/board.log" ||
        fail "plugdev member: the board did not receive the report"
    as rig_seat "" -- "$ctl" set --red 2 2>"$work/err" || fail "seat user: exit $?: $(cat "$work/err")"
    wait_for 30 grep -qx "report 00 00 ff ff ff ff 02 00 00 ff" "$work/board.log" ||
        fail "seat user: the board did not receive the report"
    as rig_stranger "" -- "$ctl" set --red 3 2>"$work/err"
    rc=$?
    [ $rc -eq 4 ] || fail "user in neither: exit status $rc, not 4"
    stop_board
    [ "$(reports)" -eq 2 ] || fail "access: the board received $(reports) reports, not 2"
    [ $failures -eq $before ] && pass "a plugdev member at no seat and the seat user may use the board, a user in neither may not"
}

check_sigterm_with_full_output() {
    before=$failures
    start_board
    mkfifo "$work/out"
    exec 3<>"$work/out"  # a reader that never reads
    dd if=/dev/zero of="$work/out" bs=4096 count=64 oflag=nonblock 2>/dev/null
    "$ctl" watch >"$work/out" 2>"$work/watch.err" &
    watch=$!
    (sleep 60 && kill -KILL $watch 2>/dev/null) &  # a watch that never ends fails, not hangs
    guard=$!
    # The watch has claimed the board (its reader has the node open) and is stuck on "attached".
    wait_for 30 grep -qx opened "$work/board.log" || fail "full output: the watch did not open the board"
    sleep 0.2
    kill -0 $watch 2>/dev/null || fail "full output: the watch ended by itself: $(cat "$work/watch.err")"
    start=$(date +%s%N)
    kill -TERM $watch
    wait $watch
    rc=$?
    took=$((($(date +%s%N) - start) / 1000000))
    kill $guard 2>/dev/null
    exec 3<&-
    # Its time is a figure: how soon depends on the machine's load. Only a watch that does not
    # end by itself is a failure, killed by the guard (137).
    echo "watch with a full output pipe ended $took ms after SIGTERM"
    [ $rc -eq 0 ] || fail "full output: exit status $rc, not 0"
    stop_board
    [ $failures -eq $before ] && pass "watch ends on SIGTERM while its output pipe is full ($took ms), with status 0"
}

# start_named NAME SERIAL: another board, with its own log and serial.
start_named() {
    mkfifo "$work/$1.fifo"
    "$virtual_board" --commands "$work/$1.fifo" --serial "$2" >"$work/$1.log" 2>&1 &
    echo $! >"$work/$1.pid"
    wait_for 30 grep -qx plugged "$work/$1.log" || fail "board $1 did not plug"
}
stop_named() {
    echo quit >"$work/$1.fifo"
    wait "$(cat "$work/$1.pid")" 2>/dev/null
}
node_of() {  # node_of SERIAL: the hidraw node of the board with that serial
    for dev in /sys/class/hidraw/*; do
        grep -qx "HID_UNIQ=$1" "$dev/device/uevent" && echo "/dev/$(basename "$dev")" && return
    done
}
named_reports() { grep -c '^report ' "$work/$1.log"; }
# panel_claims NAME ARGS...: the panel, offscreen, writes its start-up report to board NAME.
panel_claims() {
    name=$1
    shift
    before_reports=$(named_reports "$name")
    QT_QPA_PLATFORM=offscreen "$panel" "$@" >"$work/panel.out" 2>"$work/panel.err" &
    panel_pid=$!
    wait_for 30 sh -c "[ \$(grep -c '^report ' '$work/$name.log') -gt $before_reports ]"
    claimed=$?
    kill $panel_pid
    wait $panel_pid 2>/dev/null
    return $claimed
}

check_choice() {
    before=$failures
    start_named first A1
    start_named second B2
    wait_for 30 sh -c "[ -n \"\$(ls /sys/class/hidraw)\" ]"
    udevadm settle --timeout=30
    "$ctl" --serial B2 set --red 9 2>"$work/err" || fail "--serial B2: exit $?: $(cat "$work/err")"
    wait_for 30 grep -qx "report 00 00 ff ff ff ff 09 00 00 ff" "$work/second.log" ||
        fail "--serial B2: the board with serial B2 did not receive the report"
    "$ctl" --serial B2 list --json >"$work/list.json"
    grep -q '"serial":"B2"' "$work/list.json" || fail "list --json: no serial B2: $(cat "$work/list.json")"
    [ "$(wc -l <"$work/list.json")" -eq 1 ] || fail "--serial B2 list: $(cat "$work/list.json")"

    panel_claims second --serial B2 || fail "panel --serial B2 did not claim that board"
    panel_claims first --device "$(node_of A1)" || fail "panel --device did not claim that board"
    [ "$(named_reports first)" -eq 1 ] || fail "the first board received $(named_reports first) reports, not 1"
    [ "$(named_reports second)" -eq 2 ] || fail "the second board received $(named_reports second) reports, not 2"

    start_named third B2
    "$ctl" --serial B2 set 2>"$work/err" || fail "two with serial B2: exit $?"
    grep -q "2 boards have the serial B2" "$work/err" || fail "two with serial B2: $(cat "$work/err")"
    panel_claims second --serial B2 || fail "panel, two with serial B2: the first was not claimed"
    grep -q "2 devices have the serial B2" "$work/panel.err" ||
        fail "panel, two with serial B2: $(cat "$work/panel.err")"
    [ "$(named_reports third)" -eq 0 ] || fail "the third board received $(named_reports third) reports"
    for name in first second third; do stop_named $name; done
    [ $failures -eq $before ] && pass "rgb-led-ctl and the panel take the board chosen by serial or node, and say so when two share a serial"
}

modprobe uhid 2>/dev/null
check_choice
check_diagnoses
check_access
check_sigterm_with_full_output
[ $failures -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "rgb-led-ctl access: every check passed"
