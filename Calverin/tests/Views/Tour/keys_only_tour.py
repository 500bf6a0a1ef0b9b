#!/usr/bin/python3
"""The tour's first chapter by keys alone (xdotool), read through the accessibility bus.

Return on the welcome card takes the tour and moves on from each card; the export step is done as
its hint says, by keys: Ctrl+Shift+E, Space on the sheet's choice for the findings nobody
decided, Return for Export, the tour's folder typed into the folder panel when one is asked for.
The closing card follows by itself; Escape ends the tour. Every card is read as an alert with its
title, its text and named buttons; the redacted memo passes qpdf --check and shows none of its
values to pdftotext. A symlink planted under the memo's name is replaced by a regular file and
the file it pointed to is left as it was.

Run by keys_only_tour.sh: keys_only_tour.py APP TOUR_FOLDER SHOTS PLANTED_TARGET."""
import glob
import hashlib
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi

# A loaded machine can keep the app's GUI thread from answering within the library's fraction of a
# second; a look then waits up to 10 s for its answer instead of failing.
Atspi.set_timeout(10000, 30000)

app_binary, tour_folder, shots, planted_target = sys.argv[1:5]
os.makedirs(shots, exist_ok=True)
failures = []
started = time.time()
MEMO = "Grievance memo.pdf"
# Step titles of the first chapter, in order, and values of the memo that a redacted copy must not show.
TITLES = ["Calverin has read the memo", "Each box is a proposal", "Redact or pseudonymise",
          "Export when every box is decided", "That is one document"]
MEMO_VALUES = ["Okonjo", "Verrall", "Pemberly", "Whitcombe", "07700 900417", "priya.okonjo@example.org",
               "QQ 12 34 56 C", "NWBK", "Larkspur"]


def check(ok, what):
    print("%5.1fs " % (time.time() - started) + ("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


# Roles whose insides never hold a card, a sheet or a button the script looks for: their many
# rows and words are not read, which keeps each look short for an app that answers on its GUI thread.
OPAQUE = frozenset({pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST, pyatspi.ROLE_CANVAS,
                    pyatspi.ROLE_TEXT, pyatspi.ROLE_DOCUMENT_FRAME, pyatspi.ROLE_MENU_BAR, pyatspi.ROLE_MENU})


def walk(node, depth=0, opaque=OPAQUE):
    """The node and what is on screen below it; hidden branches, and the insides of opaque roles
    unless told otherwise, are passed over."""
    if node is None or depth > 60:
        return
    yield node
    try:
        if depth > 0 and not node.getState().contains(pyatspi.STATE_SHOWING):
            return
        if depth > 0 and node.getRole() in opaque:
            return
        for i in range(node.childCount):
            yield from walk(node.getChildAtIndex(i), depth + 1, opaque)
    except Exception:  # a node that went while it was read
        return


def state(node, which):
    try:
        return node.getState().contains(which)
    except Exception:
        return False


def app_node():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.name in ("Calverin", os.path.basename(app_binary)):
            return child
    return None


def card():
    return next((n for n in walk(app_node()) if n.getRole() == pyatspi.ROLE_ALERT
                 and state(n, pyatspi.STATE_SHOWING)), None)


def windows():
    """The app's top-level windows on screen (sheets, panels and menus are among them). An app
    that does not answer raises: the waits count that as nothing found, never as nothing there."""
    app = app_node()
    found = []
    for i in range(app.childCount if app is not None else 0):
        w = app.getChildAtIndex(i)
        if w is not None and w.getState().contains(pyatspi.STATE_SHOWING):
            found.append(w)
    return found


def dialogs():
    # A question the app asks in a window of its own is read as an alert.
    return [w for w in windows() if w.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER, pyatspi.ROLE_ALERT)]


def focused():
    """Where the keys are, as a screen reader follows them: the focused control of the active window.
    A view's current row says focused even while the keys are elsewhere, so rows and cells are not
    asked: a view with the keys says so itself.
    A container whose focus goes to a control inside says focused as well: the innermost one is
    where the keys are."""
    active = next((w for w in windows() if w.getState().contains(pyatspi.STATE_ACTIVE)), None)
    found = None
    for n in walk(active):
        if n is not active and state(n, pyatspi.STATE_FOCUSED):
            found = n
    return found


def wait_for(find, what, seconds=600, every=0.2):
    """The first true answer of find(); conditions only, never a fixed time."""
    end = time.time() + seconds
    while time.time() < end:
        try:
            found = find()
        except Exception:
            found = None
        if found:
            return found
        time.sleep(every)
    stalled(what)
    raise SystemExit("gave up waiting for " + what)


def key(*names, pause=0.3):
    subprocess.run(["xdotool", "key", "--delay", "80", *names], check=True, timeout=30)
    time.sleep(pause)  # only lets the keys land; every result is waited for as a condition


def focus_window(title_regex):
    """Gives the window the keys as a window manager would when a sheet or panel closes. The display
    has no window manager, so the window is focused directly: activating it would need one."""
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", title_regex, "windowfocus", "--sync"],
                   check=False, capture_output=True, timeout=60)
    wait_for(lambda: any(state(w, pyatspi.STATE_ACTIVE) and re.search(title_regex, w.name) for w in windows()),
             "the window “%s” to have the keys" % title_regex, 60)


