#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds and runs the whole test suite: a release build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build (every test, the real-kernel suite
# included, but the guest runs that only print figures), a ThreadSanitizer build of the
# threaded parts, and the Windows cross build's tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

for preset in release debug tsan windows; do
    echo "=== ${preset}: configure and build"
    cmake --preset "${preset}" >/dev/null
    cmake --build --preset "${preset}" -j "${jobs}"
done

echo "=== release: every test"
ctest --preset release -j "${jobs}"
echo "=== debug (ASan, UBSan): every test"
ctest --preset debug -j "${jobs}"
echo "=== tsan: the threaded parts"
ctest --preset tsan -j "${jobs}"
echo "=== windows (mingw-w64, under Wine): the tests that need no Qt"
ctest --preset windows -j "${jobs}"
