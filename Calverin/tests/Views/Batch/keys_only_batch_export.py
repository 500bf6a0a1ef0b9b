#!/usr/bin/python3
"""Makes a batch and exports it with keys alone (New Batch, Add Documents with the paths typed into
the panel, Export All, the finish sheet's default button, the folder typed into the folder panel),
then checks what was written: qpdf --check passes every output, pdftotext shows none of the
values, a signed report verifies with Ed25519. Run by keys_only_batch_export.sh."""
import base64
import glob
import json
import os
import subprocess
import sys
import time

import pyatspi

app_binary, inputs, out, shots = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
os.makedirs(shots, exist_ok=True)
failures = []
VALUES = ["Anna Schmidt", "Bernd Keller", "Clara Vogel", "Dirk Hansen", "Eva Richter", "@example.org",
          "DE89", "NL91", "GB82", "FR14", "BE68"]


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)


def wait_for(find, what, seconds=90):
    end = time.time() + seconds
    while time.time() < end:
        try:
            found = find()
        except Exception:  # a node that went while it was read
            found = None
        if found:
            return found
        time.sleep(0.25)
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
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def frame(app, title_start):
    return next((n for n in walk(app) if n.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW)
                 and n.name.startswith(title_start)), None)


def dialog(app):
    return next((n for n in walk(app) if n.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER)
                 and showing(n)), None)


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "80", *names], check=True, timeout=30)
    time.sleep(0.5)


def focus(title_regex):
    subprocess.run(["xdotool", "search", "--sync", "--name", title_regex, "windowfocus", "--sync"],
                   check=False, capture_output=True, timeout=60)


def shot(name):
    subprocess.run(["import", "-window", "root", os.path.join(shots, name + ".png")], check=False, timeout=30)


files = sorted(glob.glob(os.path.join(inputs, "*.pdf")))
proc = subprocess.Popen([app_binary], env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
try:
    app = wait_for(app_node, "the app on the accessibility bus")
    wait_for(lambda: frame(app, "Calverin"), "the review window", 300)
    time.sleep(1)
    focus("^Calverin")
    key("ctrl+shift+b")
    wait_for(lambda: frame(app, "Batch"), "the empty Batch window", 120)
    focus("^Batch")
    key("ctrl+shift+o")
    wait_for(lambda: dialog(app), "the open panel", 60)
    time.sleep(1)
    subprocess.run(["xdotool", "type", "--delay", "20", " ".join('"%s"' % f for f in files)], check=True, timeout=60)
    key("Return")
    name = os.path.basename(inputs)
    batch = wait_for(lambda: frame(app, name), "the Batch window", 300)
    wait_for(lambda: next((n for n in walk(batch) if n.getRole() == pyatspi.ROLE_TABLE and showing(n)), None),
             "the map of values", 600)
    # Reading ends when the toolbar's button reads Export All again.
    wait_for(lambda: next((n for n in walk(batch) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                           and n.name.startswith("Export All")), None), "the end of the reading", 900)
    time.sleep(1)
    shot("keys-batch-read")

    focus("^" + name)
    key("ctrl+shift+e")
    wait_for(lambda: dialog(app), "the finish sheet", 60)
    time.sleep(1)
    shot("keys-finish-sheet")
    key("Return")
    wait_for(lambda: dialog(app), "the folder panel", 60)
    time.sleep(1)
    subprocess.run(["xdotool", "type", "--delay", "20", out], check=True, timeout=60)
    key("Return")
    time.sleep(1)
    if dialog(app) is not None:  # a panel that first went into the typed folder
        key("Return")
    outputs = wait_for(lambda: sorted(glob.glob(os.path.join(out, "**", "*.pdf"), recursive=True))
                       if len(glob.glob(os.path.join(out, "**", "case-*.pdf"), recursive=True)) >= len(files)
                       else None, "the five outputs", 900)
    wait_for(lambda: next((n for n in walk(batch) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                           and n.name.startswith("Export All")), None), "the end of the export", 300)
    time.sleep(2)
    shot("keys-batch-exported")
    written = sorted(glob.glob(os.path.join(out, "**", "*"), recursive=True))
    print("written: " + ", ".join(os.path.relpath(w, out) for w in written), flush=True)
    cases = [w for w in written if os.path.basename(w).startswith("case-") and w.endswith(".pdf")]
    check(len(cases) == len(files), "%d documents written" % len(cases))
    check(not any("needs-attention" in w for w in written), "nothing needs attention")
    for w in cases:
        qpdf = subprocess.run(["qpdf", "--check", w], capture_output=True, text=True)
        check(qpdf.returncode == 0, "qpdf --check passes on " + os.path.basename(w))
        text = subprocess.run(["pdftotext", w, "-"], capture_output=True, text=True).stdout
        shown = [v for v in VALUES if v in text]
        check(not shown, "pdftotext of %s shows no redacted value%s" % (os.path.basename(w),
                                                                          (": " + ", ".join(shown)) if shown else ""))
    reports = [w for w in written if w.endswith(".json")]
    for r in reports:
        try:
            report = json.load(open(r, encoding="utf-8"))
        except ValueError:
            continue
        if "signature" not in report:
            continue
        from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey
        signature = report.pop("signature")
        message = json.dumps(report, sort_keys=True, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
        try:
            Ed25519PublicKey.from_public_bytes(base64.b64decode(signature["publicKey"])).verify(
                base64.b64decode(signature["signature"]), message)
            check(True, "the report %s verifies with Ed25519" % os.path.basename(r))
        except Exception as e:  # noqa: BLE001 - any failure is the finding
            check(False, "the report %s verifies with Ed25519 (%s)" % (os.path.basename(r), e))
    if not reports:
        print("      no report file was asked for by the sheet's defaults", flush=True)
    keys = glob.glob(os.path.join(os.environ.get("XDG_DATA_HOME", ""), "**", "Batch *"), recursive=True)
    print("key files: " + (", ".join(keys) if keys else "none (the profile pseudonymises nothing)"), flush=True)
finally:
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()

print("shots in", shots)
sys.exit(1 if failures else 0)