def answer_folder_panel(panel_name, folder):
    """Types the folder into the panel and answers it with Return; a panel that went into the
    folder instead (its name field empty again) is answered once more."""
    subprocess.run(["xdotool", "type", "--delay", "20", folder], check=True, timeout=120)
    key("Return", pause=0.5)

    def outcome():
        if not any(d.name == panel_name for d in dialogs()):
            return "closed"
        now = focused()
        if now is not None and now.getRole() == pyatspi.ROLE_TEXT and not now.queryText().getText(0, -1):
            return "went in"
        return None

    if wait_for(outcome, "the folder panel to take the folder", 60) == "went in":
        key("Return", pause=0.5)
        wait_for(lambda: not any(d.name == panel_name for d in dialogs()), "the folder panel to close", 60)


def stalled(what):
    """What the screen and the bus showed when a wait gave up."""
    shot("stalled")
    try:
        print("      stalled waiting for %s; windows: %s; keys on: %s" % (
            what, ["%s “%s”" % (w.getRoleName(), w.name) for w in windows()],
            (lambda f: f and "%s “%s”" % (f.getRoleName(), f.name))(focused())), flush=True)
    except Exception as e:  # noqa: BLE001 - only a report
        print("      stalled waiting for %s (%r)" % (what, e), flush=True)


def shot(name):
    subprocess.run(["import", "-window", "root", os.path.join(shots, name + ".png")], check=False, timeout=60)


def read(node, label):
    """Checks one card as a screen reader gets it; returns its buttons' names."""
    buttons = [n for n in walk(node) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and state(n, pyatspi.STATE_SHOWING)]
    names = [b.name for b in buttons]
    check(bool(node.name.strip()) and bool(node.description.strip()),
          "%s: read as an alert with its title “%s” and its text" % (label, node.name))
    check(bool(buttons) and all(n.strip() for n in names), "%s: every button named (%s)" % (label, ", ".join(names)))
    return names


planted_digest = sha256(planted_target)
proc = subprocess.Popen([app_binary], env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"),
                        stdout=subprocess.DEVNULL)
