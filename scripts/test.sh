#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds every preset and runs its tests: a release build (every
# test, the real-kernel suite included), an AddressSanitizer + UndefinedBehaviorSanitizer build
# (every test off the guest and four guest scenarios; CMakePresets.json names the guest runs
# it leaves to the release suites), a ThreadSanitizer build of the threaded parts, and the
# Windows cross build's tests under Wine. A failing preset does not stop the others: the run
# ends with one summary of what failed where, and exits non-zero if anything did.
#
# usage: test.sh [--preset NAME]... [--jobs N] [--no-figures]
#   --preset NAME  build and test only this preset (release, debug, tsan or windows); repeat it
#                  for more. Default: all four, in that order.
#   --jobs N       build and test with N jobs at a time (default: $RGB_JOBS, else every core)
#   --no-figures   leave out the runs that only print figures (ctest label bench): they fail
#                  only on behaviour, which the other tests check too
set -uo pipefail
cd "$(dirname "$0")/.."
me=$(basename "$0")
all_presets=(release debug tsan windows)
usage() {  # usage STATUS: the usage text, on stderr unless asked for
    if [[ $1 -eq 0 ]]; then
        sed -n '/^# usage:/,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'
    else
        sed -n '/^# usage:/,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    fi
    exit "$1"
}
presets=()
jobs=${RGB_JOBS:-$(nproc)}
no_figures=0
while [[ $# -gt 0 ]]; do
    case $1 in
    --preset | --jobs) [[ $# -ge 2 ]] || usage 2 ;;&
    --preset) presets+=("$2"); shift 2 ;;
    --preset=*) presets+=("${1#--preset=}"); shift ;;
    --jobs) jobs=$2; shift 2 ;;
    --jobs=*) jobs=${1#--jobs=}; shift ;;
    --no-figures) no_figures=1; shift ;;
    -h | --help) usage 0 ;;
    *) echo "$me: unknown argument '$1'" >&2; usage 2 ;;
    esac
done
[[ ${#presets[@]} -gt 0 ]] || presets=("${all_presets[@]}")
for preset in "${presets[@]}"; do
    [[ " ${all_presets[*]} " == *" $preset "* ]] ||
        { echo "$me: no preset '$preset' (there are: ${all_presets[*]})" >&2; exit 2; }
done
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "$me: --jobs needs a number of 1 or more, not '$jobs'" >&2; exit 2; }
# Also for the Qt for MinGW that install-deps.sh builds the first time.
export RGB_JOBS=$jobs

bash scripts/install-deps.sh --test || { echo "$me: the dependencies were not installed" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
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
    ctest_options=()
    if ((no_figures)); then
        # A label exclusion on ctest's command line replaces the preset's own: the debug
        # preset's (the guests it leaves to the release suites) is given again here.
        if [[ $preset == debug ]]; then
            ctest_options=(-LE '^(bench|guest_release)$')
        else
            ctest_options=(-LE '^bench$')
        fi
    fi
    if ctest --preset "${preset}" -j "${jobs}" "${ctest_options[@]}"; then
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
