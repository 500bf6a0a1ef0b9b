#!/usr/bin/python3
"""Works the review window with keys alone and reads its menus as a screen reader would.

Run by run.sh (a private display, session bus, accessibility bus and data folders):
keys_only.py APP PDF CONFIG_HOME OUT_FOLDER"""
import glob
import os
import re
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "a11y"))
import a11y  # noqa: E402
from a11y import app_node, check, failures, walk  # noqa: E402

app_binary, pdf, config_home, out_folder = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
a11y.use_app(app_binary)


def window_id():
    out = subprocess.run(["xdotool", "search", "--name", re.escape(os.path.basename(pdf)) + " — Page"],
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def title():
    w = window_id()
    if w is None:
        return ""
    return subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True).stdout.strip()


def to_review():
    m = re.search(r"· (\d+) to review", title())
    if m:
        return int(m.group(1))
    return 0 if "every finding decided" in title() else None


def key(*names, pause=0.4):
    a11y.key(*names, pause=pause, delay=60)


def type_text(text):
    a11y.typed(text, delay=60)


def settle_count(previous, seconds=5):
    """The count to review once it differs from `previous`, or as it is after `seconds`."""
    end = time.time() + seconds
    while time.time() < end:
        n = to_review()
        if n is not None and n != previous:
            return n
        time.sleep(0.1)
    return to_review()


