#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages needed to build, run and test the panel.
# Only what is missing is installed; uses sudo when not run as root.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ninja-build
    qt6-base-dev qt6-base-dev-tools
    libhidapi-dev libudev-dev
    dpkg-dev file
    fonts-liberation fonts-crosextra-carlito
    xvfb xauth
)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(clang-format imagemagick qemu-system-x86 linux-image-amd64 busybox-static udev
        desktop-file-utils appstream cpio xz-utils)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
