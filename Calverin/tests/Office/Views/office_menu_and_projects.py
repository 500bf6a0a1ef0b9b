#!/usr/bin/python3
"""Works the running app through the accessibility bus and keys (xdotool), on a private display
with a keyring of its own. Run by office_menu_and_projects.sh:
    office_menu_and_projects.py APP REZI WORK [SHOTS]

1. The review window's Office menu: every item there, only "Office Files Window" enabled;
   Ctrl+Alt+O opens the Office Files window.
2. The Office Files window's own menu bar (File, Edit, View, Office, Window, Help) and its Office
   menu with the mode keys; Ctrl+Alt+3 switches to Pseudonymise.
3. A project made in the window with one value; Ctrl+Shift+E pseudonymises the Word file, which
   python-docx reads with the placeholder in place of the name.
4. The pseudonymised copy, returned, restored from the Restore view: python-docx reads the name again.
5. A PDF opened in the review window, handled by pseudonymising and exported with the project's
   placeholders: the export asks before it adds the PDF's decided values to the project, then
   pdftotext finds the placeholders in the written file, and calverin-rezi, which shares the
   projects, restores the project's placeholders to the PDF's values.
6. A letter with the name, the address and the e-mail address pseudonymised with the grown
   project: python-docx reads no part of any of them, and the window says it was verified."""
import os
import shutil
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tools", "a11y"))
import a11y  # noqa: E402
from a11y import app_node, check, key, showing, typed, wait_for, walk  # noqa: E402

Atspi.set_timeout(10000, 30000)
app_binary, rezi, work = sys.argv[1:4]
shots = sys.argv[4] if len(sys.argv) > 4 else ""
memo = os.path.join(work, "Memo.docx")
letter_docx = os.path.join(work, "Brief.docx")
second_out = os.path.join(work, "second-out")
letter = os.path.join(work, "Letter.pdf")
out = os.path.join(work, "out")
review_out = os.path.join(work, "review-out")
returned = os.path.join(work, "Returned", "Memo.docx")
a11y.use_app(app_binary)
a11y.time_checks()


def find(root, role, name=None, prefix=None):
    return a11y.find(root, role, name, prefix, visible=True)


def top_windows():
    app = app_node()
    return [app.getChildAtIndex(i) for i in range(app.childCount)] if app else []


def window(prefix):
    return next((w for w in top_windows() if (w.name or "").startswith(prefix) and showing(w)), None)


def office():
    return wait_for(lambda: window("Office Files"), "the Office Files window", 60)


def review():
    # Titled "Calverin", or after the document once one is open.
    return wait_for(lambda: next((w for w in top_windows() if w.getRole() == pyatspi.ROLE_FRAME and showing(w)
                                  and ((w.name or "").startswith("Calverin") or "Letter" in (w.name or ""))), None),
                    "the review window", 60, on_timeout=lambda: print("      windows: %r" % [w.name for w in top_windows()]))


def anywhere(test):
    """The first node of any of the app's windows that passes `test`."""
    for w in top_windows():
        for n in walk(w, tolerant=True):
            try:
                if test(n):
                    return n
            except Exception:
                pass
    return None


def is_file_panel(node):
    return any((n.name or "") == "Look in:" for n in walk(node, tolerant=True, limit=8))


def any_dialog():
    return next((w for w in top_windows() if w.getRole() in a11y.DIALOG_ROLES and showing(w)), None)


def dialog():
    """The file panel on screen (the finish sheet is a dialog too, but not a panel)."""
    return next((w for w in top_windows() if w.getRole() in a11y.DIALOG_ROLES and showing(w) and is_file_panel(w)),
                None)


def focus(node_window):
    # A review window's title goes on to count what is left to review: its first part names it.
    title = (node_window.name or "").split(" \u00b7 ")[0]
    a11y.focus_window("".join("\\" + c if c in ".[]()*+?{}|^$\\" else c for c in title), only_visible=True,
                      prefix=True)


def press(node):
    a11y.focus_on(node)
    key("space")


