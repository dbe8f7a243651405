#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the Debian mirror this machine's apt sources use: the URI of the first enabled "deb"
# entry for one of this release's own suites (its codename, -updates, -backports), from
# sources.list and sources.list.d, in both the one-line and the deb822 (.sources) formats.
# With --security, the URI of its -security suite instead, or, when there is none, the main
# mirror's debian-security beside it. Exits 1, saying so, when the sources name no such mirror.
#
# usage: debian-mirror.sh [--security]
# Environment (for tests): RGB_APT_DIR (default /etc/apt), RGB_OS_RELEASE (default
# /etc/os-release).
set -euo pipefail
me=$(basename "$0")
want=main
case ${1:-} in
'') ;;
--security) want=security ;;
*) echo "usage: $me [--security]" >&2; exit 2 ;;
esac
apt_dir=${RGB_APT_DIR:-/etc/apt}
# shellcheck source=/dev/null
codename=$(. "${RGB_OS_RELEASE:-/etc/os-release}" 2>/dev/null && echo "${VERSION_CODENAME:-}")
[[ -n $codename ]] || { echo "$me: this release has no codename in /etc/os-release" >&2; exit 1; }

# Every entry as "URI SUITE" lines, in apt's order: sources.list, then sources.list.d by name.
entries() {
    local file
    for file in "$apt_dir/sources.list" "$apt_dir"/sources.list.d/*.list; do
        [[ -f $file ]] || continue
        # deb [options] uri suite component...
        sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$file" | awk '$1 == "deb" && NF >= 3 { print $2, $3 }'
    done
    for file in "$apt_dir"/sources.list.d/*.sources; do
        [[ -f $file ]] || continue
        # Stanzas apart by blank lines; field names are case-insensitive; a field may go on
        # over indented lines (URIs and Suites are lists).
        awk '
            function flush(   i, j, u, s, nu, ns) {
                if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no") {
                    nu = split(uris, u, " "); ns = split(suites, s, " ")
                    for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++) print u[i], s[j]
                }
                types = uris = suites = enabled = ""; field = ""
            }
            /^#/ { next }  # a comment line, inside a stanza or not
            /^[ \t]*$/ { flush(); next }
            /^[ \t]/ { value = $0; gsub(/^[ \t]+|[ \t]+$/, "", value); add(field, value); next }
            {
                field = tolower($0); sub(/:.*/, "", field)
                value = $0; sub(/^[^:]*:[ \t]*/, "", value); sub(/[ \t]+$/, "", value)
                add(field, value)
            }
            function add(name, v) {
                if (name == "types") types = types " " v
                else if (name == "uris") uris = uris " " v
                else if (name == "suites") suites = suites " " v
                else if (name == "enabled") enabled = v
            }
            END { flush() }
        ' "$file"
    done
}

main= security=
while read -r uri suite; do
    uri=${uri%/}
    case $suite in
    "$codename" | "$codename"-updates | "$codename"-backports) [[ -n $main ]] || main=$uri ;;
    "$codename"-security | "$codename"/updates) [[ -n $security ]] || security=$uri ;;
    esac
done < <(entries)

if [[ $want == security ]]; then
    if [[ -n $security ]]; then
        echo "$security"
        exit 0
    fi
    [[ -z $main ]] || { echo "${main%/debian}/debian-security"; exit 0; }
fi
if [[ -z $main ]]; then
    echo "$me: the apt sources in $apt_dir name no Debian mirror for ${codename}; give one with" \
        "RGB_MIRROR=http://.../debian" >&2
    exit 1
fi
echo "$main"
