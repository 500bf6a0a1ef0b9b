#!/usr/bin/python3
"""Reads the Values tab of the running app through the accessibility bus, as a screen reader
would, and works a row with its named actions and the keyboard. Run by values-a11y-check.sh."""
import os
import subprocess
import sys
import time

import pyatspi

app_binary, pdf = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def wait_for(find, what, seconds=120):
    end = time.time() + seconds
    while time.time() < end:
        try:
            found = find()
        except Exception:  # no reply from a busy app: look again
            found = None
        if found is not None:
            return found
        time.sleep(0.25)
    root = app_node()
    for node in walk(root):
        if node.getState().contains(pyatspi.STATE_SHOWING) and node.name:
            print("      showing: %s %r" % (node.getRoleName(), node.name))
    raise SystemExit("gave up waiting for " + what)


def app_node():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.name in ("Calverin", os.path.basename(app_binary)):
            return child
    return None


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    try:
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:  # a busy app may not answer in time; the next look tries again
        return
    for child in children:
        yield from walk(child, depth + 1)


def find(root, role, name=None):
    for node in walk(root):
        try:
            if node.getRole() == role and (name is None or node.name == name):
                return node
        except Exception:
            continue
    return None


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "80", *names], check=True, timeout=30)
    time.sleep(0.4)


def actions(node):
    try:
        a = node.queryAction()
    except NotImplementedError:
        return []
    return [a.getName(i) for i in range(a.nActions)]


def do(node, name):
    a = node.queryAction()
    for i in range(a.nActions):
        if a.getName(i) == name:
            a.doAction(i)
            return True
    return False


proc = subprocess.Popen([app_binary, "--render", pdf], env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
try:
    app = wait_for(app_node, "the app on the accessibility bus")
    tab = wait_for(lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "Values"), "the Values tab button", 600)
    tab.queryAction().doAction(0)
    values = wait_for(lambda: next((n for n in walk(app) if n.getRole() == pyatspi.ROLE_LIST and n.name == "Values"
                                    and n.childCount > 0), None), "the value list", 300)
    rows = [values.getChildAtIndex(i) for i in range(values.childCount)]
    spoken = [(r.name, r.description) for r in rows]
    for name, description in spoken:
        print("      row: %r / %r" % (name, description))
    value_rows = [r for r in rows if r.getRole() == pyatspi.ROLE_LIST_ITEM and not r.name.startswith("Box on page")]
    check(len(value_rows) >= 2, "the list holds value rows")
    check(all(len(actions(r)) == 3 for r in value_rows), "every value row has three named actions")
    check(all(r.description.split(",")[0] in ("not yet decided", "partly decided", "will be redacted",
                                              "will be pseudonymised", "left visible") for r in value_rows),
          "every value row speaks its state first")
    amp = [r.name for r in rows if "&" in r.name]
    check(all("&&" not in n and "&amp;" not in n for n in amp), "a value with & is spoken with one & (%s)" % amp)
    literal = [r.name for r in rows if "<" in r.name]
    check(all("<" in n and "&lt;" not in n for n in literal), "markup in document text is spoken literally")

    # Leave every occurrence of the first value visible by its named action.
    first = value_rows[0]
    label = first.name
    check(do(first, "Leave all visible"), "\"Leave all visible\" is offered")
    time.sleep(1.0)
    again = next((values.getChildAtIndex(i) for i in range(values.childCount)
                  if values.getChildAtIndex(i).name == label), None)
    check(again is not None and again.description.startswith("left visible"),
          "the row then says \"left visible\" (%s)" % (again.description if again else "gone"))

    # Keyboard only: Tab into the list, Down to a value, the Menu key opens its menu.
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", ".", "windowfocus", "--sync"],
                   check=False, capture_output=True, timeout=30)
    values.queryComponent().grabFocus()
    time.sleep(0.3)
    key("Down")
    key("Menu")
    menu = wait_for(lambda: next((n for n in walk(app) if n.getRole() == pyatspi.ROLE_MENU_ITEM
                                  and (n.name.startswith("Redact All") or n.name.startswith("Pseudonymise All"))
                                  and n.getState().contains(pyatspi.STATE_SHOWING)), None), "the row menu", 20)
    check(menu is not None, "the Menu key opens the value menu (%s)" % menu.name)
    merge = [n.name for n in walk(app) if n.getRole() == pyatspi.ROLE_MENU_ITEM]
    check(not any("&&" in n for n in merge), "menu titles show & once")
    key("Escape")
finally:
    proc.terminate()
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()

print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
