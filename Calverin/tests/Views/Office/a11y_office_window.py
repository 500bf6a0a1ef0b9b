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

app_binary, work, shots = sys.argv[1], sys.argv[2], (sys.argv[3] if len(sys.argv) > 3 else "")
document = os.path.join(work, "Contract memo.docx")
truncated = os.path.join(work, "Cut short.xlsx")
out = os.path.join(work, "out")
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)


def wait_for(find, what, seconds=120):
    end = time.time() + seconds
    while time.time() < end:
        try:
            found = find()
        except Exception:  # GLib.GError: a node that went, or an app too busy to answer in time
            found = None
        if found is not None and found is not False:
            return found
        time.sleep(0.25)
    raise SystemExit("gave up waiting for " + what)


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find(root, role, name=None, prefix=None):
    for node in walk(root):
        if node.getRole() == role and (name is None or node.name == name) \
                and (prefix is None or (node.name or "").startswith(prefix)) and showing(node):
            return node
    return None


def app_node():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.name in ("Calverin", os.path.basename(app_binary)):
            return child
    return None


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
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$", "windowfocus", "--sync"],
                   check=False, capture_output=True, timeout=30)


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "80", *names], check=True, timeout=30)
    time.sleep(0.3)


def typed(text):
    subprocess.run(["xdotool", "type", "--delay", "15", text], check=True, timeout=60)
    time.sleep(0.3)


def press(node):
    """Moves the keyboard focus to a control, as a screen reader's navigation does, and presses Space."""
    def focused():
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            return True
        node.queryComponent().grabFocus()
        return None
    wait_for(focused, "focus on " + node.name, 20)
    key("space")


def answer_panel(path):
    panel = wait_for(dialog, "a file panel")
    focus_window(panel.name)
    key("ctrl+a")
    typed(path)
    key("Return")
    wait_for(lambda: dialog() is None, "the panel to close", 30)


def screenshot(name):
    if shots:
        os.makedirs(shots, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(shots, name + ".png")], check=False)


CONTROL_ROLES = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_COMBO_BOX,
                 pyatspi.ROLE_TEXT, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_LIST, pyatspi.ROLE_PASSWORD_TEXT,
                 pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_ENTRY, pyatspi.ROLE_LIST_ITEM}


def unnamed_controls(root):
    bad = []
    count = 0
    for node in walk(root):
        state = node.getState()
        if node.getRole() in CONTROL_ROLES and state.contains(pyatspi.STATE_SHOWING) \
                and state.contains(pyatspi.STATE_FOCUSABLE):
            count += 1
            if not (node.name or "").strip():
                bad.append(node.getRoleName())
    return count, bad


def controls_named(where):
    # A view rebuilt while it is read leaves dead nodes behind: read it again.
    for attempt in range(5):
        try:
            count, bad = unnamed_controls(office())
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
    window = office()
    focus_window(window.name)
    current = next(m for m in MODES if find(window, pyatspi.ROLE_CHECK_BOX, m + ", current mode"))
    button = find(window, pyatspi.ROLE_CHECK_BOX, current + ", current mode")

    def focused():
        if button.getState().contains(pyatspi.STATE_FOCUSED):
            return True
        button.queryComponent().grabFocus()
        return None
    wait_for(focused, "focus on the current mode", 20)
    steps = MODES.index(title) - MODES.index(current)
    for _ in range(abs(steps)):
        key("Right" if steps > 0 else "Left")
    target = find(office(), pyatspi.ROLE_CHECK_BOX, title) or find(office(), pyatspi.ROLE_CHECK_BOX, title + ", current mode")
    wait_for(lambda: target.getState().contains(pyatspi.STATE_FOCUSED), "the arrows to reach " + title, 10)
    key("space")
    current = wait_for(lambda: find(office(), pyatspi.ROLE_CHECK_BOX, title + ", current mode"), "the " + title + " mode")
    check(current.getState().contains(pyatspi.STATE_CHECKED), title + ": the mode button says it is the current mode")


proc = subprocess.Popen([app_binary], env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
try:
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
    row = wait_for(lambda: next((n for n in walk(office()) if n.getRole() == pyatspi.ROLE_LIST_ITEM
                                 and (n.name or "").startswith("Contract memo.docx, ") and "Working" not in n.name), None),
                   "the file's row, read")
    check("," in row.name and len(row.name) > len("Contract memo.docx, "), "the row states its status in words: " + row.name)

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
    row = find(office(), pyatspi.ROLE_LIST_ITEM, prefix="Contract memo.docx, ")
    check(row is not None and "erified" in row.name, "the row says the file was verified: " + (row.name if row else "(none)"))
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
    bad = wait_for(lambda: next((n for n in walk(office()) if n.getRole() == pyatspi.ROLE_LIST_ITEM
                                 and (n.name or "").startswith("Cut short.xlsx") and "Working" not in n.name), None),
                   "the truncated file's row, read")
    check(len(bad.name) > len("Cut short.xlsx, ") + 10, "a truncated xlsx says why in its row: " + bad.name)
    check(sorted(os.listdir(out)) == before, "nothing was written for the truncated file")
    screenshot("office-truncated")
finally:
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()

print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
