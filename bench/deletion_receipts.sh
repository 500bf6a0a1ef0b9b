#!/usr/bin/env bash
# Deleting 1,000 saved reviews (keyring items and sealed files) from the Stored pane, receipt
# saved, against a shell loop of `secret-tool clear` + `rm` over the same items. One run, on a
# throwaway keyring and data folder. Usage: bench/deletion_receipts.sh [build folder] [count]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
count=${2:-1000}
tool=$build/bench/DeletionReceiptsBench
[ -x "$tool" ] || { echo "build $tool first (cmake --build --preset release --target DeletionReceiptsBench)" >&2; exit 2; }
if [ -z "${CALVERIN_BENCH_INNER:-}" ]; then
  exec dbus-run-session -- "$root/scripts/with-keyring" env CALVERIN_BENCH_INNER=1 "$0" "$build" "$count"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data
mkdir -p "$work/out"

"$tool" populate "$count"
"$tool" list > "$work/items"
start=$(date +%s%N)
while read -r service account file; do
  secret-tool clear service "$service" account "$account"
  rm -f "$file"
done < "$work/items"
peer_ms=$(( ($(date +%s%N) - start) / 1000000 ))
left=$("$tool" list | wc -l)

"$tool" populate "$count"
ours=$("$tool" delete "$work/out")
echo "$ours"
ours_ms=$(echo "$ours" | awk '/^total_ms/ {print $2}')
echo "shell loop (secret-tool clear + rm) over $count items: ${peer_ms} ms, left behind: $left"
awk -v a="$ours_ms" -v b="$peer_ms" 'BEGIN { printf "ratio (Calverin / shell loop): %.3f\n", a / b }'
