#!/usr/bin/env bash
# How the unattended export of a scan grows with its pages: scans of 20 and 200 pages (and any
# other counts given) from tools/pipeline-fixtures/make-scan.py, each analysed, redacted and
# written searchable by calverin-pipeline-run, one after another on the same cores. Prints per
# run the wall and processor time, seconds per page, peak resident memory and whether the output
# passed; then the ratio of the largest run's time per page to the smallest's (1.0 is linear) and
# of their peak memory (1.0 is flat). The resident memory is sampled every half second through the
# run, so the report also says how much of it the first and the last tenth of the run held.
# Usage: bench/pipeline-pages-scaling.sh [calverin-pipeline-run binary] [page counts, default "20 200"]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$here/build/release/CalverinKit/calverin-pipeline-run}
counts=${2:-20 200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OMP_THREAD_LIMIT=1

results=()
for pages in $counts; do
  /usr/bin/python3 "$here/tools/pipeline-fixtures/make-scan.py" "$work/scan-$pages.pdf" "$work/truth-$pages.json" "$pages"
  load=$(cut -d' ' -f1 /proc/loadavg)
  status=0
  /usr/bin/time -f "%e %M %U %S" -o "$work/time-$pages" "$tool" "$work/scan-$pages.pdf" "$work/out-$pages.pdf" \
    --searchable >"$work/out-$pages.json" 2>"$work/err-$pages" &
  pid=$!
  # The tool's own process is the child of time; its resident memory over the run.
  : >"$work/rss-$pages"
  while kill -0 "$pid" 2>/dev/null; do
    child=$(pgrep -P "$pid" | head -n 1 || true)
    if [ -n "$child" ] && [ -r "/proc/$child/status" ]; then
      awk '/^VmRSS:/ {print $2}' "/proc/$child/status" >>"$work/rss-$pages" 2>/dev/null || true
    fi
    sleep 0.5
  done
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
    cat "$work/err-$pages" >&2
    exit 1
  fi
  read -r wall kib user sys < <(tail -n 1 "$work/time-$pages")
  passed=$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["outputs"][0]["passed"])' \
    "$work/out-$pages.json")
  tenths=$(/usr/bin/python3 - "$work/rss-$pages" <<'EOF'
import sys
v = [int(x) for x in open(sys.argv[1]).read().split() if x.strip()]
n = max(len(v) // 10, 1)
print("%d %d" % (max(v[:n]) // 1024, max(v[-n:]) // 1024) if v else "0 0")
EOF
)
  read -r first last <<<"$tenths"
  printf '%4d pages: %7.1f s wall, %7.1f s processor, %.2f s a page, peak RSS %d MiB (first tenth %d, last tenth %d), passed: %s, load %s\n' \
    "$pages" "$wall" "$(echo "$user + $sys" | bc -l)" "$(echo "$wall / $pages" | bc -l)" "$((kib / 1024))" \
    "$first" "$last" "$passed" "$load"
  results+=("$pages $wall $kib")
done
read -r p0 w0 k0 <<<"${results[0]}"
read -r p1 w1 k1 <<<"${results[${#results[@]}-1]}"
printf 'time a page, %d against %d pages: %.2fx (1.0 is linear); peak memory: %.2fx (1.0 is flat)\n' "$p1" "$p0" \
  "$(echo "($w1 / $p1) / ($w0 / $p0)" | bc -l)" "$(echo "$k1 / $k0" | bc -l)"
