#!/usr/bin/python3
"""Reads the running app's Profiles and Reason Codes panes through the accessibility bus, as a
screen reader would, and works the unattended-use sheet with it.

Run by settings-panes.sh (a private display, session bus and data folders)."""
import json
import os
import sys
import time

import pyatspi

import a11y
from a11y import act, app_node, check, find, focus_window, key, showing, unnamed_controls, wait_for, walk

app_binary, data_home = sys.argv[1], sys.argv[2]
a11y.use_app(app_binary)


def stored_profiles():
    folder = os.path.join(data_home, "Calverin", "Profiles")
    found = []
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if name.endswith(".json"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                found.append(json.load(f))
    return found


CONTROL_ROLES = a11y.CONTROL_ROLES | {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE}


with a11y.running([app_binary, "--render"], env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")):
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
        bad = unnamed_controls(settings, CONTROL_ROLES)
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

a11y.done()
