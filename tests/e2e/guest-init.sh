#!/bin/busybox sh
# SPDX-License-Identifier: MIT
# /init of the test guest: loads the modules, mounts the host's root (read-only, over 9p)
# under a RAM overlay so that the guest can write anywhere, mounts the results share, runs
# the session script the host left there, and powers off.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
echo "init: loading modules"
while read -r m args; do
    # shellcheck disable=SC2086 # the module's arguments, one a word
    insmod /modules/$m $args || echo "init: insmod $m failed"
done </modules/order
echo "init: modules loaded after $(cut -d' ' -f1 /proc/uptime) s"

p9="trans=virtio,version=9p2000.L,msize=512000"
mount -t 9p -o ro,cache=loose,$p9 hostroot /lower || { echo "init: no host root"; poweroff -f; }
mount -t tmpfs -o mode=755 upper /upper
mkdir -p /upper/data /upper/work
mount -t overlay -o lowerdir=/lower,upperdir=/upper/data,workdir=/upper/work overlay /newroot ||
    { echo "init: overlay failed"; poweroff -f; }
for d in proc sys dev run tmp; do mkdir -p /newroot/$d; done
# The guest tests the tree's udev rules only: copies installed on the host (by its package,
# `cmake --install` or hand) are hidden in the overlay, which leaves the host's own untouched.
for d in etc/udev usr/lib/udev lib/udev usr/local/lib/udev; do
    rm -f /newroot/$d/rules.d/60-rgb-led-demo.rules /newroot/$d/rules.d/85-rgb-led-demo-usbip-export.rules
done
mount -t proc proc /newroot/proc
mount -t sysfs sys /newroot/sys
mount -t configfs configfs /newroot/sys/kernel/config
mount -t devtmpfs dev /newroot/dev
mkdir -p /newroot/dev/pts /newroot/dev/shm
mount -t devpts devpts /newroot/dev/pts
mount -t tmpfs shm /newroot/dev/shm
mount -t tmpfs -o mode=755 run /newroot/run
mkdir -p /newroot/run/e2e
mount -t 9p -o $p9 results /newroot/run/e2e || { echo "init: no results share"; poweroff -f; }
chmod 1777 /newroot/tmp

# The guest's own root after switch_root (not a chroot, which udevadm and others refuse),
# with busybox kept in /run for the final power-off.
cp /bin/busybox /newroot/run/busybox
cat >/newroot/run/stage2 <<'STAGE2'
echo "init: guest up after $(cut -d' ' -f1 /proc/uptime) s"
/bin/sh /run/e2e/session.sh >/run/e2e/output.log 2>&1
echo $? >/run/e2e/status
echo "init: session ended after $(cut -d' ' -f1 /proc/uptime) s"
/run/busybox sync
/run/busybox umount /run/e2e
/run/busybox poweroff -f
STAGE2
umount /proc /sys /dev
exec switch_root /newroot /run/busybox sh /run/stage2
