#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the built project into a staging root, as a package build would, and checks the
# layout there.
# usage: staged_install_test.sh CMAKE BUILD_DIR [check_install_layout.sh options...]
set -euo pipefail

cmake=$1
build_dir=$2
shift 2

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR=$stage/root "$cmake" --install "$build_dir" --prefix /usr >"$stage/install.log" ||
    { cat "$stage/install.log"; exit 1; }
"$(dirname "$0")/check_install_layout.sh" "$stage/root" "$@"
