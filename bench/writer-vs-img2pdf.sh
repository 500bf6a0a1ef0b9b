#!/usr/bin/env bash
# The raster PDF writer against Debian's img2pdf: 20 rendered 300-dpi letter pages (grey and
# colour). Ours writes from the decoded rasters; img2pdf gets the same rasters as PNG files.
# One run each; prints wall time and size, and our figures as ratios of img2pdf's.
# Needs the release build: cmake --preset release && cmake --build --preset release --target writer-bench
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool="$root/build/release/CalverinKit/writer-bench"
pages=${PAGES:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for mode in lossless compact; do
  read -r ours_s ours_b < <("$tool" "$work" "$pages" "$mode")
  start=$(date +%s.%N)
  img2pdf "$work"/page-*.png -o "$work/img2pdf.pdf"
  end=$(date +%s.%N)
  theirs_s=$(echo "$end - $start" | bc -l)
  theirs_b=$(stat -c %s "$work/img2pdf.pdf")
  printf '%-9s ours %.3f s %d bytes | img2pdf %.3f s %d bytes | time ratio %.2f size ratio %.2f\n' \
    "$mode" "$ours_s" "$ours_b" "$theirs_s" "$theirs_b" \
    "$(echo "$ours_s / $theirs_s" | bc -l)" "$(echo "$ours_b / $theirs_b" | bc -l)"
done
