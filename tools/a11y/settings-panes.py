#!/usr/bin/python3
"""Reads the running app's Profiles and Reason Codes panes through the accessibility bus, as a
screen reader would, and works the unattended-use sheet with it.

Run by settings-panes.sh (a private display, session bus and data folders)."""
import json
import os
import subprocess
import sys
import time

import pyatspi

app_binary, data_home = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def wait_for(find, what, seconds=60):
    end = time.time() + seconds
    while time.time() < end:
        found = find()
        if found is not None:
            return found
        time.sleep(0.25)
    raise SystemExit("gave up waiting for " + what)


def app_node():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.name in ("Calverin", os.path.basename(app_binary)):
            return child
    return None


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def find(root, role, name=None):
    for node in walk(root):
        if node.getRole() == role and (name is None or node.name == name):
            return node
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def focus_window(title):
    # No window manager runs here: give the window the X input focus ourselves.
    subprocess.run(["xdotool", "search", "--sync", "--name", "^" + title + "$", "windowfocus", "--sync"],
                   check=False, capture_output=True, timeout=30)


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "80", *names], check=True, timeout=30)
    time.sleep(0.3)


def stored_profiles():
    folder = os.path.join(data_home, "Calverin", "Profiles")
    found = []
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if name.endswith(".json"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                found.append(json.load(f))
    return found


def act(node):
    action = node.queryAction()
    action.doAction(0)


CONTROL_ROLES = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_COMBO_BOX,
                 pyatspi.ROLE_TEXT, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_LIST,
                 pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_ENTRY,
                 pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE}


def unnamed_controls(root):
    bad = []
    for node in walk(root):
        state = node.getState()
        if node.getRole() in CONTROL_ROLES and state.contains(pyatspi.STATE_SHOWING) \
                and state.contains(pyatspi.STATE_FOCUSABLE) and not node.name.strip():
            bad.append(node.getRoleName())
    return bad


proc = subprocess.Popen([app_binary, "--render"], env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
try:
    app = wait_for(app_node, "the app on the accessibility bus")
    menu_item = wait_for(lambda: find(app, pyatspi.ROLE_MENU_ITEM, "Settings…"), "the Settings… menu item")
    act(menu_item)
    settings = wait_for(lambda: next((n for n in walk(app) if n.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW, pyatspi.ROLE_DIALOG)
                                      and n.name == "Settings"), None), "the Settings window")

    def showing_named(name):
        return next((n for n in walk(settings) if n.name == name and showing(n)), None)

    # Each pane is known by something only it shows.
    for pane, marker in (("Profiles", "Allow unattended use"), ("Reason Codes", "Add a set")):
        tab = wait_for(lambda: find(settings, pyatspi.ROLE_PAGE_TAB, pane), "the " + pane + " tab")
        act(tab)
        wait_for(lambda: showing_named(marker), "the " + pane + " pane")
        time.sleep(0.5)
        # Only the chosen pane is showing: the window's showing controls are that pane's.
        bad = unnamed_controls(settings)
        check(not bad, pane + " pane: every control has a name" + ("" if not bad else " (unnamed: " + ", ".join(bad) + ")"))

    profiles = find(settings, pyatspi.ROLE_PAGE_TAB, "Profiles")
    act(profiles)
    time.sleep(0.5)
    unattended = wait_for(lambda: find(settings, pyatspi.ROLE_CHECK_BOX, "Allow unattended use"), "Allow unattended use")
    # By keyboard, as a screen-reader user would: focus the box, press Space.
    focus_window("Settings")
    unattended.queryComponent().grabFocus()
    time.sleep(0.3)
    key("space")
    allow = wait_for(lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "Allow"), "the acknowledgement sheet")
    sheet = allow
    while sheet.parent is not None and sheet.getRole() not in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW):
        sheet = sheet.parent
    focus_window(sheet.name) if sheet.name else None
    check(not allow.getState().contains(pyatspi.STATE_SENSITIVE), "\"Allow\" is disabled before the confirmation is ticked")
    confirm = next((n for n in walk(sheet) if n.getRole() == pyatspi.ROLE_CHECK_BOX), None)
    check(confirm is not None and confirm.name.strip() != "", "the sheet's confirmation box has a name")
    confirm.queryComponent().grabFocus()
    time.sleep(0.3)
    key("space")
    time.sleep(0.5)
    check(allow.getState().contains(pyatspi.STATE_SENSITIVE), "\"Allow\" is enabled once ticked")
    key("Escape")
    time.sleep(0.8)
    check(find(app, pyatspi.ROLE_PUSH_BUTTON, "Allow") is None, "Escape closes the sheet")
    check(not unattended.getState().contains(pyatspi.STATE_CHECKED), "cancelling leaves unattended use off")
    check(all(not p.get("allowUnattended") for p in stored_profiles()), "nothing stored allows unattended use after Escape")

    # Ctrl+S saves an edit.
    name_field = next((n for n in walk(settings) if n.getRole() == pyatspi.ROLE_TEXT and showing(n)
                       and n.getState().contains(pyatspi.STATE_EDITABLE)), None)
    check(name_field is not None, "the editor has a text field")
    if name_field is not None:
        focus_window("Settings")
        name_field.queryComponent().grabFocus()
        time.sleep(0.3)
        key("End", "z", "z")
        before = [p.get("name") for p in stored_profiles()]
        key("ctrl+s")
        time.sleep(1.0)
        after = [p.get("name") for p in stored_profiles()]
        check(any(n and n.endswith("zz") for n in after) and after != before, "Ctrl+S stores the edited profile")
finally:
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()

print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
