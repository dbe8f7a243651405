#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the release preset and runs every benchmark, printing each figure with the ratio to
# its reference measured in the same run, then the list of goals and which of them this run
# met. About a minute and a half; with --guest about five minutes more.
#   bench/run.sh            build in build/release (the preset's folder)
#   BUILD_DIR=/tmp/b bench/run.sh   build elsewhere
#   bench/run.sh --guest    also the link's figures in the test guest, on uhid and USB boards,
#                           as root and as an ordinary user with udevd
#                           (with a USB board halted for 25 s, or E2E_HALT_SECONDS)
#                           (QEMU and Debian's kernel, from scripts/install-deps.sh --test)
# A benchmark states a goal by printing "goal ID: FIGURE AND GOAL: met" (or MISSED); the
# list below names every goal, so one that no benchmark stated is shown as not measured.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build/release}

cmake --preset release -S "$root" -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target rgb-bench-control-change rgb-bench-startup \
    rgb-bench-idle rgb-bench-input-flood rgb-bench-panel-route >/dev/null

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
figures=$(mktemp)
cleanup() { rm -f "$figures"; }
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    cleanup() { rm -f "$figures"; rm -rf "$XDG_RUNTIME_DIR"; }
fi
trap cleanup EXIT

bin=$build_dir/bench
echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)," \
    "load $(cut -d' ' -f1-3 /proc/loadavg)"
# A benchmark that fails is named and the others still run; the script then exits 1.
failed=()
bench() {
    local status=0
    "$bin/$1" "${@:2}" | tee -a "$figures" || status=$?
    if [[ $status != 0 ]]; then
        echo "!! $* exited with status $status" | tee -a "$figures"
        failed+=("$1")
    fi
}
bench rgb-bench-control-change
bench rgb-bench-startup 15
bench rgb-bench-idle --seconds 10
bench rgb-bench-input-flood --seconds 10 --rate 1000 --pattern random
bench rgb-bench-input-flood --seconds 10 --rate 1000 --pattern press
bench rgb-bench-panel-route
guest_tests=(link_timings link_timings_usb link_timings_udev_user drag_latency_usb panel_timings)
# Test scenarios that print what they measured as QINFO lines: the halt-resume and close
# figures on a USB board, and the input floods on uhid.
guest_scenarios=(stuck_board_usb input_floods)
if [[ "${1:-}" == "--guest" ]]; then
    cmake --build "$build_dir" >/dev/null
    pattern=$(IFS='|'; echo "${guest_tests[*]} ${guest_scenarios[*]}" | tr ' ' '|')
    ctest --test-dir "$build_dir" -R "^e2e\.($pattern)\$" -j4 --output-on-failure >/dev/null ||
        failed+=(guest)
    for test in "${guest_tests[@]}"; do
        grep -v -e '^Q' -e '^Starting systemd-udevd' \
            "$build_dir/tests/e2e/results/$test/output.log" || true
    done | tee -a "$figures"
    for test in "${guest_scenarios[@]}"; do
        echo "[$test]"
        sed -n 's/^QINFO  : [A-Za-z_:]*([^)]*) /  /p' \
            "$build_dir/tests/e2e/results/$test/output.log" || true
    done | tee -a "$figures"
fi

# The goals, in the order of the README's benchmark section: ID, what is held to what, and for
# a figure that states its goal within its own line ("goal ...: met") rather than on a "goal ID:"
# line, a pattern that finds that line.
goals=(
    "startup-report|start -> first report <= 1.2x a bare window with one label"
    "startup-frame|start -> first frame <= 1.3x a bare window with one label"
    "step-painted|painted slider step, auto-send on <= 1.5x the same step with it off"
    "step-back-to-back|hand-over of a back-to-back step (auto-send on - off) <= 1 us"
    "idle-wakeups|claimed board, nothing happening: 0 wakeups/s|reader thread .*goal 0 and 0"
    "flood-cpu|input flood, random states at 1000/s: CPU <= 1.5x the bare cross-thread hand-off|ratio window/waited hand-over"
    "set-through-panel|rgb-led-ctl set -> board through the panel <= 1.5x direct + 2 ms"
    "halt-resume|USB board halted past the write timeout: resume -> board equals the window|resume -> board equals the window .*goal"
    "plug-root-uhid|guest, root: plug -> report <= 1.2x the bare inotify program (uhid)"
    "plug-root-usb|guest, root: plug -> report <= 1.2x the bare inotify program (USB)"
    "plug-user-uhid|guest, user with udevd: node openable -> report <= 5 ms, same plug"
    "set-through-panel-guest|guest: rgb-led-ctl set -> board through the panel <= 1.5x direct + 2 ms"
    "drag-slow-usb|guest, USB board at 8 ms a report: drag end -> board not worse than before"
)
echo "== Goals (this run)"
met=0 missed=0 unmeasured=0 figures_only=0
for goal in "${goals[@]}"; do
    IFS='|' read -r id what inline <<<"$goal"
    line=$(grep -m1 "^goal $id: " "$figures" || true)
    shown=${line#goal "$id": }
    if [[ -z "$line" && -n "$inline" ]]; then
        line=$(grep -m1 -e "$inline" "$figures" || true)
        shown=$(echo "$line" | sed 's/^ *//')
    fi
    if [[ -z "$line" ]]; then
        printf '  %-18s not measured in this run (%s)\n' "$id" "$what"
        unmeasured=$((unmeasured + 1))
        continue
    fi
    printf '  %-18s %s\n' "$id" "$shown"
    case $line in
        *MISSED*) missed=$((missed + 1)) ;;
        *": figure") figures_only=$((figures_only + 1)) ;;
        *met*) met=$((met + 1)) ;;
        *) missed=$((missed + 1)) ;;
    esac
done
# Goals a benchmark states that the list above does not name yet.
while IFS= read -r line; do
    id=${line#goal }
    id=${id%%:*}
    known=0
    for goal in "${goals[@]}"; do [[ ${goal%%|*} == "$id" ]] && known=1; done
    if [[ $known == 0 ]]; then
        printf '  %-18s %s\n' "$id" "${line#goal "$id": }"
        case $line in
            *": met") met=$((met + 1)) ;;
            *": figure") figures_only=$((figures_only + 1)) ;;
            *) missed=$((missed + 1)) ;;
        esac
    fi
done < <(grep '^goal ' "$figures" || true)
echo "  met $met, missed $missed, not measured $unmeasured," \
    "figures to set against an earlier run's $figures_only"
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "failed: ${failed[*]}"
    exit 1
fi
