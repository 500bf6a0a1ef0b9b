#!/usr/bin/python3
"""The tour's first chapter by keys alone: Return on the welcome card takes the tour, Return moves
on from each card, the export step is done with Ctrl+Shift+E, the sheet's default button and the
tour's folder typed into the folder panel, and Escape ends the tour. Every card is read through
the accessibility bus as an alert with a title, a text and named buttons. Run by
keys_only_tour.sh."""
import glob
import os
import subprocess
import sys
import time

import pyatspi

app_binary, tour_folder, shots = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(shots, exist_ok=True)
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    try:
        for i in range(node.childCount):
            yield from walk(node.getChildAtIndex(i), depth + 1)
    except Exception:  # a node that went while it was read
        return


def app_node():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.name in ("Calverin", os.path.basename(app_binary)):
            return child
    return None


def card():
    for node in walk(app_node()):
        try:
            if node.getRole() == pyatspi.ROLE_ALERT and node.getState().contains(pyatspi.STATE_SHOWING):
                return node
        except Exception:
            pass
    return None


def dialog():
    for node in walk(app_node()):
        try:
            if node.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER) and \
                    node.getState().contains(pyatspi.STATE_SHOWING):
                return node
        except Exception:
            pass
    return None


def wait_for(find, what, seconds=600, every=0.2):
    end = time.time() + seconds
    while time.time() < end:
        try:
            found = find()
        except Exception:
            found = None
        if found:
            return found
        time.sleep(every)
    raise SystemExit("gave up waiting for " + what)


def key(*names, pause=0.6):
    subprocess.run(["xdotool", "key", "--delay", "80", *names], check=True, timeout=30)
    time.sleep(pause)


def shot(name):
    subprocess.run(["import", "-window", "root", os.path.join(shots, name + ".png")], check=False, timeout=30)


def read(node, label):
    """Checks one card as a screen reader gets it; returns its buttons' names."""
    buttons = [n for n in walk(node) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    names = [b.name for b in buttons]
    text = node.description or " ".join(n.name for n in walk(node) if n.getRole() == pyatspi.ROLE_LABEL)
    check(bool(node.name) and bool(text.strip()), "%s: read as an alert “%s” with its text" % (label, node.name))
    check(bool(buttons) and all(n.strip() for n in names), "%s: every button named (%s)" % (label, ", ".join(names)))
    return names


proc = subprocess.Popen([app_binary], env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
try:
    welcome = wait_for(card, "the welcome card", 300)
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Calverin$", "windowfocus", "--sync"],
                   check=False, capture_output=True, timeout=30)
    time.sleep(1)
    shot("tour-welcome")
    names = read(welcome, "welcome")
    check(names[-2:] == ["Not Now", "Take the Tour"], "the welcome card offers Not Now and Take the Tour")
    key("Return")
    seen = welcome.name
    exported = False
    for n in range(1, 12):
        current = wait_for(lambda: (lambda c: c if c is not None and c.name != seen else None)(card()),
                           "card %d" % n, 900)
        seen = current.name
        time.sleep(0.5)
        shot("tour-card-%d" % n)
        names = read(current, "card %d" % n)
        if "Skip" in names:
            # The export step: done by keys, as its hint says.
            subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "— Page", "windowfocus",
                            "--sync"], check=False, capture_output=True, timeout=30)
            key("ctrl+shift+e", pause=1.5)
            wait_for(dialog, "the finish sheet", 60)
            check(card() is None, "the export step's card hides while the sheet is open")
            key("Return", pause=1.5)
            wait_for(dialog, "the folder panel", 60)
            subprocess.run(["xdotool", "type", "--delay", "20", tour_folder], check=True, timeout=60)
            key("Return", pause=1.5)
            if dialog() is not None:
                key("Return", pause=1.5)
            exported = True
            continue
        if "Continue" in names:
            # The chapter's closing card: its export is on disk, and Escape ends the tour.
            written = glob.glob(os.path.join(tour_folder, "Calverin Exports", "*.pdf"))
            check(exported and written, "the memo's redacted copy is in the tour's exports: %s" %
                  ", ".join(os.path.basename(w) for w in written))
            for w in written:
                qpdf = subprocess.run(["qpdf", "--check", w], capture_output=True, text=True)
                check(qpdf.returncode == 0, "qpdf --check passes on " + os.path.basename(w))
            key("Escape", pause=1.5)
            check(card() is None, "Escape ends the tour: no card is left on screen")
            break
        key("Return")
    else:
        check(False, "the first chapter's closing card came")
finally:
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()

print("shots in", shots)
sys.exit(1 if failures else 0)
