#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A screen reader's view of the running panel, through AT-SPI (pyatspi).

Finds the window "RGB LED Control", lists every control with its role and name, reads and sets
the red slider (the board must receive the new report), and follows the status texts through
their name-changed events while the board's switch is pressed and the board is unplugged.

Usage: screen_reader_client.py BOARD_LOG BOARD_COMMANDS
  BOARD_LOG       the virtual board's output ("report <hex>" for every report it received)
  BOARD_COMMANDS  the FIFO the virtual board reads its commands from
"""
import sys
import time

import pyatspi
from gi.repository import GLib

WINDOW = "RGB LED Control"
# (role, name) of controls a reader must find. Roles by their AT-SPI number, not their names,
# which at-spi2-core renames now and then ("push button" became "button" in 2.56).
EXPECTED = [
    (pyatspi.ROLE_SLIDER, "Red level"),
    (pyatspi.ROLE_SLIDER, "Green level"),
    (pyatspi.ROLE_SLIDER, "Blue level"),
    (pyatspi.ROLE_SLIDER, "Intensity level"),
    (pyatspi.ROLE_DIAL, "Sequence speed"),
    (pyatspi.ROLE_PUSH_BUTTON, "Send Messages"),
    (pyatspi.ROLE_PANEL, "Control"),
    (pyatspi.ROLE_RADIO_BUTTON, "Manual"),
    (pyatspi.ROLE_RADIO_BUTTON, "Sequence #1"),
    (pyatspi.ROLE_RADIO_BUTTON, "Sequence #2"),
    (pyatspi.ROLE_CHECK_BOX, "Send update when a control is changed"),
    (pyatspi.ROLE_CHECK_BOX, "LED0"),
    (pyatspi.ROLE_CHECK_BOX, "LED31"),
    (pyatspi.ROLE_LABEL, " RGB Demo Board Detected"),
]


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def pump(seconds, done):
    """Runs the GLib main context (where AT-SPI events arrive) until done() or the time is up."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        if done():
            return True
        time.sleep(0.05)
    return done()


def find_window():
    found = []

    def look():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            for child in app or []:
                if child is not None and child.name == WINDOW:
                    found.append(child)
                    return True
        return False

    if not pump(30, look):
        fail("no window %r on the accessibility bus" % WINDOW)
    return found[0]


def controls(window):
    listed = []

    def walk(obj):
        for child in obj:
            if child is None:
                continue
            listed.append(child)
            walk(child)

    walk(window)
    return listed


def fresh_name(obj):
    obj.clearCache()
    return obj.name


def board_received(log_path, report):
    with open(log_path) as log:
        return ("report " + report) in (line.strip() for line in log)


def tell_board(commands, command):
    with open(commands, "w") as fifo:
        fifo.write(command + "\n")


def main():
    log_path, commands = sys.argv[1], sys.argv[2]
    window = find_window()
    print("window: %s %r" % (window.getRoleName(), window.name))

    # Texts that change are heard as name changes. Listening from the start gives the
    # program's bridge time to learn of the listener before the first change.
    heard = []

    def on_name(event):
        heard.append(event.source_name)

    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")

    # Everything a reader can reach, with role and name; containers without a name of their
    # own ("filler") are no controls.
    listed = controls(window)
    for obj in listed:
        print("  %-13s %r" % (obj.getRoleName(), obj.name))
    seen = {(obj.getRole(), obj.name) for obj in listed}
    missing = [(str(role), name) for role, name in EXPECTED if (role, name) not in seen]
    if missing:
        fail("not found: %r" % missing)
    unnamed = [obj.getRoleName() for obj in listed if obj.getRole() != pyatspi.ROLE_FILLER and not obj.name]
    if unnamed:
        fail("controls without a name: %r" % unnamed)

    red = next(obj for obj in listed if obj.name == "Red level")
    value = red.queryValue()
    print("red slider: %g in %g..%g" % (value.currentValue, value.minimumValue, value.maximumValue))
    if (value.currentValue, value.minimumValue, value.maximumValue) != (0, 0, 255):
        fail("the red slider does not read 0 in 0..255")
    value.currentValue = 200
    if not pump(10, lambda: board_received(log_path, "00 00 ff ff ff ff c8 00 00 00")):
        fail("setting the red slider to 200 sent no report with red 0xC8")
    if red.queryValue().currentValue != 200:
        fail("the red slider reads %g after setting 200" % red.queryValue().currentValue)
    labels = [obj for obj in red.getRelationSet() if obj.getRelationType() == pyatspi.RELATION_LABELLED_BY]
    label_names = [fresh_name(rel.getTarget(i)) for rel in labels for i in range(rel.getNTargets())]
    print("red slider labelled by: %r" % label_names)
    if "0xC8" not in label_names:
        fail("the red slider is not labelled by its value label reading 0xC8")
    if not pump(10, lambda: "0xC8" in heard):
        fail("the value label's change to 0xC8 was not heard; heard %r" % heard)

    tell_board(commands, "press")
    if not pump(10, lambda: "SW5 Pressed" in heard):
        fail("no name change to 'SW5 Pressed' heard; heard %r" % heard)
    print("heard: 'SW5 Pressed'")

    status = next(obj for obj in listed if obj.name == " RGB Demo Board Detected")
    tell_board(commands, "unplug")
    gone = " RGB Demo Board not Detected"
    if not pump(15, lambda: gone in heard):
        fail("no name change to %r heard; heard %r, the status reads %r" % (gone, heard, fresh_name(status)))
    if fresh_name(status) != gone:
        fail("the status reads %r" % fresh_name(status))
    print("heard: %r" % gone)
    print("PASS: window found, %d controls named, red slider read and set, status changes heard"
          % len(listed))


if __name__ == "__main__":
    main()
