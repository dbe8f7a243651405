#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine without root's capabilities (see wine-session.sh).
# Usage: wine-exec.sh PROGRAM.exe [ARG...], or wine-exec.sh --server to start the persistent
# wineserver.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"
drop="setpriv --inh-caps=-all --bounding-set=-all --"
if [ "$1" = --server ]; then
    exec $drop "$E2E_WINESERVER" -p
fi
exec $drop "$E2E_WINE" "$@"
