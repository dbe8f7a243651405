#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the panel and starts it. Without a display it runs on a
# virtual X server (Xvfb), so it starts on a headless machine too.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target rgb-led-control
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display: starting the panel on a virtual X server (xvfb-run)." >&2
    exec xvfb-run -a build/release/app/rgb-led-control "$@"
fi
exec build/release/app/rgb-led-control "$@"
