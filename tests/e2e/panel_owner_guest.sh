#!/bin/sh
# SPDX-License-Identifier: MIT
# In the guest: one board, one owner. While the panel drives a virtual board, rgb-led-ctl goes
# through it (or past it with --direct, or not at all with --fail-if-driven), a second panel
# raises the first and exits, and a panel killed outright leaves nothing in the way of the
# next one. As root without udevd, the panel offscreen.
# Usage: panel_owner_guest.sh CTL VIRTUAL_BOARD PANEL
set -u
ctl=$1
virtual_board=$2
panel=$3
out=${E2E_RESULTS:-/tmp}
work=$(mktemp -d)
. "$(dirname "$0")/checks.sh"
. "$(dirname "$0")/wait_for.sh"
export QT_QPA_PLATFORM=offscreen

mkfifo "$work/board.fifo"
"$virtual_board" --commands "$work/board.fifo" >"$work/board.log" 2>&1 &
board_pid=$!
wait_for 30 grep -qx plugged "$work/board.log" || fail "the board did not plug"
exec 3>"$work/board.fifo"  # kept open: the board reads its commands until the end
reports() { grep -c '^report ' "$work/board.log"; }

start_panel() {  # start_panel NAME: the panel in the background, its pid in $NAME_pid
    "$panel" >"$work/$1.out" 2>"$work/$1.err" &
    eval "$1_pid=$!"
}
driven_by() {  # driven_by PID: list says the board is driven by the panel of process PID
    "$ctl" list 2>/dev/null | grep -q "driven by the panel of process $1\$"
}

before=$failures
start_panel first
wait_for 30 driven_by "$first_pid" || fail "list does not name the panel: $("$ctl" list 2>&1)"
"$ctl" list --json | grep -q "\"panel\":$first_pid" || fail "list --json: $("$ctl" list --json)"

# Through the panel: the report reaches the board once, as sent.
count=$(reports)
"$ctl" set --red 200 --leds 0-7 2>"$work/set.err" || fail "set: status $?: $(cat "$work/set.err")"
wait_for 30 grep -qx "report 00 00 ff 00 00 00 c8 00 00 ff" "$work/board.log" ||
    fail "set through the panel: the board did not receive it"
"$ctl" raw --direct 00 00 00 00 00 00 01 02 03 04 || fail "raw --direct: status $?"
wait_for 30 grep -qx "report 00 00 00 00 00 00 01 02 03 04" "$work/board.log" ||
    fail "raw --direct: the board did not receive it"
[ "$(reports)" -eq $((count + 2)) ] ||
    fail "set and raw --direct: the board received $(($(reports) - count)) reports, not 2"

# Refused: nothing reaches the board.
count=$(reports)
"$ctl" set --red 1 --fail-if-driven 2>"$work/refused.err"
rc=$?
[ $rc -eq 7 ] || fail "set --fail-if-driven: status $rc, not 7"
grep -q "driven by the panel of process $first_pid" "$work/refused.err" ||
    fail "set --fail-if-driven: $(cat "$work/refused.err")"
"$ctl" raw 01 00 ff ff ff ff 00 00 00 00 2>"$work/id.err"
rc=$?
[ $rc -eq 5 ] || fail "raw with report ID 1 through the panel: status $rc, not 5"
grep -q -- "--direct" "$work/id.err" || fail "raw with report ID 1: $(cat "$work/id.err")"
[ "$(reports)" -eq "$count" ] || fail "refused writes reached the board"
[ $failures -eq $before ] && pass "rgb-led-ctl writes through the panel, past it, or not at all"

# A second panel raises the first and ends.
before=$failures
timeout 30 "$panel" >"$work/second.out" 2>"$work/second.err"
rc=$?
[ $rc -eq 0 ] || fail "second panel: status $rc: $(cat "$work/second.err")"
grep -q "driven by the panel of process $first_pid" "$work/second.out" ||
    fail "second panel said: $(cat "$work/second.out")"
[ $failures -eq $before ] && pass "a second panel raises the first and exits 0"

# watch reads through the panel; when the panel is killed, it says so and reads the board.
before=$failures
(timeout 60 "$ctl" watch --count 2 --verbose >"$work/watch.out" 2>"$work/watch.err"; echo $? >"$work/watch.rc") &
wait_for 30 grep -q ' attached$' "$work/watch.out" || fail "watch: no attached line"
wait_for 30 grep -q "through the panel of process $first_pid" "$work/watch.err" ||
    fail "watch did not go through the panel: $(cat "$work/watch.err")"
echo press >&3
wait_for 30 grep -q 'SW5 pressed' "$work/watch.out" || fail "watch: no report through the panel"
kill -KILL "$first_pid"
wait "$first_pid" 2>/dev/null
wait_for 30 grep -q ' detached$' "$work/watch.out" || fail "watch: no detached line when the panel went"
echo release >&3
wait_for 30 test -s "$work/watch.rc" || fail "watch did not end"
[ "$(cat "$work/watch.rc" 2>/dev/null)" = 0 ] || fail "watch: status $(cat "$work/watch.rc" 2>/dev/null)"
grep -q 'SW5 not pressed' "$work/watch.out" || fail "watch: no report from the board itself"
cp "$work/watch.out" "$out/watch.out"
[ $failures -eq $before ] && pass "watch reads through the panel, then the board when the panel is killed"

# Nothing of the killed panel is in the way.
before=$failures
driven_by "$first_pid" && fail "list still names the killed panel"
count=$(reports)
"$ctl" set --fail-if-driven --blue 9 || fail "set after the panel was killed: status $?"
wait_for 30 test "$(reports)" -gt "$count" || fail "set after the panel was killed: nothing written"
start_panel next
wait_for 30 driven_by "$next_pid" || fail "the next panel does not serve the board"
kill "$next_pid"
wait "$next_pid" 2>/dev/null
[ $failures -eq $before ] && pass "a killed panel leaves nothing in the way of the next"

exec 3>&-
echo quit >"$work/board.fifo"
wait "$board_pid" 2>/dev/null
cp "$work/board.log" "$out/board.log" 2>/dev/null
[ $failures -eq 0 ]
