#!/usr/bin/env bash
# PDF restore against the tools a user would otherwise chain: a 20-page pseudonymised 300-dpi PDF
# with 40 labels (half with original pictures in the key) restored by PDFRestore, against
# `pdftoppm -r 300 -png` plus `img2pdf` on the same file. Then sealing and opening a key of 2,000
# assignments and 200 places against two `openssl kdf` PBKDF2 runs of 600,000 iterations.
# One run each; prints wall times and ratios.
# Needs the release build: cmake --preset release && cmake --build --preset release --target restore-bench
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool="$root/build/release/CalverinKit/restore-bench"
pages=${PAGES:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

read -r ours_s restored < <("$tool" restore "$work" "$pages")
start=$(date +%s.%N)
pdftoppm -r 300 -png "$work/pseudonymised.pdf" "$work/page"
img2pdf "$work"/page-*.png -o "$work/img2pdf.pdf"
end=$(date +%s.%N)
theirs_s=$(echo "$end - $start" | bc -l)
printf 'restore  ours %.3f s (%d places) | pdftoppm+img2pdf %.3f s | ratio %.2f\n' \
  "$ours_s" "$restored" "$theirs_s" "$(echo "$ours_s / $theirs_s" | bc -l)"

read -r key_s < <("$tool" key 2000 200)
start=$(date +%s.%N)
for _ in 1 2; do
  openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:benchmark-passphrase \
    -kdfopt hexsalt:000102030405060708090a0b0c0d0e0f -kdfopt iter:600000 PBKDF2 >/dev/null
done
end=$(date +%s.%N)
kdf_s=$(echo "$end - $start" | bc -l)
printf 'key      seal+open %.3f s | 2 x openssl PBKDF2 %.3f s | ratio %.2f\n' \
  "$key_s" "$kdf_s" "$(echo "$key_s / $kdf_s" | bc -l)"
