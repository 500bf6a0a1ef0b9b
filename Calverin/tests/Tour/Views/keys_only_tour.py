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
import subprocess
import sys

import pyatspi
from gi.repository import Atspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tools", "a11y"))
import a11y  # noqa: E402
from a11y import check, dialogs, state  # noqa: E402

# A loaded machine can keep the app's GUI thread from answering within the library's fraction of a
# second; a look then waits up to 10 s for its answer instead of failing.
Atspi.set_timeout(10000, 30000)

app_binary, tour_folder, shots, planted_target = sys.argv[1:5]
a11y.use_app(app_binary)
a11y.time_checks()
# Besides lists and tables, the memo's text and its menus never hold a card, a sheet or a button
# the script looks for.
keys = a11y.KeysAlone(shots, opaque=a11y.OPAQUE | {pyatspi.ROLE_TEXT, pyatspi.ROLE_DOCUMENT_FRAME, pyatspi.ROLE_MENU},
                      seconds=600)
walk, focused, wait_for, key, shot = keys.walk, keys.focused, keys.wait_for, keys.key, keys.shot
focus_window, answer_folder_panel = keys.focus_window, keys.answer_folder_panel
MEMO = "Grievance memo.pdf"
# Step titles of the first chapter, in order, and values of the memo that a redacted copy must not show.
TITLES = ["Calverin has read the memo", "Each box is a proposal", "Redact or pseudonymise",
          "Export when every box is decided", "That is one document"]
MEMO_VALUES = ["Okonjo", "Verrall", "Pemberly", "Whitcombe", "07700 900417", "priya.okonjo@example.org",
               "QQ 12 34 56 C", "NWBK", "Larkspur"]


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def card():
    return next((n for n in walk(a11y.app_node()) if n.getRole() == pyatspi.ROLE_ALERT
                 and state(n, pyatspi.STATE_SHOWING)), None)


def read(node, label):
    """Checks one card as a screen reader gets it; returns its buttons' names."""
    buttons = [n for n in walk(node) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and state(n, pyatspi.STATE_SHOWING)]
    names = [b.name for b in buttons]
    check(bool(node.name.strip()) and bool(node.description.strip()),
          "%s: read as an alert with its title “%s” and its text" % (label, node.name))
    check(bool(buttons) and all(n.strip() for n in names), "%s: every button named (%s)" % (label, ", ".join(names)))
    return names


planted_digest = sha256(planted_target)
with a11y.running([app_binary], wait=30, env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"),
                  stdout=subprocess.DEVNULL):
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

print("shots in", shots)
a11y.done()
