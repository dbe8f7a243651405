#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the board's udev rule: udev itself must parse it without a complaint, it must sort
# before the seat rules that act on the uaccess tag, and it must hand out access only through
# that tag and to group plugdev with mode 0660 (never to others, never a new owner), only for
# this board's hidraw node.
# usage: udev_rule_test.sh RULE_FILE
set -euo pipefail

rule=$(realpath "$1")
name=$(basename "$rule")
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# 73-seat-late.rules turns TAG "uaccess" into an ACL; udev runs rule files in name order.
[[ $(printf '%s\n' "$name" 73-seat-late.rules | LC_ALL=C sort | head -1) == "$name" ]] ||
    fail "$name runs after 73-seat-late.rules, which would ignore its tag"

while IFS= read -r line; do
    [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
    [[ $line =~ (^|[ ,])OWNER[:+-]?= ]] && fail "sets OWNER: $line"
    groups=$(grep -oE '(^|[ ,])GROUP[:+-]?="[^"]*"' <<<"$line" | sed 's/^[ ,]//' || true)
    [[ $groups == 'GROUP="plugdev"' ]] || fail "does not give the node to group plugdev alone (${groups:-no GROUP}): $line"
    modes=$(grep -oE '(^|[ ,])MODE[:+-]?="[^"]*"' <<<"$line" | sed 's/^[ ,]//' || true)
    [[ $modes == 'MODE="0660"' ]] || fail "mode is not 0660 (${modes:-no MODE}): $line"
    [[ $line == *'KERNEL=="hidraw*"'* && $line == *'KERNELS=="0003:1FC9:0003.*"'* ]] ||
        fail "not limited to the board's hidraw node: $line"
    [[ $line == *'TAG+="uaccess"'* ]] || fail "does not tag for uaccess: $line"
done <"$rule"

# udev's own parser. udevadm verify exists from udev 253 on; before that, udevadm test reads
# every rules file, so run it with only this rule visible and its database writes kept in a
# private mount namespace.
if udevadm verify --help >/dev/null 2>&1; then
    udevadm verify --no-style "$rule" || fail "udevadm verify rejects $name"
elif command -v udevadm >/dev/null && command -v unshare >/dev/null; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir "$work/rules" "$work/run"
    cp "$rule" "$work/rules/"
    device=
    for candidate in /sys/class/net/lo /sys/devices/virtual/mem/null; do
        [[ -e $candidate ]] && device=$candidate && break
    done
    [[ -n $device ]] || { echo "SKIP: no device in /sys to run udevadm test on" && exit 77; }
    # shellcheck disable=SC2016 # expanded by the inner shell
    if ! unshare --map-root-user --mount sh -c '
        set -e
        for dir in /etc/udev/rules.d /run/udev /usr/lib/udev/rules.d /lib/udev/rules.d \
            /usr/local/lib/udev/rules.d; do
            [ -d "$dir" ] && [ ! -L "$dir" ] || continue
            case $dir in /run/udev) mount --bind "$1/run" "$dir" ;; *) mount --bind "$1/rules" "$dir" ;; esac
        done
        udevadm test --action=add "$2"' sh "$work" "$device" >"$work/log" 2>&1; then
        if grep -q -e 'unshare:' -e 'mount:' "$work/log"; then
            echo "SKIP: cannot make a private mount namespace here" && cat "$work/log" && exit 77
        fi
    fi
    grep -q "Reading rules file: .*/$name" "$work/log" || {
        cat "$work/log"
        fail "udevadm test did not read $name"
    }
    # udev reports problems in a rules file as "<file>:<line> <message>".
    complaints=$(grep -F "/$name:" "$work/log" || true)
    [[ -z $complaints ]] || fail "udev complains about $name: $complaints"
else
    echo "udevadm or unshare is missing: the rule's syntax is not checked by udev"
fi

[[ $failures -eq 0 ]] || exit 1
echo "$name is accepted"
