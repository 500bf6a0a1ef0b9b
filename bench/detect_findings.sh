#!/bin/sh
# Compares what two builds of the text analysis find: the fixed inputs of detect_findings plus the
# text of the Tika test PDFs (pdftotext), byte for byte.
#   detect_findings.sh BASELINE_BINARY [CURRENT_BINARY] [--quick]
# Save a baseline first: cp build/release/bench/detect_findings /tmp/detect_findings.before
set -eu
base=$1
current=${2:-build/release/bench/detect_findings}
quick=${3:-}
corpora=${CALVERIN_CORPORA_DIR:-$(dirname "$0")/../../shared/corpora}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for pdf in "$corpora"/pdf-tika/*.pdf; do
  timeout 20 pdftotext -q "$pdf" "$work/$(basename "$pdf").txt" 2>/dev/null || true
done
# Keep the sample small enough to run in a minute or two.
find "$work" -name '*.txt' -size +400k -delete
texts=$(find "$work" -name '*.txt' | sort)
"$base" $quick $texts > "$work/before.out"
"$current" $quick $texts > "$work/after.out"
if cmp -s "$work/before.out" "$work/after.out"; then
  echo "same findings: $(grep -c '^==' "$work/after.out") inputs, $(grep -vc '^==' "$work/after.out") findings"
else
  diff "$work/before.out" "$work/after.out" | head -60
  echo "FINDINGS DIFFER"
  exit 1
fi
