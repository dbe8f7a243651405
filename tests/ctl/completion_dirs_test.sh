#!/bin/sh
# SPDX-License-Identifier: MIT
# Installed below /usr (the package) and below /usr/local (cmake --install), rgb-led-ctl's
# completions land where each shell looks without any setting: zsh's default fpath, fish's
# default fish_complete_path (below /usr/local: once XDG_DATA_DIRS names /usr/local/share, as
# desktop sessions set it; the README gives the line otherwise).
# Usage: completion_dirs_test.sh BUILD_DIR
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# installed PREFIX FILE: the directory (as the running system would see it) holding FILE
installed() {
    rm -rf "$work/root"
    DESTDIR=$work/root cmake --install "$build" --component ctl_completions --prefix "$1" \
        >"$work/log" 2>&1 || { cat "$work/log"; return 1; }
    found=$(find "$work/root" -name "$2")
    [ -n "$found" ] || return 1
    dirname "${found#"$work/root"}"
}

shells=0
for prefix in /usr /usr/local; do
    if command -v zsh >/dev/null; then
        shells=$((shells + 1))
        dir=$(installed $prefix _rgb-led-ctl) || fail "$prefix: no zsh completion installed"
        zsh -f -c 'print -l $fpath' | grep -qxF -- "$dir" ||
            fail "$prefix: zsh's fpath has no $dir: $(zsh -f -c 'print $fpath')"
    fi
    if command -v fish >/dev/null; then
        shells=$((shells + 1))
        dir=$(installed $prefix rgb-led-ctl.fish) || fail "$prefix: no fish completion installed"
        paths=$(env XDG_DATA_DIRS=/usr/local/share:/usr/share HOME="$work" \
            fish -c 'printf "%s\n" $fish_complete_path')
        printf '%s\n' "$paths" | grep -qxF -- "$dir" ||
            fail "$prefix: fish_complete_path has no $dir: $(echo $paths)"
    fi
    dir=$(installed $prefix rgb-led-ctl) || fail "$prefix: no bash completion installed"
    [ "$dir" = "$prefix/share/bash-completion/completions" ] ||
        fail "$prefix: the bash completion is in $dir, where bash-completion does not look"
done
[ $shells -gt 0 ] || { echo "SKIP: neither zsh nor fish is installed" && exit 77; }
[ $failures -eq 0 ] || exit 1
echo "the completions are installed where zsh, fish and bash-completion look"