def launch():
    proc = subprocess.Popen([app_binary, pdf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    end = time.time() + 900
    while time.time() < end and to_review() is None:
        time.sleep(0.25)
    if to_review() is None:
        raise SystemExit("the letter was not opened for review: " + title())
    w = window_id()
    subprocess.run(["xdotool", "windowfocus", "--sync", w], check=False, capture_output=True, timeout=30)
    time.sleep(1)
    return proc


def stop(proc):
    proc.terminate()
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()


# ---- 1. The menu bar through the accessibility bus
proc = launch()
root = app_node()
check(root is not None, "the app is on the accessibility bus")
bar = next((n for n in walk(root) if n.getRole() == pyatspi.ROLE_MENU_BAR), None) if root else None
check(bar is not None, "the review window has a menu bar")
if bar is not None:
    titles = [bar.getChildAtIndex(i).name for i in range(bar.childCount)]
    check(titles[:6] == ["File", "Edit", "View", "Go", "Tools", "Redact"], "menus in order: " + ", ".join(titles))
    unnamed = []
    items = 0
    for node in walk(bar):
        if node.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM,
                              pyatspi.ROLE_MENU):
            items += 1
            if not node.name:
                unnamed.append(node.getRoleName())
    check(items > 60 and not unnamed, "%d menu entries read, none without a name %s" % (items, unnamed))
    evidence = next((n for n in walk(bar) if n.getRole() in (pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM) and
                     n.name.rstrip("…") == "Export Evidence"), None)
    # A submenu may be read as an item holding its popup menu.
    while evidence is not None and evidence.childCount == 1 and evidence.getChildAtIndex(0).childCount > 1:
        evidence = evidence.getChildAtIndex(0)
    file_items = [n for n in walk(bar.getChildAtIndex(0)) if n.name][:40]
    check(evidence is not None, "File ▸ Export Evidence is read (File holds: %s)" %
          ", ".join("%s/%s" % (n.name, n.getRoleName()) for n in file_items))
    if evidence is not None:
        entries = [evidence.getChildAtIndex(i) for i in range(evidence.childCount)]
        named = [e for e in entries if e.getRole() != pyatspi.ROLE_SEPARATOR and e.name]
        check([e.name for e in named][:2] == ["Cover Sheet (PDF)…", "Signed Report (JSON and PDF)…"] and
              len(named) == 8, "its eight items: " + ", ".join(e.name for e in named))
        check(all(not e.getState().contains(pyatspi.STATE_ENABLED) for e in named),
              "every evidence item is disabled before an export")

# ---- 1b. The review window itself: every focusable control on screen has a name, and the
# toolbar shows its nine default items (the search field and spacers aside).
if root is not None:
    unnamed = []
    focusable = 0
    menu_roles = (pyatspi.ROLE_MENU_BAR, pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM,
                  pyatspi.ROLE_RADIO_MENU_ITEM, pyatspi.ROLE_SEPARATOR)
    for node in walk(root):
        states = node.getState()
        if node.getRole() in menu_roles or not states.contains(pyatspi.STATE_FOCUSABLE):
            continue
        if not states.contains(pyatspi.STATE_SHOWING):
            continue
        focusable += 1
        if not node.name.strip():
            unnamed.append("%s in %s" % (node.getRoleName(), node.parent.name if node.parent else "?"))
    check(focusable > 10 and not unnamed,
          "%d focusable controls on screen, none without a name %s" % (focusable, unnamed))
    toolbar = next((n for n in walk(root) if n.getRole() == pyatspi.ROLE_TOOL_BAR), None)
    check(toolbar is not None, "the review window has a toolbar")
    if toolbar is not None:
        items = [toolbar.getChildAtIndex(i) for i in range(toolbar.childCount)]
        shown = [c.name for c in items if c.name and c.name != "Find in Document"]
        check(len(shown) == 9, "the toolbar shows %d items: %s" % (len(shown), ", ".join(shown)))

# ---- 2. Keys alone
start = to_review()
check(start is not None and start >= 4, "the letter has findings to review (%s)" % start)
key("j")
key("r")
n = settle_count(start)
check(n is not None and n < start, "J then R decides a finding (%s → %s)" % (start, n))
before = n
key("l")
n = settle_count(before)
check(n is not None and n < before, "L leaves the next one visible (%s → %s)" % (before, n))
before = n
# L moved on to the next finding to review: Space decides it, Ctrl+Z takes that back.
key("space")
n = settle_count(before)
check(n is not None and n == before - 1, "Space decides the selected finding (%s → %s)" % (before, n))
key("ctrl+z")
n = settle_count(n, 3)
check(n == before, "Ctrl+Z undoes the last decision (%s)" % n)
before = n
key("j")
key("e")
n = settle_count(before)
check(n is not None and n < before, "J then E decides every occurrence of the selected value (%s → %s)" % (before, n))
before = n

# A box of its own: B adds it, Shift+Right ×4 moves it, Delete takes it away, Ctrl+Z brings it back.
key("b")
for _ in range(4):
    key("shift+Right", pause=0.2)
key("Delete")
key("ctrl+z")

key("ctrl+f")
type_text("rjl")
n = settle_count(before, 2)
check(n == before, "typing “rjl” into the Find field decides nothing (%s)" % n)
field = next((x for x in walk(app_node()) if x.name == "Find in Document" and
              x.getRole() in (pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT)), None)
typed = field.queryText().getText(0, -1) if field is not None else None
check(typed == "rjl", "the Find field holds what was typed (%r)" % typed)
key("Escape")

key("ctrl+slash", pause=1.5)
shortcuts = None
end = time.time() + 10
while shortcuts is None and time.time() < end:
    for node in walk(app_node()):
        if node.getRole() == pyatspi.ROLE_FRAME and node.name.startswith("Keyboard Shortcuts"):
            shortcuts = node
            break
    time.sleep(0.3)
check(shortcuts is not None, "Ctrl+/ opens the keyboard-shortcut window")
if shortcuts is not None:
    labels = set()
    for n in walk(shortcuts):
        labels.add(n.name)
        try:
            labels.add(n.queryText().getText(0, -1))
        except NotImplementedError:
            pass
        except Exception:
            pass
    # Each row is read as one: its keys, a comma, then what they do.
    def reads(keys):
        return any(x == keys or x.startswith(keys + ", ") for x in labels if x)
    for keys in ("Ctrl+Shift+R", "Backspace", "Space", "Esc"):
        check(reads(keys), "the shortcut window reads “%s”" % keys)
    if not all(reads(k) for k in ("Ctrl+Shift+R", "Space")):
        print("      read there: " + " | ".join(sorted(x for x in labels if x)[:60]), flush=True)
key("Escape")
wid = window_id()
if wid:
    subprocess.run(["xdotool", "windowactivate", "--sync", wid], check=False, capture_output=True, timeout=30)
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=False, capture_output=True, timeout=30)
time.sleep(1)

