#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a QtTest program under Wine and prints its results. With no console, QtTest on Windows
# sends what it would print to the debugger (OutputDebugString), so the results are written
# to a file and printed from there. The program's status is the test's.
# Usage: wine-qt-test.sh WINE PROGRAM.exe [ARG...]
wine=$1
program=$2
shift 2
log=$(mktemp) || exit 1
trap 'rm -f "$log"' EXIT
"$wine" "$program" "$@" -o "Z:$log,txt"
status=$?
cat "$log"
exit $status
