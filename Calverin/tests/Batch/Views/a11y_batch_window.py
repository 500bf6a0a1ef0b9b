#!/usr/bin/python3
"""Reads the Batch window through the accessibility bus, as a screen reader would: every focusable
control has a name, the menu bar holds the app's menus with Batch before Window, the toolbar's
reason-code and evidence menus are there; the batch is made and filled (New Batch, Add Documents,
paths typed into the panel) and Export All opens the finish sheet, all by keys alone.

Run by a11y_batch_window.sh (a private display, session bus and data folders)."""
import glob
import os
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tools", "a11y"))
import a11y  # noqa: E402
from a11y import app_node, check, find, showing, walk  # noqa: E402

app_binary, inputs, shots = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(shots, exist_ok=True)
a11y.use_app(app_binary)
# The map of values and the document list are controls a screen reader must name too.
CONTROL_ROLES = a11y.CONTROL_ROLES | {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE}


def wait_for(find_it, what, seconds=90):
    return a11y.wait_for(find_it, what, seconds)


def key(*names):
    a11y.key(*names, pause=0.5)


def shot(name):
    a11y.screenshot(shots, name)


def unnamed_controls(root):
    return a11y.unnamed_controls(root, CONTROL_ROLES)


def frame(app, title_start):
    return next((n for n in walk(app) if n.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW)
                 and n.name.startswith(title_start)), None)


def focus_window(app, title_start, seconds=60):
    """Gives the window the keys and waits until it is the active one, so no key is sent too early."""
    a11y.focus_window(title_start, prefix=True, seconds=seconds)
    wait_for(lambda: next((n for n in walk(app) if n.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW)
                           and n.name.startswith(title_start) and n.getState().contains(pyatspi.STATE_ACTIVE)), None),
             "the window “%s” to take the keys" % title_start, seconds)


files = sorted(glob.glob(os.path.join(inputs, "*.pdf")))
with a11y.running([app_binary, "--render"], wait=10, env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")):
    app = wait_for(app_node, "the app on the accessibility bus")
    wait_for(lambda: frame(app, "Calverin"), "the review window", 300)
    # Keys alone: File › New Batch…, which asks for the documents, and the three files typed into the panel.
    focus_window(app, "Calverin")
    key("ctrl+shift+b")
    wait_for(lambda: frame(app, "Batch"), "the empty Batch window", 120)
    panel = wait_for(lambda: next((n for n in walk(app) if showing(n) and n.getRole() in (
        pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER)), None), "the open panel", 60)
    wait_for(lambda: next((n for n in walk(panel) if n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
                           and n.getState().contains(pyatspi.STATE_FOCUSED)), None), "the panel's name field", 60)
    a11y.typed(" ".join('"%s"' % f for f in files), pause=0)
    key("Return")
    batch = wait_for(lambda: frame(app, "In"), "the Batch window", 300)
    wait_for(lambda: next((n for n in walk(batch) if n.getRole() == pyatspi.ROLE_TABLE and showing(n)), None),
             "the map of values", 300)
    time.sleep(1)  # only for the picture: lets the window finish drawing; no check waits on it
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
    check(find(batch, pyatspi.ROLE_PUSH_BUTTON, prefix="Reason Code:") is not None
          or any(n.name.startswith("Reason Code:") for n in walk(batch)), "the reason-code menu is in the toolbar")
    check(any(n.name == "Evidence" for n in walk(batch)), "the Evidence menu is in the toolbar")

    # Keys alone: Export All opens the shared finish sheet.
    focus_window(app, "In")
    key("ctrl+shift+e")
    sheet = wait_for(lambda: next((n for n in walk(app) if n.getRole() == pyatspi.ROLE_DIALOG and showing(n)), None),
                     "the finish sheet", 30)
    check(sheet is not None, "Ctrl+Shift+E opens the finish sheet")
    time.sleep(0.5)  # only for the picture
    shot("batch-finish-sheet")
    bad = unnamed_controls(sheet)
    check(not bad, "every focusable control of the finish sheet is named" + (": " + ", ".join(bad) if bad else ""))
    key("Escape")
    # A busy machine may take a while to close it: wait for the sheet to go, not for a fixed time.
    wait_for(lambda: not any(n.getRole() == pyatspi.ROLE_DIALOG and showing(n) for n in walk(app)),
             "the finish sheet to close after Escape", 60)
    check(True, "Escape closes the sheet")

print("shots in", shots)
a11y.done()
