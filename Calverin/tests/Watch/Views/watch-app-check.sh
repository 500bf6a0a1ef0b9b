#!/bin/sh
# The app watching a folder under Xvfb, end to end: Office files cleaned unattended (copied in,
# written slowly, moved in), a link and a pipe under Office names left alone, a lock file ignored,
# a PDF waiting for review with a notice; the outputs opened by the tools a recipient would use
# and each report's signature checked with openssl. Optionally a FUSE (bindfs) folder written
# from the other side. Usage: watch-app-check.sh <build folder>   (release is quick enough)
set -eu
BUILD=$(cd "${1:?build folder}" && pwd)
SOURCE=$(cd "$(dirname "$0")/../../../.." && pwd)
# The build tree is not installed: the app finds its resources through the override.
export CALVERIN_RESOURCES="$SOURCE/resources"
APP="$BUILD/Calverin/Calverin"
[ -x "$APP" ] || { echo "no app at $APP" >&2; exit 2; }
PY=/usr/bin/python3
T=$(mktemp -d)
trap 'fusermount -u "$T/fuse" 2>/dev/null || true; rm -rf "$T"' EXIT
export HOME="$T/home" XDG_CONFIG_HOME="$T/config" XDG_DATA_HOME="$T/data" XDG_RUNTIME_DIR="$T/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Calverin" "$XDG_DATA_HOME/Calverin/OfficeProfiles" "$XDG_RUNTIME_DIR" \
  "$T/in" "$T/out" "$T/outside" "$T/fusesrc" "$T/fuse" "$T/fuseout"
chmod 700 "$XDG_RUNTIME_DIR"
fail=0
check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi; }

# A profile that may clean unattended and answers every question.
cat > "$XDG_DATA_HOME/Calverin/OfficeProfiles/Watch.json" <<'EOF'
{"trackedChanges":"accept_all","hiddenSheets":"remove","hiddenRowsAndColumns":"clear","invisibleContent":"remove","keepTitle":false,"keepComments":false,"allowUnattended":true}
EOF

USE_FUSE=0
if command -v bindfs >/dev/null && [ -e /dev/fuse ] && bindfs "$T/fusesrc" "$T/fuse" 2>/dev/null; then USE_FUSE=1; fi

# The watched folders as the settings file holds them.
$PY - "$T" "$USE_FUSE" <<'EOF'
import base64, json, os, sys
t, fuse = sys.argv[1], sys.argv[2] == "1"
def mark(p):
    s = os.stat(p)
    return base64.b64encode(json.dumps({"v": 1, "path": os.path.realpath(p), "dev": s.st_dev, "ino": s.st_ino}).encode()).decode()
folders = [{"id": "A", "name": "Inbox", "inputBookmark": mark(f"{t}/in"), "outputBookmark": mark(f"{t}/out"),
            "profileID": "standard", "mode": "queueForReview", "isEnabled": True, "officeProfile": "Watch"}]
if fuse:
    folders.append({"id": "F", "name": "Share", "inputBookmark": mark(f"{t}/fuse"), "outputBookmark": mark(f"{t}/fuseout"),
                    "profileID": "standard", "mode": "queueForReview", "isEnabled": True, "officeProfile": "Watch"})
text = json.dumps(folders, separators=(",", ":")).replace("\\", "\\\\").replace('"', '\\"')
open(f"{os.environ['XDG_CONFIG_HOME']}/Calverin/Calverin.conf", "w").write(f'[General]\nwatchedFolders="@ByteArray({text})"\n')
EOF

# Documents: a letter with an author, a workbook of about 50 MB, a letter outside the folder.
$PY - "$T" <<'EOF'
import docx, openpyxl, os, sys, zipfile
t = sys.argv[1]
for name in ("a.docx", "moved.docx", "outside/secret.docx", "share.docx"):
    d = docx.Document(); d.add_paragraph("The meeting with our client is on Monday.")
    d.core_properties.author = "Jane Roe"; d.core_properties.last_modified_by = "Jane Roe"; d.save(f"{t}/{name}")