try:
    welcome = wait_for(card, "the welcome card", 300)
    focus_window("^Calverin$")
    shot("tour-welcome")
    names = read(welcome, "welcome")
    check(names[-2:] == ["Not Now", "Take the Tour"], "the welcome card offers Not Now and Take the Tour")
    key("Return")
    seen = welcome.name
    exported = False
    titles = []
    for n in range(1, len(TITLES) + 1):
        current = wait_for(lambda: (lambda c: c if c is not None and c.name != seen else None)(card()),
                           "card %d" % n, 300)
        seen = current.name
        titles.append(seen)
        shot("tour-card-%d" % n)
        names = read(current, "card %d" % n)
        if n == 1:
            memo = os.path.join(tour_folder, MEMO)
            check(os.path.isfile(memo) and not os.path.islink(memo),
                  "the planted symlink “%s” was replaced by a regular file" % MEMO)
            check(sha256(planted_target) == planted_digest, "the file the symlink pointed to is unchanged (sha256)")
            # The memo's window has the keys from here on, as it would on a desktop.
            focus_window("— Page")
        if "Skip" in names:
            # The export step, by keys as its hint says.
            check(not names[-1] == "Next", "the export step waits: Skip, no Next")
            focus_window("— Page")
            key("ctrl+shift+e")
            sheet = wait_for(lambda: next(iter(dialogs()), None), "the export sheet", 120)
            wait_for(lambda: card() is None, "the card to step aside for the sheet", 60)
            check(True, "the export step's card hides while the sheet is open")
            first = wait_for(lambda: state(sheet, pyatspi.STATE_ACTIVE) and focused(), "the keys in the sheet", 60)
            check(first.getRole() == pyatspi.ROLE_RADIO_BUTTON and first.name == "Redact them",
                  "the sheet's keys start on “Redact them” (%s “%s”)" % (first.getRoleName(), first.name))
            shot("tour-export-sheet")
            key("space")
            wait_for(lambda: any(x.getRole() == pyatspi.ROLE_RADIO_BUTTON and x.name == "Redact them" and
                                 state(x, pyatspi.STATE_CHECKED) for x in walk(sheet)), "“Redact them” chosen", 30)
            export = wait_for(lambda: next((b for b in walk(sheet) if b.getRole() == pyatspi.ROLE_PUSH_BUTTON and
                                            b.name.startswith("Export") and state(b, pyatspi.STATE_ENABLED)), None),
                              "the sheet's Export button to come on", 60)
            check(True, "Space on the choice turns the sheet's Export button on (“%s”)" % export.name)
            sheet_name = sheet.name
            key("Return", pause=0.5)
            # The folder panel, when the sheet has no folder yet.
            panel = wait_for(lambda: (lambda ds: [d for d in ds if d.name != sheet_name] or (not ds and ["none"]))(
                dialogs()), "the folder panel or the export", 60)
            if panel != ["none"]:
                answer_folder_panel(panel[0].name, tour_folder)
            wait_for(lambda: not dialogs(), "the sheet and the folder panel to close", 60)
            focus_window("— Page")
            exported = True
            continue
        if "Continue" in names:
            # The closing card came by itself: the export is on disk.
            exports = os.path.join(tour_folder, "Calverin Exports")
            written = sorted(os.path.basename(w) for w in glob.glob(os.path.join(exports, "*.pdf")))
            # The redacted copy keeps the memo's name; the evidence beside it (report, log, cover
            # sheet) is named after it, and none of it may show a value either.
            check(exported and MEMO in written and all(w == MEMO or w.startswith(MEMO[:-4] + "-") for w in written),
                  "the memo's redacted copy “%s” and its evidence are in the tour's Calverin Exports: %s" %
                  (MEMO, ", ".join(written)))
            for w in written:
                path = os.path.join(exports, w)
                qpdf = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
                check(qpdf.returncode == 0, "qpdf --check passes " + w)
                text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True).stdout
                shown = [v for v in MEMO_VALUES if v in text]
                check(not shown, "pdftotext of %s shows none of the memo's values%s" %
                      (w, (": " + ", ".join(shown)) if shown else ""))
            key("Escape")
            wait_for(lambda: card() is None, "the tour to end", 60)
            check(True, "Escape ends the tour: no card is left on screen")
            break
        key("Return")
    check(titles == TITLES, "the chapter's cards in order: " + " / ".join(titles))
finally:
    proc.terminate()
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()

print("%d checks failed" % len(failures) if failures else "all checks passed", flush=True)
print("shots in", shots)
sys.exit(1 if failures else 0)
