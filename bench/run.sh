#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the release preset and runs every benchmark, printing each figure with the ratio to
# its reference measured in the same run. About a minute and a half.
#   bench/run.sh            build in build/release (the preset's folder)
#   BUILD_DIR=/tmp/b bench/run.sh   build elsewhere
#   bench/run.sh --guest    also the link's figures in the test guest, on uhid and USB boards
#                           (with a USB board halted for 25 s, or E2E_HALT_SECONDS)
#                           (QEMU and Debian's kernel, from scripts/install-deps.sh --test)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build/release}

cmake --preset release -S "$root" -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target rgb-bench-control-change rgb-bench-startup \
    rgb-bench-idle rgb-bench-input-flood >/dev/null

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

bin=$build_dir/bench
echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)," \
    "load $(cut -d' ' -f1-3 /proc/loadavg)"
"$bin/rgb-bench-control-change"
"$bin/rgb-bench-startup" 15
"$bin/rgb-bench-idle" --seconds 10
"$bin/rgb-bench-input-flood" --seconds 10 --rate 1000 --pattern random
"$bin/rgb-bench-input-flood" --seconds 10 --rate 1000 --pattern press
if [[ "${1:-}" == "--guest" ]]; then
    cmake --build "$build_dir" >/dev/null
    ctest --test-dir "$build_dir" -R 'e2e\.(link_timings|drag_latency|stuck_board|input_floods)' \
        -j4 --output-on-failure >/dev/null
    for test in link_timings link_timings_usb drag_latency_usb; do
        grep -v '^Q' "$build_dir/tests/e2e/results/$test/output.log"
    done
    # The halt-resume and close figures on a USB board, and the input floods on uhid: test
    # scenarios that print what they measured.
    for test in stuck_board_usb input_floods; do
        echo "[$test]"
        sed -n 's/^QINFO  : [A-Za-z_:]*([^)]*) /  /p' "$build_dir/tests/e2e/results/$test/output.log"
    done
fi
