#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a C++ source of the project is not formatted as .clang-format says.
set -euo pipefail
cd "$1"
# One version on every Debian release: formatting differs between clang-format versions.
formatter=clang-format-19
command -v "${formatter}" >/dev/null || { echo "${formatter} is not installed"; exit 77; }
find app board endpoint ui tools tests bench -name '*.cpp' -o -name '*.h' | sort |
    xargs "${formatter}" --dry-run -Werror