# Every finding left is decided with J and R, so the finish sheet asks nothing more.
for _ in range(40):
    left = to_review()
    if not left:
        break
    key("j", pause=0.2)
    key("r")
    settle_count(left, 3)
check(to_review() == 0, "J and R decide what is left (%s to review)" % to_review())

# Export with keys alone: the finish sheet, then the folder panel.
key("ctrl+shift+e", pause=1.5)
key("Return", pause=1.5)
type_text(out_folder)
key("Return", pause=1.0)
end = time.time() + 300
written = []
while time.time() < end and not written:
    written = glob.glob(os.path.join(out_folder, "**", "*.pdf"), recursive=True)
    time.sleep(0.5)
time.sleep(3)  # the report follows the document
written = sorted(glob.glob(os.path.join(out_folder, "**", "*"), recursive=True))
print("written: " + ", ".join(os.path.relpath(w, out_folder) for w in written), flush=True)
check(any(w.endswith(".pdf") for w in written), "the export wrote a PDF")
redacted = next((w for w in written if os.path.basename(w) == os.path.basename(pdf)), None)
audit = next((w for w in written if w.endswith(".calverin-audit.json")), None)
if redacted is not None:
    text = subprocess.run(["pdftotext", redacted, "-"], capture_output=True, text=True).stdout
    values = ["anna.devries@example.org", "bob.stone@example.net", "carla.mendes@example.com", "NL91"]
    shown = [v for v in values if v in text]
    # L left exactly one finding visible; everything else was approved.
    check(len(shown) == 1, "pdftotext holds no approved value (still shown: %s)" % ", ".join(shown))
    qpdf = subprocess.run(["qpdf", "--check", redacted], capture_output=True, text=True)
    check(qpdf.returncode == 0, "qpdf --check passes on the redacted document")
if audit is not None:
    moved = subprocess.run(["jq", "-r", '.regions[] | select(.source == "manual") | .bounds[0]', audit],
                           capture_output=True, text=True).stdout.split()
    check(len(moved) == 1 and abs(float(moved[0]) - 0.366) < 1e-6,
          "jq shows the added box moved 0.016 right of where B put it (x = %s)" % ", ".join(moved))
stop(proc)

# ---- 3. Single keys switched off in the settings file
os.makedirs(os.path.join(config_home, "Calverin"), exist_ok=True)
with open(os.path.join(config_home, "Calverin", "Calverin.conf"), "a", encoding="utf-8") as f:
    f.write("\n[General]\nsingleKeyDecisions=false\n")
proc = launch()
before = to_review()
key("j")
key("r")
n = settle_count(before, 2)
check(n == before, "with singleKeyDecisions=false, R does nothing (%s)" % n)
# Without letters, J selects nothing either: Go ▸ Next Finding to Review is read by a screen
# reader, and reached by keys through the menus' Alt letters (Alt+G opens Go, R chooses it).
go = next((x for x in walk(app_node()) if x.name == "Next Finding to Review" and
           x.getRole() == pyatspi.ROLE_MENU_ITEM), None)
check(go is not None, "Go ▸ Next Finding to Review is read")
key("alt+g", pause=1.0)
key("r", pause=1.0)
key("ctrl+shift+r")
n = settle_count(before)
check(n is not None and before is not None and n < before,
      "Alt+G, R selects the next finding and Ctrl+Shift+R decides it (%s → %s)" % (before, n))
stop(proc)

print("%d checks failed" % len(failures) if failures else "all checks passed")
sys.exit(1 if failures else 0)
