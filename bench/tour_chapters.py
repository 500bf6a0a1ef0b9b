#!/usr/bin/python3
"""Driver for bench/tour_chapters.sh: starts the app, takes the tour from the welcome card and
answers each card of the first chapter as soon as it is on the accessibility bus (Return; Skip on
the export step); prints the seconds from "Take the Tour" to the second chapter's first card."""
import os
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "a11y"))
import a11y  # noqa: E402
from a11y import app_node, walk  # noqa: E402

app_binary = sys.argv[1]
a11y.use_app(app_binary)


def card():
    for node in walk(app_node(), tolerant=True):
        try:
            if node.getRole() == pyatspi.ROLE_ALERT and a11y.showing(node):
                return node
        except Exception:  # a node that went while it was read
            pass
    return None


def wait_for(find, what, seconds=900):
    # Looks often: the figure is the time until each card shows.
    return a11y.wait_for(find, what, seconds, every=0.1)


def key(name):
    a11y.key(name, pause=0)


with a11y.running([app_binary], wait=10, env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")):
    welcome = wait_for(card, "the welcome card", 120)
    a11y.focus_window("Calverin", only_visible=True)
    seen = welcome.name
    start = time.time()
    key("Return")
    while True:
        current = wait_for(lambda: (lambda c: c if c is not None and c.name != seen else None)(card()), "the next card")
        seen = current.name
        print("%7.2f s  %s" % (time.time() - start, seen), file=sys.stderr, flush=True)
        if any(n.getRole() == pyatspi.ROLE_LABEL and n.name == "A case of several documents"
               for n in walk(current, tolerant=True)):
            break
        skip = next((n for n in walk(current, tolerant=True) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                     and n.name == "Skip"), None)
        if skip is not None:
            a11y.act(skip)
        else:
            key("Return")
    print("%.2f" % (time.time() - start))
