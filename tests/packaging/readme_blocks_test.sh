#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Keeps the examples of the README and of the guides in docs/ true by running them. Most of its blocks cannot run here (they
# need root, a board, a build of their own or another system), so a block is checked only when
# an HTML comment on the line right before its opening fence asks for it:
#
#   <!-- readme-test -->             a sh block: run with bash from the source directory, with
#                                    the built programs on PATH and nothing on standard input;
#                                    it must exit 0 and print nothing on standard error.
#   <!-- readme-test: in FILE -->    any block: its code, comments and line breaks aside, is
#                                    written the same in FILE (relative to the source
#                                    directory), as an example copied from there must be.
#
# usage: readme_blocks_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build_dir=$2
failures=0
checked=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Code with comments (from " #" or a leading "#" on) dropped and white space squeezed.
squeezed() {
    sed -e 's/^[[:space:]]*#.*$//' -e 's/[[:space:]]#.*$//' | tr -s '[:space:]' ' ' |
        sed -e 's/^ //' -e 's/ $//'
}

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

path_with_programs=$build_dir/app:$build_dir/tools/ctl:$build_dir/tools/virtual-board:$PATH
documents=(README.md)
for guide in "$source_dir"/docs/*.md; do documents+=("docs/${guide##*/}"); done
for document in "${documents[@]}"; do
# Each marked block goes to $work/<n>.block; $work/manifest has "<n> <line> <language> <marker>"
# for it, language "none" when the marker is followed by no block.
awk -v dir="$work" '
    in_block && /^```[[:space:]]*$/ { in_block = 0; close(file); next }
    in_block { print > file; next }
    marker != "" {
        n++
        file = dir "/" n ".block"
        printf "" > file
        if (match($0, /^```[A-Za-z0-9]*/)) {
            print n, NR, substr($0, 4, RLENGTH - 3), marker > (dir "/manifest")
            in_block = 1
        } else {
            print n, NR - 1, "none", marker > (dir "/manifest")
        }
        marker = ""
        next
    }
    /^<!-- readme-test(: [^>]*)? -->[[:space:]]*$/ {
        marker = $0
        sub(/^<!-- readme-test:?[[:space:]]*/, "", marker)
        sub(/[[:space:]]*-->[[:space:]]*$/, "", marker)
        if (marker == "") marker = "run"
    }
' "$source_dir/$document"
touch "$work/manifest"

while read -r n line language marker; do
    checked=$((checked + 1))
    where="$document:$line"
    block=$work/$n.block
    if [[ $language == none ]]; then
        fail "$where: the marker is not followed by a code block"
    elif [[ $marker == run ]]; then
        if [[ $language != sh ]]; then
            fail "$where: only sh blocks can be run, this one is '$language'"
            continue
        fi
        (cd "$source_dir" && PATH=$path_with_programs bash "$block" </dev/null >"$work/out" 2>"$work/err")
        status=$?
        if [[ $status -ne 0 || -s $work/err ]]; then
            fail "$where: the block exits $status, saying:"
            sed 's/^/    /' "$work/err"
        else
            echo "$where: ran cleanly, printing $(wc -l <"$work/out") lines"
        fi
    elif [[ $marker == in\ * ]]; then
        file=$source_dir/${marker#in }
        if [[ ! -f $file ]]; then
            fail "$where: ${marker#in } does not exist"
        elif [[ "$(squeezed <"$file")" != *"$(squeezed <"$block")"* ]]; then
            fail "$where: the block is not written so in ${marker#in }:"
            sed 's/^/    /' "$block"
        else
            echo "$where: as in ${marker#in }"
        fi
    else
        fail "$where: unknown marker '$marker'"
    fi
done <"$work/manifest"
rm -f "$work"/manifest "$work"/*.block

done

[[ $checked -gt 0 ]] || fail "neither README.md nor docs/ marks a block for this test"
[[ $failures -eq 0 ]] || exit 1
echo "$checked marked blocks of README.md and docs/ hold"
