#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What scripts/install-deps.sh installs in each of its modes, on a machine where nothing is
# installed yet: apt-get, dpkg-query and the cross compiler are stand-ins that note what they
# were asked, and build-qt-mingw.sh beside the script notes that it ran.
# usage: install_deps_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/bin"
cp "$source_dir/scripts/install-deps.sh" "$work/scripts/"
printf '#!/bin/sh\necho built >>"%s/qt-built"\n' "$work" >"$work/scripts/build-qt-mingw.sh"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"  # nothing is installed
printf '#!/bin/sh\necho "$*" >>"%s/apt-get"\n' "$work" >"$work/bin/apt-get"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/x86_64-w64-mingw32-g++-posix"
# Root, as far as the script can tell, so that it takes no sudo: the stand-in apt-get runs.
printf '#!/bin/sh\n[ "$1" = -u ] && echo 0 && exit 0\nexec /usr/bin/id "$@"\n' >"$work/bin/id"
chmod +x "$work"/bin/* "$work/scripts/build-qt-mingw.sh"
for release in bookworm trixie; do
    printf 'VERSION_CODENAME=%s\n' "$release" >"$work/$release"
done

failures=0
# case ARGS | RELEASE | RGB_QT_MINGW | packages that must be installed | that must not | Qt built
cases=(
    "--run|bookworm||qt6-base-dev libhidapi-dev libudev-dev cmake xvfb help2man imagemagick|qemu-system-x86 wine64 nsis g++-mingw-w64-x86-64 clang-format-19 linux-image-amd64 fonts-liberation-sans-narrow|no"
    "|bookworm||qt6-base-dev xvfb|qemu-system-x86 wine64 nsis g++-mingw-w64-x86-64|no"
    "--run|trixie||qt6-base-dev fonts-liberation-sans-narrow|qemu-system-x86 wine64|no"
    "--test|bookworm||qt6-base-dev xvfb qemu-system-x86 wine64 nsis g++-mingw-w64-x86-64 clang-format-19|fonts-liberation-sans-narrow|yes"
    "--test|trixie|no|qemu-system-x86 fonts-liberation-sans-narrow||no"
)
for case in "${cases[@]}"; do
    IFS='|' read -r args release qt_mingw must must_not qt_built <<<"$case"
    rm -f "$work/apt-get" "$work/qt-built"
    # shellcheck disable=SC2086
    output=$(PATH="$work/bin:$PATH" RGB_OS_RELEASE="$work/$release" RGB_QT_MINGW=$qt_mingw \
        bash "$work/scripts/install-deps.sh" $args 2>&1)
    status=$?
    name="install-deps.sh ${args:-(no option)} on $release${qt_mingw:+ with RGB_QT_MINGW=$qt_mingw}"
    installed=" $(grep -h '^install' "$work/apt-get" 2>/dev/null | tr '\n' ' ') "
    problems=()
    [[ $status -eq 0 ]] || problems+=("exit status $status: $output")
    for package in $must; do
        [[ $installed == *" $package "* ]] || problems+=("did not install $package")
    done
    for package in $must_not; do
        [[ $installed != *" $package "* ]] || problems+=("installed $package")
    done
    built=no
    [[ -f $work/qt-built ]] && built=yes
    [[ $built == "$qt_built" ]] || problems+=("Qt for MinGW built: $built, expected $qt_built")
    # --list names the same set and installs nothing.
    rm -f "$work/apt-get"
    # shellcheck disable=SC2086
    listed=" $(PATH="$work/bin:$PATH" RGB_OS_RELEASE="$work/$release" \
        bash "$work/scripts/install-deps.sh" $args --list | tr '\n' ' ') "
    [[ ! -f $work/apt-get ]] || problems+=("--list ran apt-get")
    for package in $must; do
        [[ $listed == *" $package "* ]] || problems+=("--list does not name $package")
    done
    if [[ ${#problems[@]} -eq 0 ]]; then
        echo "PASS: $name"
    else
        failures=$((failures + 1))
        printf 'FAIL: %s:\n' "$name"
        printf '    %s\n' "${problems[@]}"
        echo "    apt-get was asked:${installed}"
    fi
done
[[ $failures -eq 0 ]]
