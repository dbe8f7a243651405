#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fetches Debian source packages, exactly the versions given, as Debian's archive has them
# (.dsc and its tarballs, checked by apt against the archive's signed index), into a cache
# kept between builds, and copies them to OUT_DIR. The Windows package ships them beside
# itself: the source of the LGPL Qt and of the GPL font it carries.
# usage: fetch-sources.sh OUT_DIR PACKAGE=VERSION...
# Environment: RGB_SOURCE_CACHE (default /var/cache/rgb-led-control/sources).
set -euo pipefail
[[ $# -ge 2 ]] || { echo "usage: $0 OUT_DIR PACKAGE=VERSION..." >&2; exit 2; }
out=$1
shift
cache=${RGB_SOURCE_CACHE:-/var/cache/rgb-led-control/sources}
mkdir -p "$cache" "$out"
exec 9>"$cache/.lock"
flock 9

# Debian's archive, on the machine's own mirror.
# shellcheck source=scripts/debian-source-apt.sh
. "$(dirname "$0")/../../scripts/debian-source-apt.sh"
debian_source_apt "$cache/.apt"
updated=0
for wanted in "$@"; do
    package=${wanted%%=*} version=${wanted#*=}
    dsc=${package}_${version#*:}.dsc
    if [[ ! -f $cache/$dsc ]]; then
        if [[ $updated -eq 0 ]]; then
            apt-get "${apt_options[@]}" -qq update
            updated=1
        fi
        (cd "$cache" && apt-get "${apt_options[@]}" -qq --download-only source "$package=$version") >&2
    fi
    # The files the .dsc names, the .dsc itself first.
    files=("$dsc")
    while read -r file; do files+=("$file"); done < <(
        sed -n '/^Files:/,/^[^ ]/{s/^ [0-9a-f]\{32\} [0-9]* \(.*\)$/\1/p}' "$cache/$dsc")
    for file in "${files[@]}"; do cp "$cache/$file" "$out/"; done
done
