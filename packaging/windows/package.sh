#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Windows portable zip and the NSIS installer from one staged folder.
# usage: [STRIP=...-strip] package.sh OUT_DIR VERSION SOURCE_DIR QT_PREFIX ICON FILE|FOLDER...
#   ICON         the program's .ico, the installer's too
#   FILE|FOLDER  a program or DLL to ship and the folder, relative to the program's, it goes in
# Writes OUT_DIR/rgb-led-control-VERSION-windows-x64.zip (one folder of that name inside) and
# OUT_DIR/rgb-led-control-VERSION-windows-x64-setup.exe and, beside them, the Debian source
# packages of the LGPL and GPL parts they carry: ...-windows-x64-sources.tar.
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

rm -rf "$stage" "$out/$name.zip" "$out/$name-setup.exe" "$out/$name-sources.tar"
work_text=$out/$name-source-offer.txt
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
# The value labels' face, which stock Windows lacks (it has no Arial Narrow): Liberation Sans
# Narrow, the program loads it from fonts\ at start. Under the GPL version 2 with the font
# exception; its source ships in the sources tar.
font_dir=/usr/share/fonts/truetype/liberation
mkdir -p "$stage/fonts"
cp "$font_dir/LiberationSansNarrow-Regular.ttf" "$stage/fonts/"
crlf /usr/share/doc/fonts-liberation/copyright "$stage/licenses/fonts-liberation/copyright.txt"
crlf /usr/share/common-licenses/GPL-2 "$stage/licenses/fonts-liberation/GPL-2.txt"
font_version=$(dpkg-query -W -f='${source:Version}' fonts-liberation)
qt_version=$(sed -n 's/.*apt-get source qt6-base=\([^)]*\)).*/\1/p' "$qt_prefix/.rgb-qt-mingw-build-info")
[[ -n $qt_version ]] || { echo "$0: no Qt version in $qt_prefix/.rgb-qt-mingw-build-info" >&2; exit 1; }
sources=$name-sources
{
    printf 'The source of what this package carries under the LGPL and the GPL, exactly the\n'
    printf 'versions built and shipped, is in %s.tar beside the zip and the installer\n' "$sources"
    printf '(Debian source packages: unpack each with dpkg-source -x NAME.dsc):\n'
    printf '  qt6-base %s: Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll and the plugins\n' "$qt_version"
    printf '  fonts-liberation %s: fonts\\LiberationSansNarrow-Regular.ttf\n' "$font_version"
    printf 'HOW-BUILT.txt says how Qt was built from it. The same files are in Debian'"'"'s archive\n'
    printf '(https://deb.debian.org/debian/pool/main/q/qt6-base/) and on snapshot.debian.org.\n'
} >"$work_text"
crlf "$work_text" "$stage/licenses/qt6-base/SOURCE.txt"
crlf "$work_text" "$stage/licenses/fonts-liberation/SOURCE.txt"
rm -f "$work_text"
# The mingw-w64 runtime: libstdc++ and libgcc (GCC's runtime library exception), winpthreads.
crlf /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licenses/gcc-runtime/copyright.txt"
crlf /usr/share/doc/mingw-w64-common/copyright "$stage/licenses/mingw-w64/copyright.txt"

# The portable zip, and the sources beside it.
(cd "$out" && cmake -E tar cf "$name.zip" --format=zip "$name")
rm -rf "${out:?}/$sources"
bash "$here/fetch-sources.sh" "$out/$sources" "qt6-base=$qt_version" "fonts-liberation=$font_version"
(cd "$out" && tar cf "$sources.tar" "$sources")
rm -rf "${out:?}/$sources"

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
echo "$out/$sources.tar"
