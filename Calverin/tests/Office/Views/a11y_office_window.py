#!/usr/bin/python3
"""Reads the running app's Office Files window through the accessibility bus, as a screen reader
would, and drives it with keys alone (focus moves as a screen reader moves it; xdotool presses the
keys). Run by a11y_office_window.sh (a private display, session bus and data folders)."""
import json
import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tools", "a11y"))
import a11y  # noqa: E402
from a11y import app_node, check, key, showing, typed, wait_for, walk  # noqa: E402

app_binary, work, shots = sys.argv[1], sys.argv[2], (sys.argv[3] if len(sys.argv) > 3 else "")
document = os.path.join(work, "Contract memo.docx")
truncated = os.path.join(work, "Cut short.xlsx")
out = os.path.join(work, "out")
a11y.use_app(app_binary)


def find(root, role, name=None, prefix=None):
    return a11y.find(root, role, name, prefix, visible=True)


def top_windows():
    app = app_node()
    return [app.getChildAtIndex(i) for i in range(app.childCount)] if app else []


def office_window():
    return next((w for w in top_windows() if (w.name or "").startswith("Office Files")), None)


def office():
    # The bus can miss a beat while the window rebuilds; look again for a while.
    return wait_for(office_window, "the Office Files window", 30)


def dialog():
    return next((w for w in top_windows() if w.name and w.name != "Calverin" and not w.name.startswith("Office Files")
                 and showing(w)), None)


def focus_window(title):
    a11y.focus_window(title, only_visible=True)


def press(node):
    """Moves the keyboard focus to a control, as a screen reader's navigation does, and presses Space."""
    a11y.focus_on(node)
    key("space")


def answer_panel(path):
    # Qt's own file panel is slow to open under a sanitiser on a busy machine.
    panel = wait_for(dialog, "a file panel", 300)
    focus_window(panel.name)
    key("ctrl+a")
    typed(path)
    key("Return")
    wait_for(lambda: dialog() is None, "the panel to close", 30)


def row_read(prefix):
    """The name of the row that starts with prefix once it is no longer working. The name is kept as
    read: the row's node can be rebuilt, and then reads back empty, a moment later."""
    for n in walk(office()):
        name = (n.name or "") if n.getRole() == pyatspi.ROLE_LIST_ITEM else ""
        if name.startswith(prefix) and "Working" not in name:
            return name
    return None


def screenshot(name):
    a11y.screenshot(shots, name)


CONTROL_ROLES = a11y.CONTROL_ROLES | {pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_LIST_ITEM}


def controls_named(where):
    # A view rebuilt while it is read leaves dead nodes behind: read it again.
    for attempt in range(5):
        try:
            named, unnamed = a11y.controls(office(), CONTROL_ROLES)
            count, bad = len(named) + len(unnamed), [node.getRoleName() for node in unnamed]
            break
        except Exception as error:  # GLib.GError from a node that has gone
            if attempt == 4:
                raise
            print("      (reading again: %s)" % error, flush=True)
            time.sleep(2)
    check(count > 0 and not bad, "%s: %d controls, every one named%s" % (where, count, "" if not bad else " (unnamed: " + ", ".join(bad) + ")"))


MODES = ("Inspect", "Clean", "Pseudonymise", "Restore")


def choose_mode(title):
    """The modes are one exclusive group: Tab reaches the current mode, arrows move within the group."""
    focus_window(office().name)
    # The window rebuilds its panes as modes change, so a node read a moment ago may be gone: every
    # look below starts again from the window.
    current = wait_for(lambda: next((m for m in MODES if find(office(), pyatspi.ROLE_CHECK_BOX, m + ", current mode")),
                                    None), "the current mode")
    a11y.focus_on(wait_for(lambda: find(office(), pyatspi.ROLE_CHECK_BOX, current + ", current mode"),
                           "the current mode's button"), "focus on the current mode")
    steps = MODES.index(title) - MODES.index(current)
    for _ in range(abs(steps)):
        key("Right" if steps > 0 else "Left")

    def target_focused():
        target = find(office(), pyatspi.ROLE_CHECK_BOX, title) \
            or find(office(), pyatspi.ROLE_CHECK_BOX, title + ", current mode")
        return target.getState().contains(pyatspi.STATE_FOCUSED)
    wait_for(target_focused, "the arrows to reach " + title, 10)
    key("space")
    current = wait_for(lambda: find(office(), pyatspi.ROLE_CHECK_BOX, title + ", current mode"), "the " + title + " mode")
    check(current.getState().contains(pyatspi.STATE_CHECKED), title + ": the mode button says it is the current mode")


