#!/bin/sh
# SPDX-License-Identifier: MIT
# rgb-led-ctl.exe ($E2E_WINE_CTL) under Wine, called as rgb-led-ctl is: for ctl_guest.sh.
exec sh "$(dirname "$0")/wine-exec.sh" "$E2E_WINE_CTL" "$@"
