#!/bin/sh
# SPDX-License-Identifier: MIT
# Boots Debian's kernel in QEMU (TCG) with the host's root file system as the guest's
# (read-only over 9p, under a RAM overlay), runs one command inside it through
# guest-session.sh and returns that command's exit status.
#
# Usage: run-in-guest.sh [--udev] [--user NAME] [--timeout SECONDS] RESULTS_DIR COMMAND [ARG...]
#   --udev       start systemd-udevd in the guest, with the board's udev rule installed
#   --user NAME  run COMMAND as the ordinary user NAME instead of root
# RESULTS_DIR receives console.log, output.log (the command's output), status and whatever
# the command writes to $E2E_RESULTS. Exits 77 (skip) when QEMU or a kernel is missing.
#
# Environment: E2E_CACHE_DIR (where the extracted kernel and the initramfs are kept; default
# RESULTS_DIR/..), E2E_KERNEL (a /boot/vmlinuz-* to use instead of the newest one with its
# modules installed; CMake's RGB_E2E_KERNEL sets it for a build), and any
# E2E_* variables, passed on to the guest command (E2E_TRANSPORT=usb: the virtual boards are
# USB gadgets; E2E_BOARD_SPAWNER_BIN: the spawner that starts them as root for --user).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
udev=0
user=
# Every step in a guest waits on its own outcome: this limit only ends a guest that hangs, and a
# loaded machine has taken over 240 s for a whole scenario under the sanitizers.
timeout=480
while [ $# -gt 0 ]; do
    case $1 in
        --udev) udev=1; shift ;;
        --user) user=$2; shift 2 ;;
        --timeout) timeout=$2; shift 2 ;;
        *) break ;;
    esac
