#!/usr/bin/env bash
# The review window opening a 20-page 300-dpi scanned letter (tools/pipeline-fixtures/make-scan.py),
# timed from the open until the phase is reviewing while the window shows the reading progress and
# the thumbnails, against `ocrmypdf --force-ocr` reading the same file in the same languages
# (no PDF/A step or optimisation: the peer's fastest useful run), with as many jobs as this process
# may use processors (taskset pins both sides alike). OMP_THREAD_LIMIT=1 on both sides,
# one run each. Prints both times, the ratio and the GUI thread's longest stall (5 ms heartbeat), with
# how much of its gaps the GUI thread spent working.
# Aims: at most 1.0x ocrmypdf; no stall over 100 ms.
# Usage: bench/review_window.sh [build-dir] [pages, default 20]   (release build of review_window)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
pages=${2:-20}
driver=$build/bench/review_window
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$here/tools/pipeline-fixtures/make-scan.py" "$work/scan.pdf" "$work/truth.json" "$pages"
echo "input: $pages pages, $(stat -c %s "$work/scan.pdf") bytes"

# Both sides get the same recognition threads.
export OMP_THREAD_LIMIT=1
mkdir -p "$work/run" && chmod 700 "$work/run"
HOME=$work/home XDG_CONFIG_HOME=$work/cfg XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache \
  XDG_RUNTIME_DIR=$work/run CALVERIN_RESOURCES=$here/resources QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 \
  /usr/bin/time -f "%e %M" -o "$work/ours.time" "$driver" "$work/scan.pdf" >"$work/ours.out" 2>"$work/ours.err" || {
  cat "$work/ours.err" >&2
  exit 1
}
field() { sed -E "s/.*\<$1=([^ ]*).*/\1/" "$work/ours.out"; }
ours=$(field seconds)

# The languages the window read in, as the peer names them.
langs=$(field languages | tr ',' '\n' | sed -E 's/-.*//' | sed -e 's/^en$/eng/' -e 's/^de$/deu/' -e 's/^fr$/fra/' |
  sort -u | paste -sd+)
/usr/bin/time -f "%e %M" -o "$work/peer.time" \
  ocrmypdf --jobs "$(env -u OMP_THREAD_LIMIT -u OMP_NUM_THREADS nproc)" --force-ocr --output-type pdf -O 0 -q -l "$langs" "$work/scan.pdf" "$work/peer.pdf"
read -r peer peer_kib <"$work/peer.time"
read -r _ ours_kib <"$work/ours.time"

printf 'review window, open until reviewing: %.1f s (%s of %s thumbnails drawn, %s pages, peak RSS %d MiB)\n' \
  "$ours" "$(field thumbnails_shown)" "$pages" "$(field pages)" "$((ours_kib / 1024))"
printf 'ocrmypdf --force-ocr -l %s:        %.1f s (peak RSS %d MiB)\n' "$langs" "$peer" "$((peer_kib / 1024))"
printf 'ratio window / ocrmypdf: %.2fx (aim: at most 1.0x)\n' "$(echo "$ours / $peer" | bc -l)"
printf 'longest GUI-thread stall: %s ms while reading, %s ms entering the review (aim: at most 100 ms)\n' \
  "$(field reading_stall_ms)" "$(field review_stall_ms)"
# A gap the GUI thread spent waiting for a core is the machine's load, not the window's work.
printf 'most GUI-thread processor time in one gap: %s ms, %s ms entering the review\n' "$(field busiest_gap_cpu_ms)" \
  "$(field review_gap_cpu_ms)"
printf 'GUI-thread processor time over the first half second of review: %s ms\n' "$(field review_cpu_ms)"
if grep -q '^gap' "$work/ours.err"; then
  echo "stalls over 50 ms:"
  grep '^gap' "$work/ours.err" | sed 's/^/  /'
fi
