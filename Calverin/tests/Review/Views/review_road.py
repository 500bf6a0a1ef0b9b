#!/usr/bin/python3
"""The review road in the real app, driven with xdotool and read through the accessibility bus.

A three-page letter scanned as pictures is opened with Ctrl+O; the Select Text tool selects a
phrase no detector knows and its right-click menu redacts it; page 3 is redacted whole from the
sidebar's menu and that is taken back, leaving its row as it was; every page is brought into view
until the overview no longer says any page is not viewed; the app is killed with SIGKILL once the
review has been saved; started again, it offers the saved review, which is restored with every
decision and viewed page; the letter is exported with the findings nobody decided redacted. The
signed report must count every page as viewed, and neither pdftotext nor tesseract may read any
redacted value in the output. Every wait is on something the app shows or writes.

Run by review_road.sh: review_road.py APP WORK SHOTS."""
import glob
import json
import os
import signal
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi
from PIL import Image, ImageDraw, ImageFont

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tools", "a11y"))
import a11y  # noqa: E402
from a11y import check, dialogs, state, windows  # noqa: E402

# A loaded machine can keep the app's GUI thread from answering within the library's fraction of a
# second; a look then waits up to 10 s for its answer instead of failing.
Atspi.set_timeout(10000, 30000)

app_binary, work, shots = sys.argv[1:4]
a11y.use_app(app_binary)
a11y.time_checks()
keys = a11y.KeysAlone(shots, seconds=600)
shot, key, focus_window = keys.shot, keys.key, keys.focus_window

PHRASE = "Bluefin Harbour Lantern"
EMAIL = "harriet.vane@example.org"
IBAN = "GB29 NWBK 6016 1331 9268 19"
PAGES = [
    ["Wimsey and Partners, 12 Great Ormond Street, London", "", "Dear Ms Harriet Vane,", "",
     "Please reply to " + EMAIL + " about the refund.", "The amount goes to IBAN " + IBAN + ".", "",
     PHRASE, "", "Kind regards,", "Peter Wimsey"],
    ["Second page of the letter.", "", "A copy goes to " + EMAIL + " as well.", "",
     "The refund is due by the end of the month."],
    ["Third page of the letter.", "", "Nothing further to add."],
]
# What must not be read in the output: the phrase redacted with Select Text, and the values the
# detectors find, redacted at export.
REDACTED = [PHRASE, "Bluefin", "Lantern", EMAIL, "example.org", IBAN, "NWBK 6016"]


def make_scan(path, dpi=200):
    """Each page drawn as a picture, as a scanner makes it: no text layer at all."""
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", round(12 * dpi / 72))
    pictures = []
    for lines in PAGES:
        page = Image.new("L", (round(8.27 * dpi), round(11.69 * dpi)), 255)
        draw = ImageDraw.Draw(page)
        y = round(1.0 * dpi)
        for line in lines:
            draw.text((round(1.0 * dpi), y), line, font=font, fill=0)
            y += round(0.3 * dpi)
        pictures.append(page)
    pictures[0].save(path, "PDF", resolution=dpi, save_all=True, append_images=pictures[1:])


def review_window():
    return next((w for w in windows() if w.getRole() == pyatspi.ROLE_FRAME and w.name.startswith("Calverin")
                 or "Page " in (w.name or "")), None)


def find(root, role=None, name=None, prefix=None, contains=None, showing=True):
    for n in a11y.walk(root, tolerant=True):
        try:
            if role is not None and n.getRole() != role:
                continue
            label = n.name or ""
            if name is not None and label != name:
                continue
            if prefix is not None and not label.startswith(prefix):
                continue
            if contains is not None and contains not in label:
                continue
            if showing and not state(n, pyatspi.STATE_SHOWING):
                continue
            return n
        except Exception:
            continue
    return None


def sidebar_labels():
    """What a screen reader says for each page's row of the sidebar, in order."""
    window = review_window()
    sidebar = find(window, pyatspi.ROLE_LIST, name="Page thumbnails", showing=False)
    if sidebar is None:
        return None
    return [sidebar.getChildAtIndex(i).name for i in range(sidebar.childCount)]


