#!/bin/sh
# SPDX-License-Identifier: MIT
# In the guest, in a Wine session with udevd: rgb-led-ctl on Linux against rgb-led-ctl.exe
# under Wine, on the same virtual board, each figure the median of five runs: set to the board
# receiving the report (the program's start included), an input report to watch printing it,
# and a board plugged in to watch printing "attached". On a loaded machine a figure keeps the
# runs it has after two minutes, at least one. Prints the figures; fails only when a step does
# not happen at all.
# Usage: ctl_timings_guest.sh LINUX_CTL WINDOWS_CTL VIRTUAL_BOARD [BOARD_ARG...]
set -u
linux_ctl=$1
windows_ctl=$2
virtual_board=$3
shift 3
board_args=$*
work=$(mktemp -d)
out=${E2E_RESULTS:-/tmp}
. "$(dirname "$0")/wait_for.sh"
modprobe uhid 2>/dev/null
runs=5
figure_s=120

# another_run I: whether to make run I of a figure begun by begin_figure: the first always,
# the others while runs and the figure's two minutes last.
begin_figure() { figure_end=$(($(now_ms) + figure_s * 1000)); }
another_run() { [ "$1" -eq 1 ] || { [ "$1" -le $runs ] && [ "$(now_ms)" -lt $figure_end ]; }; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# until_ms LIMIT_S COMMAND...: waits for COMMAND, polling every 5 ms; prints the time taken.
until_ms() {
    limit=$(($(now_ms) + $1 * 1000))
    shift
    start=$(now_ms)
    until "$@" >/dev/null 2>&1; do
        [ "$(now_ms)" -lt $limit ] || { echo fail; return 1; }
        sleep 0.005
    done
    echo $(($(now_ms) - start))
}
# more COUNT PATTERN FILE: FILE has more than COUNT lines matching PATTERN (no subshell: the
# polling loop stays cheap under TCG).
more() { [ "$(grep -c "$2" "$3")" -gt "$1" ]; }
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print (NR ? a[int((NR+1)/2)] : "-")}'; }

start_board() {  # start_board [ARGS...]
    rm -f "$work/board.fifo"
    mkfifo "$work/board.fifo"
    # shellcheck disable=SC2086 # board_args are separate words
    "$virtual_board" --commands "$work/board.fifo" $board_args "$@" >"$work/board.log" 2>&1 &
    board_pid=$!
}
board() { echo "$1" >"$work/board.fifo"; }
stop_board() {
    board quit
    wait $board_pid 2>/dev/null
}
offered() {  # offered CTL: the program lists the board
    "$1" list 2>/dev/null | grep -q "1fc9:0003"
}

failed=0
for platform in linux windows; do
    ctl=$linux_ctl
    [ $platform = windows ] && ctl=$windows_ctl
    set_ms=""
    watch_ms=""
    plug_ms=""

    start_board
    wait_for 30 grep -qx plugged "$work/board.log" || { echo "$platform: no board"; exit 1; }
    wait_for 30 offered "$ctl" || { echo "$platform: the board is not listed"; exit 1; }
    begin_figure
    i=1
    while another_run $i; do
        "$ctl" set --red "$i" >/dev/null 2>&1 &
        set_pid=$!
        t=$(until_ms 30 grep -q "^report 00 00 ff ff ff ff 0$i " "$work/board.log") || failed=1
        set_ms="$set_ms $t"
        wait $set_pid
        i=$((i + 1))
    done

    "$ctl" watch >"$work/watch.out" 2>"$work/watch.err" &
    watch_pid=$!
    wait_for 30 grep -q ' attached$' "$work/watch.out" || { echo "$platform: watch did not attach"; failed=1; }
    begin_figure
    i=1
    while another_run $i; do
        before=$(grep -c ' SW5 ' "$work/watch.out")
        board press
        t=$(until_ms 30 more "$before" ' SW5 ' "$work/watch.out") || failed=1
        watch_ms="$watch_ms $t"
        board release
        wait_for 30 more $((before + 1)) ' SW5 ' "$work/watch.out"
        i=$((i + 1))
    done
    begin_figure
    i=1
    while another_run $i; do
        attached=$(grep -c ' attached$' "$work/watch.out")
        board unplug
        wait_for 30 more $((i - 1)) ' detached$' "$work/watch.out" || failed=1
        board plug
        t=$(until_ms 30 more "$attached" ' attached$' "$work/watch.out") || failed=1
        plug_ms="$plug_ms $t"
        i=$((i + 1))
    done
    kill -INT $watch_pid
    wait $watch_pid
    stop_board
    cp "$work/watch.out" "$out/watch-$platform.out"
    echo "$platform: set -> board received: median $(echo "$set_ms" | median) ms (runs:$set_ms)"
    echo "$platform: input report -> watch prints it: median $(echo "$watch_ms" | median) ms (runs:$watch_ms)"
    echo "$platform: plug -> watch attached: median $(echo "$plug_ms" | median) ms (runs:$plug_ms)"
done
exit $failed
