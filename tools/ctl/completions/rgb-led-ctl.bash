# SPDX-License-Identifier: MIT
# bash completion for rgb-led-ctl: commands, options, their fixed values, and --device from the
# boards rgb-led-ctl list finds.

_rgb_led_ctl_boards() {
    # The first word of each board line; look-alikes ("not claimed") are not boards.
    command rgb-led-ctl list 2>/dev/null | while read -r path rest; do
        case $rest in *"  not claimed") ;; *) printf '%s\n' "$path" ;; esac
    done
}

_rgb_led_ctl() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local common="--device --serial --vid --pid --wait -q --quiet -v --verbose -h --help --help-all"
    local command="" word i
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
        --device | --serial | --vid | --pid | --wait) ((i++)) ;;
        list | set | raw | watch | help) command=$word && break ;;
        esac
    done

    local values=""
    case $prev in
    --device)
        mapfile -t COMPREPLY < <(compgen -W "$(_rgb_led_ctl_boards)" -- "$cur")
        return
        ;;
    --mode) values="manual seq1 seq2" ;;
    --until) values="pressed released" ;;
    --color) values="black white red green blue yellow cyan magenta orange purple" ;;
    --leds) values="all none" ;;
    --serial | --vid | --pid | --wait | --red | --green | --blue | --intensity | --speed | --count | \
        --timeout)
        COMPREPLY=()
        return
        ;;
    esac
    if [[ -n $values ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur")
        return
    fi

    local words
    case $command in
    "") words="list set raw watch help $common --version" ;;
    help) words="list set raw watch" ;;
    list) words="--json $common" ;;
    set) words="--leds --color --red --green --blue --intensity --mode --speed --dry-run --direct --fail-if-driven --json $common" ;;
    raw) words="--dry-run --direct --fail-if-driven --json $common" ;;
    watch) words="--json --count --until --timeout --direct $common" ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
}
complete -F _rgb_led_ctl rgb-led-ctl