wb = openpyxl.Workbook(); ws = wb.active; ws["A1"] = "Totals"
wb.properties.creator = "Jane Roe"; wb.save(f"{t}/small.xlsx")
# Bulk that hardly compresses: inline strings of random Base64 text.
import base64
with zipfile.ZipFile(f"{t}/small.xlsx") as src, zipfile.ZipFile(f"{t}/big.xlsx", "w", zipfile.ZIP_DEFLATED) as out:
    for item in src.infolist():
        data = src.read(item.filename)
        if item.filename == "xl/worksheets/sheet1.xml":
            rows = "".join(f'<row r="{r}"><c r="A{r}" t="inlineStr"><is><t>{base64.b64encode(os.urandom(3000)).decode()}</t></is></c></row>'
                           for r in range(1, 16001))
            text = data.decode()
            if "<sheetData/>" in text:
                text = text.replace("<sheetData/>", "<sheetData></sheetData>")
            start = text.index("<sheetData>") + len("<sheetData>")
            end = text.index("</sheetData>")
            data = (text[:start] + rows + text[end:]).encode()
        out.writestr(item, data)
EOF
cp -p "$T/outside/secret.docx" "$T/outside/secret.before"

dbus-run-session -- sh -c '
  dbus-monitor "interface=org.freedesktop.Notifications,member=Notify" > "$0/notify.log" 2>&1 &
  MONITOR=$!
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$0/display" 2>/dev/null &
  XVFB=$!
  for i in $(seq 1 50); do [ -s "$0/display" ] && break; sleep 0.1; done
  DISPLAY=:$(cat "$0/display") "$1" > "$0/app.log" 2>&1 &
  APP=$!
  for i in $(seq 1 100); do gdbus call --session --dest org.calverin.Calverin --object-path / \
      --method org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && break; sleep 0.2; done
  sleep 1
  T=$0
  start=$(date +%s.%N)
  cp "$T/a.docx" "$T/in/a.docx"
  mv "$T/moved.docx" "$T/in/moved.docx"
  ln -s "$T/outside/secret.docx" "$T/in/link.docx"
  mkfifo "$T/in/x.docx"
  echo lock > "$T/in/.~lock.a.docx#"
  # The workbook arrives slowly, in ten pieces.
  /usr/bin/python3 -c "