with a11y.running([app_binary], env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")):
    app = wait_for(app_node, "the app on the accessibility bus")
    wait_for(lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, prefix="Clean an Office File…"), "the start screen")
    focus_window("Calverin")
    press(find(app, pyatspi.ROLE_PUSH_BUTTON, prefix="Clean an Office File…"))
    office()
    # The window's own controls are on the bus, not only its frame.
    open_button = wait_for(lambda: find(office(), pyatspi.ROLE_PUSH_BUTTON, "Open an Office File…"), "the empty state")
    check(True, "the Office Files window's controls are on the accessibility bus")
    controls_named("empty state")
    screenshot("office-empty")

    focus_window(office().name)
    press(open_button)
    answer_panel(document)
    row_name = wait_for(lambda: row_read("Contract memo.docx, "), "the file's row, read")
    check(len(row_name) > len("Contract memo.docx, "), "the row states its status in words: " + row_name)
    # The document pane leaves "Reading the text…" for the file's text once it is read.
    wait_for(lambda: next((n for n in walk(office()) if n.name == "Document text" and showing(n)), None),
             "the document pane's text", 120)
    check(not any(n.name == "Reading the text…" and showing(n) for n in walk(office())),
          "the document pane shows the file's text, not its reading state")

    for mode in ("Inspect", "Pseudonymise", "Restore", "Clean"):
        choose_mode(mode)
        time.sleep(0.5)
        controls_named(mode + " mode")
        screenshot("office-" + mode.lower())

    # Answer every open question with its first option.
    workbench = find(office(), pyatspi.ROLE_FILLER, "Workbench")
    groups = {}
    for node in walk(workbench):
        if node.getRole() == pyatspi.ROLE_CHECK_BOX and ": " in (node.name or "") and showing(node):
            groups.setdefault(node.name.split(": ")[0], []).append(node)
    for question, options in groups.items():
        if not any(o.getState().contains(pyatspi.STATE_CHECKED) for o in options):
            press(options[0])
    clean = wait_for(lambda: next((n for n in walk(office()) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                   and n.name == "Clean and Verify…" and n.getState().contains(pyatspi.STATE_SENSITIVE)), None),
                     "an enabled Clean and Verify button")
    focus_window(office().name)
    press(clean)
    answer_panel(out)
    report = wait_for(lambda: find(office(), pyatspi.ROLE_PUSH_BUTTON, "Export Signed Report…"), "the verified outcome", 180)
    row_name = wait_for(lambda: row_read("Contract memo.docx, "), "the file's row after cleaning", 30)
    check("erified" in row_name, "the row says the file was verified: " + row_name)
    screenshot("office-outcome")
    cleaned = os.path.join(out, "Calverin Exports", "Contract memo.docx")
    check(os.path.isfile(cleaned), "keys alone cleaned and verified the file into the chosen folder")
    author = subprocess.run(["/usr/bin/python3", "-c", "import docx,sys; p=docx.Document(sys.argv[1]).core_properties; "
                             "print(repr((p.author, p.last_modified_by)))", cleaned], capture_output=True, text=True)
    check(author.returncode == 0 and author.stdout.strip() == "('', '')",
          "python-docx opens the output; author and last editor are empty: " + author.stdout.strip() + author.stderr.strip())
    exif = subprocess.run(["exiftool", "-s", "-Creator", "-LastModifiedBy", "-Author", cleaned], capture_output=True, text=True)
    check(exif.returncode == 0 and exif.stdout.strip() == "", "exiftool shows no author: " + repr(exif.stdout.strip()))

    focus_window(office().name)
    press(report)
    stem = os.path.join(out, "Contract memo report")
    answer_panel(stem)
    wait_for(lambda: os.path.isfile(stem + ".json") and os.path.isfile(stem + ".pdf"), "the report pair", 60)
    qpdf = subprocess.run(["qpdf", "--check", stem + ".pdf"], capture_output=True, text=True)
    check(qpdf.returncode == 0, "qpdf --check passes the report PDF")
    with open(stem + ".json", encoding="utf-8") as f:
        signed = json.load(f)
    check("signature" in signed and "verification" in signed, "the report JSON is signed and holds the verification")

    before = sorted(os.listdir(out))
    add = find(office(), pyatspi.ROLE_PUSH_BUTTON, "Add Files")
    focus_window(office().name)
    press(add)
    answer_panel(truncated)
    bad = wait_for(lambda: row_read("Cut short.xlsx"), "the truncated file's row, read")
    check(len(bad) > len("Cut short.xlsx, ") + 10, "a truncated xlsx says why in its row: " + bad)
    check(sorted(os.listdir(out)) == before, "nothing was written for the truncated file")
    screenshot("office-truncated")

a11y.done()