def centre(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x + box.width // 2, box.y + box.height // 2


def visible_windows():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ".*"], capture_output=True, text=True)
    return found.stdout.split()


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=30)


def start():
    log = open(os.path.join(work, "app-%d.log" % time.time_ns()), "w")
    proc = subprocess.Popen([app_binary], stdout=log, stderr=subprocess.STDOUT)
    keys.wait_for(lambda: review_window() is not None and find(review_window(), pyatspi.ROLE_PUSH_BUTTON,
                                                                prefix="Open a Document"), "the start screen")
    focus_window("^Calverin$")
    return proc


def open_letter(path, what):
    key("ctrl+o")
    panel = keys.wait_for(lambda: next(iter(dialogs()), None), "the open panel")
    check(True, "Ctrl+O shows the open panel “%s”" % panel.name)
    shot(what + "-open-panel")
    a11y.typed(path, pause=0)
    key("Return")
    # Read by text recognition page by page: the window's title names the pages once the review shows.
    keys.wait_for(lambda: any("Page 1 of 3" in (w.name or "") for w in windows()), "the letter read", 900)
    keys.wait_for(lambda: sidebar_labels() and len(sidebar_labels()) == 3, "the sidebar's three pages")
    check(True, "the letter opens for review: %s" % next(w.name for w in windows() if "Page 1 of 3" in (w.name or "")))


def every_page_viewed():
    """The overview's passed checks, unfolded when they are folded, hold “Every page viewed”."""
    unfolded = []

    def look():
        found = find(review_window(), contains="Every page viewed")
        if found is None and not unfolded:
            folded = find(review_window(), contains="checks passed")
            if folded is not None:
                a11y.act(folded, pause=0.3)
                unfolded.append(folded)
        return found
    return keys.wait_for(look, "“Every page viewed” among the passed checks", 60)


letter = os.path.join(work, "scanned letter.pdf")
make_scan(letter)
out = os.path.join(work, "out")
os.makedirs(out)
records = os.path.join(os.environ.get("XDG_DATA_HOME", os.path.join(os.environ["HOME"], ".local", "share")),
                       "Calverin", "Documents")

