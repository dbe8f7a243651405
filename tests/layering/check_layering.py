#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails on an #include that goes against the rooms' order.

app -> ui -> board core; each system's back end (board/linux, board/windows) -> board core;
tools -> board (core and back ends). The board core takes nothing from a back end, and plain
C++ (board/, tools/) no Qt header. Tests and benches may take anything.

check_layering.py ROOT      checks the sources below ROOT
check_layering.py --planted checks that each planted wrong include is caught
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
SOURCES = ("*.h", "*.cpp")
# Headers of the libraries each back end keeps to itself.
SYSTEM_HEADERS = re.compile(r"^(hidapi\.h|libudev\.h|windows\.h|setupapi\.h|hidsdi\.h|dbt\.h)$",
                            re.IGNORECASE)
QT_HEADER = re.compile(r"^Q[A-Za-z]*(/|$)|^qt[a-z]*/|^ui_.*\.h$")


def room_of(path):
    """The room a repository-relative path belongs to, or None outside every room."""
    parts = Path(path).parts
    if not parts:
        return None
    if parts[0] == "board":
        if len(parts) > 2 and parts[1] in ("linux", "windows"):
            return "board/" + parts[1]
        return "board core" if len(parts) == 2 else None
    if parts[0] in ("ui", "app"):
        return parts[0]
    if parts[0] == "tools" and len(parts) > 2:
        return "tools/" + parts[1]
    return None


def allowed(source_room, target_room):
    if target_room is None or target_room == source_room:
        return True
    if source_room == "board core":
        return False
    if source_room.startswith("board/"):
        return target_room == "board core"
    if source_room == "ui":
        return target_room == "board core"
    if source_room == "app":
        return target_room in ("ui", "board core")
    if source_room.startswith("tools/"):
        return target_room.startswith("board")
    return True


def resolve(including, name, exists):
    """The repository-relative path a quoted include names: beside the file, else from ROOT."""
    beside = (Path(including).parent / name).as_posix()
    return beside if exists(beside) else name


def problems_in(path, text, exists):
    source_room = room_of(path)
    if source_room is None:
        return []
    found = []
    plain = source_room.startswith("board") or source_room.startswith("tools/")
    for match in INCLUDE.finditer(text):
        kind, name = match.groups()
        line = text.count("\n", 0, match.start()) + 1
        where = f"{path}:{line}: #include {kind}{name}{'>' if kind == '<' else kind}"
        if plain and QT_HEADER.search(name):
            found.append(f"{where}: a Qt header in plain C++ ({source_room})")
            continue
        if source_room == "board core" and SYSTEM_HEADERS.match(name):
            found.append(f"{where}: a system library in the board core")
            continue
        if kind != '"':
            continue
        target_room = room_of(resolve(path, name, exists))
        if not allowed(source_room, target_room):
            found.append(f"{where}: {source_room} may not include {target_room}")
    return found


def check_tree(root):
    root = Path(root)
    found = []
    for top in ("board", "ui", "app", "tools"):
        for pattern in SOURCES:
            for file in sorted((root / top).rglob(pattern)):
                relative = file.relative_to(root).as_posix()
                found += problems_in(relative, file.read_text(encoding="utf-8"),
                                     lambda p: (root / p).is_file())
    return found


# Each wrong include, where it is planted, and the files that exist for it to name.
PLANTED = [
    ("ui including app", "ui/main_window.cpp", '#include "app/command_line.h"\n',
     {"app/command_line.h"}),
    ("board core including its back end", "board/device_link.cpp",
     '#include "linux/hidraw_handle.h"\n', {"board/linux/hidraw_handle.h"}),
    ("one back end including the other", "board/windows/system_factory.cpp",
     '#include "board/linux/udev_watcher.h"\n', {"board/linux/udev_watcher.h"}),
    ("tools including ui", "tools/ctl/set_report.cpp", '#include "ui/link_status.h"\n',
     {"ui/link_status.h"}),
    ("a Qt header in the board core", "board/control_report.h", "#include <QString>\n", set()),
    ("a Qt header in tools", "tools/ctl/main.cpp", "#include <QtCore/QString>\n", set()),
    ("a system library in the board core", "board/hid_controller.cpp", "#include <hidapi.h>\n",
     set()),
    ("board core including ui", "board/event_loop.h", '#include "ui/qt_event_loop.h"\n',
     {"ui/qt_event_loop.h"}),
]
# Includes that keep to the order, which must pass.
RIGHT = [
    ("app including ui and the core", "app/main.cpp",
     '#include "ui/main_window.h"\n#include "board/system_factory.h"\n#include <QApplication>\n',
     {"ui/main_window.h", "board/system_factory.h"}),
    ("a back end including the core, beside and from the root", "board/linux/hidapi_backend.cpp",
     '#include "hidraw_handle.h"\n#include "board/hid_backend.h"\n#include <hidapi.h>\n',
     {"board/linux/hidraw_handle.h", "board/hid_backend.h"}),
    ("tools including a back end", "tools/ctl/command_line.cpp",
     '#include "board/linux/no_permission_advice.h"\n', {"board/linux/no_permission_advice.h"}),
]


def check_planted():
    failures = []
    for name, path, text, present in PLANTED:
        if not problems_in(path, text, present.__contains__):
            failures.append(f"not caught: {name} ({path}: {text.strip()})")
    for name, path, text, present in RIGHT:
        found = problems_in(path, text, present.__contains__)
        if found:
            failures.append(f"wrongly refused: {name}: {found}")
    return failures


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    found = check_planted() if argv[1] == "--planted" else check_tree(argv[1])
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
