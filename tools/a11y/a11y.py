"""What the scripts that read the app through the accessibility bus share: their checks, waiting
for the app, walking and searching its tree, and keys sent with xdotool.

A script puts this folder on its path and imports what it uses:
    sys.path.insert(0, os.path.join(ROOT, "tools", "a11y"))
    from a11y import check, wait_for, walk, ...
"""
import contextlib
import os
import subprocess
import sys
import time

import pyatspi

failures = []
# The names the app goes by on the bus: its own, and its program's once use_app() is told it.
app_names = {"Calverin"}

# Focusable controls that a screen reader announces and so must have a name. A script adds the
# roles its window also uses (lists of rows, tables, password fields).
CONTROL_ROLES = frozenset({pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_COMBO_BOX,
                           pyatspi.ROLE_TEXT, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_LIST,
                           pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_ENTRY})
WINDOW_ROLES = (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW, pyatspi.ROLE_DIALOG)


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)


def done():
    """Ends the script with the count of failed checks; fails if any failed."""
    print("%d failure(s)" % len(failures), flush=True)
    sys.exit(1 if failures else 0)


def wait_for(find, what, seconds=120, every=0.25, on_timeout=None):
    """What `find` returns once it is neither None nor False. A node that went, or an app too busy to
    answer in time, raises on the bus: that look counts as nothing found."""
    end = time.time() + seconds
    while time.time() < end:
        try:
            found = find()
        except Exception:
            found = None
        if found is not None and found is not False:
            return found
        time.sleep(every)
    if on_timeout is not None:
        on_timeout()
    raise SystemExit("gave up waiting for " + what)


def use_app(binary):
    app_names.add(os.path.basename(binary))


def app_node():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.name in app_names:
            return child
    return None


def walk(node, depth=0, tolerant=False, limit=60):
    """The node and everything below it. Tolerant: a branch whose children cannot be read (the app
    rebuilt it, or did not answer in time) is passed over instead of raising."""
    if node is None or depth > limit:
        return
    yield node
    if not tolerant:
        for i in range(node.childCount):
            yield from walk(node.getChildAtIndex(i), depth + 1, tolerant, limit)
        return
    try:
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return
    for child in children:
        yield from walk(child, depth + 1, tolerant, limit)


def showing(node, tolerant=False):
    """Whether the node is on screen; tolerant: a node that cannot be read is not."""
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        if tolerant:
            return False
        raise


def print_showing(root=None):
    """Every named node on screen, to show what there was when a wait gave up."""
    for node in walk(root or app_node(), tolerant=True):
        if showing(node, tolerant=True) and node.name:
            print("      showing: %s %r" % (node.getRoleName(), node.name), flush=True)


def find(root, role, name=None, prefix=None, visible=False):
    """The first node of `role` below `root` named `name` (or starting with `prefix`), showing if asked."""
    for node in walk(root):
        if node.getRole() == role and (name is None or node.name == name) \
                and (prefix is None or (node.name or "").startswith(prefix)) and (not visible or showing(node)):
            return node
    return None


def window_named(app, title):
    return next((n for n in walk(app) if n.getRole() in WINDOW_ROLES and n.name == title), None)


def controls(root, roles=CONTROL_ROLES):
    """The showing focusable controls below `root`: those with a name and those without."""
    named, unnamed = [], []
    for node in walk(root):
        state = node.getState()
        if node.getRole() in roles and state.contains(pyatspi.STATE_SHOWING) \
                and state.contains(pyatspi.STATE_FOCUSABLE):
            (named if (node.name or "").strip() else unnamed).append(node)
    return named, unnamed


def unnamed_controls(root, roles=CONTROL_ROLES):
    return [node.getRoleName() for node in controls(root, roles)[1]]


def act(node, pause=0.0):
    node.queryAction().doAction(0)
    if pause:
        time.sleep(pause)


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def focus_on(node, what=None, seconds=20):
    """Moves the keyboard focus to a control, as a screen reader's navigation does."""
    def focused():
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            return True
        node.queryComponent().grabFocus()
        return None
    wait_for(focused, what or "focus on " + node.name, seconds)


def focus_window(title, only_visible=False, prefix=False, seconds=30):
    """The window titled `title` (or whose title starts with it) gets the X input focus."""
    # No window manager runs on the private display: give the window the X input focus ourselves.
    search = ["xdotool", "search", "--sync"] + (["--onlyvisible"] if only_visible else [])
    subprocess.run(search + ["--name", "^" + title + ("" if prefix else "$"), "windowfocus", "--sync"],
                   check=False, capture_output=True, timeout=seconds)


def key(*names, pause=0.4, delay=80):
    subprocess.run(["xdotool", "key", "--delay", str(delay), *names], check=True, timeout=30)
    time.sleep(pause)


def typed(text, pause=0.4, delay=20):
    subprocess.run(["xdotool", "type", "--delay", str(delay), text], check=True, timeout=60)
    time.sleep(pause)


def screenshot(folder, name):
    """The whole display as FOLDER/NAME.png, where a folder for screenshots was given."""
    if folder:
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")], check=False, timeout=30)


@contextlib.contextmanager
def running(argv, wait=20, **popen):
    """The app started with `argv`, ended when the block ends however it ends."""
    proc = subprocess.Popen(argv, **popen)
    try:
        yield proc
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=wait)
        except subprocess.TimeoutExpired:
            proc.kill()
