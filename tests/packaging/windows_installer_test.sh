#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows installer and zip under Wine, in a fresh Wine prefix: a silent install puts the
# zip's files, the Start-menu shortcut and the Add/Remove Programs entry in place; the installed
# rgb-led-ctl.exe and panel run (the panel loads its platform and style plugins from beside it
# and shows its window); the zip's copy runs as well from a folder of its own; a silent
# uninstall then leaves the prefix's drive C: as it was before the install.
# usage: windows_installer_test.sh SETUP_EXE ZIP VERSION
set -euo pipefail

setup=$(realpath "$1") zip=$(realpath "$2") version=$3
# Windows' style plugin: qwindowsvistastyle up to Qt 6.6, qmodernwindowsstyle from 6.7 on.
style=$(cmake -E tar tf "$zip" | grep -o -m1 -E 'styles/q(windowsvista|modernwindows)style\.dll$' || true)
[[ -n "$style" ]] || { echo "FAIL: no Windows style plugin in $zip"; exit 1; }
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
wineserver() { "$wineserver" "$@"; }
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# No Mono or Gecko prompts, and no menu entries for the desktop outside the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
cleanup() {
    wineserver -k 2>/dev/null || true
    [[ -z "${xvfb_pid:-}" ]] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own for the panel's window.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
done
[[ -s "$work/display" ]] || { echo "FAIL: Xvfb did not start"; exit 1; }
display=:$(head -1 "$work/display")

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

"$wine" wineboot -i >/dev/null 2>&1
wineserver -w
drive_c=$WINEPREFIX/drive_c
dir="$drive_c/Program Files/RGB LED Control"
windows_dir='C:\Program Files\RGB LED Control'
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/RGB LED Control.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\rgb-led-control'
# Wine's own scratch files come and go: temporary files and the per-user caches.
listing() { (cd "$drive_c" && find . | grep -v -e '/Temp\(/\|$\)' -e '/AppData/Local/Microsoft' | sort); }
listing >"$work/before"

# The panel, started for real, must load its DLLs and plugins from its own folder and keep
# running with its window up; Wine's loaddll channel says what it loads from where.
check_panel() { # Windows folder, what
    local log=$work/panel.log
    DISPLAY=$display WINEDEBUG=+loaddll timeout 60 "$wine" "$1\\rgb-led-control.exe" >"$log" 2>&1 &
    local pid=$!
    local dll
    for dll in Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll platforms\\qwindows.dll \
        "${style//\//\\}"; do
        local path="$1\\$dll" seen=0
        for _ in $(seq 300); do
            if grep -qiF "Loaded L\"${path//\\/\\\\}\"" "$log"; then
                seen=1
                break
            fi
            sleep 0.1
        done
        [[ $seen -eq 1 ]] || fail "$2: the panel did not load $path: $(grep -i loaded "$log" | tail -5)"
    done
    local shown=0
    for _ in $(seq 300); do
        if xwininfo -display "$display" -root -tree 2>/dev/null | grep -qF 'RGB LED Control"'; then
            shown=1
            break
        fi
        sleep 0.1
    done
    [[ $shown -eq 1 ]] || fail "$2: no window of the panel's: $(grep -v loaddll "$log" | tail -c 2000)"
    kill -0 "$pid" 2>/dev/null || fail "$2: the panel ended at start: $(tail -c 2000 "$log")"
    wineserver -k 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Install.
"$wine" "$setup" /S >/dev/null 2>&1 || fail "the silent install exited with $?"
wineserver -w
(cd "$dir" 2>/dev/null && find . -type f | sed 's|^\./||' | sort) >"$work/installed"
cmake -E tar tf "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | sort >"$work/zipped"
if ! diff <(grep -vx uninstall.exe "$work/installed") "$work/zipped" >"$work/diff"; then
    fail "the installed files differ from the zip's: $(cat "$work/diff")"
fi
grep -qx uninstall.exe "$work/installed" || fail "no uninstall.exe in $dir"
for needed in rgb-led-control.exe rgb-led-ctl.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
    platforms/qwindows.dll "$style" libstdc++-6.dll libgcc_s_seh-1.dll \
    libwinpthread-1.dll LICENSE.txt licenses/qt6-base/LGPL-3.0-only.txt; do
    grep -qx "$needed" "$work/installed" || fail "$needed is not installed"
done
if [[ -f "$shortcut" ]]; then
    grep -qa 'rgb-led-control.exe' "$shortcut" || fail "the shortcut does not start rgb-led-control.exe"
else
    fail "no Start-menu shortcut at $shortcut"
fi
entry=$("$wine" reg query "$key" 2>/dev/null | tr -d '\r' || true)
for value in "DisplayName.*RGB LED Control" "DisplayVersion.*$version" \
    "UninstallString.*uninstall.exe" "QuietUninstallString.*uninstall.exe\" /S" \
    "InstallLocation.*RGB LED Control"; do
    grep -q "$value" <<<"$entry" || fail "the uninstall entry has no $value: $entry"
done

# The installed programs.
out=$("$wine" "$windows_dir\\rgb-led-ctl.exe" --version 2>&1 | tr -d '\r' || true)
grep -q "$version" <<<"$out" || fail "rgb-led-ctl.exe --version printed: $out"
out=$("$wine" "$windows_dir\\rgb-led-control.exe" --version 2>&1 | tr -d '\r' || true)
grep -q "$version" <<<"$out" || fail "rgb-led-control.exe --version printed: $out"
check_panel "$windows_dir" "installed"

# The zip, unpacked anywhere, runs as it is.
mkdir -p "$drive_c/portable"
(cd "$drive_c/portable" && cmake -E tar xf "$zip")
check_panel "C:\\portable\\$(basename "$zip" .zip)" "zip"
rm -rf "$drive_c/portable"

# Uninstall: the uninstaller copies itself to the temporary folder and runs from there, so
# wineserver -w waits for that copy to end.
"$wine" "$windows_dir\\uninstall.exe" /S >/dev/null 2>&1 || fail "the silent uninstall exited with $?"
wineserver -w
[[ ! -e "$dir" ]] || fail "left behind: $(cd "$dir" && find . | head -20)"
[[ ! -e "$shortcut" ]] || fail "the Start-menu shortcut is left behind"
"$wine" reg query "$key" >/dev/null 2>&1 && fail "the uninstall entry is left behind"
wineserver -w
listing >"$work/after"
diff "$work/before" "$work/after" >"$work/diff" || fail "drive C: differs after the uninstall: $(cat "$work/diff")"

[[ $failures -eq 0 ]] || exit 1
echo "the installer installs, the programs run, the zip runs, the uninstaller leaves nothing"
