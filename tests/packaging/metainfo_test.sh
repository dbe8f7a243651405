#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# --strict fails on every issue above pedantic level, infos included.
# usage: metainfo_test.sh METAINFO_FILE
set -euo pipefail
command -v appstreamcli >/dev/null || { echo "SKIP: appstreamcli (appstream) is not installed" && exit 77; }
appstreamcli validate --no-net --strict --explain "$1"
