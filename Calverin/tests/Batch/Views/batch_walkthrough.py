#!/usr/bin/python3
"""A batch of three generated PDFs through the Batch window, read through the accessibility bus and
worked as a user would (keys, buttons and the pointer through xdotool):

1. New Batch, Add Documents with the paths typed into the panel: the three documents are read and
   the map of values and the name suggestion “A. Schmidt” could be “Anna Schmidt” show;
2. Merge joins the two names into one value with two spellings;
3. Redact All Remaining… and its confirmation decide every occurrence; Undo in the bulk bar takes
   that back; the bar says what is left to decide each time;
4. the rest is redacted again and Export All writes the set: the summary says three documents were
   written and no e-mail address is left in the text of any written file;
5. a written file is dragged from its row in the document list onto a folder window, and lands
   in that folder.
A screenshot of each state goes to SHOTS.

Run by batch_walkthrough.sh: batch_walkthrough.py APP DROP_FOLDER INPUTS OUT DESK SHOTS."""
import glob
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tools", "a11y"))
import a11y  # noqa: E402
from a11y import check, dialogs, state, windows  # noqa: E402

Atspi.set_timeout(10000, 30000)

app_binary, drop_binary, inputs, out, desk, shots = sys.argv[1:7]
a11y.use_app(app_binary)
a11y.time_checks()
keys = a11y.KeysAlone(shots, seconds=300)
walk, wait_for, key, shot = keys.walk, keys.wait_for, keys.key, keys.shot
focus_window, answer_folder_panel = keys.focus_window, keys.answer_folder_panel
FOLDER = os.path.basename(inputs)


def frame(title_start):
    return next((w for w in windows() if w.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW)
                 and w.name.startswith(title_start)), None)


def batch_window():
    return frame(FOLDER) or frame("Batch")


def texts(root, opaque=a11y.OPAQUE):
    found = []
    for n in walk(root, opaque=opaque):
        try:
            found += [n.name, n.description]
            found.append(n.queryText().getText(0, -1))
        except Exception:
            pass
    return [t for t in found if t]


def button(root, name, description=None):
    return next((n for n in walk(root) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == name
                 and (description is None or description in (n.description or ""))
                 and state(n, pyatspi.STATE_SHOWING)), None)


def enabled(node):
    return node if node is not None and state(node, pyatspi.STATE_ENABLED) else None


def idle():
    try:
        return button(batch_window(), "Export All…") is not None
    except Exception:  # an app too busy to answer is not known to be idle
        return False


def to_decide():
    """The bulk bar's count text."""
    return next((t for t in texts(batch_window()) if t == "Every occurrence decided" or re.fullmatch(r"\d+ to decide", t)),
                None)


def press(node, what):
    check(node is not None, what)
    a11y.act(node, pause=0.3)


def redact_all_remaining():
    press(wait_for(lambda: enabled(button(batch_window(), "Redact All Remaining…")), "Redact All Remaining…"),
          "the bulk bar offers Redact All Remaining…")
    box = wait_for(lambda: next(iter(dialogs()), None), "the confirmation", 60)
    check(re.fullmatch(r"Redact \d+ undecided occurrences\?", box.name or "") is not None
          or any(re.fullmatch(r"Redact \d+ undecided occurrences\?", t) for t in texts(box)),
          "the confirmation asks “Redact N undecided occurrences?”")
    press(wait_for(lambda: button(box, "Redact All"), "Redact All"), "the confirmation's Redact All")
    wait_for(lambda: not dialogs(), "the confirmation to close", 60)
    wait_for(lambda: to_decide() == "Every occurrence decided", "every occurrence decided", 120)


def row_of(name_start):
    return next((n for n in walk(batch_window(), opaque=()) if n.getRole() == pyatspi.ROLE_LIST_ITEM
                 and (n.name or "").startswith(name_start)), None)


def centre(node):
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return x + w // 2, y + h // 2


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True, timeout=30)


