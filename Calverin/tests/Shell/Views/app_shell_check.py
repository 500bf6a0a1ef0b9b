#!/usr/bin/python3
"""Runs the app on the private display and bus that app_shell_check.sh made: the start screen and a
document view read through the accessibility bus, a second launch handing its file over, and the
running instance refusing what it must not open."""
import os
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tools", "a11y"))
import a11y  # noqa: E402
from a11y import app_node, check, failures, wait_for, walk  # noqa: E402

app_binary, work, shots = sys.argv[1], sys.argv[2], (sys.argv[3] if len(sys.argv) > 3 else "")
a11y.use_app(app_binary)

SERVICE, PATH, INTERFACE = "org.calverin.Calverin", "/org/calverin/Calverin", "org.calverin.Calverin"


def make_pdf(path, lines):
    """A one-page PDF with Helvetica lines of text."""
    content = "".join("BT /F1 12 Tf 72 %d Td (%s) Tj ET\n" % (740 - 20 * i, line) for i, line in enumerate(lines))
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length %d >>\nstream\n%sendstream" % (len(content), content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += ("%d 0 obj\n%s\nendobj\n" % (i + 1, body)).encode()
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)).encode()
    for offset in offsets:
        out += ("%010d 00000 n \n" % offset).encode()
    out += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)).encode()
    with open(path, "wb") as f:
        f.write(out)


def review_window():
    app = app_node()
    if app is None:
        return None
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        name = (window.name or "") if window is not None else ""
        if name.startswith("Calverin") or "Page" in name:
            return window
    return None


CONTROL_ROLES = a11y.CONTROL_ROLES | {pyatspi.ROLE_LIST_ITEM}


def window_names():
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], capture_output=True, text=True)
    names = []
    for wid in result.stdout.split():
        name = subprocess.run(["xdotool", "getwindowname", wid], capture_output=True, text=True).stdout.strip()
        names.append(name)
    return names


def screenshot(name):
    a11y.screenshot(shots, name)


def gdbus_open(paths, prefix=()):
    arg = "[" + ",".join("'%s'" % p for p in paths) + "]"
    return subprocess.run(list(prefix) + ["gdbus", "call", "--session", "--dest", SERVICE, "--object-path", PATH,
                                          "--method", INTERFACE + ".Open", arg],
                          capture_output=True, text=True, timeout=60)


alpha = os.path.join(work, "Alpha.pdf")
bravo = os.path.join(work, "Bravo.pdf")
make_pdf(alpha, ["Statement of the applicant.", "Write to anna.smith@example.com about the claim."])
make_pdf(bravo, ["Payment details.", "Pay to IBAN NL91ABNA0417164300 or write to piet.jansen@example.org."])
fifo = os.path.join(work, "pipe.pdf")
os.mkfifo(fifo)

log = open(os.path.join(work, "app.log"), "w")
first = subprocess.Popen([app_binary], stdout=log, stderr=subprocess.STDOUT)
try:
    # The start screen, read as a screen reader reads it.
    window = wait_for(review_window, "the start screen", 60)
    named, unnamed = wait_for(lambda: (lambda c: c if c[0] else None)(a11y.controls(window, CONTROL_ROLES)),
                              "start screen controls", 60)
    check(not unnamed, "start screen: every control is named (%d named: %s)"
          % (len(named), ", ".join(sorted({n.name for n in named}))))
    screenshot("start")

    # A second launch hands its file over to the running app and ends.
    second = subprocess.run([app_binary, alpha], capture_output=True, text=True, timeout=60)
    check(second.returncode == 0, "a second launch with a file exits 0 (%d)" % second.returncode)
    check(first.poll() is None, "the first instance keeps running")
    wait_for(lambda: any("Alpha" in n for n in window_names()), "Alpha in a window title", 120)
    check(True, "the running app shows Alpha: " + "; ".join(n for n in window_names() if "Alpha" in n))

    # A relative name sent straight to the bus is refused, and so is a relative name on the
    # command line, which must not reach the running app as given.
    os.chdir(work)
    refused = gdbus_open(["Bravo.pdf"])
    check(refused.returncode != 0, "Open with a relative path is refused: " + refused.stderr.strip()[:160])
    url = gdbus_open(["file://" + bravo])
    check(url.returncode != 0, "Open with a URL is refused: " + url.stderr.strip()[:160])
    pipe = gdbus_open([fifo])
    check(pipe.returncode != 0, "Open with a FIFO fails cleanly: " + pipe.stderr.strip()[:160])
    folder = gdbus_open([work])
    check(folder.returncode != 0, "Open with a folder is refused")
    # Another user cannot even reach the session bus, so never the app.
    other = gdbus_open([bravo], prefix=["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"])
    check(other.returncode != 0, "a caller of another uid is refused: " + other.stderr.strip()[:160])
    check(first.poll() is None, "the app survives every refused call")
    check(not any("Bravo" in n for n in window_names()), "nothing refused was opened")

    # The document view: marks are buttons with their actions.
    def marks():
        found = [n for n in walk(review_window()) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                 and "Redact" in a11y.actions(n)]
        return found or None
    found = wait_for(marks, "a mark on the page", 180)
    names = a11y.actions(found[0])
    check("Redact" in names and "Leave visible" in names,
          "%d marks; mark %r lists actions %s" % (len(found), found[0].name, names))
    # The page reads line by line; a line offers to be boxed as a whole.
    def page_lines():
        for node in walk(review_window()):
            if (node.name or "").startswith("Page 1, the text as read") and node.childCount > 0:
                return [node.getChildAtIndex(i) for i in range(node.childCount)]
        return None
    lines = wait_for(page_lines, "the page read line by line", 60)
    texts = [line.name for line in lines]
    check("Statement of the applicant" in texts and "Redact this line" in a11y.actions(lines[0]),
          "the page reads as lines %s, each with %s" % (texts, a11y.actions(lines[0])))
    named, unnamed = a11y.controls(review_window(), CONTROL_ROLES)
    check(not unnamed, "document view: every control is named (%d named)" % len(named))
    screenshot("document")

    # An absolute path of a regular file goes through.
    good = gdbus_open([bravo])
    check(good.returncode == 0, "Open with an absolute path of a PDF is taken")
    wait_for(lambda: any("Bravo" in n for n in window_names()), "Bravo in a window title", 120)
    check(True, "the running app shows Bravo")
    screenshot("bravo")
except SystemExit:
    print("app output, last lines:\n" + "".join(open(os.path.join(work, "app.log")).readlines()[-15:]))
    print("windows: %s" % window_names())
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        print("accessible app %r: %s" % (child.name, [child.getChildAtIndex(j).name for j in range(child.childCount)]))
    raise
finally:
    first.terminate()
    try:
        first.wait(timeout=60)
    except subprocess.TimeoutExpired:
        first.kill()

if failures:
    print("%d check(s) failed" % len(failures))
    sys.exit(1)
print("all checks passed")
