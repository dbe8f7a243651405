#!/usr/bin/env bash
# Installs what is missing, builds the panel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target rgb-led-control
exec build/release/app/rgb-led-control "$@"
