#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs inside the guest (chrooted into the host's root): prepares the environment, starts
# udevd when asked (E2E_UDEV=1) and runs the command given as arguments, as E2E_USER if set.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
export LANG=C.UTF-8
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# The guest's time limit (run-in-guest.sh --timeout) bounds a run; QtTest's own five minutes a
# test function, counted on the guest's clock, would be a second limit that a slow guest on a
# loaded machine reaches first.
export QTEST_FUNCTION_TIMEOUT=${QTEST_FUNCTION_TIMEOUT:-3600000}
here=$(cd "$(dirname "$0")" && pwd)

# A transport that root sets up (a USB/IP link: E2E_USBIP), before udevd starts and before
# the command runs as E2E_USER.
if [ -n "${E2E_USBIP:-}" ]; then
    sh "$here/usbip-link.sh" setup "$E2E_USBIP" ${E2E_USBIP_FOLLOW:+--follow} ||
        { echo "guest: the USB/IP link was not set up"; exit 1; }
fi

if [ "${E2E_UDEV:-0}" = 1 ]; then
    mkdir -p /run/udev/rules.d
    cp "$here/../../packaging/linux/60-rgb-led-demo.rules" /run/udev/rules.d/ ||
        { echo "guest: the board's udev rule is missing"; exit 1; }
    if [ -n "${E2E_USER:-}" ]; then
        # No logind in the guest to turn the uaccess tag into an ACL: stand in for it.
        sed "s/@USER@/$E2E_USER/" "$here/udev/70-e2e-uaccess-user.rules" \
            >/run/udev/rules.d/70-e2e-uaccess-user.rules
    fi
    /lib/systemd/systemd-udevd --daemon || { echo "guest: systemd-udevd did not start"; exit 1; }
    udevadm settle --timeout=30
fi

if [ -n "${E2E_USER:-}" ] && [ "${E2E_TRANSPORT:-}" = usb ]; then
    # USB boards are configfs gadgets, which only root can make: the user's test program has
    # them started through this spawner, running as root.
    export E2E_BOARD_SPAWNER=/run/e2e-board-spawner.sock
    "$E2E_BOARD_SPAWNER_BIN" serve "$E2E_BOARD_SPAWNER" &
    tries=100
    until [ -S "$E2E_BOARD_SPAWNER" ]; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || { echo "guest: the board spawner did not start"; exit 1; }
        sleep 0.1
    done
fi

if [ -n "${E2E_USER:-}" ]; then
    uid=$(id -u "$E2E_USER") && gid=$(id -g "$E2E_USER") || exit 1
    export HOME=/tmp/home-$E2E_USER XDG_RUNTIME_DIR=/tmp/runtime-$E2E_USER
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chown "$uid:$gid" "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    chown "$uid" /dev/uhid  # the virtual boards are started by the user's test program
    # The checkout may sit where others cannot enter (a home directory is 0700). Each directory
    # above the harness and the command's paths is opened for entering, in the guest's own
    # root only: a RAM overlay, the host is not touched.
    for path in "$here" "$@"; do
        case $path in /*) ;; *) continue ;; esac
        [ -e "$path" ] || continue
        dir=$(dirname "$path")
        while [ "$dir" != / ]; do
            [ -z "$(find "$dir" -maxdepth 0 ! -perm -0001)" ] || chmod o+x "$dir"
            dir=$(dirname "$dir")
        done
    done
    unreadable=$(for path in "$here/guest-session.sh" "$@"; do
        case $path in /*) [ -e "$path" ] && printf '%s\n' "$path" ;; esac
    done | setpriv --reuid="$uid" --regid="$gid" --clear-groups -- sh -c \
        'while read -r p; do [ -r "$p" ] || echo "$p"; done')
    if [ -n "$unreadable" ]; then
        echo "guest: $E2E_USER cannot read what the test runs: $unreadable"
        echo "guest: make the checkout and its build readable by others (chmod -R o+rX CHECKOUT," \
            "or clone and build it with umask 022)"
        exit 1
    fi
    exec setpriv --reuid="$uid" --regid="$gid" --clear-groups -- "$@"
fi
export HOME=/root XDG_RUNTIME_DIR=/tmp/runtime-root
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
exec "$@"
