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
stub apt-get "echo \"\${SUDO_USER:+sudo }DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-unset} apt-get \$1\" >>$work/calls
[ \"\$1\" = install ] && printf '%s\\n' \"\$@\" >$work/installed; exit 0"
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

# Per release: Debian 13 has Liberation Sans Narrow in a package of its own, which Debian 12
# lacks (apt-get would stop on its name there). The test tools are the same on both.
# codename | packages that must be asked for | packages that must not
while IFS='|' read -r codename wanted unwanted; do
    [[ -z $codename ]] && continue
    printf 'ID=debian\nVERSION_CODENAME=%s\n' "$codename" >"$work/os-release"
    rm -f "$work/installed" "$bin/sudo"
    env -i PATH="$bin" FAKE_UID=0 FAKE_ALL_INSTALLED= RGB_OS_RELEASE="$work/os-release" \
        "$BASH" "$script" --test >"$work/out" 2>"$work/err" || { cat "$work/err"; failures=$((failures + 1)); }
    for package in $wanted; do
        grep -qx -- "$package" "$work/installed" ||
            { echo "FAIL: $codename: $package is not asked for" && failures=$((failures + 1)); }
    done
    for package in $unwanted; do
        ! grep -qx -- "$package" "$work/installed" ||
            { echo "FAIL: $codename: $package is asked for" && failures=$((failures + 1)); }
    done
done <<TABLE
bookworm|fonts-liberation fonts-crosextra-carlito clang-format-19 zstd debootstrap|fonts-liberation-sans-narrow
trixie|fonts-liberation fonts-liberation-sans-narrow fonts-crosextra-carlito clang-format-19 zstd debootstrap|
TABLE

[[ $failures -eq 0 ]] || exit 1
echo "install-deps.sh runs apt-get as root, through sudo, or says what to do; per release"
