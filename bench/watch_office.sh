#!/bin/sh
# Unattended Office cleaning in a watched folder against what a user would otherwise run: 200
# generated Word files copied into a folder watched by the app (with a profile that cleans
# unattended; each output is verified in a separate process and gets a signed report and a report
# PDF), against an `inotifywait -m` loop that runs mat2 on each file that arrives. One run each;
# prints both times, their ratio and the app's delay from the first file's close to its first
# output. Usage: bench/watch_office.sh <build folder> [count]   (use the release build)
set -eu
BUILD=$(cd "${1:?build folder}" && pwd)
# The build tree is not installed: the app finds its resources through the override.
export CALVERIN_RESOURCES="$(cd "$(dirname "$0")/.." && pwd)/resources"
COUNT=${2:-200}
APP="$BUILD/Calverin/Calverin"
[ -x "$APP" ] || { echo "no app at $APP" >&2; exit 2; }
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
export HOME="$T/home" XDG_CONFIG_HOME="$T/config" XDG_DATA_HOME="$T/data" XDG_RUNTIME_DIR="$T/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Calverin" "$XDG_DATA_HOME/Calverin/OfficeProfiles" "$XDG_RUNTIME_DIR" \
  "$T/docs" "$T/in" "$T/out" "$T/peer-in" "$T/peer-out"
chmod 700 "$XDG_RUNTIME_DIR"
echo '{"trackedChanges":"accept_all","hiddenSheets":"remove","hiddenRowsAndColumns":"clear","invisibleContent":"remove","keepTitle":false,"keepComments":false,"allowUnattended":true}' \
  > "$XDG_DATA_HOME/Calverin/OfficeProfiles/Watch.json"
/usr/bin/python3 - "$T" "$COUNT" <<'EOF'
import base64, docx, json, os, sys
t, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    d = docx.Document()
    for p in range(12):
        d.add_paragraph(f"Letter {i}, paragraph {p}: the meeting with client {i} is on Monday at the office.")
    d.core_properties.author = "Jane Roe"
    d.save(f"{t}/docs/letter{i:03}.docx")
def mark(p):
    s = os.stat(p)
    return base64.b64encode(json.dumps({"v": 1, "path": os.path.realpath(p), "dev": s.st_dev, "ino": s.st_ino}).encode()).decode()
folders = [{"id": "A", "name": "Bench", "inputBookmark": mark(f"{t}/in"), "outputBookmark": mark(f"{t}/out"),
            "profileID": "standard", "mode": "queueForReview", "isEnabled": True, "officeProfile": "Watch"}]
text = json.dumps(folders, separators=(",", ":")).replace("\\", "\\\\").replace('"', '\\"')
open(f"{os.environ['XDG_CONFIG_HOME']}/Calverin/Calverin.conf", "w").write(f'[General]\nwatchedFolders="@ByteArray({text})"\n')
EOF

now() { date +%s.%N; }
count_reports() { ls "$1" | grep -c '\.report\.pdf$' || true; }

# The app.
dbus-run-session -- sh -c '
  T=$0; COUNT=$2
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$T/display" 2>/dev/null &
  XVFB=$!
  for i in $(seq 1 50); do [ -s "$T/display" ] && break; sleep 0.1; done
  DISPLAY=:$(cat "$T/display") "$1" > "$T/app.log" 2>&1 &
  APP=$!
  for i in $(seq 1 100); do gdbus call --session --dest org.calverin.Calverin --object-path / \
      --method org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && break; sleep 0.2; done
  sleep 1
  start=$(date +%s.%N)
  # The first file alone, for the delay from its close to its report; then all the others.
  cp "$T"/docs/letter000.docx "$T/in/"
  closed=$(date +%s.%N)
  until [ -e "$T/out/letter000.report.pdf" ]; do sleep 0.05; done
  first=$(date +%s.%N)
  for f in "$T"/docs/*.docx; do [ "${f##*/}" = letter000.docx ] || cp "$f" "$T/in/"; done
  while [ "$(ls "$T/out" | grep -c "\.report\.pdf$")" -lt "$COUNT" ]; do sleep 0.05; done
  end=$(date +%s.%N)
  echo "$start $end $closed $first" > "$T/app.times"
  kill $APP 2>/dev/null; wait $APP 2>/dev/null; kill $XVFB 2>/dev/null; wait 2>/dev/null || true
' "$T" "$APP" "$COUNT"

# The peer: inotifywait and mat2, one file at a time as it is closed.
(
  inotifywait -m -q -e close_write -e moved_to --format '%f' "$T/peer-in" | while read -r f; do
    case "$f" in *.cleaned.docx) ;; *.docx) mat2 "$T/peer-in/$f" >/dev/null 2>&1 && mv "$T/peer-in/${f%.docx}.cleaned.docx" "$T/peer-out/" ;; esac
  done
) &
PEER=$!
sleep 0.5
pstart=$(now)
cp "$T"/docs/*.docx "$T/peer-in/"
while [ "$(ls "$T/peer-out" | wc -l)" -lt "$COUNT" ]; do sleep 0.05; done
pend=$(now)
kill "$PEER" 2>/dev/null || true
pkill -P "$PEER" 2>/dev/null || true

read -r s e c f < "$T/app.times"
awk -v s="$s" -v e="$e" -v c="$c" -v f="$f" -v ps="$pstart" -v pe="$pend" -v n="$COUNT" 'BEGIN {
  app = e - s; peer = pe - ps
  printf "files: %d\n", n
  printf "app (clean, verify in a separate process, signed JSON + PDF report): %.1f s\n", app
  printf "inotifywait + mat2: %.1f s\n", peer
  printf "ratio app/peer: %.2f\n", app / peer
  printf "first report PDF after its file was closed: %.2f s\n", f - c
}'
