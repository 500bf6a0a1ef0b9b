"""What the scripts that read the app through the accessibility bus share: their checks, waiting
for the app, walking and searching its tree, and keys sent with xdotool.

A script puts this folder on its path and imports what it uses:
    sys.path.insert(0, os.path.join(ROOT, "tools", "a11y"))
    from a11y import check, wait_for, walk, ...
"""
import contextlib
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi

# The bus's own reply timeout (under a second) fails reads while the app is busy, as it is when several
# windows are driven at once on a loaded machine: wait as long as a person would.
Atspi.set_timeout(10000, 30000)

failures = []
# When set (time_checks()), each check says how long after that it was made.
started = None
# The names the app goes by on the bus: its own, and its program's once use_app() is told it.
app_names = {"Calverin"}

# Focusable controls that a screen reader announces and so must have a name. A script adds the
# roles its window also uses (lists of rows, tables, password fields).
CONTROL_ROLES = frozenset({pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_COMBO_BOX,
                           pyatspi.ROLE_TEXT, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_LIST,
                           pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_ENTRY})
WINDOW_ROLES = (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW, pyatspi.ROLE_DIALOG)


def time_checks():
    """From now on each check says how many seconds after this call it was made."""
    global started
    started = time.time()


def check(ok, what):
    when = "" if started is None else "%5.1fs " % (time.time() - started)
    print(when + ("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)


def done():
    """Ends the script with the count of failed checks; fails if any failed."""
    print("%d failure(s)" % len(failures), flush=True)
    sys.exit(1 if failures else 0)


def pause(waited, first=0.25):
    """How long to wait before the next look, `waited` seconds into a wait. A look walks the app's
    windows over the bus, which costs the app, both buses and this script processor time: for the
    first seconds it looks every `first` seconds, then less often as the wait goes on, at most an
    eighth of the time waited so far late and never more than a second."""
    return min(1.0, max(first, waited / 8))


def wait_for(find, what, seconds=120, every=None, on_timeout=None):
    """What `find` returns once it is neither None nor False. A node that went, or an app too busy to
    answer in time, raises on the bus: that look counts as nothing found. It looks every `every`
    seconds when given (for something that lasts only a moment), otherwise as `pause` says."""
    started = time.time()
    end = started + seconds
    while time.time() < end:
        try:
            found = find()
        except Exception:
            found = None
        if found is not None and found is not False:
            return found
        time.sleep(every if every is not None else pause(time.time() - started))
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


def gone(error):
    """Whether a bus error says the node was removed (the app rebuilt that part of its tree)."""
    return "No such object" in str(error)


def find(root, role, name=None, prefix=None, visible=False, attempts=5):
    """The first node of `role` below `root` named `name` (or starting with `prefix`), showing if asked.
    A node removed while the tree is walked (a view rebuilt under the search) starts the walk again."""
    for attempt in range(attempts):
        try:
            for node in walk(root):
                if node.getRole() == role and (name is None or node.name == name) \
                        and (prefix is None or (node.name or "").startswith(prefix)) and (not visible or showing(node)):
                    return node
            return None
        except Exception as error:  # GLib.GError
            if not gone(error) or attempt == attempts - 1:
                raise
            time.sleep(0.5)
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


def typed(text, pause=0.4, delay=20, timeout=60):
    subprocess.run(["xdotool", "type", "--delay", str(delay), text], check=True, timeout=timeout)
    if pause:
        time.sleep(pause)


def screenshot(folder, name, timeout=30):
    """The whole display as FOLDER/NAME.png, where a folder for screenshots was given."""
    if folder:
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")], check=False,
                       timeout=timeout)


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


# ---- Keys alone: scripts that work the app by keys only and follow where the keys are, as a
# screen reader does.

# Roles whose insides a look on screen does not read: their many rows and words would make each
# look long for an app that answers on its GUI thread. A script adds roles, or reads them where it must.
OPAQUE = frozenset({pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST,
                    pyatspi.ROLE_CANVAS, pyatspi.ROLE_MENU_BAR})
# A question the app asks in a window of its own is read as an alert.
DIALOG_ROLES = (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER, pyatspi.ROLE_ALERT)


def on_screen(node, opaque=OPAQUE, depth=0):
    """The node and what is on screen below it; hidden branches and the insides of `opaque` roles
    are passed over, and so is a node that went while it was read."""
    if node is None or depth > 60:
        return
    yield node
    try:
        if depth > 0 and not node.getState().contains(pyatspi.STATE_SHOWING):
            return
        if depth > 0 and node.getRole() in opaque:
            return
        for i in range(node.childCount):
            yield from on_screen(node.getChildAtIndex(i), opaque, depth + 1)
    except Exception:
        return


def state(node, which):
    """Whether the node is in the state; a node that cannot be read is not."""
    try:
        return node.getState().contains(which)
    except Exception:
        return False


def windows():
    """The app's top-level windows on screen (sheets, panels and menus are among them). An app
    that does not answer raises: the waits count that as nothing found, never as nothing there."""
    app = app_node()
    found = []
    for i in range(app.childCount if app is not None else 0):
        w = app.getChildAtIndex(i)
        if w is not None and w.getState().contains(pyatspi.STATE_SHOWING):
            found.append(w)
    return found


def dialogs():
    return [w for w in windows() if w.getRole() in DIALOG_ROLES]


def focused(opaque=OPAQUE):
    """Where the keys are, as a screen reader follows them: the focused control of the active window.
    A view's current row says focused even while the keys are elsewhere, so rows and cells are not
    asked: a view with the keys says so itself.
    A container whose focus goes to a control inside says focused as well: the innermost one is
    where the keys are."""
    active = next((w for w in windows() if w.getState().contains(pyatspi.STATE_ACTIVE)), None)
    found = None
    for n in on_screen(active, opaque):
        if n is not active and state(n, pyatspi.STATE_FOCUSED):
            found = n
    return found


class KeysAlone:
    """What a keys-only script reads and how it waits: the roles whose insides it does not read,
    where its screenshots go, how long a wait lasts unless told, and what runs before each look
    (`each`, e.g. taking in the accessibility events that arrived). A wait that gives up shows
    what the screen and the bus had."""

    def __init__(self, shots, opaque=OPAQUE, seconds=300, each=None):
        self.shots, self.opaque, self.seconds, self.each = shots, opaque, seconds, each
        os.makedirs(shots, exist_ok=True)

    def walk(self, node, opaque=None):
        return on_screen(node, self.opaque if opaque is None else opaque)

    def focused(self):
        return focused(self.opaque)

    def wait_for(self, find, what, seconds=None, every=None):
        """The first answer of find() that is neither None nor False; conditions only, never a fixed time.
        It looks as the module's wait_for does: every `every` seconds when given."""
        def look():
            if self.each is not None:
                self.each()
            return find()
        return wait_for(look, what, self.seconds if seconds is None else seconds, every,
                        on_timeout=lambda: self.stalled(what))

    def shot(self, name):
        screenshot(self.shots, name, timeout=60)

    @staticmethod
    def key(*names, pause=0.3):
        # The pause only lets the keys land; every result is waited for as a condition.
        key(*names, pause=pause)

    def focus_window(self, title_regex):
        """Gives the window the keys as a window manager would when a sheet or panel closes. The display
        has no window manager, so the window is focused directly: activating it would need one."""
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", title_regex, "windowfocus",
                        "--sync"], check=False, capture_output=True, timeout=60)
        self.wait_for(lambda: any(state(w, pyatspi.STATE_ACTIVE) and re.search(title_regex, w.name)
                                  for w in windows()), "the window “%s” to have the keys" % title_regex, 60)

    def answer_folder_panel(self, panel_name, folder):
        """Types the folder into the panel and answers it with Return; a panel that went into the
        folder instead (its name field empty again) is answered once more."""
        typed(folder, pause=0, timeout=120)
        self.key("Return", pause=0.5)

        def outcome():
            if not any(d.name == panel_name for d in dialogs()):
                return "closed"
            now = self.focused()
            if now is not None and now.getRole() == pyatspi.ROLE_TEXT and not now.queryText().getText(0, -1):
                return "went in"
            return None

        if self.wait_for(outcome, "the folder panel to take the folder", 60) == "went in":
            self.key("Return", pause=0.5)
            self.wait_for(lambda: not any(d.name == panel_name for d in dialogs()), "the folder panel to close", 60)

    def stalled(self, what):
        """What the screen and the bus showed when a wait gave up."""
        self.shot("stalled")
        try:
            now = self.focused()
            print("      stalled waiting for %s; windows: %s; keys on: %s" % (
                what, ["%s “%s”" % (w.getRoleName(), w.name) for w in windows()],
                now and "%s “%s”" % (now.getRoleName(), now.name)), flush=True)
        except Exception as e:  # noqa: BLE001 - only a report
            print("      stalled waiting for %s (%r)" % (what, e), flush=True)
