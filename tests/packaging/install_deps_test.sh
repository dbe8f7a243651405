#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs scripts/install-deps.sh against stand-ins for id, dpkg-query, sudo and apt-get, on a PATH
# that holds nothing else: as root apt-get runs directly; as a user it runs through sudo, and
# DEBIAN_FRONTEND still reaches it although sudo resets the environment; as a user without sudo
# nothing runs, the script says what to run as root instead and fails; with nothing missing
# nothing runs at all.
# usage: install_deps_test.sh INSTALL_DEPS_SCRIPT
set -euo pipefail

script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bin=$work/bin
mkdir "$bin"
for tool in grep env cat; do
    ln -s "$(command -v $tool)" "$bin/$tool"
done
stub() { # name, body
    printf '#!/bin/sh\n%s\n' "$2" >"$bin/$1"
    chmod 755 "$bin/$1"
}
stub id '[ "$1" = -u ] && echo "$FAKE_UID"'
stub dpkg-query '[ -n "$FAKE_ALL_INSTALLED" ] && printf "install ok installed"; exit 0'
stub apt-get "echo \"\${SUDO_USER:+sudo }DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-unset} apt-get \$1\" >>$work/calls"
# Like sudo's env_reset: the command starts with a fresh environment.
sudo_stub="exec $(command -v env) -i PATH=\"\$PATH\" SUDO_USER=user \"\$@\""

failures=0
# uid | sudo: present or absent | everything installed: yes or no | exit | calls, ';'-separated | stderr has
while IFS='|' read -r uid sudo installed expected_status expected_calls expected_message; do
    [[ -z $uid ]] && continue
    rm -f "$bin/sudo" "$work/calls"
    [[ $sudo == present ]] && stub sudo "$sudo_stub"
    all_installed=
    [[ $installed == yes ]] && all_installed=1
    status=0
    env -i PATH="$bin" FAKE_UID="$uid" FAKE_ALL_INSTALLED="$all_installed" DEBIAN_FRONTEND=readline \
        "$BASH" "$script" --test >"$work/out" 2>"$work/err" || status=$?
    calls=$(paste -sd ';' "$work/calls" 2>/dev/null || true)
    message_found=1
    [[ -z $expected_message ]] || grep -qF -- "$expected_message" "$work/err" || message_found=0
    if [[ $status -ne $expected_status || $calls != "$expected_calls" || $message_found == 0 ]]; then
        echo "FAIL: uid $uid, sudo $sudo, all installed: $installed: exit $status, calls '$calls';" \
            "expected exit $expected_status, calls '$expected_calls', a message with '$expected_message'"
        cat "$work/out" "$work/err"
        failures=$((failures + 1))
    fi
done <<TABLE
0|absent|no|0|DEBIAN_FRONTEND=noninteractive apt-get update;DEBIAN_FRONTEND=noninteractive apt-get install|
1000|present|no|0|sudo DEBIAN_FRONTEND=noninteractive apt-get update;sudo DEBIAN_FRONTEND=noninteractive apt-get install|
1000|absent|no|1||su -c 'bash $script --test'
1000|absent|no|1||sudo is not installed
1000|absent|yes|0||
TABLE

[[ $failures -eq 0 ]] || exit 1
echo "install-deps.sh runs apt-get as root, through sudo, or says what to do"
