# SPDX-License-Identifier: MIT
# Types LINE into an interactive zsh with the completions in FPATH_DIR, asks it to list the
# choices there (list-choices, as Ctrl-D does) and prints what it listed.
# usage: zsh -f zsh_complete.zsh FPATH_DIR LINE
zmodload zsh/zpty || exit 2
zmodload zsh/datetime
dir=$1
line=$2
read_until() {  # read_until MARK: what the shell prints up to MARK, within 20 s
    local chunk deadline=$((EPOCHREALTIME + 20))
    got=''
    while ((EPOCHREALTIME < deadline)); do
        while zpty -r -t z chunk; do got+=$chunk; done
        [[ $got == *$1* ]] && return 0
        sleep 0.05
    done
    return 1
}
zpty z env PATH="$PATH" TERM=dumb zsh -f -i
zpty -w z "PS1='P> '; fpath=($dir \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z 'bindkey "^T" list-choices; print $((6*7))READY'
read_until 42READY || exit 3
zpty -w -n z "$line"$'\x14'
read_until "P> $line" || exit 4   # the line again under the list
shown=$got
zpty -w -n z $'\x15'
zpty -w z 'print $((6*7))END'
read_until 42END || exit 5
zpty -d z
list=${shown#*"$line"}
list=${list%%"P> $line"*}
print -r -- ${list//$'\r'/}