import sys, time
data = open(sys.argv[1], \"rb\").read(); step = len(data) // 10 + 1
with open(sys.argv[2], \"wb\") as out:
    for i in range(0, len(data), step):
        out.write(data[i:i + step]); out.flush(); time.sleep(0.3)
" "$T/big.xlsx" "$T/in/big.xlsx"
  echo "$start" > "$T/start"
  timeout 180 sh -c "until [ -e \"$T/out/a.report.pdf\" ] && [ -e \"$T/out/moved.report.pdf\" ] && [ -e \"$T/out/big.report.pdf\" ]; do sleep 0.2; done" \
    && echo "$(date +%s.%N) $start" > "$T/done"
  sleep 2
  # A PDF waits for review with a notice.
  /usr/bin/python3 -c "
import fitz, sys
d = fitz.open(); p = d.new_page(); p.insert_text((72, 72), \"Invoice for Jane Roe, jane.roe@example.org\"); d.save(sys.argv[1])
" "$T/letter.pdf"
  cp "$T/letter.pdf" "$T/in/letter.pdf"
  timeout 60 sh -c "until grep -q \"letter.pdf is ready to review\" \"$T/notify.log\"; do sleep 0.5; done"
  if [ -d "$T/fuse" ] && mountpoint -q "$T/fuse"; then
    fstart=$(date +%s)
    cp "$T/share.docx" "$T/fusesrc/share.docx"
    timeout 40 sh -c "until [ -e \"$T/fuseout/share.report.pdf\" ]; do sleep 0.5; done" && echo $(( $(date +%s) - fstart )) > "$T/fusedone"
  fi
  gdbus call --session --dest org.calverin.Calverin --object-path / --method org.freedesktop.DBus.Peer.Ping \
    > "$T/ping" 2>&1 && echo answered >> "$T/ping"
  kill $APP 2>/dev/null; wait $APP 2>/dev/null; kill $XVFB $MONITOR 2>/dev/null; wait 2>/dev/null || true
' "$T" "$APP"

echo "--- output folder:"; ls -la "$T/out"
check "three files cleaned within 20 s" '[ -e "$T/done" ] && [ "$(awk "{print (\$1 - \$2 <= 20)}" "$T/done")" = 1 ]'
for r in moved a big; do
  [ -e "$T/out/$r.report.pdf" ] && echo "     $r.report.pdf $(echo "$(stat -c %.3Y "$T/out/$r.report.pdf") - $(cat "$T/start")" | bc) s after the first arrival"
done
check "exactly the three real files, each once" \
  '[ "$(ls "$T/out" | sort | tr "\n" " ")" = "a.docx a.report.json a.report.pdf big.report.json big.report.pdf big.xlsx moved.docx moved.report.json moved.report.pdf " ]'
check "python-docx and openpyxl open the outputs" \
  "$PY 2>/dev/null -c 'import docx,openpyxl,sys; docx.Document(sys.argv[1]); docx.Document(sys.argv[2]); openpyxl.load_workbook(sys.argv[3])' '$T/out/a.docx' '$T/out/moved.docx' '$T/out/big.xlsx'"
check "exiftool shows no author" \
  "! exiftool -s -Creator -Author -LastModifiedBy '$T/out/a.docx' '$T/out/moved.docx' '$T/out/big.xlsx' 2>/dev/null | grep -q 'Jane'"
for r in a moved big; do
  [ -e "$T/out/$r.report.json" ] || { echo "FAIL $r.report.json missing"; fail=1; continue; }
  $PY - "$T/out/$r.report.json" "$T/$r" <<'EOF'
import base64, json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
sig = report.pop("signature")
open(sys.argv[2] + ".msg", "wb").write(json.dumps(report, sort_keys=True, separators=(",", ":"), ensure_ascii=False).encode())
open(sys.argv[2] + ".sig", "wb").write(base64.b64decode(sig["signature"]))
der = bytes.fromhex("302a300506032b6570032100") + base64.b64decode(sig["publicKey"])
open(sys.argv[2] + ".pub", "w").write("-----BEGIN PUBLIC KEY-----\n" + base64.b64encode(der).decode() + "\n-----END PUBLIC KEY-----\n")
EOF
  check "$r.report.json verifies with openssl" \
    "openssl pkeyutl -verify -pubin -inkey '$T/$r.pub' -rawin -in '$T/$r.msg' -sigfile '$T/$r.sig' >/dev/null 2>&1"
  check "$r.report.pdf passes qpdf --check" "qpdf --check '$T/out/$r.report.pdf' >/dev/null 2>&1"
done
check "the link is still a link and its target unchanged" \
  "[ -L '$T/in/link.docx' ] && cmp -s '$T/outside/secret.docx' '$T/outside/secret.before'"
check "the pipe is untouched" "[ -p '$T/in/x.docx' ]"
check "the app still answers" "grep -q answered '$T/ping'"
check "a PDF waits with a notice" "grep -q 'letter.pdf is ready to review' '$T/notify.log'"
if [ "$USE_FUSE" = 1 ]; then
  check "a FUSE folder written from the other side is taken within 31 s" "[ -e '$T/fusedone' ] && [ \$(cat '$T/fusedone') -le 31 ]"
else
  echo "skip FUSE folder (bindfs or /dev/fuse not usable here)"
fi
[ "$fail" = 0 ] || { echo "--- app log:"; tail -40 "$T/app.log"; }
exit "$fail"
