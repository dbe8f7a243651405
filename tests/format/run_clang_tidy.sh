#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs clang-tidy, with the checks of .clang-tidy, on every program source the build compiles
# (board/, ui/, app/, tools/), and fails on any finding.
# Usage: run_clang_tidy.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build_dir=$2
tidy=
for candidate in clang-tidy-19 clang-tidy; do
    if command -v "$candidate" >/dev/null; then
        tidy=$candidate
        break
    fi
done
[ -n "$tidy" ] || { echo "clang-tidy is not installed (package clang-tidy)"; exit 77; }
[ -f "$build_dir/compile_commands.json" ] || { echo "no compile_commands.json in $build_dir"; exit 1; }
jobs=$(nproc)
jobs=$(( jobs > 8 ? 4 : (jobs + 1) / 2 ))
python3 - "$source_dir" "$build_dir/compile_commands.json" <<'PY' >"$build_dir/clang-tidy-files"
import json, os, sys
root = os.path.realpath(sys.argv[1])
rooms = tuple(os.path.join(root, room) + os.sep for room in ("board", "ui", "app", "tools"))
files = {os.path.realpath(entry["file"]) for entry in json.load(open(sys.argv[2]))}
print("\n".join(sorted(f for f in files if f.startswith(rooms))))
PY
echo "$tidy: $(wc -l <"$build_dir/clang-tidy-files") files"
# Findings are errors (WarningsAsErrors in .clang-tidy): any one makes clang-tidy fail.
xargs -P "$jobs" -n 2 "$tidy" -p "$build_dir" --quiet <"$build_dir/clang-tidy-files" 2>/dev/null
