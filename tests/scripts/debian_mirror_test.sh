#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/debian-mirror.sh finds the Debian mirror of a machine's apt sources, in the one-line
# and the deb822 formats, past what is not this release's Debian archive.
# usage: debian_mirror_test.sh SOURCE_DIR
set -uo pipefail
script=$1/scripts/debian-mirror.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'VERSION_CODENAME=trixie\n' >"$work/os-release"

failures=0
# check NAME EXPECTED_MAIN EXPECTED_SECURITY: runs the script on $work/apt ("FAIL" when it must
# fail), then empties $work/apt for the next case.
check() {
    local name=$1 expected=$2 expected_security=$3 got got_security
    got=$(RGB_APT_DIR=$work/apt RGB_OS_RELEASE=$work/os-release bash "$script" 2>/dev/null) || got=FAIL
    got_security=$(RGB_APT_DIR=$work/apt RGB_OS_RELEASE=$work/os-release bash "$script" --security \
        2>/dev/null) || got_security=FAIL
    if [[ $got == "$expected" && $got_security == "$expected_security" ]]; then
        echo "PASS: $name"
    else
        failures=$((failures + 1))
        echo "FAIL: $name: '$got' and '$got_security', expected '$expected' and '$expected_security'"
    fi
    rm -rf "$work/apt"
    mkdir -p "$work/apt/sources.list.d"
}
mkdir -p "$work/apt/sources.list.d"

cat >"$work/apt/sources.list" <<'END'
# deb http://commented.example/debian trixie main
deb-src http://source-only.example/debian trixie main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian/ trixie main contrib
deb http://security.example/debian-security trixie-security main
END
check "one line, with options, past comments and deb-src" http://mirror.example/debian \
    http://security.example/debian-security

cat >"$work/apt/sources.list.d/other.list" <<'END'
deb http://vendor.example/apt stable main
deb http://old.example/debian bookworm main
END
cat >"$work/apt/sources.list.d/zz-debian.list" <<'END'
deb http://local.example:3142/debian trixie-updates main
END
check "a vendor's list and another release's before this release's" \
    http://local.example:3142/debian http://local.example:3142/debian-security

cat >"$work/apt/sources.list.d/debian.sources" <<'END'
# Debian, as the installer writes it
Types: deb deb-src
# a comment inside the stanza
URIs: http://deb822.example/debian
Suites: trixie trixie-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb822.example/debian-security
Suites: trixie-security
Components: main
END
check "deb822" http://deb822.example/debian http://deb822.example/debian-security

cat >"$work/apt/sources.list.d/a-vendor.sources" <<'END'
Types: deb
URIs: https://vendor.example/apt
Suites: stable
Components: main
END
cat >"$work/apt/sources.list.d/b-debian.sources" <<'END'
Types: deb
URIs: http://disabled.example/debian
Suites: trixie
Enabled: no

types: deb
uris:
 http://continued.example/debian
 http://second.example/debian
suites: trixie
components: main
END
check "deb822: a vendor's, a disabled stanza, lowercase fields, folded lists" \
    http://continued.example/debian http://continued.example/debian-security

cat >"$work/apt/sources.list.d/vendor.list" <<'END'
deb http://vendor.example/apt stable main
END
check "no Debian mirror at all" FAIL FAIL
[[ $failures -eq 0 ]]
