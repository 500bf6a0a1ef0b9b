#!/bin/sh
# The evidence package over COUNT outputs of BYTES each (default 200 of 10 MB, 2 GB): every item
# written, the report signed, the checksums file over everything, against sha256sum over the same
# outputs plus one openssl cms -sign, in the same run. Prints the medians and their ratio.
# Usage: bench/evidence_package.sh [build-dir] [runs] [count] [bytes]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-3}
count=${3:-200}
bytes=${4:-10000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ! -x "$build/bench/evidence_package" ]; then
  cmake --preset release -B "$build" -DCALVERIN_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target evidence_package -j3 >/dev/null
fi
tool=$build/bench/evidence_package
export CALVERIN_RESOURCES="$root/resources"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/k.pem" \
  -out "$work/c.pem" -subj /CN=Bench -days 2 >/dev/null 2>&1
openssl pkcs12 -export -inkey "$work/k.pem" -in "$work/c.pem" -out "$work/id.p12" -passout pass:bench
"$tool" make "$work/run" "$count" "$bytes"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; print m}'; }

: >"$work/ours.txt"
: >"$work/peer.txt"
i=0
while [ "$i" -lt "$runs" ]; do
  # Each run starts from the outputs alone.
  find "$work/run/Calverin Exports" -mindepth 1 ! -name 'output-*' -exec rm -rf {} + 2>/dev/null || true
  "$tool" package "$work/run" "$count" "$work/id.p12" bench >>"$work/ours.txt"

  start=$(now_ms)
  (cd "$work/run/Calverin Exports" && sha256sum output-*.pdf >"$work/peer.sha256")
  openssl cms -sign -binary -outform DER -in "$work/peer.sha256" -signer "$work/c.pem" -inkey "$work/k.pem" \
    -out "$work/peer.p7s" >/dev/null 2>&1
  echo $(( $(now_ms) - start )) >>"$work/peer.txt"
  i=$((i + 1))
done

ours=$(median <"$work/ours.txt")
peer=$(median <"$work/peer.txt")
echo "writePackage ($count outputs, all items, signed): ${ours} ms"
echo "sha256sum + openssl cms -sign: ${peer} ms"
awk -v a="$ours" -v b="$peer" 'BEGIN { printf "ratio: %.2fx\n", a / b }'
