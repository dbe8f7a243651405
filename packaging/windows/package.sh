#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Windows portable zip and the NSIS installer from one staged folder.
# usage: [STRIP=...-strip] package.sh OUT_DIR VERSION SOURCE_DIR QT_PREFIX ICON FILE|FOLDER...
#   ICON         the program's .ico, the installer's too
#   FILE|FOLDER  a program or DLL to ship and the folder, relative to the program's, it goes in
# Writes OUT_DIR/rgb-led-control-VERSION-windows-x64.zip (one folder of that name inside) and
# OUT_DIR/rgb-led-control-VERSION-windows-x64-setup.exe.
set -euo pipefail

if [[ $# -lt 6 ]]; then
    echo "usage: $0 OUT_DIR VERSION SOURCE_DIR QT_PREFIX ICON FILE|FOLDER..." >&2
    exit 2
fi
out=$1 version=$2 source_dir=$3 qt_prefix=$4 icon=$5
shift 5
here=$(cd "$(dirname "$0")" && pwd)
name=rgb-led-control-$version-windows-x64
stage=$out/$name

rm -rf "$stage" "$out/$name.zip" "$out/$name-setup.exe"
mkdir -p "$stage"
for entry in "$@"; do
    file=${entry%|*} folder=${entry##*|}
    mkdir -p "$stage/$folder"
    cp "$file" "$stage/$folder/"
    # Without their symbol tables: Qt's DLLs are a third smaller.
    "${STRIP:-x86_64-w64-mingw32-strip}" --strip-unneeded "$stage/$folder/$(basename "$file")"
done

# Texts with Windows line ends, so that Notepad and the installer's licence page show them whole.
crlf() { # source destination
    mkdir -p "$(dirname "$2")"
    sed 's/\r$//; s/$/\r/' "$1" >"$2"
}
crlf "$source_dir/LICENSE" "$stage/LICENSE.txt"
crlf "$here/README.txt" "$stage/README.txt"
# Qt's licences and the notices of what it bundles (zlib, PCRE2, libpng, HarfBuzz, FreeType, ...:
# Debian's copyright file lists them all), and where its source comes from.
for text in "$qt_prefix"/share/licenses/qt6-base/*; do
    crlf "$text" "$stage/licenses/qt6-base/$(basename "${text%.txt}").txt"
done
crlf "$qt_prefix/.rgb-qt-mingw-build-info" "$stage/licenses/qt6-base/HOW-BUILT.txt"
# The mingw-w64 runtime: libstdc++ and libgcc (GCC's runtime library exception), winpthreads.
crlf /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licenses/gcc-runtime/copyright.txt"
crlf /usr/share/doc/mingw-w64-common/copyright "$stage/licenses/mingw-w64/copyright.txt"

# The portable zip.
(cd "$out" && cmake -E tar cf "$name.zip" --format=zip "$name")

# The uninstaller removes exactly the staged files, then the folders, deepest first.
files_nsh=$out/$name-files.nsh
{
    (cd "$stage" && find . -type f | sort) | while read -r f; do
        f=${f#./}
        # shellcheck disable=SC2016 # $INSTDIR is for makensis
        printf 'Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
    done
    (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
        d=${d#./}
        # shellcheck disable=SC2016
        printf 'RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
    done
} >"$files_nsh"

# The welcome and finish pages' picture: the program's icon on white, as NSIS wants it
# (164 x 314, a BMP of version 3).
welcome=$out/$name-welcome.bmp
convert -size 164x314 xc:white \( "$source_dir/assets/icon/rgb-led-control-64.png" -resize 96x96 \) \
    -gravity center -composite -type TrueColor "BMP3:$welcome"

size_kb=$(du -sk "$stage" | cut -f1)
makensis -V2 -NOCD \
    "-DVERSION=$version" "-DSTAGE=$stage" "-DOUTFILE=$out/$name-setup.exe" \
    "-DFILES_NSH=$files_nsh" "-DSIZE_KB=$size_kb" "-DICON=$icon" "-DWELCOME_BITMAP=$welcome" \
    "$here/installer.nsi"
echo "$out/$name.zip"
echo "$out/$name-setup.exe"