done
[ $# -ge 2 ] || { echo "usage: $0 [--udev] [--user NAME] RESULTS_DIR COMMAND [ARG...]" >&2; exit 2; }
results=$1
shift

skip() {
    echo "SKIP: $*"
    exit 77
}
qemu=$(command -v qemu-system-x86_64 || true)
[ -n "$qemu" ] || skip "qemu-system-x86_64 is not installed (package qemu-system-x86)"
kernel=${E2E_KERNEL:-}
if [ -z "$kernel" ]; then
    # The newest by version (6.1.0-10 after 6.1.0-9) of those whose modules are installed.
    for candidate in $(ls -d /boot/vmlinuz-* 2>/dev/null | sort -V); do
        [ -f "/lib/modules/${candidate#/boot/vmlinuz-}/modules.dep" ] && kernel=$candidate
    done
fi
[ -n "$kernel" ] && [ -r "$kernel" ] ||
    skip "no readable /boot/vmlinuz-* with modules in /lib/modules (package linux-image-amd64)"
kver=${kernel#/boot/vmlinuz-}
[ -x /bin/busybox ] || skip "/bin/busybox is missing (package busybox-static)"

mkdir -p "$results"
results=$(cd "$results" && pwd)
cache=${E2E_CACHE_DIR:-$results/..}
mkdir -p "$cache"

# The extracted kernel and the initramfs are built once and shared by parallel runs.
(
    flock 9
    if [ ! -s "$cache/vmlinux-$kver" ] || [ "$kernel" -nt "$cache/vmlinux-$kver" ]; then
        "$here/extract-vmlinux.sh" "$kernel" "$cache/vmlinux-$kver"
    fi
    initrd=$cache/initramfs-$kver.cpio
    if [ ! -s "$initrd" ] || [ "$here/guest-init.sh" -nt "$initrd" ] ||
        [ "$here/build-initramfs.sh" -nt "$initrd" ]; then
        "$here/build-initramfs.sh" "$kver" "$here/guest-init.sh" "$initrd"
    fi
) 9>"$cache/.lock"

rm -f "$results/status" "$results/output.log" "$results/console.log" "$results/console-first-boot.log"
chmod 1777 "$results"

quote() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }
{
    echo "#!/bin/sh"
    env | grep '^E2E_[A-Z_]*=' | while IFS= read -r line; do
        echo "export ${line%%=*}=$(quote "${line#*=}")"
    done
    echo "export E2E_UDEV=$udev E2E_USER=$(quote "$user") E2E_RESULTS=/run/e2e"
    printf 'exec /bin/sh %s' "$(quote "$here/guest-session.sh")"
    for arg in "$@"; do printf ' %s' "$(quote "$arg")"; done
    echo
} >"$results/session.sh"

# A guest that does not come up (seen now and then with TCG on an overloaded host: nothing at
# all on the console, or a kernel stalled in RCU right after /init loaded the modules) is
# booted once more rather than waited out; the first boot's console is kept beside the second's.
boot_wait=${E2E_BOOT_WAIT:-90}
# Four virtual CPUs, or as many as this run has if fewer: TCG runs slower with more virtual CPUs
# than host CPUs (on 2, a Wine scenario took 89 s with four and 71 s with two).
smp=${E2E_SMP:-$(n=$(nproc); [ "$n" -gt 4 ] && n=4; echo "$n")}
# A CPU model without AVX2: TCG's AVX2 masked loads fault on masked-out lanes, which real
# CPUs never do, and Qt's blending relies on that (windows_guest_cpu_probe.cpp). x2APIC and
# the TSC deadline timer are dropped as TCG does not emulate them. E2E_CPU overrides.
cpu=${E2E_CPU:-SandyBridge-v1,-x2apic,-tsc-deadline}
set +e
for attempt in 1 2; do
    rm -f "$results/console.log"
    booted_at=$(date +%s)
    timeout --kill-after=10 "$timeout" "$qemu" \
        -accel tcg,thread=multi -M pc -cpu "$cpu" -smp "$smp" -m 2048 \
        -nodefaults -no-user-config -display none -no-reboot \
        -kernel "$cache/vmlinux-$kver" -initrd "$cache/initramfs-$kver.cpio" \
        -append "console=ttyS0 rdinit=/init panic=-1 loglevel=4 tsc=reliable ${E2E_KERNEL_ARGS:-}" \
        -serial "file:$results/console.log" \
        -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap \
        -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
        -fsdev local,id=results,path="$results",security_model=none \
        -device virtio-9p-pci,fsdev=results,mount_tag=results &
    qemu_pid=$!
    waited=0
    while kill -0 "$qemu_pid" 2>/dev/null && [ $waited -lt "$boot_wait" ] &&
        ! grep -q "init: guest up" "$results/console.log" 2>/dev/null; do
        sleep 1
        waited=$((waited + 1))
    done
    if [ $attempt -eq 1 ] && kill -0 "$qemu_pid" 2>/dev/null &&
        ! grep -q "init: guest up" "$results/console.log" 2>/dev/null; then
        echo "run-in-guest: the guest was not up within ${boot_wait} s; booting it again"
        kill "$qemu_pid"
        wait "$qemu_pid"
        cp "$results/console.log" "$results/console-first-boot.log" 2>/dev/null
        continue
    fi
    wait "$qemu_pid"
    qemu_status=$?
    # A guest that ended before it was up is booted once more too: QEMU itself aborting (seen
    # once with Debian 13's QEMU under TCG: an assertion in its memory map, exit status 134), or
    # the kernel oopsing while it boots under TCG on a loaded host (panic=-1 and -no-reboot end
    # QEMU with status 0 then).
    if [ $attempt -eq 1 ] && ! grep -q "init: guest up" "$results/console.log" 2>/dev/null; then
        echo "run-in-guest: the guest ended before it was up (QEMU exit status $qemu_status); booting it again"
        cp "$results/console.log" "$results/console-first-boot.log" 2>/dev/null
        continue
    fi
    break
done
set -e

[ -f "$results/output.log" ] && cat "$results/output.log"
# The guest's clock against the host's: a guest whose clock ran fast (seen once on a loaded
# host: 694 s of the guest's uptime in at most 240 s) had every limit it counts, the kernel's
# own timeouts among them, shortened by as much.
guest_s=$(sed -n 's/^init: session ended after \([0-9]*\).*/\1/p' "$results/console.log" 2>/dev/null)
host_s=$(($(date +%s) - booted_at))
if [ -n "$guest_s" ] && [ "$guest_s" -gt $((host_s * 3 / 2 + 10)) ]; then
    echo "run-in-guest: the guest's clock ran fast: ${guest_s} s of its uptime in ${host_s} s of the host's"
fi
if [ ! -s "$results/status" ]; then
    [ $qemu_status -eq 124 ] && echo "run-in-guest: the guest did not finish within ${timeout} s"
    echo "run-in-guest: no result from the guest (QEMU exit status $qemu_status); console:"
    tail -n 40 "$results/console.log" 2>/dev/null
    exit 1
fi
exit "$(cat "$results/status")"