proc = start()
try:
    shot("1-start")
    open_letter(letter, "2")
    shot("2-opened")

    # ---- The Select Text tool: a drag over the phrase, and its menu's Redact.
    tool = keys.wait_for(lambda: find(review_window(), pyatspi.ROLE_CHECK_BOX, name="Select Text"),
                         "the Select Text tool")
    a11y.act(tool, pause=0.3)
    keys.wait_for(lambda: find(review_window(), prefix="Select Text is on"), "the Select Text tool on")
    check(True, "the toolbar's Select Text turns the tool on")
    def phrase_line():
        for n in a11y.walk(review_window(), tolerant=True):
            try:
                if "Bluefin" in (n.name or "") and (n.parent.name or "").startswith("Page 1, the text as read"):
                    return n
            except Exception:
                continue
        return None

    line = keys.wait_for(phrase_line, "the phrase's line on page 1", 120)
    box = line.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    y = box.y + box.height // 2
    before = sidebar_labels()
    xdo("mousemove", box.x + 2, y)
    xdo("mousedown", 1)
    for step in range(1, 9):
        xdo("mousemove", box.x + 2 + (box.width - 4) * step // 8, y)
    xdo("mouseup", 1)
    shot("3-selected")
    # The right-click menu is a popup window of its own: it is waited for on the display and
    # worked with its keys, as a screen reader user works it.
    shown_before = visible_windows()
    xdo("click", 3)
    keys.wait_for(lambda: len(visible_windows()) > len(shown_before), "the text-selection menu", 60)
    check(True, "right-clicking the selected words opens their menu")
    shot("4-text-menu")
    key("Down", pause=0.2)
    key("Return", pause=0.2)
    after = keys.wait_for(lambda: (lambda now: now if now and now != before else None)(sidebar_labels()),
                          "the phrase redacted", 60)
    check(True, "Redact boxes the phrase: page 1 now reads “%s”" % after[0])
    shot("5-redacted")

    # ---- Page 3 redacted whole from its sidebar menu, then that redaction taken back. A click on a
    # row, the right one too, goes to its page, which then counts as viewed: page 3 is shown first
    # and its row read once viewed, so that from then on only the menu's choices change that row.
    def sidebar_row(index):
        return find(review_window(), pyatspi.ROLE_LIST, name="Page thumbnails", showing=False).getChildAtIndex(index)

    def page_3_label(wanted):
        return lambda: (lambda now: now[2] if now and wanted(now[2]) else None)(sidebar_labels())

    xdo("mousemove", *centre(sidebar_row(2)))
    xdo("click", 1)
    page3 = keys.wait_for(page_3_label(lambda label: "not viewed" not in label), "page 3 shown and viewed", 60)

    def page_menu(wanted, what):
        xdo("mousemove", *centre(sidebar_row(2)))
        shown_before = visible_windows()
        xdo("click", 3)
        keys.wait_for(lambda: len(visible_windows()) > len(shown_before), "the page menu", 60)
        # The first item that can be chosen: "Redact This Page", or on a redacted page "Remove Page Redaction".
        key("Down", pause=0.2)
        key("Return", pause=0.2)
        return keys.wait_for(page_3_label(wanted), what, 60)

    marked = page_menu(lambda label: label != page3, "page 3 redacted whole")
    check(marked.endswith(", 1 redaction"), "the sidebar menu's Redact This Page withholds page 3: “%s”" % marked)
    shot("5b-page-redacted")
    unmarked = page_menu(lambda label: label == page3, "page 3 as it was before")
    check(True, "Remove Page Redaction gives page 3 back as it was: “%s”" % unmarked)
    # Back to page 1, from where every page is brought into view.
    xdo("mousemove", *centre(sidebar_row(0)))
    xdo("click", 1)
    keys.wait_for(lambda: any("Page 1 of 3" in (w.name or "") for w in windows()), "page 1 shown again", 60)

    # ---- Every page into view, one after another, until none is "not viewed".
    pages = keys.wait_for(lambda: find(review_window(), name="Pages", showing=True), "the page area")
    xdo("mousemove", *centre(pages))
    xdo("click", 1)
    for page in range(3):
        keys.wait_for(lambda: "not viewed" not in sidebar_labels()[page], "page %d viewed" % (page + 1), 60)
        if page < 2:
            key("alt+Down", pause=0.2)
    keys.wait_for(lambda: find(review_window(), contains="not viewed yet") is None, "no “not viewed” line", 60)
    viewed = every_page_viewed()
    check(True, "the overview's “not viewed” line is gone; its passed checks say “%s”" % viewed.name)
    shot("6-every-page-viewed")
    decided = sidebar_labels()

    # ---- The review is saved two seconds after its last change, then the app is killed outright.
    # Every change came before the overview showed every page viewed; the save that follows the
    # last of them is the last one written, so the record is complete once the folder has been
    # quiet for longer than the delay since both that moment and its newest record.
    shown = time.time()
    quiet = 4.0

    def saved_and_quiet():
        files = glob.glob(os.path.join(records, "*"))
        if not files:
            return None
        newest = max(os.path.getmtime(f) for f in files)
        return files if time.time() - max(newest, shown) >= quiet else None

    keys.wait_for(saved_and_quiet, "the review to be saved", 60)
    check(True, "the review is saved in %s" % records)
    os.kill(proc.pid, signal.SIGKILL)
    proc.wait(timeout=60)
    check(proc.returncode == -signal.SIGKILL, "the app is killed with SIGKILL")

    # ---- Started again: the saved review is offered and restored.
    proc = start()
    open_letter(letter, "7")
    restore = keys.wait_for(lambda: find(review_window(), pyatspi.ROLE_PUSH_BUTTON, name="Restore"),
                            "the saved review offered", 120)
    shot("7-offered")
    a11y.act(restore, pause=0.3)
    restored = keys.wait_for(lambda: (lambda now: now if now == decided else None)(sidebar_labels()),
                             "every decision and viewed page back", 60)
    check(True, "Restore brings every decision and viewed page back: %s" % " / ".join(restored))
    keys.wait_for(lambda: find(review_window(), contains="not viewed yet") is None, "no “not viewed” line", 60)
    every_page_viewed()
    shot("8-restored")

    # ---- Export, the findings nobody decided redacted.
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Page . of 3", "windowfocus", "--sync"],
                   check=False, capture_output=True, timeout=60)
    key("ctrl+shift+e")
    sheet = keys.wait_for(lambda: next(iter(dialogs()), None), "the export sheet")
    choice = keys.wait_for(lambda: find(sheet, pyatspi.ROLE_RADIO_BUTTON, name="Redact them"),
                           "the choice for findings nobody decided")
    a11y.act(choice, pause=0.3)
    export = keys.wait_for(lambda: next((b for b in a11y.walk(sheet, tolerant=True)
                                         if b.getRole() == pyatspi.ROLE_PUSH_BUTTON and b.name.startswith("Export")
                                         and state(b, pyatspi.STATE_ENABLED)), None), "Export to come on")
    shot("9-export-sheet")
    sheet_name = sheet.name
    a11y.act(export, pause=0.5)
    panel = keys.wait_for(lambda: [d for d in dialogs() if d.name != sheet_name] or
                          (not dialogs() and ["none"]), "the folder panel or the export")
    if panel != ["none"]:
        keys.answer_folder_panel(panel[0].name, out)
    def written():
        if not glob.glob(os.path.join(out, "**", "*.pdf"), recursive=True):
            return None
        return [p for p in glob.glob(os.path.join(out, "**", "*.json"), recursive=True)
                if "pagesViewed" in open(p, encoding="utf-8").read()] or None

    outputs = keys.wait_for(written, "the export written", 600)
    shot("10-exported")
    report = json.load(open(outputs[0], encoding="utf-8"))

    def pages_viewed(node):
        if isinstance(node, dict):
            if "pagesViewed" in node:
                return node["pagesViewed"], node.get("pageCount")
            for value in node.values():
                found = pages_viewed(value)
                if found:
                    return found
        if isinstance(node, list):
            for value in node:
                found = pages_viewed(value)
                if found:
                    return found
        return None

    viewed_count, page_count = pages_viewed(report)
    check(viewed_count == 3 and page_count == 3,
          "the signed report counts %s of %s pages viewed" % (viewed_count, page_count))

    redacted = [p for p in glob.glob(os.path.join(out, "**", "*.pdf"), recursive=True)
                if os.path.basename(p) == os.path.basename(letter)]
    check(len(redacted) == 1, "the redacted letter is written: %s" % redacted)
    text = subprocess.run(["pdftotext", redacted[0], "-"], capture_output=True, text=True).stdout
    shown = [v for v in REDACTED if v.lower() in text.lower()]
    check(not shown, "pdftotext reads none of the redacted values in the output%s" % (
        (": " + ", ".join(shown)) if shown else ""))
    scans = os.path.join(work, "scans")
    os.makedirs(scans)
    subprocess.run(["pdftoppm", "-r", "150", "-gray", "-png", redacted[0], os.path.join(scans, "p")], check=True)
    read = ""
    for picture in sorted(glob.glob(os.path.join(scans, "*.png"))):
        # One OpenMP thread, as the app itself reads: a team on every core only spins beside other tests.
        read += subprocess.run(["tesseract", picture, "-", "--psm", "4"], capture_output=True, text=True,
                               env={**os.environ, "OMP_THREAD_LIMIT": "1"}).stdout
    shown = [v for v in REDACTED if v.lower() in read.lower()]
    check(not shown and "refund" in read,
          "tesseract reads the pages (“refund” is there) but none of the redacted values%s" % (
              (": " + ", ".join(shown)) if shown else ""))
except SystemExit:
    shot("stalled")
    logs = sorted(glob.glob(os.path.join(work, "app-*.log")))
    if logs:
        print("app output, last lines:\n" + "".join(open(logs[-1]).readlines()[-20:]))
    raise
finally:
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()

print("shots in", shots)
a11y.done()
