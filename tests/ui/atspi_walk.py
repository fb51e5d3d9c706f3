#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader finds over AT-SPI: every focusable, showing object has a name.

    atspi_walk.py ATSPI_WINDOWS

Run it on a session bus of its own (ctest starts it under dbus-run-session). It starts Xvfb on a
free display, then ATSPI_WINDOWS (tests/ui/AtspiWindows.cpp) with Qt's accessibility switched on,
and walks each window that program shows over the accessibility bus, as Orca would see it. It
prints every object that the keyboard can reach but that has no name, and fails if there is one.

An object counts as named when its own name is not blank, or when an object it is labelled by has a
name: Qt names a list box by its current item and points to its label with a relation.
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

WAIT_SECONDS = int(os.environ.get("ATSPI_WAIT", "120"))  # only guards against a hang: a busy machine takes longer, never fails for it
MAX_DEPTH = 40
WINDOWS = 10  # the main window, the tray menu, six dialogs, the channel dialog's sensors page, History
MENU_ITEMS = (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM)


# The objects that took the focus, as the accessibility bus reported them: the way to a popup menu,
# which is no child of the application (Qt leaves popups out of its top-level objects), and which a
# screen reader too meets through the focus of its items.
FOCUSED = []


def on_focus(event):
    if event.detail1 == 1 and event.source is not None:
        FOCUSED.append(event.source)


def wait_for(what, condition):
    deadline = time.monotonic() + WAIT_SECONDS
    context = GLib.MainContext.default()
    while True:
        while context.pending():
            context.iteration(False)
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(0.05)


def start_display():
    """Xvfb on a display number it picks itself; returns the process and the display's name."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_end,),
        stderr=subprocess.DEVNULL,
    )
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


def named(node):
    if node.name and node.name.strip():
        return True
    for relation in node.getRelationSet():
        if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
            continue
        for k in range(relation.getNTargets()):
            target = relation.getTarget(k)
            if target is not None and target.name and target.name.strip():
                return True
    return False


def describe(path):
    return " > ".join(f"{node.getRoleName()} {node.name!r}" for node in path)


def walk(node, path, found):
    """Counts the showing objects below node that the keyboard reaches, and notes the unnamed ones."""
    if node is None or len(path) > MAX_DEPTH:
        return
    states = node.getState()
    if not states.contains(pyatspi.STATE_SHOWING):
        return
    path = path + [node]
    # A menu's items take no focus of their own, but the keyboard reaches each one.
    if states.contains(pyatspi.STATE_FOCUSABLE) or node.getRole() in MENU_ITEMS:
        found["focusable"] += 1
        if not named(node):
            found["unnamed"].append(describe(path))
    for child in node:
        walk(child, path, found)


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for k in range(desktop.childCount):
        app = desktop.getChildAtIndex(k)
        if app is not None and app.name == name:
            return app
    return None


def shown_window(app, title):
    """The application's showing top-level object with that title."""
    for window in app:
        if window is None or not window.getState().contains(pyatspi.STATE_SHOWING):
            continue
        if window.name == title:
            return window
    return None


def shown_menu():
    """The showing menu whose item took the focus last."""
    for item in reversed(FOCUSED):
        menu = item.parent
        if (
            menu is not None
            and menu.getRole() in (pyatspi.ROLE_POPUP_MENU, pyatspi.ROLE_MENU)
            and menu.getState().contains(pyatspi.STATE_SHOWING)
        ):
            return menu
    return None


def main():
    program = sys.argv[1]
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    xvfb, display = start_display()
    env = dict(
        os.environ,
        DISPLAY=display,
        QT_QPA_PLATFORM="xcb",
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
        QT_ACCESSIBILITY="1",
    )
    env.pop("WAYLAND_DISPLAY", None)
    windows = subprocess.Popen(
        [program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True, bufsize=1
    )
    failures = []
    walked = 0
    try:
        while True:
            line = windows.stdout.readline()
            if not line:
                raise RuntimeError(f"{program} ended early with {windows.wait()}")
            line = line.rstrip("\n")
            if line == "done":
                break
            if not line.startswith("shown "):
                continue
            name, _, title = line[len("shown "):].partition("\t")
            app = wait_for("the program on the accessibility bus", lambda: application("atspi_windows"))
            try:
                if name.endswith("Menu"):
                    window = wait_for("the menu's focused item", shown_menu)
                else:
                    window = wait_for(f"{name} over AT-SPI", lambda: shown_window(app, title))
            except TimeoutError:
                print(f"{name} ({title!r}) not found; the program's top-level objects:")
                for top in app:
                    print(f"  {top.getRoleName()} {top.name!r} {top.getState().getStates()}")
                print("the objects that took the focus:")
                for item in FOCUSED:
                    print(f"  {describe([item.parent, item]) if item.parent else describe([item])}")
                raise
            found = {"focusable": 0, "unnamed": []}
            # The window's controls come over the bus a moment after the window itself.
            wait_for(f"{name}'s controls", lambda: walk_counting(window, found))
            print(f"{name}: {found['focusable']} focusable, {len(found['unnamed'])} without a name")
            for path in found["unnamed"]:
                print(f"  unnamed: {path}")
                failures.append(f"{name}: {path}")
            walked += 1
            windows.stdin.write("next\n")
        if windows.wait() != 0:
            failures.append(f"{program} exited with {windows.returncode}")
    finally:
        if windows.poll() is None:
            windows.kill()
            windows.wait()
        xvfb.terminate()
        xvfb.wait()
    if walked != WINDOWS:
        failures.append(f"walked {walked} windows, expected {WINDOWS}")
    if failures:
        print(f"{len(failures)} failures")
        return 1
    print(f"{walked} windows walked, every focusable object named")
    return 0


def walk_counting(window, found):
    found["focusable"] = 0
    found["unnamed"] = []
    walk(window, [], found)
    return found["focusable"] > 0


if __name__ == "__main__":
    sys.exit(main())
