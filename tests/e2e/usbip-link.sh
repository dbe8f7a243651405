#!/bin/sh
# SPDX-License-Identifier: MIT
# In the guest, as root: a USB/IP link over loopback, the board's machine and the user's
# machine being this one guest. The virtual boards are USB gadgets; the user's side sees them
# only through vhci-hcd.
#
#   usbip-link.sh setup host|vudc|both [--follow]
#       host  boards on dummy_hcd, exported by usbip-host (usbipd on port 3240); the board's
#             udev rule from packaging/linux/usbip/ hands each board to usbip-host
#       vudc  boards on usbip-vudc's controllers (dummy_hcd removed), usbipd -e on port 3240
#       both  host on 3240 (boards exported by hand) and one vudc controller on 3241, for
#             comparing them with a board read directly in one guest
#       --follow  the user's side attaches whatever the board's side exports, as it appears;
#                 the board's side exports by hand what the board's rule does not take
#                 (look-alikes, and every board when udevd does not run: E2E_UDEV)
#   usbip-link.sh busid SERIAL       the board's side bus ID of the 1FC9 board with SERIAL
#   usbip-link.sh attach BUSID|usbip-vudc.N [PORT]   attach on the user's side
#   usbip-link.sh detach             detach every imported device
#   usbip-link.sh export BUSID       on the board's side: hand BUSID to usbip-host
#   usbip-link.sh rebind BUSID       on the board's side: unbind and bind again
#   usbip-link.sh status BUSID       usbip-host's state of BUSID (1 available, 2 in use)
#   usbip-link.sh tcp-bounds [RETRIES]   the TCP settings that bound a dead link (set before
#                                    attach)
#   usbip-link.sh fault reset|drop|clear   a TCP reset or a silently dead link, and its end
set -u
state=/run/usbip-link
here=$(cd "$(dirname "$0")" && pwd)

board_side_buses() { cat "$state/board-buses" 2>/dev/null; }

setup() {
    mode=$1
    follow=${2:-}
    mkdir -p "$state"
    # Nothing autoloads in the guest.
    modprobe -a usbip-core usbip-host vhci-hcd || return 1
    case $mode in
    vudc)
        # Gadgets must land on usbip-vudc's controllers: dummy_hcd's go.
        rmmod dummy_hcd || return 1
        modprobe usbip-vudc num=3 || return 1
        ;;
    both) modprobe usbip-vudc num=1 || return 1 ;;
    esac
    busybox ip link set lo up || return 1
    # Both machines are this guest: keep the board's side's own HID driver off the board's side
    # buses, so that only the imported node appears, as on two machines. usbip bind then finds
    # each board on the generic USB driver, as it finds a real one on usbhid.
    # With both, a board on dummy_hcd is also read directly: it is exported by hand (export).
    : >"$state/board-buses"
    [ "$mode" = both ] || for root in /sys/devices/platform/dummy_hcd.*/usb*; do
        [ -e "$root/interface_authorized_default" ] || continue
        echo 0 >"$root/interface_authorized_default" || return 1
        cat "$root/busnum" >>"$state/board-buses"
    done
    case $mode in
    host) pids=usbipd.pid ;;
    vudc) pids=usbipd-vudc.pid ;;
    both) pids="usbipd.pid usbipd-vudc.pid" ;;
    *) echo "usbip-link: no mode $mode"; return 2 ;;
    esac
    case $mode in
    host)
        mkdir -p /run/udev/rules.d
        cp "$here/../../packaging/linux/usbip/85-rgb-led-demo-usbip-export.rules" \
            /run/udev/rules.d/ || return 1
        usbipd -D -4 --pid="$state/usbipd.pid" 2>>"$state/usbipd.log" || return 1
        ;;
    vudc) usbipd -D -4 -e --pid="$state/usbipd-vudc.pid" 2>>"$state/usbipd.log" || return 1 ;;
    both)
        usbipd -D -4 --pid="$state/usbipd.pid" 2>>"$state/usbipd.log" || return 1
        usbipd -D -4 -e -t 3241 --pid="$state/usbipd-vudc.pid" 2>>"$state/usbipd.log" || return 1
        ;;
    esac
    . "$here/wait_for.sh"
    for pid in $pids; do
        wait_for 30 test -s "$state/$pid" || {
            echo "usbip-link: usbipd wrote no $state/$pid within 30 s:"
            cat "$state/usbipd.log"
            return 1
        }
    done
    if [ "$follow" = --follow ]; then
        sh "$0" follow </dev/null >"$state/follow.log" 2>&1 &
    fi
    return 0
}

