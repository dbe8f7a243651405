#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bash completion of rgb-led-ctl offers, for the program and for each of its commands, every
# option that command's --help lists (the program's own options too, after a command; --json
# only there): also after option values and a raw report's bytes, and not the options of
# another command.
# Usage: bash_completion_test.sh CTL COMPLETION_FILE
set -uo pipefail
ctl=$1
# shellcheck source=/dev/null
source "$2" || { echo "FAIL: $2 does not load" && exit 1; }
failures=0

# The options a --help text lists, one a line: "-h,--help  Print..." gives -h and --help.
options_of() {
    "$ctl" "$@" --help | sed -n '/^Options:/,/^$/p' | grep -oE '^  (-[a-zA-Z],)?--[a-z-]+' |
        tr -d ' ' | tr ',' '\n'
}
# What bash offers for the last word of the command line WORDS... (the last may be empty).
offers() {
    COMP_WORDS=(rgb-led-ctl "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _rgb_led_ctl
    printf '%s\n' "${COMPREPLY[@]}"
}

mapfile -t program_options < <(options_of | grep -vx -- --version)
[[ ${#program_options[@]} -ge 10 ]] ||
    { echo "FAIL: rgb-led-ctl --help lists no options" && exit 1; }

# command | the words before the one being completed (before "--")
while IFS='|' read -r command before; do
    read -ra words <<<"$before"
    mapfile -t wanted < <({
        if [[ -n $command ]]; then
            options_of "$command" && printf '%s\n' "${program_options[@]}"
        else # --json goes with the command, as in the other shells' completions
            options_of | grep -vx -- --json
        fi
    } | sort -u)
    offered=$(offers "${words[@]}" -)
    for option in "${wanted[@]}"; do
        grep -qxF -- "$option" <<<"$offered" || {
            echo "FAIL: rgb-led-ctl $before -<TAB> does not offer $option"
            failures=$((failures + 1))
        }
    done
done <<TABLE
|
|--serial A1 --wait 5
list|list
set|set --red 255
set|--device /dev/hidraw0 set
raw|raw
raw|raw 00 00 ff ff ff ff 00 00 00
raw|--serial A1 raw 0000ffffffff00000000
raw|--serial watch raw
raw|-q raw --dry-run
watch|--wait 5 watch --count 2
TABLE

# Another command's options are not offered: raw writes bytes as given, watch writes nothing.
# command line | an option it must not offer
while IFS='|' read -r before option; do
    read -ra words <<<"$before"
    offers "${words[@]}" - | grep -qxF -- "$option" &&
        { echo "FAIL: rgb-led-ctl $before -<TAB> offers $option" && failures=$((failures + 1)); }
done <<TABLE
raw|--leds
raw 00|--red
watch|--dry-run
list|--count
TABLE

# A partly typed option is completed, after a raw report's bytes as well.
for line in "raw --dr|--dry-run" "raw 00 00 --j|--json" "raw --ser|--serial"; do
    read -ra words <<<"${line%|*}"
    [[ $(offers "${words[@]}") == "${line#*|}" ]] ||
        { echo "FAIL: rgb-led-ctl ${line%|*}<TAB> offers: $(offers "${words[@]}" | tr '\n' ' ')" &&
            failures=$((failures + 1)); }
done
[[ $failures -eq 0 ]] || exit 1
echo "bash completion offers every command's options"
