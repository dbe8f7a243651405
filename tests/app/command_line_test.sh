#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's command line. Without any display (and Qt told to use X11, which fails without
# one): --help and --version answer and exit 0, and a mistake gets a short message and exit 2,
# none of them opening a display. A mistake that only shows once Qt has taken its own options
# out gets the same answer, before any window.
# usage: command_line_test.sh PROGRAM VERSION
set -uo pipefail

program=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# platform (xcb: no display, fails if one is opened) | arguments | exit | stdout's first line | stderr's first line
while IFS='|' read -r platform arguments expected_status expected_out expected_err; do
    [[ -z $platform ]] && continue
    read -ra args <<<"$arguments"
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM="$platform" XDG_RUNTIME_DIR="$work" \
        timeout 10 "$program" "${args[@]}" >"$work/out" 2>"$work/err" || status=$?
    out=$(head -1 "$work/out")
    err=$(grep -v '^QStandardPaths' "$work/err" | head -1)
    err_lines=$(grep -vc '^QStandardPaths' "$work/err")
    if [[ $status -ne $expected_status || $out != "$expected_out" || $err != "$expected_err" ]] ||
        [[ $expected_status -eq 2 && $err_lines -gt 2 ]]; then
        echo "FAIL: '$arguments' on $platform: exit $status, stdout '$out', stderr:"
        cat "$work/err"
        echo "expected exit $expected_status, stdout '$expected_out', stderr '$expected_err'"
        failures=$((failures + 1))
    fi
done <<TABLE
xcb|--help|0|Usage: rgb-led-control [options]|
xcb|-h|0|Usage: rgb-led-control [options]|
xcb|--version|0|rgb-led-control $version|
xcb|-v|2||rgb-led-control: Unknown option 'v': --version prints the version.
xcb|-platform offscreen -style fusion --version|0|rgb-led-control $version|
xcb|--bogus|2||rgb-led-control: Unknown option 'bogus'.
xcb|-sync|2||rgb-led-control: Unknown option 'sync'.
xcb|--help-all|2||rgb-led-control: Unknown option 'help-all'.
xcb|-style|2||rgb-led-control: Missing value after '-style'.
xcb|board|2||rgb-led-control: Unexpected argument 'board'.
offscreen|-platform=offscreen|2||rgb-led-control: Unknown option 'platform'.
offscreen|-display :1|2||rgb-led-control: Unknown option 'display'.
xcb|--serial|2||rgb-led-control: Missing value after '--serial'.
xcb|--device /dev/hidraw1 --device= --help|0|Usage: rgb-led-control [options]|
xcb|--device /dev/hidraw1 --device=|2||rgb-led-control: --device takes a value that is not empty.
xcb|--serial= --serial A1 board|2||rgb-led-control: Unexpected argument 'board'.
xcb|--serial= --help|0|Usage: rgb-led-control [options]|
xcb|--serial=|2||rgb-led-control: --serial takes a value that is not empty.
xcb|--serial A1 board|2||rgb-led-control: Unexpected argument 'board'.
TABLE

# The help lists our options and not Qt's hidden ones; it says that Qt's are taken.
help=$(env -u DISPLAY "$program" --help)
for text in "--help" "--version" "--device <path>" "--serial <serial>" "Qt's standard options"; do
    [[ $help == *"$text"* ]] || { echo "FAIL: --help does not mention '$text'" && failures=$((failures + 1)); }
done
[[ $help != *"-platformtheme"* ]] || { echo "FAIL: --help lists Qt's options" && failures=$((failures + 1)); }

[[ $failures -eq 0 ]] || exit 1
echo "the command line is answered without a display"
