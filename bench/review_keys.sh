#!/bin/bash
# Keys only, under Xvfb, against mupdf:
#  1. 499 × Next Page (Alt+Down) to the review window and 499 × Shift+Page Down to mupdf (which reads
#     it as Page Down) on the same generated 500-page PDF, each timed from the first key until its
#     window title shows page 500. Both keys are a page key with a modifier held, four X events a
#     key: xdotool takes about 2.5 times as long to send a key with a modifier as one without, which
#     a bare Page Down to mupdf would count against Calverin. The time xdotool took to send them is
#     printed too;
#  2. 1,000 keys (J, R alternately) on a 500-page PDF with 25,000 e-mail addresses, timed until the
#     title's count to review has dropped by the 500 decisions;
# with the longest GUI-thread stall during each, from the driver's heartbeat.
# The driver (bench/review_keys.cpp) is the app reading pages from their text layer only, so the
# fixtures are ready in seconds; every wait is on the window title, with no fixed sleep.
# Usage: bench/review_keys.sh [build-dir]   (release build of the review_keys target)
#   REVIEW_KEYS_PART=next or =keys runs only the first or only the second part.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
driver=$build/bench/review_keys
work=${REVIEW_KEYS_WORK:-}

if [ -z "${REVIEW_KEYS_INNER:-}" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  /usr/bin/python3 - "$here/Calverin/tests/Review/Views/make_pdf.py" "$work" <<'EOF'
import importlib.util, sys
spec = importlib.util.spec_from_file_location("make_pdf", sys.argv[1])
m = importlib.util.module_from_spec(spec); spec.loader.exec_module(m)
out = sys.argv[2]
open(out + "/long.pdf", "wb").write(m.pdf([[f"Page {i} of the bench document."] for i in range(1, 501)]))
pages = []
for p in range(500):
    lines = []
    for l in range(25):
        n = p * 50 + l * 2
        lines.append(f"Write to clerk{n}@example.org or clerk{n + 1}@example.net today.")
    pages.append(lines)
open(out + "/findings.pdf", "wb").write(m.pdf(pages))
EOF
  display=(-a)  # REVIEW_KEYS_DISPLAY=N runs on display :N instead of the first free one
  [ -n "${REVIEW_KEYS_DISPLAY:-}" ] && display=(-n "$REVIEW_KEYS_DISPLAY")
  # A desktop session has a session bus and an unlocked keyring, where the review's autosave keeps
  # its key; without them every save would start a bus of its own and fail.
  REVIEW_KEYS_INNER=1 REVIEW_KEYS_WORK=$work dbus-run-session -- "$here/scripts/with-keyring" \
    xvfb-run "${display[@]}" -s "-screen 0 1600x1000x24" "$0" "$build"
  exit
fi

export CALVERIN_RESOURCES=$here/resources LC_ALL=C.UTF-8 HOME=$work/home XDG_CONFIG_HOME=$work/cfg \
  XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -p "$work/run" && chmod 700 "$work/run"
title_of() { xdotool getwindowname "$1" 2>/dev/null || true; }
wait_title() {  # wait_title PATTERN: the id of a window whose title matches
  while :; do
    for w in $(xdotool search --name "$1" 2>/dev/null); do echo "$w"; return 0; done
    sleep 0.02
  done
}
now() { date +%s.%N; }
stall() {  # stall FROM TO: the longest heartbeat gap in ms between the two wall-clock times
  awk -v a="$2" -v b="$3" '$1 >= a && $1 <= b + 0.2 && $2 > m { m = $2 } END { printf "%.0f", m + 0 }' "$1"
}

part=${REVIEW_KEYS_PART:-all}

# 1. Next Page
if [ "$part" != keys ]; then
timeout 600 "$driver" "$work/long.pdf" "$work/beats1" > "$work/app1.log" 2>&1 &
appPid=$!
w=$(timeout 600 bash -c "$(declare -f wait_title); wait_title 'long.pdf — Page 1 of 500'")
xdotool windowactivate --sync "$w" 2>/dev/null || true
xdotool windowfocus --sync "$w" 2>/dev/null || true
sleep 1  # let the first page draw before the clock starts
start=$(now)
xdotool key --delay 0 --repeat 499 alt+Down
sentCalverin=$(echo "$(now) - $start" | bc)
timeout 600 bash -c "$(declare -f wait_title); wait_title 'long.pdf — Page 500 of 500'" > /dev/null
end=$(now)
calverin=$(echo "$end - $start" | bc)
stall1=$(stall "$work/beats1" "$start" "$end")
kill "$appPid"; wait "$appPid" 2>/dev/null || true

mupdf "$work/long.pdf" > /dev/null 2>&1 &
muPid=$!
w=$(timeout 120 bash -c "$(declare -f wait_title); wait_title 'long.pdf - 1/500'")
xdotool windowactivate --sync "$w" 2>/dev/null || true
sleep 1
start=$(now)
xdotool key --delay 0 --repeat 499 shift+Next
sentMu=$(echo "$(now) - $start" | bc)
timeout 600 bash -c "$(declare -f wait_title); wait_title 'long.pdf - 500/500'" > /dev/null
mu=$(echo "$(now) - $start" | bc)
kill "$muPid"; wait "$muPid" 2>/dev/null || true

printf 'Next Page × 499: Calverin %.2f s, mupdf %.2f s, ratio %.2f; longest GUI stall %s ms; keys sent in %.2f s and %.2f s\n' \
  "$calverin" "$mu" "$(echo "$calverin / $mu" | bc -l)" "$stall1" "$sentCalverin" "$sentMu"
fi
[ "$part" = next ] && exit 0

# 2. J and R on 25,000 findings
timeout 900 "$driver" "$work/findings.pdf" "$work/beats2" > "$work/app2.log" 2>&1 &
appPid=$!
w=$(timeout 900 bash -c "$(declare -f wait_title); wait_title 'findings.pdf — Page 1 of 500 · [0-9]+ to review'")
xdotool windowactivate --sync "$w" 2>/dev/null || true
xdotool windowfocus --sync "$w" 2>/dev/null || true
sleep 1
before=$(title_of "$w" | sed -E 's/.*· ([0-9]+) to review.*/\1/')
start=$(now)
for _ in $(seq 1 50); do xdotool key --delay 0 j r j r j r j r j r j r j r j r j r j r; done
target=$((before - 500))
timeout 900 bash -c "$(declare -f wait_title); wait_title '· $target to review'" > /dev/null
end=$(now)
keys=$(echo "$end - $start" | bc)
stall2=$(stall "$work/beats2" "$start" "$end")
kill "$appPid"; wait "$appPid" 2>/dev/null || true
printf 'J/R × 1,000 on %s findings: %.2f s, %.2f ms a key; longest GUI stall %s ms\n' \
  "$before" "$keys" "$(echo "$keys * 1000 / 1000" | bc -l)" "$stall2"
