#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when a path that docs/design.md or CONTRIBUTING.md names is gone.

check_doc_paths.py ROOT: every `quoted` word of those files that contains a slash (a file or a
folder of the repository, such as `board/hid_controller.h` or `ui/widgets/`) must exist.
"""
import re
import sys
from pathlib import Path

DOCS = ("docs/design.md", "CONTRIBUTING.md")
QUOTED = re.compile(r"`([^`\s]+)`")


def named_paths(text):
    for word in QUOTED.findall(text):
        # Not the repository's: options, variables, the system's files and the build's.
        if "/" not in word or "<" in word or word.startswith(("-", "$", "http", "/", "build/")):
            continue
        yield word


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = Path(argv[1])
    missing = []
    for doc in DOCS:
        text = (root / doc).read_text(encoding="utf-8")
        for path in named_paths(text):
            if not (root / path).exists():
                missing.append(f"{doc}: `{path}` is gone")
    for line in missing:
        print(line)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