def answer_panel(path):
    panel = wait_for(dialog, "a file panel", 120, on_timeout=lambda: screenshot("fail-no-panel"))
    a11y.focus_window(panel.name)
    key("ctrl+a")
    typed(path)
    key("Return")
    gone = lambda: dialog() is None or dialog().name != panel.name  # noqa: E731
    # A folder panel may take the typed folder as the one to look into: then the path is typed
    # again and its accepting button pressed.
    time.sleep(2)
    if not gone():
        a11y.focus_window(panel.name)
        key("ctrl+a")
        typed(path)
        accept = next((n for n in walk(panel, tolerant=True) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                       and n.name in ("Choose", "Export Here", "Restore", "Open")), None)
        if accept is not None:
            a11y.act(accept)
    # Another panel may follow at once (the export folder after the returned file).
    wait_for(gone, "the panel to close", 60, on_timeout=lambda: screenshot("fail-panel"))
    time.sleep(0.5)


def click(node):
    """A mouse click in the middle of the node, where the screen shows it."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1"],
                   check=True, timeout=30)
    time.sleep(0.5)


def screenshot(name):
    a11y.screenshot(shots, name)


MENU_ITEM_ROLES = (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM)


def popup_items():
    """The items of the menu that is open: those showing outside a menu bar."""
    found = []
    for w in top_windows():
        for n in walk(w, tolerant=True):
            try:
                if n.getRole() in MENU_ITEM_ROLES and showing(n) and n.parent.getRole() != pyatspi.ROLE_MENU_BAR:
                    found.append(n)
            except Exception:
                pass
    return found


def menu_items(menu=None):
    """Title, enabled, and key text of each item of the open menu."""
    items = []
    for item in wait_for(lambda: popup_items() or None, "the open menu's items", 30):
        try:
            keys = item.queryAction().getKeyBinding(0)
        except Exception:
            keys = ""
        items.append((item.name, item.getState().contains(pyatspi.STATE_ENABLED), keys))
    return items


def open_menu(bar_window, title):
    """Opens a menu of the window's menu bar and gives its node once it shows."""
    bar = wait_for(lambda: find(bar_window, pyatspi.ROLE_MENU_BAR), "the menu bar", 30)
    menu = wait_for(lambda: next((n for n in walk(bar) if n.getRole() in (pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM)
                                  and (n.name or "").replace("&", "") == title), None), "the " + title + " menu", 30,
                    on_timeout=lambda: print("      menu bar holds: %r" % [(n.getRoleName(), n.name) for n in walk(bar)]))
    a11y.act(menu)
    wait_for(lambda: showing(menu) and menu.childCount > 0, "the " + title + " menu to open", 30)
    time.sleep(0.5)
    return menu


def menu_item(bar_window, title, item):
    """Chooses an item of a menu of the window's menu bar, as a screen reader does."""
    menu = open_menu(bar_window, title)
    node = wait_for(lambda: next((n for n in popup_items() if n.name == item
                                  and n.getState().contains(pyatspi.STATE_ENABLED)), None),
                    "the enabled item " + item + " of the " + title + " menu", 30,
                    on_timeout=lambda: print("      the menu holds: %r" % menu_items()))
    a11y.act(node)
    time.sleep(1)
    # An item chosen through the accessibility bus may leave its menu open.
    if showing(menu):
        key("Escape")


def docx_text(path):
    result = subprocess.run(["/usr/bin/python3", "-c", "import docx,sys; print('\\n'.join(p.text for p in "
                             "docx.Document(sys.argv[1]).paragraphs))", path], capture_output=True, text=True)
    return result.stdout + result.stderr


