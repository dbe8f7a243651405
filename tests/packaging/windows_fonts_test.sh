#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The value labels' face travels with the Windows package: in a Wine prefix that sees none of
# this machine's fonts (fontconfig given no font folders), the package's folder gives the
# labels Liberation Sans Narrow, and "0x00" to "0xFF" take 21 to 28 px at 13 px, as on Linux
# (22 to 27 px, the same probe on X11). Without the package's fonts\ the same prefix has no
# such face: the test's prefix really lacks the host's fonts. And headings are drawn bold: a
# bold "Intensity" leaves at least a third more ink than a regular one (Qt's GDI engine under
# Wine: 14 % more, FreeType's: 57 %).
# usage: windows_fonts_test.sh ZIP FONT_PROBE.exe
set -euo pipefail
zip=$(realpath "$1") probe=$(realpath "$2")
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
printf '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n' >"$work/fonts.conf"
export FONTCONFIG_FILE=$work/fonts.conf
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    [[ -z "${xvfb_pid:-}" ]] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
done
[[ -s "$work/display" ]] || { echo "FAIL: Xvfb did not start"; exit 1; }
DISPLAY=:$(head -1 "$work/display")
export DISPLAY

"$wine" wineboot -i >/dev/null 2>&1
"$wineserver" -w
folder=$WINEPREFIX/drive_c/package
mkdir -p "$folder"
(cd "$folder" && cmake -E tar xf "$zip")
folder=$(echo "$folder"/*)
cp "$probe" "$folder/"
windows_probe="C:\\package\\$(basename "$folder")\\$(basename "$probe")"
measure() { "$wine" "$windows_probe" 2>/dev/null | tr -d '\r'; }

failures=0
out=$(measure)
echo "with the package's fonts: $out"
grep -qx 'family Liberation Sans Narrow' <<<"$out" || { echo "FAIL: the labels' face is not Liberation Sans Narrow"; failures=$((failures + 1)); }
read -r _ narrowest widest < <(grep '^widths ' <<<"$out") || true
if [[ -z "${narrowest:-}" ]] || ((narrowest < 21 || widest > 28)); then
    echo "FAIL: 0x00 to 0xFF take ${narrowest:-?} to ${widest:-?} px, not 21 to 28"
    failures=$((failures + 1))
fi
read -r _ regular_ink bold_ink < <(grep '^ink ' <<<"$out") || true
if [[ -z "${regular_ink:-}" ]] || ((bold_ink * 3 < regular_ink * 4)); then
    echo "FAIL: a bold heading leaves ${bold_ink:-?} dark pixels, a regular one ${regular_ink:-?}: not drawn bold"
    failures=$((failures + 1))
fi
"$wineserver" -w
rm -rf "$folder/fonts"
out=$(measure)
echo "without them: $out"
! grep -qx 'family Liberation Sans Narrow' <<<"$out" ||
    { echo "FAIL: the prefix has Liberation Sans Narrow of its own: it sees the host's fonts"; failures=$((failures + 1)); }
[[ $failures -eq 0 ]] || exit 1
echo "the package's own font gives the value labels their face and widths"
