#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the package's postinst and postrm against a stand-in udevadm that records its calls:
# udev reloads the rules and re-applies them to the hidraw nodes already there on install and on
# removal (so a plugged-in board gains, and loses, the seat user's access at once), and a missing
# or failing udevadm (chroot, container, image build) never fails the package operation.
# usage: maintainer_scripts_test.sh SOURCE_DIR
set -euo pipefail

scripts=$1/packaging/linux/deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/empty"
make_udevadm() { # dir, the subcommands that fail
    mkdir -p "$1"
    printf '#!/bin/sh\necho "$*" >>"%s"\ncase " %s " in *" $1 "*) exit 1 ;; esac\n' \
        "$work/calls" "$2" >"$1/udevadm"
    chmod 755 "$1/udevadm"
}
make_udevadm "$work/working" ""
make_udevadm "$work/failing" "control trigger"
make_udevadm "$work/trigger-failing" "trigger"

reload='control --reload-rules'
trigger='trigger --subsystem-match=hidraw'

failures=0
# script | argument | udevadm: working, failing, trigger-failing or absent | calls expected, ';'-separated
while IFS='|' read -r script argument udevadm expected; do
    [[ -z $script ]] && continue
    case $udevadm in
    absent) path=$work/empty ;;
    *) path=$work/$udevadm ;;
    esac
    : >"$work/calls"
    status=0
    env PATH="$path" /bin/sh "$scripts/$script" "$argument" >"$work/output" 2>&1 || status=$?
    calls=$(paste -sd ';' "$work/calls")
    if [[ $status -ne 0 || $calls != "$expected" ]]; then
        echo "FAIL: $script $argument with $udevadm udevadm: exit $status, calls '$calls'," \
            "expected exit 0, calls '$expected'"
        cat "$work/output"
        failures=$((failures + 1))
    fi
done <<TABLE
postinst|configure|working|$reload;$trigger
postinst|configure|failing|$reload
postinst|configure|trigger-failing|$reload;$trigger
postinst|configure|absent|
postinst|abort-upgrade|working|
postrm|remove|working|$reload;$trigger
postrm|purge|working|$reload;$trigger
postrm|remove|failing|$reload
postrm|purge|trigger-failing|$reload;$trigger
postrm|remove|absent|
postrm|upgrade|working|
TABLE

[[ $failures -eq 0 ]] || exit 1
echo "maintainer scripts behave"