with a11y.running([app_binary], env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")):
    wait_for(app_node, "the app on the accessibility bus")
    start = review()
    focus(start)

    # ---- 1. The review window's Office menu
    menu = open_menu(start, "Office")
    items = menu_items(menu)
    print("      review window's Office menu: %r" % items, flush=True)
    titles = [t for t, _, _ in items]
    check(titles[:1] == ["Office Files Window"] and "Add Files…" in titles and "Remove from List" in titles,
          "the review window has the Office menu: " + ", ".join(titles))
    check(all(enabled == (title == "Office Files Window") for title, enabled, _ in items),
          "with the review window in front only \"Office Files Window\" is enabled")
    screenshot("review-office-menu")
    key("Escape")
    focus(review())
    key("ctrl+alt+o")
    rezi_window = office()
    check(rezi_window is not None, "Ctrl+Alt+O opens the Office Files window")

    # ---- 2. The Office window's own menus
    focus(rezi_window)
    bar = wait_for(lambda: find(office(), pyatspi.ROLE_MENU_BAR), "the Office window's menu bar", 30)
    bar_titles = [bar.getChildAtIndex(i).name.replace("&", "") for i in range(bar.childCount)]
    check(bar_titles == ["File", "Edit", "View", "Office", "Window", "Help"],
          "the Office Files window has its own menu bar: " + ", ".join(bar_titles))
    key("ctrl+o")
    answer_panel(memo)
    wait_for(lambda: next((n for n in walk(office()) if n.getRole() == pyatspi.ROLE_LIST_ITEM
                           and (n.name or "").startswith("Memo.docx") and "Working" not in n.name), None),
             "the Word file's row", 120)
    focus(office())
    menu = open_menu(office(), "Office")
    items = menu_items(menu)
    print("      Office window's Office menu: %r" % items, flush=True)
    keys = {title: k for title, _, k in items}
    check(all(enabled for _, enabled, _ in items), "with the Office window in front every Office item is enabled")
    check([keys.get(m, "") for m in ("Inspect", "Clean", "Pseudonymise", "Restore")] ==
          ["<Control><Alt>1", "<Control><Alt>2", "<Control><Alt>3", "<Control><Alt>4"] or
          all(keys.get(m) for m in ("Inspect", "Clean", "Pseudonymise", "Restore")),
          "the four modes carry their keys: " + repr([keys.get(m) for m in ("Inspect", "Clean", "Pseudonymise", "Restore")]))
    screenshot("office-menu")
    key("Escape")
    focus(office())
    menu = open_menu(office(), "File")
    file_items = menu_items(menu)
    print("      Office window's File menu: %r" % file_items, flush=True)
    check(any(t == "Clean and Verify…" for t, _, _ in file_items) and any(t == "Clean All…" for t, _, _ in file_items),
          "the File menu holds the Office group")
    screenshot("office-file-menu")
    key("Escape")

    focus(office())
    key("ctrl+alt+3")
    wait_for(lambda: find(office(), pyatspi.ROLE_CHECK_BOX, "Pseudonymise, current mode"), "Pseudonymise mode", 30)
    check(True, "Ctrl+Alt+3 switches the window to Pseudonymise")

    # ---- 3. A project with one value; the file pseudonymised by the File menu's key
    chooser = wait_for(lambda: find(office(), pyatspi.ROLE_PUSH_BUTTON, "Choose a Project"), "the project menu", 60)
    focus(office())
    click(chooser)
    time.sleep(1)
    key("Down")  # the first item while there are no projects: "New Project…"
    key("Return")
    name = wait_for(lambda: find(any_dialog(), pyatspi.ROLE_TEXT, "Name") if any_dialog() else None,
                    "the New project sheet", 60)
    a11y.focus_window(any_dialog().name)
    a11y.focus_on(name)
    typed("Case")
    key("Return")
    wait_for(lambda: find(office(), pyatspi.ROLE_PUSH_BUTTON, "Project Case"), "the project Case", 60)
    spellings = wait_for(lambda: find(office(), pyatspi.ROLE_TEXT, "Spellings of a value"), "the spellings field", 30)
    focus(office())
    a11y.focus_on(spellings)
    typed("Jan de Vries")
    key("Return")
    wait_for(lambda: next((n for n in walk(office()) if (n.name or "").startswith("(PERSON-1)")), None),
             "the value (PERSON-1)", 60)
    check(True, "the project Case holds (PERSON-1) for Jan de Vries")
    # The letter's address, typed as an address. The picker's node is named after the type it
    # shows, as the desktop's reader names a list box.
    kind = wait_for(lambda: find(office(), pyatspi.ROLE_COMBO_BOX, "Type") or find(office(), pyatspi.ROLE_COMBO_BOX,
                                                                                    "Person"),
                    "the value type picker", 30, on_timeout=lambda: screenshot("fail-type"))
    focus(office())
    click(kind)  # the list opens on Person; Organisation, then Address
    key("Down")
    key("Down")
    key("Return")
    wait_for(lambda: find(office(), pyatspi.ROLE_COMBO_BOX, "Address"), "the picker showing Address", 30,
             on_timeout=lambda: screenshot("fail-type-address"))
    focus(office())
    a11y.focus_on(spellings)
    typed("Kerkstraat 12, 1234 AB Utrecht")
    key("Return")
    wait_for(lambda: next((n for n in walk(office()) if (n.name or "").startswith("(ADDRESS-1)")), None),
             "the value (ADDRESS-1)", 60, on_timeout=lambda: screenshot("fail-address"))
    check(True, "the project Case holds (ADDRESS-1) for the address")
    screenshot("office-project")
    focus(office())
    key("ctrl+shift+e")
    answer_panel(out)
    wait_for(lambda: find(office(), pyatspi.ROLE_PUSH_BUTTON, "Show in Folder"), "the pseudonymised outcome", 300)
    written = os.path.join(out, "Calverin Exports", "Memo.docx")
    text = docx_text(written)
    check("(PERSON-1)" in text and "Jan de Vries" not in text,
          "Ctrl+Shift+E pseudonymised and verified the file: " + text.strip().replace("\n", " / "))
    screenshot("office-pseudonymised")

    # ---- 4. The copy comes back and is restored from the window
    shutil.copy(written, returned)
    focus(office())
    key("ctrl+alt+4")
    restore = wait_for(lambda: find(office(), pyatspi.ROLE_PUSH_BUTTON, "Restore a File…"), "the Restore view", 30)
    focus(office())
    press(restore)
    answer_panel(returned)
    answer_panel(out)
    wait_for(lambda: next((n for n in walk(office()) if (n.name or "").startswith("Written as ")), None),
             "the restored file's notice", 120)
    restored = os.path.join(out, "Calverin Exports", "Memo (restored).docx")
    text = docx_text(restored)
    check(os.path.isfile(restored) and "Memo from Jan de Vries" in text and "(PERSON-1)" not in text,
          "the returned file was restored from the window: " + text.strip().replace("\n", " / "))
    screenshot("office-restored")

    # ---- 5. A PDF reviewed and exported with the project's placeholders
    # A second start of the app with the PDF hands it to the running one, which opens it for review.
    handed = subprocess.run([app_binary, letter], env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"),
                            capture_output=True, text=True, timeout=120)
    check(handed.returncode == 0, "the PDF is handed to the running app: " + handed.stderr.strip())
    # The picker reads out its choice: "Redact" until changed.
    handling = wait_for(lambda: find(review(), pyatspi.ROLE_COMBO_BOX, "Handling") or
                        find(review(), pyatspi.ROLE_COMBO_BOX, "Redact"), "the review's Handling picker", 300,
                        on_timeout=lambda: (screenshot("fail-handling"),
                                            print("      combos: %r" % [(n.name, showing(n)) for n in walk(review())
                                                                        if n.getRole() == pyatspi.ROLE_COMBO_BOX])))
    wait_for(lambda: find(review(), pyatspi.ROLE_PUSH_BUTTON, prefix="Export"), "the review's Export button", 300)
    time.sleep(3)  # the pages' reading settles
    focus(review())
    click(handling)  # the list opens on Redact; Pseudonymise is next
    key("Down")
    key("Return")
    time.sleep(1)
    check(find(review(), pyatspi.ROLE_COMBO_BOX, "Pseudonymise") is not None, "the review now pseudonymises")
    # The person decides the findings one after another from the menus (what stays undecided never
    # joins the project).
    for _ in range(3):
        focus(review())
        menu_item(review(), "Go", "Next Finding to Review")
        focus(review())
        menu_item(review(), "Redact", "Pseudonymise")
    wait_for(lambda: find(review(), pyatspi.ROLE_LABEL, "3 of 3 decided"), "every finding decided", 60,
             on_timeout=lambda: screenshot("fail-decided"))
    check(True, "the person pseudonymised the three findings from the Go and Redact menus")
    screenshot("review-decided")
    focus(review())
    key("ctrl+shift+e")
    # The picker reads out its choice, "Numbered for this export" until the project is chosen.
    placeholders = wait_for(lambda: anywhere(lambda n: n.getRole() == pyatspi.ROLE_COMBO_BOX
                                             and n.name in ("Placeholders", "Numbered for this export")),
                            "the sheet's Placeholders picker", 60, on_timeout=lambda: screenshot("fail-sheet"))
    # Every finding is decided: the sheet asks nothing about undecided ones.
    check(anywhere(lambda n: n.name == "Pseudonymise them" and n.getRole() != pyatspi.ROLE_LABEL and showing(n)) is None,
          "with every finding decided the sheet has no choice for undecided findings")
    print("      the picker's actions: %r" % a11y.actions(placeholders), flush=True)
    a11y.act(placeholders)  # its list opens on "Numbered for this export"; the project is next
    time.sleep(1)
    key("Down")
    key("Return")
    wait_for(lambda: anywhere(lambda n: n.getRole() == pyatspi.ROLE_COMBO_BOX
                              and n.name == "From Office project “Case”"), "the project chosen", 30,
             on_timeout=lambda: screenshot("fail-sheet"))
    check(True, "the finish sheet takes its placeholders from the Office project Case")
    screenshot("review-finish-sheet")
    choose = wait_for(lambda: anywhere(lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Choose"),
                      "the sheet's folder button", 30)
    press(choose)
    answer_panel(review_out)
    # The sheet's button reads "Export" once a folder is chosen (the toolbar's keeps its ellipsis).
    export = wait_for(lambda: anywhere(lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                       and (n.name or "").startswith("Export") and not n.name.endswith("…")
                                       and n.getState().contains(pyatspi.STATE_SENSITIVE)),
                      "an enabled Export button", 60, on_timeout=lambda: screenshot("fail-export"))
    a11y.act(export)
    # Before the PDF's values join the project, the export asks and says how many.
    add = wait_for(lambda: anywhere(lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Add and Export"
                                    and showing(n)), "the question before values join the project", 120,
                   on_timeout=lambda: screenshot("fail-question"))
    question = anywhere(lambda n: n.getRole() == pyatspi.ROLE_LABEL and showing(n)
                        and (n.name or "").startswith("Add ") and "to the project “Case”?" in n.name)
    check(question is not None and any(c.isdigit() for c in question.name),
          "the export asks before it adds values to the project: " + (question.name if question else "(no text)"))
    screenshot("review-project-question")
    press(add)
    exports = os.path.join(review_out, "Calverin Exports")
    pdfs = wait_for(lambda: [f for f in (os.listdir(exports) if os.path.isdir(exports) else [])
                             if f.endswith(".pdf") and not f.startswith(".")] or None, "the written PDF", 300,
                    on_timeout=lambda: screenshot("fail-export"))
    text = subprocess.run(["pdftotext", os.path.join(exports, pdfs[0]), "-"], capture_output=True, text=True).stdout
    print("      the written PDF's text layer: %r" % text, flush=True)
    check("(EMAIL-1)" in text and "jan.devries@example.org" not in text,
          "the exported PDF's text layer holds the project's placeholder for the address")
    check("(PERSON-1)" in text and "Jan de Vries" not in text,
          "the PDF's person has the placeholder the project's Word file has")
    screenshot("review-exported")
    back = subprocess.run([rezi, "restore", "--project", "Case"], input="(PERSON-1) wrote to (EMAIL-1).",
                          capture_output=True, text=True)
    check(back.returncode == 0 and "Jan de Vries wrote to jan.devries@example.org." in back.stdout,
          "the project's mapping now holds the PDF's address (calverin-rezi restores it): " +
          (back.stdout + back.stderr).strip())

    # ---- 6. The letter pseudonymised with the project as the export left it
    focus(review())
    key("ctrl+alt+o")  # brings the Office Files window back in front of the review
    focus(office())
    key("ctrl+alt+3")
    focus(office())
    key("ctrl+o")
    answer_panel(letter_docx)
    wait_for(lambda: next((n for n in walk(office()) if n.getRole() == pyatspi.ROLE_LIST_ITEM
                           and (n.name or "").startswith("Brief.docx") and "Working" not in n.name), None),
             "the letter's row", 120)
    row = next(n for n in walk(office()) if n.getRole() == pyatspi.ROLE_LIST_ITEM and (n.name or "").startswith("Brief.docx"))
    click(row)
    focus(office())
    key("ctrl+shift+e")
    answer_panel(second_out)
    second = os.path.join(second_out, "Calverin Exports", "Brief.docx")
    wait_for(lambda: os.path.isfile(second) or None, "the pseudonymised letter", 300,
             on_timeout=lambda: screenshot("fail-second"))
    verified = wait_for(lambda: anywhere(lambda n: (n.name or "").startswith("Verified.") and showing(n)),
                        "the verification line", 120, on_timeout=lambda: screenshot("fail-second-verified"))
    text = docx_text(second)
    print("      the letter pseudonymised again: %r" % text, flush=True)
    left = [w for w in ("Jan", "Vries", "Kerkstraat", "1234", "Utrecht", "jan.devries", "example.org") if w in text]
    check(not left and "(ADDRESS-1)" in text and "(PERSON-1)" in text,
          "no part of the name, the address or the e-mail address is left (%s); the window says: %s"
          % (", ".join(left) or "none left", verified.name))
    screenshot("office-second-run")

a11y.done()
