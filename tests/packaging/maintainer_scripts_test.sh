#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the package's postinst and postrm against a stand-in udevadm that records its calls and,
# where a private mount namespace can be had, a stand-in HID bus in place of /sys/bus/hid:
# - on install, udev reloads the rules and applies them to the hidraw nodes already there;
# - on removal it does the same, and the board's HID devices (and no other) are unbound and bound
#   again, so that a plugged-in board loses the seat user's access at once;
# - a missing or failing udevadm, or no board (chroot, container, image build) never fails the
#   package operation.
# usage: maintainer_scripts_test.sh SOURCE_DIR
set -euo pipefail

scripts=$1/packaging/linux/deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_tools() { # dir, the udevadm subcommands that fail, or "absent" for no udevadm
    mkdir -p "$1"
    ln -s "$(command -v readlink)" "$1/readlink"
    [[ $2 == absent ]] && return
    printf '#!/bin/sh\necho "$*" >>"%s"\ncase " %s " in *" $1 "*) exit 1 ;; esac\n' \
        "$work/calls" "$2" >"$1/udevadm"
    chmod 755 "$1/udevadm"
}
make_tools "$work/working" ""
make_tools "$work/failing" "control trigger"
make_tools "$work/trigger-failing" "trigger"
make_tools "$work/absent" absent
# udevadm where udevd is not running (a container, a chroot): every control request fails, aloud.
mkdir -p "$work/stopped"
ln -s "$(command -v readlink)" "$work/stopped/readlink"
printf '#!/bin/sh\necho "$*" >>"%s"\n[ "$1" = control ] || exit 0\necho "Failed to send reload request: No such file or directory" >&2\nexit 1\n' \
    "$work/calls" >"$work/stopped/udevadm"
chmod 755 "$work/stopped/udevadm"

# The HID bus as sysfs shows it: the board, and a receiver of another vendor on its own driver.
hid=$work/hid
make_device() { # name, driver
    mkdir -p "$hid/devices/$1" "$hid/drivers/$2"
    : >"$hid/drivers/$2/bind"
    : >"$hid/drivers/$2/unbind"
    ln -s "../../drivers/$2" "$hid/devices/$1/driver"
}
make_device 0003:1FC9:0003.0001 hid-generic
make_device 0003:046D:C52B.0002 logitech-djreceiver
bus_calls() { # what was written to the drivers, as "unbind NAME;bind NAME"
    local driver file
    for driver in "$hid"/drivers/*; do
        for file in unbind bind; do
            [[ -s $driver/$file ]] && echo "$file $(cat "$driver/$file")"
            : >"$driver/$file"
        done
    done
    return 0
}

# Runs a maintainer script with PATH set to one of the tool directories, in a mount namespace
# of its own with the stand-in bus on /sys/bus/hid when "with_bus" is 1.
with_bus=0
run() { # script, argument, tool directory
    if [[ $with_bus == 1 ]]; then
        # shellcheck disable=SC2016 # expanded by the inner shell
        unshare --map-root-user --mount sh -c 'mount --bind "$1" /sys/bus/hid &&
            exec env PATH="$2" /bin/sh "$3" "$4"' sh "$hid" "$3" "$scripts/$1" "$2"
    else
        env PATH="$3" /bin/sh "$scripts/$1" "$2"
    fi
}

ping='control --ping'
reload='control --reload-rules'
trigger='trigger --subsystem-match=hidraw'
rebind='unbind 0003:1FC9:0003.0001;bind 0003:1FC9:0003.0001'

failures=0
check() { # bus: with or without | table on standard input
    local script argument tools expected status calls
    while IFS='|' read -r script argument tools expected; do
        [[ -z $script ]] && continue
        : >"$work/calls"
        status=0
        run "$script" "$argument" "$work/$tools" >"$work/output" 2>&1 || status=$?
        calls=$( (cat "$work/calls" && bus_calls) | paste -sd ';')
        # Quiet, whatever udevadm does.
        if [[ $status -ne 0 || $calls != "$expected" || -s $work/output ]]; then
            echo "FAIL: $script $argument with $tools udevadm, $1 the HID bus: exit $status," \
                "calls '$calls', expected exit 0, calls '$expected', and no output:"
            cat "$work/output"
            failures=$((failures + 1))
        fi
    done
}

# script | argument | udevadm: working, failing, trigger-failing, stopped or absent | calls expected, ';'-separated
check without <<TABLE
postinst|configure|working|$ping;$reload;$trigger
postinst|configure|failing|$ping
postinst|configure|trigger-failing|$ping;$reload;$trigger
postinst|configure|absent|
postinst|configure|stopped|$ping
postrm|purge|stopped|$ping
postinst|abort-upgrade|working|
postrm|remove|working|$ping;$reload;$trigger
postrm|purge|working|$ping;$reload;$trigger
postrm|remove|failing|$ping
postrm|purge|trigger-failing|$ping;$reload;$trigger
postrm|remove|absent|
postrm|upgrade|working|
TABLE

if [[ -d /sys/bus/hid ]] && unshare --map-root-user --mount sh -c "mount --bind '$hid' /sys/bus/hid" \
    2>/dev/null; then
    with_bus=1
    check with <<TABLE
postinst|configure|working|$ping;$reload;$trigger
postrm|remove|working|$ping;$reload;$trigger;$rebind
postrm|purge|working|$ping;$reload;$trigger;$rebind
postrm|remove|failing|$ping;$rebind
postrm|remove|absent|$rebind
postrm|remove|stopped|$ping;$rebind
postrm|upgrade|working|
postrm|failed-upgrade|working|
TABLE
else
    echo "no private mount namespace here: the rebinding of the board is not checked"
fi

[[ $failures -eq 0 ]] || exit 1
echo "maintainer scripts behave"
