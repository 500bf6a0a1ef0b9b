#!/usr/bin/python3
"""Driver for bench/tour_chapters.sh: starts the app, takes the tour from the welcome card and
answers each card of the first chapter as soon as it is on the accessibility bus (Return; Skip on
the export step); prints the seconds from "Take the Tour" to the second chapter's first card."""
import os
import subprocess
import sys
import time

import pyatspi

app_binary = sys.argv[1]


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
    app = app_node()
    for node in walk(app):
        try:
            if node.getRole() == pyatspi.ROLE_ALERT and node.getState().contains(pyatspi.STATE_SHOWING):
                return node
        except Exception:
            pass
    return None


def wait_for(find, what, seconds=900, every=0.1):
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


def key(name):
    subprocess.run(["xdotool", "key", name], check=True, timeout=30)


proc = subprocess.Popen([app_binary], env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
try:
    welcome = wait_for(card, "the welcome card", 120)
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Calverin$", "windowfocus", "--sync"],
                   check=False, capture_output=True, timeout=30)
    seen = welcome.name
    start = time.time()
    key("Return")
    while True:
        current = wait_for(lambda: (lambda c: c if c is not None and c.name != seen else None)(card()), "the next card")
        seen = current.name
        print("%7.2f s  %s" % (time.time() - start, seen), file=sys.stderr, flush=True)
        if any(n.getRole() == pyatspi.ROLE_LABEL and n.name == "A case of several documents" for n in walk(current)):
            break
        skip = next((n for n in walk(current) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Skip"), None)
        if skip is not None:
            skip.queryAction().doAction(0)
        else:
            key("Return")
    print("%.2f" % (time.time() - start))
finally:
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
