# SPDX-License-Identifier: MIT
# Sourced by the guest scripts.
# wait_for SECONDS COMMAND...: retries COMMAND every 0.05 s until it succeeds; fails after
# SECONDS.
wait_for() {
    tries=$(($1 * 20))
    shift
    while ! "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep 0.05
    done
}
