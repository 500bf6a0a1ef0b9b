#!/usr/bin/python3
"""Reads the running app's Check and Restore windows through the accessibility bus, as a screen
reader would: every control has a name, and keys alone choose a document and run a check.

Run by a11y_check_windows.sh (a private display, session bus and data folders)."""
import os
import subprocess
import sys
import time

import pyatspi

app_binary, document = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def wait_for(find, what, seconds=90):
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


def window_named(app, title):
    return next((n for n in walk(app) if n.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW, pyatspi.ROLE_DIALOG)
                 and n.name == title), None)


def focus_window(title):
    subprocess.run(["xdotool", "search", "--sync", "--name", "^" + title + "$", "windowfocus", "--sync"],
                   check=False, capture_output=True, timeout=30)


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "80", *names], check=True, timeout=30)
    time.sleep(0.4)


def typed(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True, timeout=60)
    time.sleep(0.4)


CONTROL_ROLES = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_COMBO_BOX,
                 pyatspi.ROLE_TEXT, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_LIST, pyatspi.ROLE_PASSWORD_TEXT,
                 pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_ENTRY}


def unnamed_controls(root):
    bad = []
    for node in walk(root):
        state = node.getState()
        if node.getRole() in CONTROL_ROLES and state.contains(pyatspi.STATE_SHOWING) \
                and state.contains(pyatspi.STATE_FOCUSABLE) and not node.name.strip():
            bad.append(node.getRoleName())
    return bad


proc = subprocess.Popen([app_binary], env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
try:
    app = wait_for(app_node, "the app on the accessibility bus")
    for item, title in (("Restore True Values…", "Restore True Values"),
                        ("Check a Redacted Document…", "Check a Redacted Document")):
        menu_item = wait_for(lambda: find(app, pyatspi.ROLE_MENU_ITEM, item), "the " + item + " menu item")
        menu_item.queryAction().doAction(0)
        window = wait_for(lambda: window_named(app, title), "the " + title + " window")
        time.sleep(0.8)
        bad = unnamed_controls(window)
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
finally:
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()

print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
