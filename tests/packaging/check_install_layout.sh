#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that an installed tree (a DESTDIR-style root holding usr/...) has every file of the
# panel in its place, identical to the sources or to what the build made, with sane permissions,
# and that the desktop entry and metainfo refer to files that were installed alongside them.
#
# usage: check_install_layout.sh ROOT --source DIR --build DIR --rules-dir DIR
#   the options are parse_layout_options' (common.sh)
# Not -e: every check runs and reports, failures are counted.
set -uo pipefail

root=$1
shift
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
parse_layout_options "$@"

expect_file() { # relative path, mode
    local path=$root/$1
    if [[ ! -f $path ]]; then
        fail "$1 is not installed"
        return 1
    fi
    local mode
    mode=$(stat -c %a "$path")
    [[ $mode == "$2" ]] || fail "$1 has mode $mode, expected $2"
}

expect_copy_of() { # relative path, source file
    expect_file "$1" 644 && { cmp -s "$root/$1" "$2" || fail "$1 differs from $2"; }
}

linux=$source_dir/packaging/linux
apps=usr/share/applications
desktop=$apps/rgb-led-control.desktop
metainfo=usr/share/metainfo/io.github.rgbledcontrol.rgb_led_control.metainfo.xml

expect_file usr/bin/rgb-led-control 755
expect_file usr/bin/rgb-led-ctl 755
expect_file usr/bin/rgb-led-virtual-board 755
expect_copy_of "$rules_dir/60-rgb-led-demo.rules" "$linux/60-rgb-led-demo.rules"
completions=$source_dir/tools/ctl/completions
expect_copy_of usr/share/bash-completion/completions/rgb-led-ctl "$completions/rgb-led-ctl.bash"
expect_copy_of usr/share/zsh/vendor-completions/_rgb-led-ctl "$completions/_rgb-led-ctl"
expect_copy_of usr/share/fish/vendor_completions.d/rgb-led-ctl.fish "$completions/rgb-led-ctl.fish"
expect_copy_of "$desktop" "$linux/rgb-led-control.desktop"
generated=$build_dir/packaging
expect_copy_of "$metainfo" "$generated/io.github.rgbledcontrol.rgb_led_control.metainfo.xml"
expect_copy_of usr/share/doc/rgb-led-control/copyright "$generated/doc/copyright"
expect_copy_of usr/share/doc/rgb-led-control/changelog.gz "$generated/doc/changelog.gz"
for program in "$root"/usr/bin/*; do
    name=$(basename "$program")
    expect_copy_of "usr/share/man/man1/$name.1.gz" "$generated/man/$name.1.gz"
done

icon_root=usr/share/icons/hicolor
expect_copy_of $icon_root/scalable/apps/rgb-led-control.svg "$source_dir/assets/icon/rgb-led-control.svg"
png=$icon_root/32x32/apps/rgb-led-control.png
if expect_copy_of $png "$source_dir/assets/icon/rgb-led-control-32.png"; then
    # A PNG's IHDR chunk holds width and height as big-endian 32-bit words at offset 16.
    size=$(od -An -tu1 -j16 -N8 "$root/$png" | tr -s ' ')
    [[ $size == " 0 0 0 32 0 0 0 32" ]] || fail "$png is not 32 x 32 (IHDR:$size)"
fi

# The launcher must start the installed program and find its icon by theme name.
if [[ -f $root/$desktop ]]; then
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$root/$desktop")
    [[ -x $root/usr/bin/$exec_name ]] || fail "desktop entry runs '$exec_name', not in usr/bin"
    icon_name=$(sed -n 's/^Icon=//p' "$root/$desktop")
    found=$(find "$root/$icon_root" -name "$icon_name.*" | wc -l)
    [[ $found -ge 2 ]] || fail "desktop entry icon '$icon_name' has $found installed sizes"
fi
if [[ -f $root/$metainfo ]]; then
    launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$root/$metainfo")
    [[ -f $root/$apps/$launchable ]] || fail "metainfo launches '$launchable', not installed"
    # It provides every program in bin, and only those.
    provided=$(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$root/$metainfo" | sort)
    installed=$(cd "$root/usr/bin" && ls | sort)
    [[ $provided == "$installed" ]] ||
        fail "metainfo provides binaries '$(echo $provided)', usr/bin holds '$(echo $installed)'"
    # Each screenshot is installed beside the documentation, a copy of docs/ of the size the
    # metainfo states.
    shots=usr/share/doc/rgb-led-control/screenshots
    images=$(sed -n 's:.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">.*/\([^/<]*\)</image>.*:\3 \1 \2:p' "$root/$metainfo")
    [[ -n $images ]] || fail "metainfo names no screenshot"
    while read -r image width height; do
        [[ -n $image ]] || continue
        expect_copy_of "$shots/$image" "$source_dir/docs/$image" || continue
        size=$(od -An -tu4 --endian=big -j16 -N8 "$root/$shots/$image" | tr -s ' ')
        [[ $size == " $width $height" ]] || fail "$shots/$image is${size}, metainfo says $width x $height"
    done <<<"$images"
fi

# Everything belongs under the prefix (or the rules directory, when that was set apart).
for top in "$root"/*; do
    name=$(basename "$top")
    [[ $name == usr || $name == "${rules_dir%%/*}" ]] || fail "installed outside usr/: $name"
done
writable=$(find "$root" -perm -o+w ! -type l)
[[ -z $writable ]] || fail "world-writable: $writable"

if [[ $failures -gt 0 ]]; then
    echo "installed files:"
    (cd "$root" && find . ! -type d | sort)
    exit 1
fi
echo "install layout under $root is complete"
