# SPDX-License-Identifier: MIT
# Sourced by the packaging checks: failure counting and the options that describe a build.
#
# parse_layout_options [--source DIR] [--build DIR] [--rules-dir DIR]
#                      [--no-version-option PROGRAM]...
#   --source             the project's source directory
#   --build              its build directory, holding the generated files
#   --rules-dir          udev rules directory as installed, relative to the root (usr/lib/udev/rules.d)
#   --no-version-option  PROGRAM does not answer --version yet (may be repeated)
# Sets source_dir, build_dir, rules_dir and programs_without_version.

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

parse_layout_options() {
    source_dir=
    build_dir=
    rules_dir=
    programs_without_version=()
    while [[ $# -gt 0 ]]; do
        case $1 in
        --source) source_dir=$2 && shift ;;
        --build) build_dir=$2 && shift ;;
        --rules-dir) rules_dir=$2 && shift ;;
        --no-version-option) programs_without_version+=("$2") && shift ;;
        *) echo "unknown argument: $1" >&2 && exit 2 ;;
        esac
        shift
    done
}