files = sorted(glob.glob(os.path.join(inputs, "*.pdf")))
with a11y.running([app_binary], wait=30, env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"),
                  stdout=subprocess.DEVNULL):
    wait_for(a11y.app_node, "the app on the accessibility bus", 300)
    wait_for(lambda: frame("Calverin"), "the start window", 300)
    focus_window("^Calverin")
    # New Batch on an empty batch asks for its documents at once.
    key("ctrl+shift+b")
    wait_for(lambda: frame("Batch"), "the empty Batch window", 120)
    wait_for(lambda: next(iter(dialogs()), None), "the open panel New Batch asks with", 60)
    shot("walk-1-empty")

    # ---- 1. Read.
    a11y.typed(" ".join('"%s"' % f for f in files), pause=0, timeout=120)
    key("Return")
    wait_for(lambda: frame(FOLDER), "the batch named after its folder", 300)
    wait_for(lambda: not dialogs(), "the open panel to close", 60)
    focus_window("^" + FOLDER)
    wait_for(idle, "the three documents to be read", 900)
    window = batch_window()
    check(re.fullmatch(FOLDER + r" — 3 documents · \d+ to decide", window.name) is not None,
          "the title names the folder, the documents and what is left: " + window.name)
    suggestion = "“A. Schmidt” could be “Anna Schmidt”"
    merge = wait_for(lambda: button(batch_window(), "Merge", suggestion), "the suggestion " + suggestion, 60)
    check("Possibly the same person" in texts(batch_window()), "the suggestions are headed “Possibly the same person”")
    time.sleep(0.5)  # only for the picture
    shot("walk-2-read")

    # ---- 2. Merge.
    press(merge, "the suggestion offers Merge")
    wait_for(lambda: button(batch_window(), "Merge", suggestion) is None, "the suggestion to go", 60)
    spelled = wait_for(lambda: next((t for t in texts(batch_window(), opaque=())
                                     if t.startswith("Anna Schmidt") and "2 spellings" in t), None),
                       "the merged value with its two spellings", 60)
    check(True, "Merge joins the names into one value: " + spelled)
    check(any(t == "Read as A. Schmidt, Anna Schmidt" for t in texts(batch_window())),
          "the inspector shows the merged value read two ways")
    time.sleep(0.5)
    shot("walk-3-merged")

    # ---- 3. Every remaining occurrence redacted with the bulk bar, then undone.
    before = to_decide()
    check(before is not None and before.endswith("to decide"), "the bulk bar counts what is left: %s" % before)
    redact_all_remaining()
    time.sleep(0.5)
    shot("walk-4-redacted")
    press(wait_for(lambda: button(batch_window(), "Undo"), "the bulk bar's Undo"), "the bulk bar offers Undo")
    wait_for(lambda: to_decide() == before, "the count back at “%s”" % before, 120)
    check(True, "Undo takes the bulk decision back: " + before)
    time.sleep(0.5)
    shot("walk-5-undone")

    # ---- 4. Redacted again and exported.
    redact_all_remaining()
    focus_window("^" + FOLDER)
    key("ctrl+shift+e")
    sheet = wait_for(lambda: next(iter(dialogs()), None), "the export sheet", 120)
    sheet_name = sheet.name
    export = wait_for(lambda: enabled(button(sheet, "Export…") or button(sheet, "Export")), "the sheet's Export", 60)
    press(export, "the sheet's Export button is on")
    panel = wait_for(lambda: next((d.name for d in dialogs() if d.name != sheet_name), None), "the folder panel", 60)
    answer_folder_panel(panel, out)
    wait_for(lambda: not dialogs(), "the sheet and the folder panel to close", 60)
    focus_window("^" + FOLDER)
    wait_for(idle, "the end of the export", 600)
    summary = wait_for(lambda: next((t for t in texts(batch_window()) if "written to Calverin Exports" in t), None),
                       "the export summary", 120)
    check(summary.startswith("3 documents written to Calverin Exports"), "the summary: " + summary)
    written = sorted(glob.glob(os.path.join(out, "Calverin Exports", "case-*.pdf")))
    check(len(written) == 3, "the three documents are written: " + ", ".join(os.path.basename(w) for w in written))
    for w in written:
        text = subprocess.run(["pdftotext", w, "-"], capture_output=True, text=True).stdout
        check("@example.org" not in text and "Schmidt" not in text,
              "no e-mail address or name is left in the text of " + os.path.basename(w))
    time.sleep(0.5)
    shot("walk-6-exported")

    # ---- 5. A written file dragged out of its row onto a folder window.
    row = wait_for(lambda: row_of("case-1.pdf, Written: "), "the first document's row with its written file", 60)
    name = row.name.split("Written: ", 1)[1].split(",")[0]
    check(row.description.startswith("Selecting it shows only its values."), "the row's hint: " + row.description)
    with a11y.running([drop_binary, desk, "Drop Folder"], wait=10, stdout=subprocess.PIPE, text=True) as folder:
        wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Drop Folder$"],
                                        capture_output=True).returncode == 0, "the folder window", 60)
        time.sleep(0.5)
        sx, sy = centre(row)
        out_id = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Drop Folder$"],
                                capture_output=True, text=True).stdout.split()[0]
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", out_id], capture_output=True,
                                  text=True).stdout
        g = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        tx, ty = int(g["X"]) + int(g["WIDTH"]) // 2, int(g["Y"]) + int(g["HEIGHT"]) // 2
        xdotool("mousemove", sx, sy)
        time.sleep(0.3)
        xdotool("mousedown", 1)
        time.sleep(0.2)
        steps = 24
        for i in range(1, steps + 1):
            xdotool("mousemove", sx + (tx - sx) * i // steps, sy + (ty - sy) * i // steps)
            time.sleep(0.06)
        time.sleep(0.5)
        xdotool("mousemove", tx + 3, ty + 3)
        time.sleep(0.5)
        shot("walk-7-dragging")
        xdotool("mouseup", 1)
        landed = wait_for(lambda: os.path.exists(os.path.join(desk, name)) or None,
                          "the dragged file in the folder", 60)
        check(landed is True, "the written file %s dragged out of its row lands in the folder" % name)
        with open(os.path.join(desk, name), "rb") as a, \
                open(os.path.join(out, "Calverin Exports", name), "rb") as b:
            check(a.read() == b.read(), "what landed is the written file itself")
        time.sleep(0.5)
        shot("walk-8-dropped")

print("shots in", shots)
a11y.done()
