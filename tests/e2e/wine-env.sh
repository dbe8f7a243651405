# SPDX-License-Identifier: MIT
# Sourced by the Wine scripts: where Wine is, and the environment its programs run in.
# E2E_WINE and E2E_WINESERVER are empty when Wine is not installed.
E2E_WINE=$(command -v wine64 || command -v wine || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } || true)
E2E_WINESERVER=$(command -v wineserver || { [ -x /usr/lib/wine/wineserver ] && echo /usr/lib/wine/wineserver; } || true)
export E2E_WINE E2E_WINESERVER
# No debug channels; no prompts to install Mono or Gecko, which these programs do not use.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
