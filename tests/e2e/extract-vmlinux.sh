#!/bin/sh
# SPDX-License-Identifier: MIT
# Extracts the uncompressed ELF kernel from a bzImage (/boot/vmlinuz-*): finds the magic of
# the compressed payload and decompresses from there, as the kernel tree's extract-vmlinux
# does. QEMU boots the ELF directly (PVH entry), which skips the in-guest decompression.
# Usage: extract-vmlinux.sh BZIMAGE OUTPUT
set -eu
img=$1
out=$2
tmp=$out.tmp.$$
trap 'rm -f "$tmp"' EXIT

is_elf() {
    [ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" = '177ELF' ]
}

# try_decompress MAGIC FILLER PACKAGE COMMAND...: every offset where MAGIC occurs, decompress
# from there with COMMAND, which PACKAGE provides.
try_decompress() {
    magic=$1
    filler=$2
    package=$3
    shift 3
    # The filler starts one byte after the magic, so its 0-based offset is the 1-based one of the magic.
    positions=$(tr "$magic\n$filler" "\n$filler=" <"$img" | grep -abo "^$filler" | cut -d: -f1)
    if [ -n "$positions" ] && ! command -v "$1" >/dev/null; then
        missing="$missing $1 (package $package)"
        return 0
    fi
    for pos in $positions; do
        tail -c+"$pos" "$img" | "$@" >"$tmp" 2>/dev/null || true
        if [ -s "$tmp" ] && is_elf "$tmp"; then
            mv "$tmp" "$out"
            exit 0
        fi
    done
}

missing=
try_decompress '\3757zXZ\000' abcde xz-utils xz -dc --single-stream
try_decompress '(\265/\375' xxx zstd zstd -dc
try_decompress '\037\213\010' xy gzip gzip -dc
try_decompress '\135\0\0\0' xxx xz-utils xz -dc --format=lzma
if [ -n "$missing" ]; then
    echo "extract-vmlinux: $img may hold a kernel compressed by a program that is missing:$missing" >&2
else
    echo "extract-vmlinux: no known compressed kernel found in $img" >&2
fi
exit 1
