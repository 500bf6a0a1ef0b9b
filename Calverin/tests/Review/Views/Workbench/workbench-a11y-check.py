#!/usr/bin/python3
"""Reads the inspector column of the running app through the accessibility bus, as a screen reader
would: the Values tab's rows and their actions, the Find tab's match rows, and the File tab's rows
against pdfinfo, pdfdetach and qpdf on the same file. Run by workbench-a11y-check.sh."""
import json
import os
import re
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..", "tools", "a11y"))
import a11y  # noqa: E402
from a11y import actions, app_node, check, key  # noqa: E402

app_binary, pdf = sys.argv[1], sys.argv[2]
a11y.use_app(app_binary)


def wait_for(find, what, seconds=120):
    return a11y.wait_for(find, what, seconds, on_timeout=a11y.print_showing)


def walk(node):
    # A busy app may not answer in time: a branch not read now is read at the next look.
    return a11y.walk(node, tolerant=True)


def showing(node):
    return a11y.showing(node, tolerant=True)


def do(node, name):
    a = node.queryAction()
    for i in range(a.nActions):
        if a.getName(i) == name:
            a.doAction(i)
            return True
    return False




def tool(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=60).stdout


TAB_ROLES = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_PAGE_TAB)


def open_tab(app, title):
    button = wait_for(lambda: next((n for n in walk(app) if n.getRole() in TAB_ROLES and n.name == title
                                    and showing(n)), None), "the %s tab button" % title, 300)
    button.queryAction().doAction(0)
    time.sleep(0.5)


def literal_checks(where, names):
    amp = [n for n in names if "&" in n]
    check(all("&&" not in n and "&amp;" not in n for n in amp), "%s: & is spoken once (%s)" % (where, amp))
    marked = [n for n in names if "<" in n or "&lt;" in n]
    check(all("&lt;" not in n for n in marked), "%s: markup in document text is spoken literally (%s)" % (where, marked))
    return marked


def click(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2), str(box.y + box.height // 2),
                    "click", "1"], check=True, timeout=30)
    time.sleep(0.4)


def search(app, term):
    # The Find tab's own pattern field, typed into as a person would (a literal text is its own pattern).
    field = wait_for(lambda: next((n for n in walk(app) if n.getRole() in (pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT)
                                   and n.name == "Pattern" and showing(n)), None), "the pattern field", 60)
    click(field)
    key("ctrl+a")
    key("BackSpace")
    subprocess.run(["xdotool", "type", "--delay", "40", term], check=True, timeout=60)
    return wait_for(lambda: next((n for n in walk(app) if n.getRole() == pyatspi.ROLE_LIST and n.name == "Matches"
                                  and showing(n) and n.childCount > 0
                                  and all(term in n.getChildAtIndex(i).name for i in range(n.childCount))), None),
                    "matches of %r" % term, 30)


def press(app, title):
    button = wait_for(lambda: next((n for n in walk(app) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == title
                                    and showing(n)), None), "the %s button" % title, 30)
    print("      %s: %s" % (title, actions(button)))
    button.queryAction().doAction(0)
    time.sleep(0.5)


