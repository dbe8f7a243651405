#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Qt for 64-bit Windows (mingw-w64, posix threads) from Debian's own qt6-base source
# package, the same version as the build machine's Qt, with Debian's patches applied.
#
# usage: build-qt-mingw.sh [--jobs N] [--print-prefix]
#   --jobs N        compile N files at a time (default: $RGB_JOBS, else every core)
#   --print-prefix  print the prefix of a complete build for this machine's Qt version and these
#                   options, or nothing (exit 1) when there is none; builds nothing.
#
# The result is cached outside the checkout, one folder per Qt version and set of options:
#   $RGB_QT_MINGW_CACHE, else /var/cache/rgb-led-control/qt-mingw when it can be written (root),
#   else ${XDG_CACHE_HOME:-~/.cache}/rgb-led-control/qt-mingw
# and is rebuilt only when the version or the options change. It is built in a temporary folder
# beside it and renamed into place when complete, so an interrupted build leaves no half prefix.
# The script prints the prefix on its last line.
#
# Qt is built as DLLs (LGPL: users can replace them beside the program), with the mingw runtime
# as DLLs too, one copy shared by Qt and the panel.
set -euo pipefail

jobs=${RGB_JOBS:-$(nproc)}
print_only=0
while [[ $# -gt 0 ]]; do
    case "$1" in
    --jobs) jobs=$2; shift 2 ;;
    --jobs=*) jobs=${1#--jobs=}; shift ;;
    --print-prefix) print_only=1; shift ;;
    *) echo "usage: $0 [--jobs N] [--print-prefix]" >&2; exit 2 ;;
    esac
done

triplet=x86_64-w64-mingw32
host_cmake_dir=/usr/lib/x86_64-linux-gnu/cmake

# The host Qt (moc, rcc, uic and its CMake files) must be the same version as the one built.
if ! qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null) || [[ -z "$qt_version" ]]; then
    echo "build-qt-mingw.sh: qt6-base-dev is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
fi

# Everything that changes the result; its hash names the cached prefix.
configure_options=(
    -G Ninja
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_HOST_PATH=/usr
    "-DQT_HOST_PATH_CMAKE_DIR=$host_cmake_dir"
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_sql=OFF
    -DFEATURE_network=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_xml=OFF
    -DFEATURE_concurrent=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_opengl=OFF
    -DFEATURE_vulkan=OFF
    # Left on without OpenGL, it breaks the windows plugin's build.
    -DFEATURE_dynamicgl=OFF
    # A second Windows platform plugin, which the panel does not use.
    -DFEATURE_direct2d=OFF
    -DFEATURE_zstd=OFF
    -DFEATURE_jpeg=OFF
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_png=OFF
    -DFEATURE_system_harfbuzz=OFF
    # Bundled freetype: the offscreen platform plugin needs it, for headless tests under Wine.
    -DFEATURE_freetype=ON
    -DFEATURE_system_freetype=OFF
    -DFEATURE_fontconfig=OFF
    # The dfsg tarball leaves out wintab, which tablet events on Windows build on.
    -DFEATURE_tabletevent=OFF
    # With it, 6.4.2 fails to link QWindowsDirectWriteFontDatabase.
    -DFEATURE_directwrite3=OFF
    # What neither the panel nor its tests use: left out, they are build time that buys nothing.
    -DFEATURE_graphicsview=OFF
    -DFEATURE_mdiarea=OFF
    -DFEATURE_calendarwidget=OFF
    -DFEATURE_wizard=OFF
    -DFEATURE_undoview=OFF
    -DFEATURE_lcdnumber=OFF
    -DFEATURE_keysequenceedit=OFF
    -DFEATURE_fontcombobox=OFF
    -DFEATURE_splashscreen=OFF
    -DFEATURE_colordialog=OFF
    -DFEATURE_fontdialog=OFF
    -DFEATURE_textodfwriter=OFF
    -DFEATURE_textmarkdownreader=OFF
    -DFEATURE_textmarkdownwriter=OFF
    -DFEATURE_gif=OFF
)
# Later versions change some of these (in place, so that 6.4's set and its prefix stay as they are).
case "$qt_version" in
6.4.*) ;;
*)
    for i in "${!configure_options[@]}"; do
        case "${configure_options[$i]}" in
        # 6.8 defines its DirectWrite font file loader only with direct2d but uses it with
        # directwrite alone (qwindowsfontdatabasebase.cpp: sizeof of incomplete type). The
        # direct2d platform plugin is built too; the panel does not use or ship it.
        -DFEATURE_direct2d=OFF) configure_options[i]=-DFEATURE_direct2d=ON ;;
        # Builds with mingw-w64 14, and 6.8's default font database on Windows needs it.
        -DFEATURE_directwrite3=OFF) configure_options[i]=-DFEATURE_directwrite3=ON ;;
        esac
    done
    ;;
