#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from the built project and checks its control fields, its file
# list and ownership, its maintainer scripts, the tree it unpacks to, and Debian's conventions.
# usage: deb_package_test.sh CPACK CPACK_CONFIG VERSION [parse_layout_options options]
#   the options are parse_layout_options' (common.sh)
# Not -e: every check runs and reports, failures are counted.
set -uo pipefail

cpack=$1
cpack_config=$2
version=$3
shift 3
layout_options=("$@")
here=$(dirname "$0")
# shellcheck source=common.sh
source "$here/common.sh"
parse_layout_options "$@"

for tool in dpkg-deb dpkg-shlibdeps file fc-list; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is not installed" && exit 77; }
done

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

"$cpack" --config "$cpack_config" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
debs=("$work"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: expected one .deb, got: ${debs[*]}" && exit 1; }
deb=${debs[0]}

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == rgb-led-control ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', expected $version"
[[ $(field Section) == electronics ]] || fail "Section is '$(field Section)'"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] ||
    fail "Architecture is '$(field Architecture)'"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"

# Shared libraries found by dpkg-shlibdeps.
depends=$(field Depends)
depends_on() { [[ ", $depends," == *", $1"[\ ,]* ]]; }
for package in libc6 libqt6widgets6 libhidapi-hidraw0 libudev1; do
    depends_on $package || fail "Depends lacks $package: $depends"
done
# Every family the window asks for (the free faces in ui/font_substitutes.cpp): a package that
# holds its files here is in Depends. Which package that is differs between Debian releases.
families=$(sed -n 's/^ *{"[^"]*", "\([^"]*\)"},$/\1/p' "$source_dir/ui/font_substitutes.cpp" | sort -u)
[[ -n $families ]] || fail "no font families found in ui/font_substitutes.cpp"
while IFS= read -r family; do
    [[ -n $family ]] || continue
    owners=$(fc-list ":family=$family" file | sed 's/: *$//' | xargs -r -d '\n' dpkg -S 2>/dev/null |
        sed 's/: .*//; s/, /\n/g' | sort -u)
    if [[ -z $owners ]]; then
        fail "no Debian package here holds the font family '$family' (scripts/install-deps.sh installs it)"
        continue
    fi
    found=
    for owner in $owners; do depends_on "${owner%%:*}" && found=$owner; done
    [[ -n $found ]] || fail "Depends brings no package with '$family' ($(echo $owners)): $depends"
done <<<"$families"

# rgb-led-ctl's bash completion works only with bash-completion.
[[ ", $(field Recommends)," == *", bash-completion,"* ]] ||
    fail "Recommends lacks bash-completion: $(field Recommends)"

# dpkg-deb --contents lines: mode owner/group size date time ./path
contents=$(dpkg-deb --contents "$deb")
listed() { # path, mode
    local line
    line=$(awk -v p="./$1" '$6 == p' <<<"$contents")
    if [[ -z $line ]]; then
        fail "--contents does not list /$1"
    elif [[ $(awk '{print $1, $2}' <<<"$line") != "$2 root/root" ]]; then
        fail "/$1 is listed as '$(awk '{print $1, $2}' <<<"$line")', expected '$2 root/root'"
    fi
}
listed usr/bin/rgb-led-control -rwxr-xr-x
listed usr/share/applications/rgb-led-control.desktop -rw-r--r--
listed usr/share/metainfo/io.github.rgbledcontrol.rgb_led_control.metainfo.xml -rw-r--r--
listed "$rules_dir/60-rgb-led-demo.rules" -rw-r--r--
listed usr/bin/rgb-led-virtual-board -rwxr-xr-x
listed usr/bin/rgb-led-ctl -rwxr-xr-x
listed usr/share/icons/hicolor/scalable/apps/rgb-led-control.svg -rw-r--r--
listed usr/share/icons/hicolor/32x32/apps/rgb-led-control.png -rw-r--r--
listed usr/share/doc/rgb-led-control/copyright -rw-r--r--
listed usr/share/doc/rgb-led-control/changelog.gz -rw-r--r--
listed usr/share/man/man1/rgb-led-control.1.gz -rw-r--r--

dpkg-deb --control "$deb" "$work/control" || exit 1
for script in postinst postrm; do
    if [[ ! -f $work/control/$script ]]; then
        fail "control archive has no $script"
        continue
    fi
    [[ $(stat -c %a "$work/control/$script") == 755 ]] || fail "$script is not mode 755"
    cmp -s "$work/control/$script" "$source_dir/packaging/linux/deb/$script" ||
        fail "$script differs from packaging/linux/deb/$script"
done

dpkg-deb --extract "$deb" "$work/root" || exit 1
# The building guide's account of the package names every program in it, and its manual page.
readme_section=$(awk '/^## / { on = /^## Building and installing the Debian package/ } on' \
    "$source_dir/docs/building.md")
for program in "$work/root"/usr/bin/*; do
    name=$(basename "$program")
    [[ $readme_section == *"\`$name\`"* && $readme_section == *"\`man $name\`"* ]] ||
        fail "docs/building.md's package section does not name $name and \`man $name\`"
done
"$here/check_install_layout.sh" "$work/root" "${layout_options[@]}" || failures=$((failures + 1))
"$here/check_package_conventions.sh" "$deb" "$work/root" "$version" "${layout_options[@]}"
conventions=$?
[[ $conventions -eq 0 || $conventions -eq 77 ]] || failures=$((failures + 1))

[[ $failures -eq 0 ]] || { echo "package: $deb" && field Depends && exit 1; }
[[ $conventions -eq 77 ]] && exit 77
echo "$(basename "$deb") is complete"
