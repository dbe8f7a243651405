#!/bin/sh
# SPDX-License-Identifier: MIT
# In the guest: rgb-led-ctl set -> the virtual board receiving the report, the program's start
# included, through the panel that drives the board and straight to the board (--direct),
# interleaved, medians of 20. Prints the figures and the goal (through <= 1.5x direct + 2 ms);
# fails only when a step does not happen at all.
# Usage: panel_timings_guest.sh CTL VIRTUAL_BOARD PANEL
set -u
ctl=$1
virtual_board=$2
panel=$3
work=$(mktemp -d)
. "$(dirname "$0")/wait_for.sh"
runs=20

now_us() { echo $(($(date +%s%N) / 1000)); }
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print (NR ? a[int((NR+1)/2)] : "-")}'; }
# set_us HEX ARGS...: microseconds from starting rgb-led-ctl set ARGS to the board's line
# "report ... HEX" (polled without a pause: the board's line is the end of the figure).
set_us() {
    wanted=$1
    shift
    start=$(now_us)
    "$ctl" set "$@" >/dev/null 2>&1 &
    pid=$!
    limit=$((start + 30000000))
    until grep -q "^report 00 00 ff ff ff ff $wanted" "$work/board.log"; do
        [ "$(now_us)" -lt $limit ] || { wait $pid; echo fail; return 1; }
    done
    end=$(now_us)
    wait $pid
    echo $((end - start))
}

mkfifo "$work/board.fifo"
"$virtual_board" --commands "$work/board.fifo" >"$work/board.log" 2>&1 &
board_pid=$!
exec 3>"$work/board.fifo"
wait_for 10 grep -qx plugged "$work/board.log" || { echo "no board"; exit 1; }
QT_QPA_PLATFORM=offscreen "$panel" >/dev/null 2>&1 &
panel_pid=$!
wait_for 30 sh -c "'$ctl' list 2>/dev/null | grep -q 'driven by the panel of process $panel_pid'" ||
    { echo "the panel does not serve the board"; exit 1; }

through=""
direct=""
failed=0
for i in $(seq $runs); do
    hex=$(printf '%02x' $((i * 2)))
    t=$(set_us "$hex" --red $((i * 2))) || failed=1
    through="$through $t"
    hex=$(printf '%02x' $((i * 2 + 1)))
    t=$(set_us "$hex" --direct --red $((i * 2 + 1))) || failed=1
    direct="$direct $t"
done
kill $panel_pid
wait $panel_pid 2>/dev/null
exec 3>&-
echo quit >"$work/board.fifo"
wait $board_pid 2>/dev/null

through_us=$(echo "$through" | median)
direct_us=$(echo "$direct" | median)
echo "set -> board (program start included), median of $runs, us: through the panel $through_us, direct $direct_us"
echo "  through:$through"
echo "  direct: $direct"
if [ $failed -eq 0 ]; then
    verdict=MISSED
    [ "$through_us" -le $((direct_us * 3 / 2 + 2000)) ] && verdict=met
    echo "goal set-through-panel-guest: $through_us us through the panel, $direct_us us direct (<= 1.5x + 2 ms): $verdict"
fi
exit $failed
