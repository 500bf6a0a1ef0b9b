#!/usr/bin/python3
"""Reads the Batch window through the accessibility bus, as a screen reader would: every focusable
control has a name, the menu bar holds the app's menus with Batch before Window, the toolbar's
reason-code and evidence menus are there; the batch is made and filled (New Batch, Add Documents,
paths typed into the panel) and Export All opens the finish sheet, all by keys alone.

Run by a11y_batch_window.sh (a private display, session bus and data folders)."""
import glob
import os
import subprocess
import sys
import time

import pyatspi

app_binary, inputs, shots = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(shots, exist_ok=True)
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


def find(root, role, name=None, prefix=False):
    for node in walk(root):
        if node.getRole() == role and (name is None or node.name == name
                                       or (prefix and node.name.startswith(name))):
            return node
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def act(node):
    node.queryAction().doAction(0)


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "80", *names], check=True, timeout=30)
    time.sleep(0.5)


def shot(name):
    subprocess.run(["import", "-window", "root", os.path.join(shots, name + ".png")], check=False, timeout=30)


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


def frame(app, title_start):
    return next((n for n in walk(app) if n.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW)
                 and n.name.startswith(title_start)), None)


files = sorted(glob.glob(os.path.join(inputs, "*.pdf")))
proc = subprocess.Popen([app_binary, "--render"], env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
try:
    app = wait_for(app_node, "the app on the accessibility bus")
    wait_for(lambda: frame(app, "Calverin"), "the review window", 300)
    time.sleep(1)
    # Keys alone: File › New Batch…, then Add Documents and the three files typed into the panel.
    subprocess.run(["xdotool", "search", "--sync", "--name", "^Calverin", "windowfocus", "--sync"],
                   check=False, capture_output=True, timeout=60)
    key("ctrl+shift+b")
    wait_for(lambda: frame(app, "Batch"), "the empty Batch window", 120)
    subprocess.run(["xdotool", "search", "--sync", "--name", "^Batch", "windowfocus", "--sync"],
                   check=False, capture_output=True, timeout=60)
    key("ctrl+shift+o")
    wait_for(lambda: next((n for n in walk(app) if n.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER)
                           and showing(n)), None), "the open panel", 60)
    time.sleep(1)
    subprocess.run(["xdotool", "type", "--delay", "20", " ".join('"%s"' % f for f in files)], check=True, timeout=60)
    key("Return")
    batch = wait_for(lambda: frame(app, "In"), "the Batch window", 300)
    wait_for(lambda: next((n for n in walk(batch) if n.getRole() == pyatspi.ROLE_TABLE and showing(n)), None),
             "the map of values", 300)
    time.sleep(1)
    shot("batch-working")

    bad = unnamed_controls(batch)
    check(not bad, "every focusable control of the Batch window is named" + (": " + ", ".join(bad) if bad else ""))
    bar = find(batch, pyatspi.ROLE_MENU_BAR)
    titles = [bar.getChildAtIndex(i).name.replace("&", "") for i in range(bar.childCount)] if bar else []
    print("menu bar:", titles)
    check("File" in titles and "Edit" in titles and "Redact" in titles, "the app's shared menus are in the menu bar")
    check(titles.count("Edit") == 1, "one Edit menu")
    check("Batch" in titles and "Window" in titles and titles.index("Batch") == titles.index("Window") - 1,
          "Batch comes just before Window")
    check(find(batch, pyatspi.ROLE_PUSH_BUTTON, "Reason Code:", prefix=True) is not None
          or any(n.name.startswith("Reason Code:") for n in walk(batch)), "the reason-code menu is in the toolbar")
    check(any(n.name == "Evidence" for n in walk(batch)), "the Evidence menu is in the toolbar")

    # Keys alone: Export All opens the shared finish sheet.
    subprocess.run(["xdotool", "search", "--sync", "--name", "^In", "windowfocus", "--sync"],
                   check=False, capture_output=True, timeout=30)
    key("ctrl+shift+e")
    sheet = wait_for(lambda: next((n for n in walk(app) if n.getRole() == pyatspi.ROLE_DIALOG and showing(n)), None),
                     "the finish sheet", 30)
    check(sheet is not None, "Ctrl+Shift+E opens the finish sheet")
    time.sleep(0.5)
    shot("batch-finish-sheet")
    bad = unnamed_controls(sheet)
    check(not bad, "every focusable control of the finish sheet is named" + (": " + ", ".join(bad) if bad else ""))
    key("Escape")
    time.sleep(0.5)
    check(not any(n.getRole() == pyatspi.ROLE_DIALOG and showing(n) for n in walk(app)), "Escape closes the sheet")
finally:
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()

print("shots in", shots)
sys.exit(1 if failures else 0)
