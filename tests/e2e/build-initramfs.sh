#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the guest's initramfs: static busybox, the kernel modules the guest needs (with
# their dependencies, in load order, resolved from modules.dep; unpacked when the kernel ships
# them as .ko.xz or .ko.zst; left out when the kernel has them built in, as modules.builtin
# lists) and guest-init.sh as /init.
# Usage: build-initramfs.sh KERNEL_VERSION GUEST_INIT OUTPUT
set -eu
kver=$1
init_script=$2
out=$3
moddir=/lib/modules/$kver
busybox=/bin/busybox
if [ ! -x "$busybox" ] || ! LC_ALL=C ldd "$busybox" 2>&1 | grep -q "not a dynamic executable"; then
    echo "build-initramfs: a static busybox is needed (package busybox-static)" >&2
    exit 1
fi
command -v cpio >/dev/null || { echo "build-initramfs: cpio is needed" >&2; exit 1; }

# Order matters: without udevd there is no autoloading, and without hid-generic no hidraw
# node appears for a vendor-defined device. The USB boards are HID gadgets (libcomposite,
# usb_f_hid) on dummy_hcd's controllers, which usbhid drives as it drives a real board.
wanted="virtio_pci 9pnet_virtio 9p overlay hid uhid hid-generic
    configfs libcomposite usb_f_hid dummy_hcd usbhid"
# Arguments of a module, in /modules/order after its name. Three controllers: up to three USB
# boards plugged at once.
module_args() {
    case $1 in
        dummy_hcd.ko) echo " num=3" ;;
    esac
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/modules" "$work/proc" "$work/sys" "$work/dev" "$work/newroot" \
    "$work/lower" "$work/upper"
cp "$busybox" "$work/bin/busybox"
cp "$init_script" "$work/init"
chmod 755 "$work/init"

# dep_path NAME: modules.dep path of module NAME (file name with - or _ alike)
dep_path() {
    pattern=$(echo "$1" | sed 's/[-_]/[-_]/g')
    grep -E "(^|/)$pattern\.ko(\.[a-z]+)?:" "$moddir/modules.dep" | head -n 1 | cut -d: -f1
}
# built_in NAME: whether the kernel has module NAME built in
built_in() {
    pattern=$(echo "$1" | sed 's/[-_]/[-_]/g')
    [ -f "$moddir/modules.builtin" ] && grep -qE "(^|/)$pattern\.ko$" "$moddir/modules.builtin"
}

: >"$work/modules/order"
add_module() {  # add_module PATH: its dependencies first, then itself, each once
    grep -q "^$(basename "$1" | sed 's/\.\(xz\|zst\)$//')\( \|$\)" "$work/modules/order" && return 0
    for dep in $(grep -E "^$1:" "$moddir/modules.dep" | cut -d: -f2); do
        add_module "$dep"
    done
    case $1 in
        *.ko) cp "$moddir/$1" "$work/modules/" ;;
        *.ko.xz) need xz xz-utils; xz -dc "$moddir/$1" >"$work/modules/$(basename "$1" .xz)" ;;
        *.ko.zst) need zstd zstd; zstd -qdc "$moddir/$1" >"$work/modules/$(basename "$1" .zst)" ;;
        *) echo "build-initramfs: cannot unpack $1" >&2; exit 1 ;;
    esac
    name=$(basename "$1" | sed 's/\.\(xz\|zst\)$//')
    echo "$name$(module_args "$name")" >>"$work/modules/order"
}
need() {  # need PROGRAM PACKAGE
    command -v "$1" >/dev/null ||
        { echo "build-initramfs: $1 is needed to unpack the kernel's modules (package $2)" >&2; exit 1; }
}
for name in $wanted; do
    path=$(dep_path "$name")
    if [ -z "$path" ]; then
        built_in "$name" && continue
        echo "build-initramfs: module $name is neither in $moddir nor built into the kernel" >&2
        exit 1
    fi
    add_module "$path"
done

(cd "$work" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) >"$out.tmp"
mv "$out.tmp" "$out"
