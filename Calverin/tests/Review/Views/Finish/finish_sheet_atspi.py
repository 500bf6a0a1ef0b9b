#!/usr/bin/python3
"""Reads the finish sheet and the Evidence menu through the accessibility bus, as a screen reader
would: finish_sheet_atspi.py TEST-PROGRAM DONE-FILE. Run on an X server of its own (own-display.sh) and a private session bus."""
import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..", "tools", "a11y"))
import a11y  # noqa: E402
from a11y import act, check, failures  # noqa: E402

program, done_file = sys.argv[1], sys.argv[2]
env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
           QT_ACCESSIBILITY="1", CALVERIN_FINISH_PROBE=done_file, NO_AT_BRIDGE="0")
probe = subprocess.Popen([program, "--gtest_also_run_disabled_tests",
                          "--gtest_filter=FinishAccessibilityProbe.DISABLED_ShowsTheSheetAndTheMenu"], env=env)


def walk(node):
    # The sheet is read while it builds: a branch not read now is read at the next look.
    return a11y.walk(node, tolerant=True, limit=40)


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and "calverin_app_tests" in (app.name or ""):
            return app
    return None


def nodes(app):
    return list(walk(app))


def named(app, name, role=None):
    for n in nodes(app):
        try:
            if n.name == name and (role is None or n.getRole() == role):
                return n
        except Exception:
            pass
    return None


def starting(app, prefix, role):
    for n in nodes(app):
        try:
            if n.getRole() == role and (n.name or "").startswith(prefix):
                return n
        except Exception:
            pass
    return None


def has(node, state):
    return node is not None and node.getState().contains(state)


def press(node):
    act(node, pause=0.4)


def set_text(node, text):
    node.queryEditableText().setTextContents(text)
    time.sleep(0.4)


def export_button(app):
    return starting(app, "Export", pyatspi.ROLE_PUSH_BUTTON)


def export_enabled(app):
    return has(export_button(app), pyatspi.STATE_ENABLED)


try:
    app = None
    deadline = time.time() + 90
    while time.time() < deadline:
        app = find_app()
        if app is not None and named(app, "Not sent: saved next to Calverin Exports") is not None:
            break
        time.sleep(0.5)
    check(app is not None, "the test program is on the accessibility bus")
    if app is None:
        raise SystemExit(1)

    titles = ["This export", "Output", "Pages", "Production stamp", "Goes to the recipient, in Calverin Exports",
              "Sign-off, in the report", "Not sent: saved next to Calverin Exports"]
    for title in titles:
        check(named(app, title) is not None, "section titled " + repr(title))

    handle = named(app, "Redact them", pyatspi.ROLE_RADIO_BUTTON)
    leave = named(app, "Leave them visible", pyatspi.ROLE_RADIO_BUTTON)
    check(handle is not None and leave is not None, "both undecided choices are radio buttons")
    check(not has(handle, pyatspi.STATE_CHECKED) and not has(leave, pyatspi.STATE_CHECKED),
          "no undecided choice is checked at first")

    button = export_button(app)
    check(button is not None, "the Export button is there: " + repr(button.name if button else None))
    check(not export_enabled(app), "Export is disabled at first")

    # Each rule in turn: Export stays disabled until the last one holds.
    press(named(app, "Change", pyatspi.ROLE_PUSH_BUTTON))
    check(named(app, "Change", pyatspi.ROLE_PUSH_BUTTON) is not None, "a folder is chosen")
    check(not export_enabled(app), "disabled with the folder fixed only")
    press(handle)
    check(has(named(app, "Redact them", pyatspi.ROLE_RADIO_BUTTON), pyatspi.STATE_CHECKED), "choice made")
    check(not export_enabled(app), "disabled with the undecided choice made")
    confirm = starting(app, "I mean to leave ", pyatspi.ROLE_CHECK_BOX)
    check(confirm is not None, "the leave-visible confirmation is a check box")
    press(confirm)
    check(not export_enabled(app), "disabled with the confirmation ticked")
    set_text(named(app, "Prefix", pyatspi.ROLE_TEXT), "SMITH-")
    check(not export_enabled(app), "disabled with the prefix set but a short passphrase")
    passphrase = named(app, "Pseudonym key passphrase", pyatspi.ROLE_PASSWORD_TEXT) or \
        named(app, "Pseudonym key passphrase", pyatspi.ROLE_TEXT)
    repeat = named(app, "Repeat passphrase", pyatspi.ROLE_PASSWORD_TEXT) or \
        named(app, "Repeat passphrase", pyatspi.ROLE_TEXT)
    check(passphrase is not None and repeat is not None, "both passphrase fields are there")
    set_text(passphrase, "twelve chars")
    set_text(repeat, "twelve chars")
    check(export_enabled(app), "enabled once all five rules hold")

    # The Evidence menu before any export: every item disabled.
    menu = named(app, "Evidence", pyatspi.ROLE_MENU) or named(app, "Evidence", pyatspi.ROLE_MENU_ITEM)
    check(menu is not None, "the Evidence menu is on the bus")
    items = []
    if menu is not None:
        items = [n for n in walk(menu) if n is not menu and n.getRole() == pyatspi.ROLE_MENU_ITEM and n.name]
    titles = [n.name for n in items]
    check(len(items) == 8, "eight Evidence items: " + repr(titles))
    check(all(not has(n, pyatspi.STATE_ENABLED) for n in items), "every Evidence item is disabled")
finally:
    open(done_file, "w").close()
    try:
        probe.wait(timeout=30)
    except subprocess.TimeoutExpired:
        probe.kill()

if failures:
    print("FAILED: " + "; ".join(failures))
    sys.exit(1)
print("ALL CHECKS PASSED")
