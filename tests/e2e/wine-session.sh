#!/bin/sh
# SPDX-License-Identifier: MIT
# In the guest: runs COMMAND with Windows programs at hand. Starts a persistent wineserver on
# the prefix first, so that Wine's device stack (its HID bus on hidraw among it) starts once,
# not with each program, and stops it afterwards.
# Usage: wine-session.sh PREFIX COMMAND [ARG...]. Needs udevd (run-in-guest.sh --udev): Wine
# follows HID devices coming and going through it.
set -u
prefix=$(realpath -m "$1")
shift
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"
[ -f "$prefix/.complete" ] || { echo "wine-session: no Wine prefix at $prefix"; exit 1; }
export WINEPREFIX=$prefix
# Every Wine process, the server and its device stack included, without root's capabilities:
# Wine's HID bus then opens the hidraw nodes as an owner would, and one it may not open is
# refused as for an ordinary user.
sh "$here/wine-exec.sh" --server
"$@"
status=$?
"$E2E_WINESERVER" -k 2>/dev/null
exit $status
