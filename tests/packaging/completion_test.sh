#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# rgb-led-ctl's completions, each driven in its own shell: bash (the completion function, as
# readline calls it), zsh (typed into an interactive shell, its choices listed) and fish
# (complete -C). Commands, options per command, the values of --mode and --until, and
# --device from the boards `rgb-led-ctl list` finds: a stand-in rgb-led-ctl earlier on PATH
# lists two boards and a look-alike, which must not be offered.
# usage: completion_test.sh COMPLETIONS_DIR
set -uo pipefail

dir=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

mkdir "$work/bin"
cat >"$work/bin/rgb-led-ctl" <<'STANDIN'
#!/bin/sh
[ "$1" = list ] || exit 2
echo '/dev/hidraw3  0003:1FC9:0003.0001  1fc9:0003  manufacturer ""  product ""  serial "A1"  ok'
echo '/dev/hidraw7  0003:1FC9:0003.0002  1fc9:0003  manufacturer ""  product ""  serial "B2"  no permission'
echo '/dev/hidraw5  0003:1FC9:0004.0003  1fc9:0004  manufacturer ""  product ""  serial ""  not claimed'
STANDIN
chmod +x "$work/bin/rgb-led-ctl"
export PATH=$work/bin:$PATH

# The words each shell offers for LINE (the last word is being completed), one a line.
offered_bash() {
    bash --norc --noprofile -c '
        source "$1/rgb-led-ctl.bash" || exit 1
        complete -p rgb-led-ctl >/dev/null || exit 1
        read -ra COMP_WORDS <<<"$2"
        [[ $2 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=$2
        COMP_POINT=${#2}
        _rgb_led_ctl
        printf "%s\n" "${COMPREPLY[@]}"' bash "$dir" "$1"
}
offered_zsh() {
    zsh -f "$here/zsh_complete.zsh" "$dir" "$1" | tr -s ' \t' '\n\n' | grep -v -e '^--$' -e '^$'
}
offered_fish() {
    fish --no-config -c 'source $argv[1]/rgb-led-ctl.fish; and complete -C $argv[2]' "$dir" "$1" |
        cut -f1
}

# line | every one of these is offered | none of these is
cases=$(
    cat <<'TABLE'
rgb-led-ctl |list set raw watch help|--json --leds
rgb-led-ctl help |list set raw watch|--json --leds help
rgb-led-ctl w|watch|list set
rgb-led-ctl set --mode |manual seq1 seq2|pressed --leds
rgb-led-ctl watch --until |pressed released|manual
rgb-led-ctl set --|--leds --color --red --intensity --mode --speed --dry-run --json --device --serial|--until --count --timeout
rgb-led-ctl set --color |orange purple white|manual pressed
rgb-led-ctl set --color o|orange|purple
rgb-led-ctl raw --|--dry-run --json|--leds --color
rgb-led-ctl watch --|--json --count --until --timeout --device --serial --wait|--leds --dry-run --color
rgb-led-ctl list --|--json --serial|--dry-run --leds
rgb-led-ctl --wait 3 set --m|--mode|--json
rgb-led-ctl --device |/dev/hidraw3 /dev/hidraw7|/dev/hidraw5 list
rgb-led-ctl watch --device /dev/hidraw|/dev/hidraw3 /dev/hidraw7|/dev/hidraw5
TABLE
)

shells=0
for shell in bash zsh fish; do
    if ! command -v $shell >/dev/null; then
        echo "SKIP: $shell is not installed (scripts/install-deps.sh --test installs it)"
        continue
    fi
    shells=$((shells + 1))
    while IFS='|' read -r line wanted unwanted; do
        offered=$(offered_$shell "$line" 2>"$work/err") || fail "$shell: '$line': $(cat "$work/err")"
        for word in $wanted; do
            grep -qxF -- "$word" <<<"$offered" || fail "$shell: '$line' does not offer $word: $(echo $offered)"
        done
        for word in $unwanted; do
            grep -qxF -- "$word" <<<"$offered" && fail "$shell: '$line' offers $word"
        done
    done <<<"$cases"
done
[[ $shells -gt 0 ]] || exit 77
[[ $failures -eq 0 ]] || exit 1
echo "the completions of $shells shells offer what they should"
