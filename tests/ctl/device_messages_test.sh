#!/bin/sh
# SPDX-License-Identifier: MIT
# rgb-led-ctl on this machine's own files: --device at a path that holds no board says what is
# there (exit 3), in text and as JSON. Hidraw nodes of other devices are the guest's to try.
# Usage: device_messages_test.sh CTL
set -u
ctl=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
: >"$work/file"

# path | command | the message after "no 1FC9:0003 board at PATH found: "
while IFS='|' read -r path command said; do
    # shellcheck disable=SC2086 # the command's words
    "$ctl" --device "$path" $command >"$work/out" 2>"$work/err"
    rc=$?
    wanted="rgb-led-ctl: no 1FC9:0003 board at $path found: $said"
    if [ $rc -ne 3 ] || [ "$(cat "$work/err")" != "$wanted" ]; then
        echo "FAIL: --device $path $command: exit $rc, said: $(cat "$work/err")"
        echo "      wanted: $wanted"
        failures=$((failures + 1))
    fi
done <<TABLE
/nonexistent/hidraw0|set|there is no such file
$work/file/hidraw0|list|there is no such file
/var|set --red 1|it is a directory, not a hidraw node
/dev/null|watch|it is a character device, not a hidraw node
$work/file|raw 0 0 0 0 0 0 0 0 0 0|it is a regular file, not a hidraw node
TABLE

"$ctl" --json --device /var set >"$work/out" 2>"$work/err"
wanted='{"error":"no 1FC9:0003 board at /var found: it is a directory, not a hidraw node","exit_status":3}'
[ "$(cat "$work/err")" = "$wanted" ] && [ ! -s "$work/out" ] || {
    echo "FAIL: --json: $(cat "$work/err")"
    failures=$((failures + 1))
}
[ $failures -eq 0 ] || exit 1
echo "--device says what is at a path that holds no board"
