#!/usr/bin/env bash
# Any one PDF analysed, redacted unattended and written searchable by Calverin, against
# `ocrmypdf --force-ocr` reading every page of the same file again. Same machine, one run each, one
# after the other: wall and processor time, the peak memory of each side's whole process tree
# (summed proportional set size; the peer gets as many jobs as this process may use processors) and their ratios, whether the
# output passed its checks (and how many pages failed which check), and Calverin's stages.
# Usage: bench/document-vs-ocrmypdf.sh FILE.pdf [calverin-pipeline-run binary]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
input=${1:?usage: bench/document-vs-ocrmypdf.sh FILE.pdf [calverin-pipeline-run binary]}
tool=${2:-$here/build/release/CalverinKit/calverin-pipeline-run}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "input: $(basename "$input"), $(pdfinfo "$input" 2>/dev/null | sed -n 's/^Pages: *//p') pages, $(stat -c %s "$input") bytes"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# Both peers get the same recognition threads.
export OMP_THREAD_LIMIT=1
mkdir "$work/attention"
status=0
tree=$here/bench/tree-memory.py
jobs=$(env -u OMP_THREAD_LIMIT -u OMP_NUM_THREADS nproc)  # nproc would follow the thread limit set above
/usr/bin/time -f "%e %M %U %S" -o "$work/ours.time" /usr/bin/python3 "$tree" "$work/ours.tree" -- \
  "$tool" "$input" "$work/ours.pdf" --searchable \
  --needs-attention "$work/attention" >"$work/ours.json" 2>"$work/ours.err" || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
  cat "$work/ours.err" >&2
  exit 1
fi
echo "load average between: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/time -f "%e %M %U %S" -o "$work/peer.time" /usr/bin/python3 "$tree" "$work/peer.tree" -- \
  ocrmypdf --jobs "$jobs" --force-ocr --output-type pdf -O 0 -q "$input" \
  "$work/peer.pdf" 2>"$work/peer.err" || { cat "$work/peer.err" >&2; exit 1; }
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# GNU time puts a line about a non-zero exit status first; the figures are the last line.
read -r ours_s ours_kib ours_user ours_sys < <(tail -n 1 "$work/ours.time")
read -r peer_s peer_kib peer_user peer_sys < <(tail -n 1 "$work/peer.time")
read -r ours_kib _ _ <"$work/ours.tree"
read -r peer_kib _ _ <"$work/peer.tree"
echo "processors: $jobs (ocrmypdf --jobs $jobs)"
ours_cpu=$(echo "$ours_user + $ours_sys" | bc -l)
peer_cpu=$(echo "$peer_user + $peer_sys" | bc -l)
printf 'calverin (analyse + redact + searchable, checked): %.1f s wall, %.1f s processor (%.1f cores busy), peak tree PSS %d MiB\n' \
  "$ours_s" "$ours_cpu" "$(echo "$ours_cpu / $ours_s" | bc -l)" "$((ours_kib / 1024))"
printf 'ocrmypdf --force-ocr:                             %.1f s wall, %.1f s processor (%.1f cores busy), peak tree PSS %d MiB\n' \
  "$peer_s" "$peer_cpu" "$(echo "$peer_cpu / $peer_s" | bc -l)" "$((peer_kib / 1024))"
printf 'ratios calverin/ocrmypdf: wall %.2fx, processor %.2fx, memory %.2fx\n' "$(echo "$ours_s / $peer_s" | bc -l)" \
  "$(echo "$ours_cpu / $peer_cpu" | bc -l)" "$(echo "$ours_kib / $peer_kib" | bc -l)"
/usr/bin/python3 - "$work/ours.json" <<'EOF'
import collections, json, sys
record = json.load(open(sys.argv[1]))
for o in record["outputs"]:
    failed = collections.Counter()
    pages = 0
    for u in o["units"]:
        checks = sorted({f["check"] for f in u.get("failed", [])})
        for c in ("beforeWrite", "afterWrite", "textLayer"):
            if u[c].startswith("notRun"):
                checks.append(c + " not run")
        if checks:
            pages += 1
        for c in checks:
            failed[c] += 1
    print("passed: %s%s; pages with a failed check: %d of %d %s" % (
        o["passed"], " (" + o["problem"] + ")" if o.get("problem") else "", pages, len(o["units"]),
        dict(failed) if failed else ""))
    unread = sum(u["lines"] for u in o.get("unreadLines", []))
    if unread:
        print("unread lines: %d on %d pages" % (unread, len(o["unreadLines"])))
print("calverin stages (s):", record["seconds"])
EOF
