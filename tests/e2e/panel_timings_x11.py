#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# In the guest, on an X server: how quickly a panel (the Linux one, or the Windows one under
# Wine: both are X windows there) answers, driven alike through the X server (XTEST input, the
# window's pixels): start -> first report, click -> board, press -> label, plug -> claimed,
# each the median of several rounds. Only libX11 and libXtst, through ctypes.
# Usage: panel_timings_x11.py NAME BOARD_FIFO BOARD_LOG PANEL_COMMAND...
# Prints "NAME: what: median N ms (all: ...)" lines.
import ctypes
import statistics
import subprocess
import sys
import time

ROUNDS = 5
WIDTH, HEIGHT = 627, 364  # the window's client area at 96 dpi
BAR = (600, 355)  # a point of the status bar clear of its text
SWITCH = (12, 196)  # a point of the switch label clear of its text
LED0 = (23, 40)
GREEN, RED, CREAM = 0x008000, 0xFF0000, 0xFFFBF0
DEFAULT = "report 00 00 ff ff ff ff 00 00 00 00"

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.c_void_p]
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
    [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

display = x11.XOpenDisplay(None)
root = x11.XDefaultRootWindow(display)


def panel_windows(window, found):
    """The windows, under @p window, of about the panel's size (Wine's may carry a frame)."""
    if window != root and client_origin(window):
        found.append(window)
    root_ret, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if x11.XQueryTree(display, window, ctypes.byref(root_ret), ctypes.byref(parent),
                      ctypes.byref(children), ctypes.byref(count)):
        for i in range(count.value):
            panel_windows(children[i], found)


def client_origin(window):
    """The client area's top left on the root: a Wine window may carry its own frame."""
    r = ctypes.c_ulong()
    x, y = ctypes.c_int(), ctypes.c_int()
    w, h, b, d = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
    x11.XGetGeometry(display, window, ctypes.byref(r), ctypes.byref(x), ctypes.byref(y),
                     ctypes.byref(w), ctypes.byref(h), ctypes.byref(b), ctypes.byref(d))
    if not (WIDTH <= w.value <= WIDTH + 40 and HEIGHT <= h.value <= HEIGHT + 80):
        return None
    side = (w.value - WIDTH) // 2
    rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    x11.XTranslateCoordinates(display, window, root, side, h.value - HEIGHT - side,
                              ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(child))
    return rx.value, ry.value


def pixel(origin, point):
    image = x11.XGetImage(display, root, origin[0] + point[0], origin[1] + point[1], 1, 1,
                          0xFFFFFFFF, 2)
    value = x11.XGetPixel(image, 0, 0) & 0xFFFFFF
    x11.XDestroyImage(image)
    return value


def click(origin, point):
    xtst.XTestFakeMotionEvent(display, -1, origin[0] + point[0], origin[1] + point[1], 0)
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XFlush(display)


def log_count(path, line):
    with open(path) as log:
        return sum(1 for each in log if each.rstrip("\n") == line)


def until(done, limit=30.0):
    end = time.monotonic() + limit
    while not done():
        if time.monotonic() > end:
            raise SystemExit("timed out")
        time.sleep(0.002)
    return time.monotonic()


def board(fifo, command):
    with open(fifo, "w") as f:
        f.write(command + "\n")


def main():
    name, fifo, log, command = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    figures = {"start -> first report": [], "click -> board": [], "press -> label": [],
               "plug -> claimed": []}
    for _ in range(ROUNDS):
        before = log_count(log, DEFAULT)
        started = time.monotonic()
        panel = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        figures["start -> first report"].append(until(lambda: log_count(log, DEFAULT) > before) - started)
        found = []
        until(lambda: (found.clear(), panel_windows(root, found), found)[-1] != [])
        origin = client_origin(found[0])
        until(lambda: pixel(origin, BAR) == GREEN)
        time.sleep(0.5)  # painted and idle
        cleared = "report 00 00 fe ff ff ff 00 00 00 00"
        seen = log_count(log, cleared)
        clicked = time.monotonic()
        click(origin, LED0)
        figures["click -> board"].append(until(lambda: log_count(log, cleared) > seen) - clicked)
        pressed = time.monotonic()
        board(fifo, "press")
        figures["press -> label"].append(until(lambda: pixel(origin, SWITCH) == RED) - pressed)
        board(fifo, "release")
        until(lambda: pixel(origin, SWITCH) == CREAM)
        board(fifo, "unplug")
        until(lambda: pixel(origin, BAR) == RED)
        plugged = time.monotonic()
        board(fifo, "plug")
        figures["plug -> claimed"].append(until(lambda: pixel(origin, BAR) == GREEN) - plugged)
        panel.terminate()
        panel.wait()
        time.sleep(0.5)
    for what, values in figures.items():
        ms = [round(v * 1000, 1) for v in values]
        print(f"{name}: {what}: median {statistics.median(ms):.1f} ms (all: {' '.join(map(str, ms))})")


main()
