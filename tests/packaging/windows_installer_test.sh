#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows installer and zip under Wine, in a fresh Wine prefix, all silent (/S): an install
# for the user alone with /NOPATH leaves the user's PATH as it was; a second install elsewhere
# runs the first one's uninstaller (nothing of it is left) and puts the zip's files, the
# Start-menu entries (panel, rgb-led-ctl prompt, README), the user's Add/Remove Programs entry
# and rgb-led-ctl on the user's PATH (after the user's own entries, kept as they were) in place,
# so that a new command prompt runs it; the installed programs' help speaks of Windows; the
# panel loads its platform and style plugins from beside it and shows its window, as the zip's
# copy does from a folder of its own; while the panel or rgb-led-ctl runs, install and
# uninstall refuse with status 2 and change nothing; a last uninstall leaves the user's PATH
# and the prefix's drive C: as they were before.
# The sources tar beside them holds the Debian source packages of exactly the Qt the DLLs were
# built from and of the font the package carries, as their SOURCE.txt says.
# usage: windows_installer_test.sh SETUP_EXE ZIP VERSION SOURCES_TAR
set -euo pipefail

setup=$(realpath "$1") zip=$(realpath "$2") version=$3 sources=$(realpath "$4")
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
# What Wine's cmd says a variable is, and the Unix path of a Windows one.
windows_var() { "$wine" cmd /c "echo %$1%" 2>/dev/null | tr -d '\r'; }
local_app_data=$(windows_var LOCALAPPDATA)
app_data=$(windows_var APPDATA)
[[ $local_app_data == C:\\* && $app_data == C:\\* ]] || { echo "FAIL: no per-user folders: '$local_app_data' '$app_data'"; exit 1; }
to_unix() { local p=${1#C:\\}; printf '%s/%s' "$drive_c" "${p//\\//}"; }
windows_dir="$local_app_data\\Programs\\RGB LED Control"
dir=$(to_unix "$windows_dir")
menu=$(to_unix "$app_data\\Microsoft\\Windows\\Start Menu\\Programs\\RGB LED Control")
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\rgb-led-control'
# The user's own PATH, which the installer must keep as it is, its type included.
user_path='C:\mytools;%USERPROFILE%\bin'
"$wine" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$user_path" /f >/dev/null 2>&1
wineserver -w
path_value() { "$wine" reg query 'HKCU\Environment' /v Path 2>/dev/null | tr -d '\r' | sed -n 's/^ *Path *//p'; }
before_path=$(path_value)
[[ $before_path == "REG_EXPAND_SZ    $user_path" || $before_path == *REG_EXPAND_SZ*"$user_path" ]] ||
    { echo "FAIL: cannot set the user's PATH: $before_path"; exit 1; }
# Wine's own scratch files come and go: temporary files and the per-user caches; and
# %LOCALAPPDATA%\Programs, the folder of every per-user program, which Windows has already.
listing() {
    (cd "$drive_c" && find . | grep -v -e '/Temp\(/\|$\)' -e '/AppData/Local/Microsoft' \
        -e '/AppData/Local/Programs$' | sort)
}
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
    # The Wine server may still be shutting down: the next program would meet it half gone.
    wineserver -w
}
# Wine quotes an argument with spaces, which /D= and _?= must not be: a batch file gives the
# command line as it is written.
windows_line() { # LINE: runs it as cmd would, with its exit status
    local batch="$local_app_data\\Temp\\rgb-led-control-test.bat"
    mkdir -p "$(dirname "$(to_unix "$batch")")"
    printf '%s\r\nexit /b %%errorlevel%%\r\n' "$1" >"$(to_unix "$batch")"
    "$wine" cmd /c "$batch" >/dev/null 2>&1
}
# The uninstaller runs in place and answers with its own status only with _?=FOLDER (without
# it, it copies itself to the temporary folder, starts the copy and ends at once).
uninstall() { windows_line "\"$windows_dir\\uninstall.exe\" /S _?=$windows_dir"; }

# A first install for the user, without the PATH, in a folder of its own.
# (/D= takes no quotes, and Wine would quote a folder with spaces.)
old_windows_dir='C:\OldRGBLEDControl'
status=0
"$wine" "$setup" /S /NOPATH "/D=$old_windows_dir" >/dev/null 2>&1 || status=$?
wineserver -w
[[ $status -eq 0 ]] || fail "the silent install with /NOPATH exited with $status"
[[ -f "$drive_c/OldRGBLEDControl/rgb-led-ctl.exe" ]] || fail "nothing installed in $old_windows_dir"
[[ "$(path_value)" == "$before_path" ]] || fail "/NOPATH changed the user's PATH to $(path_value)"

# The install over it, in the usual folder (without /D= it would offer the old one's): the old
# one's uninstaller goes first.
status=0
windows_line "Z:${setup//\//\\} /S /D=$windows_dir" || status=$?
wineserver -w
[[ $status -eq 0 ]] || fail "the silent install exited with $status"
[[ ! -e "$drive_c/OldRGBLEDControl" ]] ||
    fail "the first install is left behind: $(cd "$drive_c/OldRGBLEDControl" && find . | head)"
(cd "$dir" 2>/dev/null && find . -type f | sed 's|^\./||' | sort) >"$work/installed"
cmake -E tar tf "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | sort >"$work/zipped"
if ! diff <(grep -vx uninstall.exe "$work/installed") "$work/zipped" >"$work/diff"; then
    fail "the installed files differ from the zip's: $(cat "$work/diff")"
fi
grep -qx uninstall.exe "$work/installed" || fail "no uninstall.exe in $dir"
for needed in rgb-led-control.exe rgb-led-ctl.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
    platforms/qwindows.dll "$style" libstdc++-6.dll libgcc_s_seh-1.dll \
    libwinpthread-1.dll LICENSE.txt licenses/qt6-base/LGPL-3.0-only.txt \
    licenses/qt6-base/SOURCE.txt fonts/LiberationSansNarrow-Regular.ttf \
    licenses/fonts-liberation/copyright.txt licenses/fonts-liberation/GPL-2.txt \
    licenses/fonts-liberation/SOURCE.txt; do
    grep -qx "$needed" "$work/installed" || fail "$needed is not installed"
done
# The exact Qt source: the version HOW-BUILT.txt names, its .dsc and every file the .dsc lists.
qt_version=$(sed -n 's/.*apt-get source qt6-base=\([^)]*\)).*/\1/p' "$dir/licenses/qt6-base/HOW-BUILT.txt")
tar tf "$sources" | sed 's|^[^/]*/||' | sort >"$work/sources"
for package in "qt6-base_${qt_version}" "fonts-liberation_$(dpkg-query -W -f='${source:Version}' fonts-liberation | sed 's/^[0-9]*://')"; do
    grep -qx "$package.dsc" "$work/sources" || fail "the sources tar has no $package.dsc: $(cat "$work/sources")"
    tar xOf "$sources" --wildcards "*/$package.dsc" 2>/dev/null |
        sed -n '/^Files:/,/^[^ ]/{s/^ [0-9a-f]\{32\} [0-9]* \(.*\)$/\1/p}' >"$work/listed"
    [[ -s "$work/listed" ]] || fail "$package.dsc lists no files"
    while read -r file; do
        grep -qx "$file" "$work/sources" || fail "the sources tar lacks $file, which $package.dsc lists"
    done <"$work/listed"
    grep -qF "${package#*_}" "$dir/licenses/qt6-base/SOURCE.txt" || fail "SOURCE.txt does not name ${package#*_}"
done
for entry in "RGB LED Control.lnk|rgb-led-control.exe" "rgb-led-ctl command prompt.lnk|rgb-led-ctl.exe" \
    "README.lnk|README.txt"; do
    lnk=${entry%|*} target=${entry#*|}
    if [[ -f "$menu/$lnk" ]]; then
        tr -d '\0' <"$menu/$lnk" | grep -qaF "$target" || fail "the Start-menu entry $lnk does not name $target"
    else
        fail "no Start-menu entry $menu/$lnk"
    fi
done
entry=$("$wine" reg query "$key" 2>/dev/null | tr -d '\r' || true)
for value in "DisplayName.*RGB LED Control" "DisplayVersion.*$version" \
    "UninstallString.*uninstall.exe" "QuietUninstallString.*uninstall.exe\" /S" \
    "InstallLocation.*AppData.Local.Programs.RGB LED Control"; do
    grep -q "$value" <<<"$entry" || fail "the uninstall entry has no $value: $entry"
done
[[ "$(path_value)" == "$before_path;$windows_dir" ]] ||
    fail "the user's PATH is $(path_value), not the user's own entries and then $windows_dir"
# A new command prompt finds rgb-led-ctl by its name.
out=$("$wine" cmd /c "rgb-led-ctl --version" 2>&1 | tr -d '\r' || true)
grep -q "^rgb-led-ctl $version" <<<"$out" || fail "a new command prompt's rgb-led-ctl --version printed: $out"

# The installed programs, in Windows' words.
out=$("$wine" "$windows_dir\\rgb-led-control.exe" --version 2>&1 | tr -d '\r' || true)
grep -q "$version" <<<"$out" || fail "rgb-led-control.exe --version printed: $out"
ctl_help=$("$wine" "$windows_dir\\rgb-led-ctl.exe" --help 2>&1 | tr -d '\r' || true)
panel_help=$("$wine" "$windows_dir\\rgb-led-control.exe" --help 2>&1 | tr -d '\r' || true)
for help in "rgb-led-ctl.exe|$ctl_help" "rgb-led-control.exe|$panel_help"; do
    program=${help%%|*} text=${help#*|}
    grep -qF '\\?\hid#vid_1fc9&pid_0003#' <<<"$text" || fail "$program --help shows no Windows device path: $text"
    ! grep -qiE 'hidraw|udev|plugdev|/dev/' <<<"$text" ||
        fail "$program --help speaks of Linux: $(grep -iE 'hidraw|udev|plugdev|/dev/' <<<"$text")"
done
grep -A1 '^  3 ' <<<"$ctl_help" | grep -q "'rgb-led-ctl list'" ||
    fail "rgb-led-ctl.exe --help: exit status 3 does not name rgb-led-ctl list: $(grep -A1 '^  3 ' <<<"$ctl_help")"
check_panel "$windows_dir" "installed"

# While the panel runs, no install; while rgb-led-ctl runs, no uninstall.
running_here() { # whether a program of that name runs in this test's Wine prefix
    local p
    for p in /proc/[0-9]*; do
        tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
            tr '\0' ' ' <"$p/cmdline" 2>/dev/null | grep -qiF "$1" && return 0
    done
    return 1
}
refused() { # what, program to start, its arguments, command...
    local what=$1 started=$2 arguments=$3
    shift 3
    # shellcheck disable=SC2086 # the arguments are separate words
    DISPLAY=$display timeout 120 "$wine" "$windows_dir\\$started" $arguments >/dev/null 2>&1 &
    local pid=$!
    local running=0
    for _ in $(seq 300); do
        if running_here "$started"; then
            running=1
            break
        fi
        sleep 0.2
    done
    [[ $running -eq 1 ]] || fail "$what: $started did not start"
    sleep 1
    local stamp
    stamp=$(cd "$dir" && find . -type f -printf '%p %s %T@\n' | sort | md5sum)
    local status=0
    "$@" >/dev/null 2>&1 || status=$?
    [[ $status -eq 2 ]] || fail "$what while $started runs: exit status $status, not 2"
    [[ "$(cd "$dir" 2>/dev/null && find . -type f -printf '%p %s %T@\n' | sort | md5sum)" == "$stamp" ]] ||
        fail "$what while $started runs changed the installed files"
    "$wine" reg query "$key" >/dev/null 2>&1 || fail "$what while $started runs removed the uninstall entry"
    wineserver -k 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    wineserver -w
}
refused "the install" rgb-led-control.exe "" "$wine" "$setup" /S
refused "the uninstall" rgb-led-ctl.exe "--wait 100 watch" uninstall

# The zip, unpacked anywhere, runs as it is.
mkdir -p "$drive_c/portable"
(cd "$drive_c/portable" && cmake -E tar xf "$zip")
check_panel "C:\\portable\\$(basename "$zip" .zip)" "zip"
rm -rf "$drive_c/portable"

# Uninstall, as Add/Remove Programs does (QuietUninstallString): the uninstaller copies itself
# to the temporary folder and runs from there, so that it can remove its folder too; wineserver
# -w waits for that copy to end (and for the Wine server to be gone) before judging.
status=0
"$wine" "$windows_dir\\uninstall.exe" /S >/dev/null 2>&1 || status=$?
wineserver -w
[[ $status -eq 0 ]] || fail "the silent uninstall exited with $status"
[[ ! -e "$dir" ]] || fail "left behind: $(cd "$dir" && find . | head -20)"
[[ ! -e "$menu" ]] || fail "the Start-menu entries are left behind: $(ls "$menu")"
"$wine" reg query "$key" >/dev/null 2>&1 && fail "the uninstall entry is left behind"
[[ "$(path_value)" == "$before_path" ]] || fail "the uninstall left the user's PATH as $(path_value), not $before_path"
wineserver -w
listing >"$work/after"
diff "$work/before" "$work/after" >"$work/diff" || fail "drive C: differs after the uninstall: $(cat "$work/diff")"

[[ $failures -eq 0 ]] || exit 1
echo "the installer installs for the user, upgrades, adds and removes its PATH entry, refuses while the programs run; the programs run, the zip runs, the uninstaller leaves nothing"
