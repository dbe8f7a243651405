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

# try_decompress MAGIC FILLER COMMAND...: every offset where MAGIC occurs, decompress from there.
try_decompress() {
    magic=$1
    filler=$2
    shift 2
    # The filler starts one byte after the magic, so its 0-based offset is the 1-based one of the magic.
    for pos in $(tr "$magic\n$filler" "\n$filler=" <"$img" | grep -abo "^$filler" | cut -d: -f1); do
        tail -c+"$pos" "$img" | "$@" >"$tmp" 2>/dev/null || true
        if [ -s "$tmp" ] && is_elf "$tmp"; then
            mv "$tmp" "$out"
            exit 0
        fi
    done
}

try_decompress '\3757zXZ\000' abcde xz -dc --single-stream
try_decompress '(\265/\375' xxx zstd -dc
try_decompress '\037\213\010' xy gzip -dc
try_decompress '\135\0\0\0' xxx xz -dc --format=lzma
echo "extract-vmlinux: no known compressed kernel found in $img" >&2
exit 1
