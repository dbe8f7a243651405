#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Validates the AppStream metadata and checks it has what software centres show besides the
# description, which the validator does not insist on. --strict fails on every issue above
# pedantic level, infos included. What the metadata names in the package (programs,
# screenshots) is checked against the installed tree by check_install_layout.sh.
# usage: metainfo_test.sh METAINFO_FILE
set -uo pipefail
command -v appstreamcli >/dev/null || { echo "SKIP: appstreamcli (appstream) is not installed" && exit 77; }
metainfo=$1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

appstreamcli validate --no-net --strict --explain "$metainfo" || fail "appstreamcli validate"

one_line() { # element with its attributes as written, e.g. 'url type="homepage"'
    sed -n "s:^ *<$1>\(.*\)</${1%% *}> *$:\1:p" "$metainfo"
}
[[ $(one_line project_license) == MIT ]] || fail "project_license is '$(one_line project_license)', not MIT"
# <developer><name> from AppStream 1.0 on, <developer_name> before it.
developer=$(sed -n '/<developer[ >]/,/<\/developer>/s:^ *<name>\(.*\)</name> *$:\1:p' "$metainfo")
[[ -n $developer ]] || developer=$(one_line developer_name)
[[ -n $developer ]] || fail "no developer's name"
[[ $(one_line update_contact) == *@* ]] || fail "update_contact is no address: '$(one_line update_contact)'"
for type in homepage bugtracker; do
    [[ $(one_line "url type=\"$type\"") == https://* ]] || fail "no https url of type $type"
done
screenshots=$(grep -c '<image type="source" width="[0-9]*" height="[0-9]*">https://[^<]*\.png</image>' "$metainfo")
[[ $screenshots -ge 1 ]] || fail "no screenshot with its size and an https PNG address"
grep -q '<screenshot type="default">' "$metainfo" || fail "no default screenshot"

[[ $failures -eq 0 ]] || exit 1
echo "$(basename "$metainfo") is valid and complete"
