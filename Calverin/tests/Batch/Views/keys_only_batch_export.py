#!/usr/bin/python3
"""A batch made and exported with keys alone (xdotool), read through the accessibility bus.

New Batch (Ctrl+Shift+B), which asks for the documents, the paths typed into its panel; the
profile picker reached with Tab and opened with Space, a pseudonymising profile chosen with the
arrows; Export All (Ctrl+Shift+E), the sheet answered with Space, Tab and typing; the
folder typed into the folder panel. Three exports:
1. stopped (Ctrl+.) as soon as it runs: nothing of it is kept, "find OUT -mindepth 1 -newer mark"
   is empty (not even the Calverin Exports folder it made);
2. with one input changed by a byte after reading: that one is "Not written" with the
   changed-file sentence, the others are written, pass qpdf --check and show no value to
   pdftotext, the report verifies with Ed25519 and the pseudonym key file is there;
3. stopped after its first file, with the exports folder made read-only (0555) first: the notice
   names the file that could not be deleted (only as a user whom 0555 stops; root is not).

Run by keys_only_batch_export.sh: keys_only_batch_export.py APP INPUTS OUT SHOTS PROFILE_NAME."""
import base64
import glob
import json
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tools", "a11y"))
import a11y  # noqa: E402
from a11y import check, dialogs, state, windows  # noqa: E402

# A loaded machine can keep the app's GUI thread from answering within the library's fraction of a
# second; a look then waits up to 10 s for its answer instead of failing.
Atspi.set_timeout(10000, 30000)

app_binary, inputs, out, shots, profile_name = sys.argv[1:6]
a11y.use_app(app_binary)
a11y.time_checks()
PASSPHRASE = "correct horse battery"
VALUES = ["Anna Schmidt", "Bernd Keller", "Clara Vogel", "Dirk Hansen", "Eva Richter", "@example.org",
          "DE89", "NL91", "GB82", "FR14", "BE68", "3704 0044", "ABNA 0417"]
CHANGED_SENTENCE = ("This file changed after the batch read it, so it was not exported. "
                    "Add it to the batch again to review it as it is now.")

# A menu that pops up is not among the app's windows: a screen reader follows it by the focus
# events of its items, and so does this script.
focus_events = []


def on_focus(event):
    if event.detail1:
        focus_events.append(event.source)


pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")


