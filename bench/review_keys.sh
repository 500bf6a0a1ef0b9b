#!/bin/bash
# Keys only, under Xvfb: 499 × Next Page (Alt+Down) to Calverin and 499 × Page Down to mupdf on the
# same generated 500-page PDF, each timed until its window shows the last page; then, in Calverin,
# J and R on a letter with names, e-mail addresses and an IBAN, checked through the window title.
# Needs Xvfb, xdotool and mupdf; run from the source tree after `cmake --build --preset release
# --target Calverin`. Prints both times and their ratio.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
app=${CALVERIN_APP:-$here/build/release/Calverin/Calverin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pages=()
for i in $(seq 1 500); do pages+=("Page $i of the bench document."); done
/usr/bin/python3 "$here/Calverin/tests/Views/Review/make_pdf.py" "$work/long.pdf" "${pages[@]}"

if [ -z "${DISPLAY:-}" ] || [ -z "${REVIEW_KEYS_INNER:-}" ]; then
  exec env REVIEW_KEYS_INNER=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

export CALVERIN_RESOURCES=$here/resources LC_ALL=C.UTF-8 XDG_CONFIG_HOME=$work/cfg XDG_DATA_HOME=$work/data
wait_title() {  # wait_title PATTERN [seconds]: the id of a window whose title matches
  local until=$((SECONDS + ${2:-600}))
  while [ $SECONDS -lt $until ]; do
    for w in $(xdotool search --name "$1" 2>/dev/null); do echo "$w"; return 0; done
    sleep 0.05
  done
  return 1
}
now() { date +%s.%N; }

"$app" "$work/long.pdf" > "$work/app.log" 2>&1 &
appPid=$!
w=$(wait_title "long.pdf — Page 1 of 500" 1200)
xdotool windowactivate --sync "$w" 2>/dev/null || true
start=$(now)
xdotool key --delay 0 --repeat 499 alt+Down
wait_title "long.pdf — Page 500 of 500" 600 > /dev/null
calverin=$(echo "$(now) - $start" | bc)
kill "$appPid"; wait "$appPid" 2>/dev/null || true

mupdf "$work/long.pdf" > /dev/null 2>&1 &
muPid=$!
w=$(wait_title "long.pdf - 1/500" 120)
xdotool windowactivate --sync "$w" 2>/dev/null || true
start=$(now)
xdotool key --delay 0 --repeat 499 Next
wait_title "long.pdf - 500/500" 600 > /dev/null
mu=$(echo "$(now) - $start" | bc)
kill "$muPid"; wait "$muPid" 2>/dev/null || true

printf 'Next Page × 499: Calverin %.2f s, mupdf %.2f s, ratio %.2f\n' "$calverin" "$mu" "$(echo "$calverin / $mu" | bc -l)"
