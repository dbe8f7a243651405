#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages needed to build, run and test the panel, on Debian 12 and 13.
# usage: install-deps.sh [--test]
# The release is read from /etc/os-release (RGB_OS_RELEASE names another file, for tests).
# Only what is missing is installed. Not as root, apt-get runs through sudo; without sudo the
# script says what to run as root instead and fails.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ninja-build
    qt6-base-dev qt6-base-dev-tools
    libhidapi-dev libudev-dev
    libcli11-dev nlohmann-json3-dev
    dpkg-dev file help2man
    fonts-liberation fonts-crosextra-carlito
    xvfb xauth imagemagick x11-utils
)
# Debian 13 moved Liberation Sans Narrow out of fonts-liberation into a package of its own.
codename=$(. "${RGB_OS_RELEASE:-/etc/os-release}" 2>/dev/null; echo "${VERSION_CODENAME:-}")
if [[ $codename != bookworm ]]; then
    packages+=(fonts-liberation-sans-narrow)
fi
if [[ "${1:-}" == "--test" ]]; then
    packages+=(clang-format-19 imagemagick qemu-system-x86 linux-image-amd64 busybox-static udev
        desktop-file-utils appstream cpio xz-utils lintian python3-debian x11-utils weston qt6-wayland
        dbus at-spi2-core python3-pyatspi kmod
        g++-mingw-w64-x86-64 wine64 nsis
        zsh fish qt6-gtk-platformtheme qt6ct qt6-xdgdesktopportal-platformtheme
        usbip nftables
        zstd debootstrap)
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
    if [[ "${1:-}" == "--test" && ${RGB_QT_MINGW:-} != no ]] &&
        command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
        bash "$(dirname "$0")/build-qt-mingw.sh" >&2
    fi
}
[[ ${#missing[@]} -eq 0 ]] && { qt_mingw "$@"; exit 0; }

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
qt_mingw "$@"
