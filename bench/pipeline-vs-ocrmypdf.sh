#!/usr/bin/env bash
# One 20-page 300-dpi scanned letter (tools/pipeline-fixtures/make-scan.py: names, IBANs, paper
# noise, a slight skew) analysed, redacted unattended and written searchable by Calverin, against
# ocrmypdf adding a text layer to the same file. Same machine, one run, wall time; reports the
# ratio, output sizes and the peak memory of each side's whole process tree (summed proportional
# set size: ocrmypdf runs a tesseract process per job). The peer gets as many jobs as this process
# may use processors (taskset pins both sides alike), not the machine's count it would take itself.
# With OURS_CPUS and PEER_CPUS set (taskset lists of as many processors each, "3-6" and "7-10"),
# the two sides run at the same time, each pinned to its own: on a shared machine both then meet
# the same load, where one after the other each meets its own.
# Usage: bench/pipeline-vs-ocrmypdf.sh [calverin-pipeline-run binary] [pages, default 20]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$here/build/release/CalverinKit/calverin-pipeline-run}
pages=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$here/tools/pipeline-fixtures/make-scan.py" "$work/scan.pdf" "$work/truth.json" "$pages"
echo "input: $pages pages, $(stat -c %s "$work/scan.pdf") bytes"

# Both peers get the same recognition threads.
export OMP_THREAD_LIMIT=1

# The machine may be shared: its load goes with the figures.
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
tree=$here/bench/tree-memory.py
ours_pin=() peer_pin=()
if [ -n "${OURS_CPUS:-}" ] && [ -n "${PEER_CPUS:-}" ]; then
  ours_pin=(taskset -c "$OURS_CPUS") peer_pin=(taskset -c "$PEER_CPUS")
  jobs=$(env -u OMP_THREAD_LIMIT -u OMP_NUM_THREADS taskset -c "$PEER_CPUS" nproc)
else
  jobs=$(env -u OMP_THREAD_LIMIT -u OMP_NUM_THREADS nproc)  # nproc would follow the thread limit set above
fi
run_ours() {
  "${ours_pin[@]}" /usr/bin/time -f "%e %M %U %S" -o "$work/ours.time" /usr/bin/python3 "$tree" "$work/ours.tree" -- \
    "$tool" "$work/scan.pdf" "$work/ours.pdf" --searchable >"$work/ours.json"
}
run_peer() {
  "${peer_pin[@]}" /usr/bin/time -f "%e %M %U %S" -o "$work/peer.time" /usr/bin/python3 "$tree" "$work/peer.tree" -- \
    ocrmypdf --jobs "$jobs" --output-type pdf -O 0 -q "$work/scan.pdf" "$work/peer.pdf"
}
if [ ${#ours_pin[@]} -gt 0 ]; then
  run_peer &
  peer=$!
  run_ours || status=$?
  wait "$peer"
else
  run_ours || status=$?
fi
# 2: the export ran, its output did not pass (reported below).
if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then exit 1; fi
if [ ${#ours_pin[@]} -eq 0 ]; then
  echo "load average between: $(cut -d' ' -f1-3 /proc/loadavg)"
  run_peer
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# GNU time puts a line about a non-zero exit status first; the figures are the last line.
read -r ours_s ours_kib ours_user ours_sys < <(tail -n 1 "$work/ours.time")
read -r peer_s peer_kib peer_user peer_sys < <(tail -n 1 "$work/peer.time")
read -r ours_pss ours_rss ours_procs <"$work/ours.tree"
read -r peer_pss peer_rss peer_procs <"$work/peer.tree"
passed=$(/usr/bin/python3 -c 'import json,sys; o=json.load(open(sys.argv[1]))["outputs"][0]; print(o["passed"], o.get("problem", ""))' "$work/ours.json")
echo "processors: $jobs (ocrmypdf --jobs $jobs)"
printf 'calverin (analyse + redact + searchable, checked): %.1f s, %s bytes, peak tree PSS %d MiB (RSS %d MiB, %d processes), passed: %s\n' \
  "$ours_s" "$(stat -c %s "$work/ours.pdf")" "$((ours_pss / 1024))" "$((ours_rss / 1024))" "$ours_procs" "$passed"
printf 'ocrmypdf (text layer only):                     %.1f s, %s bytes, peak tree PSS %d MiB (RSS %d MiB, %d processes)\n' \
  "$peer_s" "$(stat -c %s "$work/peer.pdf")" "$((peer_pss / 1024))" "$((peer_rss / 1024))" "$peer_procs"
printf 'calverin/ocrmypdf wall time: %.2fx\n' "$(echo "$ours_s / $peer_s" | bc -l)"
# Processor time and the cores busy on average show whether a side waits on one core.
printf 'processor time: calverin %.1f s (%.1f cores busy), ocrmypdf %.1f s (%.1f cores busy)\n' \
  "$(echo "$ours_user + $ours_sys" | bc -l)" "$(echo "($ours_user + $ours_sys) / $ours_s" | bc -l)" \
  "$(echo "$peer_user + $peer_sys" | bc -l)" "$(echo "($peer_user + $peer_sys) / $peer_s" | bc -l)"
printf 'ratios calverin/ocrmypdf: processor %.2fx, peak memory (tree PSS) %.2fx\n' \
  "$(echo "($ours_user + $ours_sys) / ($peer_user + $peer_sys)" | bc -l)" "$(echo "$ours_pss / $peer_pss" | bc -l)"
/usr/bin/python3 -c 'import json,sys; print("calverin stages (s):", json.load(open(sys.argv[1]))["seconds"])' "$work/ours.json"