def pump():
    """Takes in the accessibility events that arrived."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


keys = a11y.KeysAlone(shots, seconds=300, each=pump)
walk, focused, wait_for, key, shot = keys.walk, keys.focused, keys.wait_for, keys.key, keys.shot
focus_window, answer_folder_panel = keys.focus_window, keys.answer_folder_panel


def frame(title_start):
    return next((w for w in windows() if w.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW)
                 and w.name.startswith(title_start)), None)


def dialog():
    return next(iter(dialogs()), None)


def texts(root, opaque=a11y.OPAQUE):
    """Every name, description and text a screen reader can read under root (inside lists and
    tables too when opaque is empty)."""
    found = []
    for n in walk(root, opaque=opaque):
        try:
            found += [n.name, n.description]
            found.append(n.queryText().getText(0, -1))
        except Exception:
            pass
    return [t for t in found if t]


def button(root, prefix):
    return next((n for n in walk(root) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name.startswith(prefix)
                 and state(n, pyatspi.STATE_SHOWING)), None)


def type_text(text):
    a11y.typed(text, pause=0, timeout=120)


def where(node):
    """What tells one focused control from the next."""
    return (node.getRole(), node.name, node.getIndexInParent(), node.parent.name if node.parent else "")


def tab_to(matches, what, limit=40):
    """Tab until the focused control matches, as a keyboard user does; returns it. Each Tab is
    waited for until the keys have moved, so a slow app is never tabbed past the control."""
    now = wait_for(focused, "the keys in the window", 60)
    visited = []
    for _ in range(limit):
        if matches(now):
            return now
        visited.append("%s “%s”" % (now.getRoleName(), now.name))
        before = where(now)
        key("Tab", pause=0.15)
        now = wait_for(lambda: (lambda f: f if f is not None and where(f) != before else None)(focused()),
                       "Tab to move the keys on from " + visited[-1], 60)
    if matches(now):
        return now
    raise SystemExit("Tab never reached %s; it went through %s" % (what, ", ".join(visited)))


def written_pdfs(folder):
    return sorted(glob.glob(os.path.join(folder, "**", "*.pdf"), recursive=True))


def batch_window():
    return frame(os.path.basename(inputs)) or frame("Batch")


def exporting():
    try:
        return button(batch_window(), "Stop") is not None
    except Exception:  # an app too busy to answer is not known to be exporting
        return False


def idle():
    try:
        return button(batch_window(), "Export All") is not None
    except Exception:  # nor known to be idle
        return False


def start_export(folder, passphrase):
    """Export All, the sheet answered by keys, the folder typed into the panel."""
    focus_window("^" + os.path.basename(inputs))
    key("ctrl+shift+e")
    sheet = wait_for(dialog, "the export sheet", 120)
    # The sheet's keys start on what it asks first: the findings nobody decided.
    first = wait_for(lambda: state(sheet, pyatspi.STATE_ACTIVE) and focused(), "the keys in the sheet", 60)
    check(first.getRole() == pyatspi.ROLE_RADIO_BUTTON and first.name.endswith("them"),
          "the sheet's keys start on the choice for undecided findings (%s “%s”)" % (first.getRoleName(), first.name))
    key("space")
    wait_for(lambda: any(n.getRole() == pyatspi.ROLE_RADIO_BUTTON and state(n, pyatspi.STATE_CHECKED)
                         for n in walk(sheet)), "the choice to be made", 30)
    if passphrase:
        tab_to(lambda n: n.getRole() == pyatspi.ROLE_PASSWORD_TEXT, "the passphrase field")
        type_text(passphrase)
        key("Tab")
        wait_for(lambda: (lambda f: f is not None and f.getRole() == pyatspi.ROLE_PASSWORD_TEXT)(focused()),
                 "the repeat field", 30)
        type_text(passphrase)
    export = wait_for(lambda: (lambda b: b if b is not None and state(b, pyatspi.STATE_ENABLED) else None)(
        button(sheet, "Export")), "the sheet's Export button to come on", 60)
    check(export is not None, "the sheet's Export button is on: " + export.name)
    sheet_name = sheet.name
    key("Return")
    # The folder panel; a sheet that already knew a folder would export at once, into the wrong one.
    panel = wait_for(lambda: (lambda ds: "panel" if any(d.name != sheet_name for d in ds) else
                              ("none" if not ds else None))(dialogs()), "the folder panel", 60)
    check(panel == "panel", "Export asks for the folder")
    if panel == "panel":
        answer_folder_panel(next(d.name for d in dialogs() if d.name != sheet_name), folder)
    wait_for(lambda: not dialogs(), "the sheet and the folder panel to close", 60)
    # The keys go back to the batch window, for Stop.
    focus_window("^" + os.path.basename(inputs))


with a11y.running([app_binary], wait=30, env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"),
                  stdout=subprocess.DEVNULL):
    wait_for(a11y.app_node, "the app on the accessibility bus", 300)
    wait_for(lambda: frame("Calverin"), "the start window", 300)
    focus_window("^Calverin")
    # New Batch on an empty batch asks for its documents at once: the paths typed into the panel.
    key("ctrl+shift+b")
    wait_for(lambda: frame("Batch"), "the empty Batch window", 120)
    wait_for(dialog, "the open panel New Batch asks with", 60)
    shot("batch-empty")
    files = sorted(glob.glob(os.path.join(inputs, "*.pdf")))
    type_text(" ".join('"%s"' % f for f in files))
    key("Return")
    wait_for(lambda: frame(os.path.basename(inputs)), "the batch named after its folder", 300)
    wait_for(lambda: not dialogs(), "the open panel to close", 60)
    focus_window("^" + os.path.basename(inputs))
    reading_shot = False
    started = time.time()
    end = started + 900
    while time.time() < end and not idle():
        if not reading_shot and exporting():
            shot("batch-reading")
            reading_shot = True
        time.sleep(a11y.pause(time.time() - started))
    check(idle(), "the five documents are read (Export All is back)")
    window = batch_window()
    check(any(n.getRole() == pyatspi.ROLE_TABLE for n in walk(window)), "the map of values is there")
    shot("batch-read")
    unnamed = []
    focusable = 0
    for n in walk(window):
        if not (state(n, pyatspi.STATE_FOCUSABLE) and state(n, pyatspi.STATE_SHOWING)):
            continue
        if n.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU, pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_LIST_ITEM,
                           pyatspi.ROLE_COLUMN_HEADER, pyatspi.ROLE_SEPARATOR):
            continue
        focusable += 1
        if not n.name.strip():
            unnamed.append("%s in %s" % (n.getRoleName(), n.parent.name if n.parent else "?"))
    check(focusable > 8 and not unnamed,
          "%d focusable controls in the Batch window, none without a name %s" % (focusable, unnamed))
    # ---- The profile picker by keys: Tab to it, Space opens it, the arrows choose; the set is read
    # again under it once that is confirmed (Tab to the button, Space).
    picker = tab_to(lambda n: n.name.startswith("Profile:"), "the profile picker")
    check(True, "Tab reaches the profile picker (“%s”)" % picker.name)
    # Space opens the menu; Down moves through its items, each read as it takes the keys.
    key("space", pause=0.5)
    items = []
    # Standard, the presets, then the saved profiles: as many Downs as there are items.
    for _ in range(40):
        del focus_events[:]
        key("Down", pause=0.15)
        item = wait_for(lambda: next((n for n in reversed(focus_events) if n.getRole() == pyatspi.ROLE_MENU_ITEM),
                                     None), "a menu item to take the keys", 60)
        items.append(item.name)
        if item.name == profile_name:
            break
    check(profile_name in items, "Down reaches “%s” in the profile menu (%s)" % (profile_name, ", ".join(items)))
    key("Return", pause=0.5)
    ask = wait_for(dialog, "the question whether to read the set again", 60).name
    tab_to(lambda n: n.name == "Read Again and Discard", "Read Again and Discard")
    key("space")
    wait_for(lambda: next((n for n in walk(batch_window()) if n.name == "Profile: " + profile_name), None),
             "the chosen profile", 60)
    check(True, "the arrows, Return and “%s” choose “%s” (menu: %s)" % (ask, profile_name, ", ".join(items)))
    wait_for(lambda: not dialogs() and idle(), "the set read again", 900)

    # ---- 1. Stopped as it starts: nothing kept.
    stop_out = os.path.join(out, "stopped")
    os.makedirs(stop_out)
    mark = os.path.join(out, "mark")
    open(mark, "w").close()
    time.sleep(1.1)  # file times: whatever the export makes must be newer than the mark
    start_export(stop_out, "")
    wait_for(exporting, "the export to run", 120)
    key("ctrl+period")
    notice = wait_for(lambda: next((t for t in texts(batch_window()) if t.startswith("The export was stopped")), None),
                      "the stop notice", 300)
    wait_for(idle, "the end of the stopped export", 300)
    # The folder itself is left out: making and taking away its Calverin Exports touches its time.
    newer = subprocess.run(["find", stop_out, "-mindepth", "1", "-newer", mark], capture_output=True,
                           text=True).stdout.split("\n")
    newer = [n for n in newer if n]
    check(notice.startswith("The export was stopped. Nothing of it was kept."), "the notice: " + notice)
    check(not newer, "find OUT -mindepth 1 -newer mark is empty after the stop (%s)" % ", ".join(newer))

    # ---- 2. One input changed by a byte after reading; the rest written, checked and signed.
    changed = files[2]
    data = bytearray(open(changed, "rb").read())
    at = data.rindex(b"%%EOF") - 2
    data[at] = ord("x") if data[at] != ord("x") else ord("y")
    with open(changed, "wb") as f:
        f.write(data)
    full_out = os.path.join(out, "full")
    os.makedirs(full_out)
    start_export(full_out, PASSPHRASE)
    # The summary follows the export as each document is done: read it once the export has ended.
    wait_for(lambda: exporting() or idle() and any(" documents written to " in t for t in texts(batch_window())),
             "the export to run", 300)
    wait_for(idle, "the end of the export", 900)
    summary = wait_for(lambda: next((t for t in texts(batch_window()) if " documents written to " in t), None),
                       "the export summary", 120)
    check(summary.startswith("4 documents written to Calverin Exports") and "1 not written" in summary,
          "the summary: " + summary)
    check(any(t.startswith("Pseudonym key saved as ") for t in texts(batch_window())),
          "the summary says where the pseudonym key was saved")
    shot("batch-summary")
    written = sorted(glob.glob(os.path.join(full_out, "**", "*"), recursive=True))
    print("      written: " + ", ".join(os.path.relpath(w, full_out) for w in written), flush=True)
    cases = [w for w in written if os.path.basename(w).startswith("case-") and w.endswith(".pdf")]
    names = sorted(os.path.basename(c) for c in cases)
    expected = sorted(os.path.basename(f) for f in files if f != changed)
    check(names == expected, "the four unchanged documents are written (%s)" % ", ".join(names))
    check(not any("needs-attention" in w for w in written), "nothing needs attention")
    lines = texts(batch_window(), opaque=())
    row = next((t for t in lines if t.startswith(os.path.basename(changed) + ", ")), "")
    check("Not written" in row and CHANGED_SENTENCE in row,
          "the changed document reads “Not written” with the changed-file sentence (%s)" % row)
    for c in cases:
        qpdf = subprocess.run(["qpdf", "--check", c], capture_output=True, text=True)
        check(qpdf.returncode == 0, "qpdf --check passes " + os.path.basename(c))
        text = subprocess.run(["pdftotext", c, "-"], capture_output=True, text=True).stdout
        shown = [v for v in VALUES if v in text]
        check(not shown, "pdftotext of %s shows no redacted value%s" % (os.path.basename(c),
                                                                         (": " + ", ".join(shown)) if shown else ""))
    from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey
    reports = []
    for r in (w for w in written if w.endswith(".json")):
        try:
            report = json.load(open(r, encoding="utf-8"))
        except ValueError:
            continue
        if isinstance(report, dict) and "signature" in report and "documents" in report:
            reports.append((r, report))
    check(len(reports) == 1, "one signed report is written (%s)" % ", ".join(os.path.basename(r) for r, _ in reports))
    for r, report in reports:
        signature = report.pop("signature")
        message = json.dumps(report, sort_keys=True, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
        try:
            Ed25519PublicKey.from_public_bytes(base64.b64decode(signature["publicKey"])).verify(
                base64.b64decode(signature["signature"]), message)
            verified = True
        except Exception as e:  # noqa: BLE001 - any failure is the finding
            verified = False
            print("      " + repr(e), flush=True)
        check(signature.get("algorithm") == "ed25519" and verified,
              "python3-cryptography's Ed25519 verifies %s" % os.path.basename(r))
        check(len(report.get("documents", [])) == 4, "the report holds the four written documents")
    keys = glob.glob(os.path.join(os.environ["XDG_DATA_HOME"], "Calverin", "Pseudonym Keys", "*"))
    check(len(keys) == 1 and os.path.getsize(keys[0]) > 0,
          "the pseudonym key file exists (%s)" % ", ".join(os.path.basename(k) for k in keys))
    check(not any(PASSPHRASE in t for t in texts(a11y.app_node(), opaque=())), "the passphrase is nowhere on screen")

    # ---- 3. Stopped after its first file, the folder made read-only first.
    if os.geteuid() == 0:
        print("skip  the read-only folder: root deletes in a 0555 folder anyway", flush=True)
    else:
        held_out = os.path.join(out, "held")
        os.makedirs(held_out)
        start_export(held_out, "")
        exports = os.path.join(held_out, "Calverin Exports")
        first = wait_for(lambda: next((p for p in written_pdfs(exports) if os.path.basename(p).startswith("case-")),
                                      None), "the first written file", 600, every=0.02)
        os.chmod(exports, 0o555)
        # The first stop's notice may still be up: this stop's notice is the one that was not.
        before = set(texts(batch_window()))
        key("ctrl+period")
        notice = wait_for(lambda: next((t for t in texts(batch_window()) if t.startswith("The export was stopped")
                                        and t not in before), None), "the stop notice", 300)
        wait_for(idle, "the end of the held export", 300)
        left = [p for p in written_pdfs(exports)]
        os.chmod(exports, 0o755)
        check(notice.startswith("The export was stopped, but these files of it could not be deleted:")
              and all(p in notice for p in left) and first in notice,
              "the notice names what was left (%s): %s" % (", ".join(os.path.basename(p) for p in left), notice))
        shot("batch-stopped")

print("shots in", shots)
a11y.done()
