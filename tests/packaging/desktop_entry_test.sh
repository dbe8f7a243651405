#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# desktop-file-validate exits 0 on warnings and hints; any message it prints fails the test.
# usage: desktop_entry_test.sh DESKTOP_FILE
set -euo pipefail
command -v desktop-file-validate >/dev/null ||
    { echo "SKIP: desktop-file-validate (desktop-file-utils) is not installed" && exit 77; }
messages=$(desktop-file-validate "$1" 2>&1) || { echo "$messages" && exit 1; }
[[ -z $messages ]] || { echo "$messages" && exit 1; }
echo "$(basename "$1") is valid"