esac
toolchain="set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_CXX_COMPILER $triplet-g++-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triplet)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
"
hash=$(printf '%s\n' "$qt_version" "${configure_options[@]}" "$toolchain" | sha256sum | cut -c1-12)
name="${qt_version}-${hash}"

cache_roots=()
[[ -n "${RGB_QT_MINGW_CACHE:-}" ]] && cache_roots+=("$RGB_QT_MINGW_CACHE")
cache_roots+=(/var/cache/rgb-led-control/qt-mingw "${XDG_CACHE_HOME:-$HOME/.cache}/rgb-led-control/qt-mingw")

# A prefix is complete once renamed into place; the marker guards against a copy made by hand.
complete() { [[ -f "$1/lib/cmake/Qt6/Qt6Config.cmake" && -f "$1/.rgb-qt-mingw-complete" ]]; }

for root in "${cache_roots[@]}"; do
    if complete "$root/$name"; then
        echo "$root/$name"
        exit 0
    fi
done
[[ $print_only -eq 1 ]] && exit 1

root=
for candidate in "${cache_roots[@]}"; do
    if mkdir -p "$candidate" 2>/dev/null && [[ -w "$candidate" ]]; then
        root=$candidate
        break
    fi
done
if [[ -z "$root" ]]; then
    echo "build-qt-mingw.sh: none of these folders can be written: ${cache_roots[*]}" >&2
    exit 1
fi

# One build at a time per cache; whoever waited finds the prefix made by the other.
exec 9>"$root/.lock"
flock 9
if complete "$root/$name"; then
    echo "$root/$name"
    exit 0
fi

for tool in $triplet-g++-posix ninja cmake dpkg-source; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "build-qt-mingw.sh: $tool is missing (scripts/install-deps.sh --test installs it)" >&2
        exit 1
    fi
done

# A failed build is kept for a look until the next run.
rm -rf "$root"/.build-*
work=$(mktemp -d "$root/.build-$name.XXXXXX")
failed() { # log
    grep -A 30 '^FAILED' "$1" >&2 || tail -50 "$1" >&2
    echo "build-qt-mingw.sh: failed; the build is kept in $work" >&2
    exit 1
}
echo "build-qt-mingw.sh: building Qt $qt_version for $triplet in $work" >&2

# The source package comes from the machine's own Debian mirror.
# shellcheck source=scripts/debian-source-apt.sh
. "$(dirname "$0")/debian-source-apt.sh"
debian_source_apt "$work/apt" || exit 1
apt-get "${apt_options[@]}" -qq update
mkdir -p "$work/source"
(cd "$work/source" && apt-get "${apt_options[@]}" -qq source "qt6-base=$qt_version" >"$work/source.log" 2>&1) || {
    cat "$work/source.log" >&2
    exit 1
}
src=$(find "$work/source" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')

printf '%s' "$toolchain" >"$work/toolchain.cmake"
prefix=$work/prefix
cmake -S "$src" -B "$work/build" "${configure_options[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
    >"$work/configure.log" 2>&1 || failed "$work/configure.log"
start=$(date +%s)
cmake --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1 || failed "$work/build.log"
cmake --install "$work/build" >"$work/install.log" 2>&1 || failed "$work/install.log"
end=$(date +%s)

# The licence texts and notices that go beside the DLLs.
mkdir -p "$prefix/share/licenses/qt6-base"
cp "$src"/LICENSES/*.txt "$prefix/share/licenses/qt6-base/"
cp "$src/debian/copyright" "$prefix/share/licenses/qt6-base/debian-copyright"
# What was built and how long it took, for whoever wonders.
{
    echo "Debian's qt6-base source package $qt_version (apt-get source qt6-base=$qt_version),"
    echo "with Debian's patches and no others, cross-built for $triplet."
    echo "translation units: $(awk 'NR > 1 && $4 ~ /\.obj$/' "$work/build/.ninja_log" | wc -l)"
    echo "wall seconds at --parallel $jobs: $((end - start))"
    echo "CMake options:"
    printf '    %s\n' "${configure_options[@]}"
} >"$prefix/.rgb-qt-mingw-build-info"
cp "$work/build/.ninja_log" "$prefix/.rgb-qt-mingw-ninja-log"
touch "$prefix/.rgb-qt-mingw-complete"
mv "$prefix" "$root/$name"
rm -rf "$work"
echo "$root/$name"