# The user's side of --follow: every 0.1 s, attach what is exported and not in use.
follow() {
    while :; do
        for dev in /sys/bus/usb/drivers/usbip-host/[0-9]*-*; do
            [ -e "$dev/usbip_status" ] || continue
            read -r status <"$dev/usbip_status"
            [ "$status" = 1 ] && usbip attach -r 127.0.0.1 -b "${dev##*/}"
        done
        for udc in /sys/class/udc/usbip-vudc.*; do
            [ -e "$udc/function" ] || continue
            read -r function <"$udc/function" 2>/dev/null
            [ -n "${function:-}" ] || continue
            read -r status <"/sys/devices/platform/${udc##*/}/usbip_status"
            [ "$status" = 1 ] && usbip attach -r 127.0.0.1 -d "${udc##*/}"
        done
        for bus in $(board_side_buses); do
            for dev in /sys/bus/usb/devices/"$bus"-*; do
                case ${dev##*/} in *:*) continue ;; esac
                [ "$(basename "$(readlink "$dev/driver" 2>/dev/null)")" = usb ] || continue
                read -r vendor <"$dev/idVendor"
                read -r product <"$dev/idProduct"
                # With udevd, the board's rule binds the board itself.
                [ "$vendor:$product" = 1fc9:0003 ] && [ "${E2E_UDEV:-0}" = 1 ] && continue
                usbip bind -b "${dev##*/}"
            done
        done
        sleep 0.1
    done
}

busid() {
    for id in $(usbip list -p -l | sed -n 's/^busid=\([^#]*\)#usbid=1fc9:[0-9a-f]*#$/\1/p'); do
        [ "$(cat "/sys/bus/usb/devices/$id/serial" 2>/dev/null)" = "$1" ] && echo "$id" && return 0
    done
    return 1
}

attach() {
    case $1 in
    usbip-vudc.*) usbip ${2:+--tcp-port "$2"} attach -r 127.0.0.1 -d "$1" ;;
    *) usbip ${2:+--tcp-port "$2"} attach -r 127.0.0.1 -b "$1" ;;
    esac
}

detach() {
    for port in $(usbip port 2>/dev/null | sed -n 's/^Port \([0-9]*\):.*/\1/p'); do
        usbip detach -p "$port" || return 1
    done
}

# The TCP bounds of a dead link (README, "A board on another machine"): an idle link is given
# up after 5 + 3 x 2 s without an answer to keepalive probes, a link with data in flight after
# 5 retransmissions (about 13 s at loopback's 200 ms minimum retransmission timeout).
# tcp-bounds RETRIES: another number of retransmissions.
tcp_bounds() {
    echo 5 >/proc/sys/net/ipv4/tcp_keepalive_time &&
        echo 2 >/proc/sys/net/ipv4/tcp_keepalive_intvl &&
        echo 3 >/proc/sys/net/ipv4/tcp_keepalive_probes &&
        echo "${1:-5}" >/proc/sys/net/ipv4/tcp_retries2
}

# fault reset|drop|clear: the link's packets from the user's side answered with a TCP reset
# (which the user's side alone sees), all of them dropped both ways, or all let through again.
fault() {
    modprobe -a nf_tables nft_reject_inet || return 1
    nft delete table inet usbip_fault 2>/dev/null
    case $1 in
    reset) rules="tcp dport 3240 reject with tcp reset" ;;
    drop) rules="tcp dport 3240 drop
        tcp sport 3240 drop" ;;
    clear) return 0 ;;
    *) return 2 ;;
    esac
    printf 'table inet usbip_fault {\n chain input {\n  type filter hook input priority 0;\n  %s\n }\n}\n' \
        "$rules" | nft -f -
}

case ${1:-} in
setup) shift; setup "$@" ;;
follow) follow ;;
busid) busid "$2" ;;
attach) shift; attach "$@" ;;
detach) detach ;;
export) usbip bind -b "$2" ;;
rebind) usbip unbind -b "$2" && usbip bind -b "$2" ;;
status)
    case $2 in
    usbip-vudc.*) cat "/sys/devices/platform/$2/usbip_status" ;;
    *) cat "/sys/bus/usb/devices/$2/usbip_status" ;;
    esac ;;
tcp-bounds) tcp_bounds "${2:-}" ;;
fault) fault "$2" ;;
*) echo "usage: $0 setup host|vudc|both [--follow] | busid SERIAL | attach ID [PORT] | detach | export BUSID | rebind BUSID | status BUSID|usbip-vudc.N | tcp-bounds | fault reset|drop|clear" >&2
   exit 2 ;;
esac
