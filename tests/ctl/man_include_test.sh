#!/bin/sh
# SPDX-License-Identifier: MIT
# The manual page's include file describes every subcommand and every option that the
# subcommands' --help lists, so the page does not fall behind the program.
# Usage: man_include_test.sh CTL H2M
set -u
ctl=$1
h2m=$2
failures=0
for sub in list set raw watch; do
    grep -q "^\.B $sub " "$h2m" || { echo "FAIL: $h2m does not describe '$sub'"; failures=$((failures + 1)); }
    for option in $("$ctl" "$sub" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
        case $option in --help | --help-all) continue ;; esac
        roff=$(printf '%s' "$option" | sed 's/-/\\-/g')
        grep -qF -- "$roff" "$h2m" || {
            echo "FAIL: $h2m does not mention $sub $option"
            failures=$((failures + 1))
        }
    done
done
[ $failures -eq 0 ] && echo "every subcommand and option is in $h2m"
[ $failures -eq 0 ]
