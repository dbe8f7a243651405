#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what Debian expects of a package beyond its files: lintian has nothing to warn about,
# the copyright file is machine-readable (DEP-5) and carries LICENSE, every program has a manual
# page with a proper NAME line, and the programs, the changelog and the AppStream metadata all
# carry the package's version.
#
# usage: check_package_conventions.sh DEB ROOT VERSION [parse_layout_options options]
#   ROOT is the package unpacked
# Not -e: every check runs and reports, failures are counted.
set -uo pipefail

deb=$1
root=$2
version=$3
shift 3
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
parse_layout_options "$@"

# Debian's own Python, which python3-debian belongs to, whatever python3 is first on PATH.
python=/usr/bin/python3
for tool in lintian lexgrog dpkg-parsechangelog $python; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is not installed" && exit 77; }
done
"$python" -c 'import debian.copyright' 2>/dev/null ||
    { echo "SKIP: python3-debian is not installed" && exit 77; }

# lintian: no error and no warning. Overrides would sit in the package with their reason.
tags=$(lintian --fail-on error,warning "$deb" 2>&1)
status=$?
tags=$(grep -v '^running with root privileges' <<<"$tags")
[[ $status -eq 0 ]] || fail "lintian exits $status: $tags"
echo "lintian: ${tags:-no tags}"
# An override is a decision: the comment line above it says why.
overrides=$root/usr/share/lintian/overrides/rgb-led-control
if [[ -f $overrides ]]; then
    unexplained=$(awk '!/^#/ && NF && previous !~ /^#/ {print} {previous = $0}' "$overrides")
    [[ -z $unexplained ]] || fail "lintian overrides without a reason above them: $unexplained"
fi

doc=$root/usr/share/doc/rgb-led-control
"$python" - "$doc/copyright" "$source_dir/LICENSE" <<'PYTHON' || fail "copyright file: see above"
import sys
from debian.copyright import Copyright

with open(sys.argv[1], encoding="utf-8") as f:
    copyright = Copyright(f, strict=True)
license_lines = open(sys.argv[2], encoding="utf-8").read().strip().split("\n")
paragraph = copyright.find_files_paragraph("usr/bin/rgb-led-control")
problems = []
if paragraph is None:
    problems.append("no Files paragraph covers the programs")
else:
    if paragraph.license.synopsis != "MIT":
        problems.append(f"licence is '{paragraph.license.synopsis}', not MIT")
    # LICENSE: "MIT License", blank, the copyright line, blank, then the licence text.
    if license_lines[2] != "Copyright (c) " + paragraph.copyright:
        problems.append(f"Copyright '{paragraph.copyright}' is not LICENSE's '{license_lines[2]}'")
    if paragraph.license.text.strip().split("\n") != license_lines[4:]:
        problems.append("the MIT text differs from LICENSE")
for problem in problems:
    print("copyright:", problem)
sys.exit(1 if problems else 0)
PYTHON

# Every program: a manual page named after it, whose NAME line says what it is and whose SEE
# ALSO names the package's other programs.
for program in "$root"/usr/bin/*; do
    name=$(basename "$program")
    page=$root/usr/share/man/man1/$name.1.gz
    if [[ ! -f $page ]]; then
        fail "$name has no manual page"
        continue
    fi
    whatis=$(lexgrog "$page" | sed -n 's/^[^:]*: "\(.*\)"$/\1/p')
    [[ $whatis =~ ^$name\ -\ [^\ ] && $whatis != *"manual page for"* ]] ||
        fail "$name: NAME line is '$whatis'"
    see_also=$(zcat "$page" | sed -n '/^\.SH "SEE ALSO"/,/^\.SH/p')
    for other in "$root"/usr/bin/*; do
        other=$(basename "$other")
        [[ $other == "$name" || $see_also == *".BR $other (1)"* ]] ||
            fail "$name: SEE ALSO does not name $other(1)"
    done

    without_version=0
    for other in "${programs_without_version[@]}"; do
        [[ $other == "$name" ]] && without_version=1
    done
    # No display: --version must answer before the window would open one.
    answer=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$program" --version 2>&1)
    status=$?
    if [[ $without_version == 1 ]]; then
        [[ $status -ne 0 ]] || fail "$name answers --version now ('$answer'): drop" \
            "NO_VERSION_OPTION from its rgb_add_man_page() so its page uses it"
        echo "$name: no --version yet, its manual page carries $version"
    else
        [[ $status -eq 0 && $(head -1 <<<"$answer") == "$name $version" ]] ||
            fail "$name --version exits $status with '$answer', expected '$name $version'"
    fi
done

changelog_version=$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version 2>&1)
[[ $changelog_version == "$version" ]] || fail "changelog.gz is for '$changelog_version', not $version"
changelog_maintainer=$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Maintainer 2>&1)
[[ $changelog_maintainer == "$(dpkg-deb --field "$deb" Maintainer)" ]] ||
    fail "changelog.gz is signed by '$changelog_maintainer', not the package's Maintainer"

metainfo=$root/usr/share/metainfo/io.github.rgbledcontrol.rgb_led_control.metainfo.xml
release=$(sed -n 's:.*<release version="\([^"]*\)".*:\1:p' "$metainfo" | head -1)
[[ $release == "$version" ]] || fail "the metainfo's newest release is '$release', not $version"

[[ $failures -eq 0 ]] || exit 1
echo "the package follows Debian's conventions"
