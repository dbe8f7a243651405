#!/bin/sh
# SPDX-License-Identifier: MIT
# On the host: makes the Wine prefix the guest's Windows programs run in, once (making it in
# the guest takes a minute and most of its memory). The guest sees it through its overlay of
# the host's root, so it may write to it there without touching it here.
# Usage: wine-prefix.sh PREFIX. Exits 77 (skip) when Wine is not installed.
set -eu
prefix=$(realpath -m "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"
[ -n "$E2E_WINE" ] || { echo "SKIP: Wine is not installed (package wine64)"; exit 77; }
export WINEPREFIX=$prefix
mkdir -p "$(dirname "$prefix")"
(
    flock 9
    [ -f "$prefix/.complete" ] && exit 0
    rm -rf "$prefix"
    "$E2E_WINE" wineboot -i
    # Without libSDL2, Wine's HID bus driver starts its hidraw bus only when told not to use SDL.
    "$E2E_WINE" reg add 'HKLM\System\CurrentControlSet\Services\winebus' /v 'Enable SDL' \
        /t REG_DWORD /d 0 /f
    "$E2E_WINESERVER" -w  # the registry is on disk once the server has gone
    touch "$prefix/.complete"
) 9>"$prefix.lock"
