# SPDX-License-Identifier: MIT
# Sourced by the guest scripts that count their checks: "pass WHAT", "fail WHAT", and
# $failures, the number of checks failed so far.
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass() { echo "PASS: $*"; }
