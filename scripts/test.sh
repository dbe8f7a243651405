#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds every preset and runs its tests: a release build (every
# test, the real-kernel suite included), an AddressSanitizer + UndefinedBehaviorSanitizer build
# (every test off the guest and four guest scenarios; CMakePresets.json names the guest runs
# it leaves to the release suites), a ThreadSanitizer build of the threaded parts, and the
# Windows cross build's tests under Wine. A failing preset does not stop the others: the run
# ends with one summary of what failed where, and exits non-zero if anything did.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test || { echo "test.sh: the dependencies were not installed" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
presets=(release debug tsan windows)
declare -A built outcome
failed=0

phase_start=$SECONDS
phase() {  # phase NAME: its start, in time since the run began
    local t=$((SECONDS - phase_start))
    echo "=== $1 (at $((t / 60)) min $((t % 60)) s)"
}

for preset in "${presets[@]}"; do
    phase "${preset}: configure and build"
    if cmake --preset "${preset}" >/dev/null && cmake --build --preset "${preset}" -j "${jobs}"; then
        built[$preset]=1
    else
        outcome[$preset]="the build failed; no tests ran"
        failed=1
    fi
done

for preset in "${presets[@]}"; do
    [[ -n ${built[$preset]:-} ]] || continue
    phase "${preset}: tests"
    log=build/${preset}/Testing/Temporary/LastTestsFailed.log
    rm -f "$log"
    if ctest --preset "${preset}" -j "${jobs}"; then
        outcome[$preset]="passed"
    else
        failed=1
        if [[ -s $log ]]; then
            outcome[$preset]="failed: $(cut -d: -f2- "$log" | paste -sd' ')"
        else
            outcome[$preset]="ctest failed before any test ran"
        fi
    fi
done
phase "done"

echo "=== summary"
for preset in "${presets[@]}"; do
    printf '%-8s %s\n' "${preset}" "${outcome[$preset]}"
done
exit "$failed"