with a11y.running([app_binary, "--render", pdf], env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")):
    started = time.time()
    app = wait_for(app_node, "the app on the accessibility bus")
    # The first-run welcome card would take the keyboard.
    press(app, "Not Now")

    # ---- Find: each match row names its page and shows the document's words as they are; the
    # pattern field takes them as typed.
    open_tab(app, "Find")
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", ".", "windowfocus", "--sync"],
                   check=False, capture_output=True, timeout=30)
    look_for = wait_for(lambda: next((n for n in walk(app) if n.getRole() == pyatspi.ROLE_COMBO_BOX and showing(n)
                                      and n.name == "Typed text"), None), "the Look for picker", 30)
    # The last kind, a pattern of one's own, chosen with the mouse and keys as a person would.
    click(look_for)
    key("End")
    key("Return")
    time.sleep(0.5)
    for term in ("<b>x</b>", "<img src=x>", "A & B"):
        matches = search(app, term)
        found = [matches.getChildAtIndex(i) for i in range(matches.childCount)]
        for r in found:
            print("      match row: %r / %r" % (r.name, r.description))
        check(all(r.name.startswith("p. ") for r in found), "every match row starts with its page (%r)" % term)
        check(any(term in r.name for r in found), "a match row shows %r as written" % term)
        literal_checks("matches of %r" % term, [r.name for r in found])
        check(actions(found[0])[1:] == ["Don't redact this match"],
              "a match row offers its named action (%s)" % actions(found[0]))

    # Keyboard on a match row: the Menu key opens its one-item menu.
    click(found[0])
    key("Menu")
    time.sleep(0.5)
    items = [n.name for n in walk(app) if n.getRole() == pyatspi.ROLE_MENU_ITEM and showing(n)
             and n.name in ("Redact This Match", "Don't Redact This Match")]
    check(len(items) == 1, "the Menu key opens a match row's menu (%s)" % items)
    key("Escape")

    # ---- Values: every row speaks its state, offers three actions, shows document text as it is.
    open_tab(app, "Values")
    values = wait_for(lambda: next((n for n in walk(app) if n.getRole() == pyatspi.ROLE_LIST and n.name == "Values"
                                    and showing(n) and n.childCount > 0), None), "the value list", 300)
    rows = [values.getChildAtIndex(i) for i in range(values.childCount)]
    for r in rows:
        print("      value row: %r / %r" % (r.name, r.description))
    value_rows = [r for r in rows if r.getRole() == pyatspi.ROLE_LIST_ITEM and not r.name.startswith("Box on page")
                  and r.description]
    check(len(value_rows) >= 2, "the value list holds value rows")
    check(all(len(actions(r)) == 3 for r in value_rows), "every value row has three named actions")
    check(all(r.description.split(",")[0] in ("not yet decided", "partly decided", "will be redacted",
                                              "will be pseudonymised", "left visible") for r in value_rows),
          "every value row speaks its state first")
    names = [r.name for r in rows]
    literal_checks("values", names)
    first = next((r for r in value_rows if r.description.startswith("not yet decided")), value_rows[0])
    label = first.name
    check(do(first, "Leave all visible"), "\"Leave all visible\" is offered")
    time.sleep(1.0)
    again = next((values.getChildAtIndex(i) for i in range(values.childCount)
                  if values.getChildAtIndex(i).name == label), None)
    check(again is not None and again.description.startswith("left visible"),
          "the row then says \"left visible\" (%s)" % (again.description if again else "gone"))
    # Keyboard: a click puts the focus in the list, the Menu key opens the current row's menu.
    value_row = next((values.getChildAtIndex(i) for i in range(values.childCount)
                      if values.getChildAtIndex(i).description), None)
    click(value_row)
    key("Menu")
    def in_menu_bar(n):
        try:
            return n.parent is not None and n.parent.getRole() == pyatspi.ROLE_MENU_BAR
        except Exception:
            return True

    def row_menu():
        return next((n for n in walk(app) if n.getRole() == pyatspi.ROLE_MENU_ITEM and showing(n)
                     and not in_menu_bar(n)), None)
    time.sleep(1.0)
    if row_menu() is None:
        key("shift+F10")
        time.sleep(1.0)
    menu = row_menu()
    titles = [n.name for n in walk(app) if n.getRole() == pyatspi.ROLE_MENU_ITEM and showing(n) and not in_menu_bar(n)]
    print("      menu: %r" % titles)
    check(menu is not None, "the Menu key opens the value menu")
    literal_checks("value menu", titles)
    key("Escape")

    # ---- File: the rows agree with the PDF tools on the same file.
    open_tab(app, "File")
    time.sleep(1.0)
    labels = [n for n in walk(app) if n.getRole() == pyatspi.ROLE_LABEL and showing(n) and n.name]
    names = [n.name for n in labels]
    rows = {}
    for wanted in ("Document properties", "Extra metadata (XMP)", "Attached files", "Shapes", "Links", "Form fields",
                   "Scripts"):
        if wanted in names:
            at = names.index(wanted)
            value = names[at + 1] if at + 1 < len(names) else ""
            # A value label may speak its row's label first.
            rows[wanted] = value[len(wanted) + 2:] if value.startswith(wanted + ": ") else value
    print("      file rows: %r" % rows)
    info = tool("pdfinfo", pdf)
    check(re.search(r"^Title:\s+Carrier", info, re.M) is not None and "title" in rows.get("Document properties", "").lower(),
          "a Title in pdfinfo shows a \"Document properties\" row (%s)" % rows.get("Document properties"))
    check(("Extra metadata (XMP)" in rows) == ("Metadata Stream: yes" in info), "XMP row agrees with pdfinfo")
    detach = re.match(r"(\d+) embedded files", tool("pdfdetach", "-list", pdf))
    check(detach is not None and rows.get("Attached files") == detach.group(1),
          "attached files agree with pdfdetach (%s)" % rows.get("Attached files"))
    qpdf = json.loads(tool("qpdf", "--json", pdf))
    subtypes = {}
    script = False
    for obj in qpdf["qpdf"][1].values():
        value = obj.get("value") if isinstance(obj, dict) else None
        if not isinstance(value, dict):
            continue
        if "/Subtype" in value and "/Rect" in value:
            subtypes[value["/Subtype"]] = subtypes.get(value["/Subtype"], 0) + 1
        if value.get("/S") == "/JavaScript":
            script = True
    check(rows.get("Shapes") == str(subtypes.get("/Square", 0) + subtypes.get("/Circle", 0)),
          "shapes agree with qpdf (%s)" % rows.get("Shapes"))
    check(rows.get("Links") == str(subtypes.get("/Link", 0)), "links agree with qpdf (%s)" % rows.get("Links"))
    fields = qpdf["acroform"]["fields"]
    empty = all(f.get("value") in (None, "") for f in fields)
    check(rows.get("Form fields") == "%d%s" % (len(fields), ", all empty" if empty else ""),
          "form fields agree with qpdf (%s)" % rows.get("Form fields"))
    check(("Scripts" in rows) == script, "the script row agrees with qpdf")
    print("      took %.1f s" % (time.time() - started))

a11y.done()
