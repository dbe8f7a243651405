# SPDX-License-Identifier: MIT
# fish completion for rgb-led-ctl: commands, options, their fixed values, and --device from the
# boards rgb-led-ctl list finds.

function __rgb_led_ctl_boards
    command rgb-led-ctl list 2>/dev/null | string match -v -r '  not claimed$' | string replace -r ' .*' ''
end

set -l commands list set raw watch help
complete -c rgb-led-ctl -f
complete -c rgb-led-ctl -n "not __fish_seen_subcommand_from $commands" -a list -d 'List the boards'
complete -c rgb-led-ctl -n "not __fish_seen_subcommand_from $commands" -a set -d 'Set LEDs, levels, mode and speed'
complete -c rgb-led-ctl -n "not __fish_seen_subcommand_from $commands" -a raw -d 'Write 10 bytes as they are'
complete -c rgb-led-ctl -n "not __fish_seen_subcommand_from $commands" -a watch -d 'Print each input report'
complete -c rgb-led-ctl -n "not __fish_seen_subcommand_from $commands" -a help -d 'Print the help of a command'
complete -c rgb-led-ctl -n '__fish_seen_subcommand_from help; and not __fish_seen_subcommand_from list set raw watch' -a 'list set raw watch'

complete -c rgb-led-ctl -l device -x -a '(__rgb_led_ctl_boards)' -d 'Use the board at this hidraw node only'
complete -c rgb-led-ctl -l serial -x -d 'Use the board with this serial only'
complete -c rgb-led-ctl -l vid -x -d 'Vendor ID to look for, hexadecimal'
complete -c rgb-led-ctl -l pid -x -d 'Product ID to look for, hexadecimal'
complete -c rgb-led-ctl -l wait -x -d 'Wait up to this long for a board'
complete -c rgb-led-ctl -s q -l quiet -d 'Print no messages'
complete -c rgb-led-ctl -s v -l verbose -d 'Say what is going on'
complete -c rgb-led-ctl -s h -l help -d 'Print the help and exit'
complete -c rgb-led-ctl -n "not __fish_seen_subcommand_from $commands" -l version -d 'Print the version and exit'
complete -c rgb-led-ctl -n "not __fish_seen_subcommand_from $commands" -l help-all -d 'Print help for every command and exit'

complete -c rgb-led-ctl -n '__fish_seen_subcommand_from list watch set raw' -l json -d 'Output and messages as JSON'
complete -c rgb-led-ctl -n '__fish_seen_subcommand_from set raw' -l dry-run -d 'Print the bytes instead of writing them'
complete -c rgb-led-ctl -n '__fish_seen_subcommand_from set raw watch' -l direct -d 'The board itself, even when a panel drives it'
complete -c rgb-led-ctl -n '__fish_seen_subcommand_from set raw' -l fail-if-driven -d 'Write nothing when a panel drives the board'
complete -c rgb-led-ctl -n '__fish_seen_subcommand_from set' -l leds -x -a 'all none' -d 'The LEDs to light'
complete -c rgb-led-ctl -n '__fish_seen_subcommand_from set' -l color -x -a 'black white red green blue yellow cyan magenta orange purple' -d 'Red, green and blue at once: a name, RRGGBB or #RRGGBB'
complete -c rgb-led-ctl -n '__fish_seen_subcommand_from set' -l red -x -d 'Red level, 0-255'
complete -c rgb-led-ctl -n '__fish_seen_subcommand_from set' -l green -x -d 'Green level, 0-255'
complete -c rgb-led-ctl -n '__fish_seen_subcommand_from set' -l blue -x -d 'Blue level, 0-255'
complete -c rgb-led-ctl -n '__fish_seen_subcommand_from set' -l intensity -x -d 'Intensity level, 0-255'
complete -c rgb-led-ctl -n '__fish_seen_subcommand_from set' -l mode -x -a 'manual seq1 seq2' -d 'Mode'
complete -c rgb-led-ctl -n '__fish_seen_subcommand_from set' -l speed -x -d 'Sequence speed, 0-63'
complete -c rgb-led-ctl -n '__fish_seen_subcommand_from watch' -l count -x -d 'Stop after this many reports'
complete -c rgb-led-ctl -n '__fish_seen_subcommand_from watch' -l until -x -a 'pressed released' -d 'Stop at this switch state'
complete -c rgb-led-ctl -n '__fish_seen_subcommand_from watch' -l timeout -x -d 'Stop after this many seconds'
