#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a C++ source of the project is not formatted as .clang-format says.
set -euo pipefail
cd "$1"
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 77; }
find app board ui tools tests bench -name '*.cpp' -o -name '*.h' | sort |
    xargs clang-format --dry-run -Werror
