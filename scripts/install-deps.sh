#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages needed to build, run and test the panel, on Debian 12 and 13.
# usage: install-deps.sh [--run | --test] [--list]
#   --run   what building the release preset (the Debian package included) and running the
#           panel need, on a display or on Xvfb: what scripts/run.sh installs; the default
#   --test  all that, and what scripts/test.sh needs besides: QEMU and a kernel for the guests,
#           Wine, NSIS and mingw-w64 for the Windows programs, the sanitizers' and the checks'
#           tools; last, the Qt for MinGW that the Windows panel builds with
#           (scripts/build-qt-mingw.sh, once per machine)
#   --list  print the packages of that set, one a line, and install nothing
# The release is read from /etc/os-release (RGB_OS_RELEASE names another file, for tests).
# Only what is missing is installed. Not as root, apt-get runs through sudo; without sudo the
# script says what to run as root instead and fails.
set -euo pipefail

mode=run
list=0
for argument in "$@"; do
    case $argument in
    --run) mode=run ;;
    --test) mode=test ;;
    --list) list=1 ;;
    *) echo "usage: $(basename "$0") [--run | --test] [--list]" >&2; exit 2 ;;
    esac
done

# Building the release preset and running the panel.
packages=(
    build-essential cmake pkg-config ninja-build dpkg-dev file
    qt6-base-dev qt6-base-dev-tools
    libhidapi-dev libudev-dev
    libcli11-dev nlohmann-json3-dev
    help2man imagemagick
    fonts-liberation fonts-crosextra-carlito
    xvfb xauth x11-utils
)
# Debian 13 moved Liberation Sans Narrow out of fonts-liberation into a package of its own.
codename=$(. "${RGB_OS_RELEASE:-/etc/os-release}" 2>/dev/null; echo "${VERSION_CODENAME:-}")
if [[ $codename != bookworm ]]; then
    packages+=(fonts-liberation-sans-narrow)
fi
if [[ $mode == test ]]; then
    packages+=(clang-format-19 qemu-system-x86 linux-image-amd64 busybox-static udev
        desktop-file-utils appstream cpio xz-utils lintian python3-debian weston qt6-wayland
        dbus at-spi2-core python3-pyatspi kmod
        g++-mingw-w64-x86-64 wine64 nsis
        zsh fish qt6-gtk-platformtheme qt6ct qt6-xdgdesktopportal-platformtheme
        usbip nftables
        zstd debootstrap)
fi
if [[ $list -eq 1 ]]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
# With --test, last: the Qt for MinGW that the Windows panel builds with, made once per machine
# (scripts/build-qt-mingw.sh caches it); only where the cross compiler is there to make it.
# RGB_QT_MINGW=no leaves it out, for a run that brings its Windows programs from elsewhere.
qt_mingw() {
    if [[ $mode == test && ${RGB_QT_MINGW:-} != no ]] &&
        command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
        bash "$(dirname "$0")/build-qt-mingw.sh" >&2
    fi
}
[[ ${#missing[@]} -eq 0 ]] && { qt_mingw; exit 0; }

# sudo resets the environment, so the front end is set by env on sudo's side.
as_root=(env DEBIAN_FRONTEND=noninteractive)
if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null 2>&1; then
        cat >&2 <<EOF
install-deps.sh: these Debian packages are missing: ${missing[*]}
Installing them needs root, and sudo is not installed. Either run this script as root:
    su -c 'bash $0 $*'
or install them as root yourself:
    su -c 'apt-get update && apt-get install --no-install-recommends ${missing[*]}'
EOF
        exit 1
    fi
    as_root=(sudo "${as_root[@]}")
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
qt_mingw
