#!/usr/bin/python3
"""Reads the running app's Check and Restore windows through the accessibility bus, as a screen
reader would: every control has a name, and keys alone choose a document and run a check.

Run by a11y_check_windows.sh (a private display, session bus and data folders)."""
import os
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tools", "a11y"))
import a11y  # noqa: E402
from a11y import (act, app_node, check, find, focus_window, key, typed, unnamed_controls, wait_for, walk,  # noqa: E402
                  window_named)

app_binary, document = sys.argv[1], sys.argv[2]
a11y.use_app(app_binary)
CONTROL_ROLES = a11y.CONTROL_ROLES | {pyatspi.ROLE_PASSWORD_TEXT}


with a11y.running([app_binary], env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")):
    app = wait_for(app_node, "the app on the accessibility bus")
    for item, title in (("Restore True Values…", "Restore True Values"),
                        ("Check a Redacted Document…", "Check a Redacted Document")):
        menu_item = wait_for(lambda: find(app, pyatspi.ROLE_MENU_ITEM, item), "the " + item + " menu item")
        act(menu_item)
        window = wait_for(lambda: window_named(app, title), "the " + title + " window")
        time.sleep(0.8)
        bad = unnamed_controls(window, CONTROL_ROLES)
        check(not bad, title + ": every control has a name" + ("" if not bad else " (unnamed: " + ", ".join(bad) + ")"))

    verify = window_named(app, "Check a Redacted Document")
    choose = wait_for(lambda: find(verify, pyatspi.ROLE_PUSH_BUTTON, "Choose redacted document"), "the Choose button")
    focus_window("Check a Redacted Document")
    choose.queryComponent().grabFocus()
    time.sleep(0.3)
    key("space")
    time.sleep(1.5)
    # The open panel takes a typed path; Return confirms it.
    key("ctrl+a")
    typed(document)
    key("Return")
    check_button = wait_for(lambda: next((n for n in walk(verify) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Check"
                                          and n.getState().contains(pyatspi.STATE_SENSITIVE)), None), "an enabled Check button")
    focus_window("Check a Redacted Document")
    check_button.queryComponent().grabFocus()
    time.sleep(0.3)
    key("space")
    leak = wait_for(lambda: next((n for n in walk(verify) if "under dark boxes" in (n.name or "")), None),
                    "the finding about text under a box")
    check(leak is not None, "keys alone ran a check that found text under a box: " + leak.name)
    key("Escape")
    time.sleep(0.8)
    check(not window_named(app, "Check a Redacted Document") or
          not window_named(app, "Check a Redacted Document").getState().contains(pyatspi.STATE_SHOWING),
          "Escape closes the Check window")

a11y.done()
