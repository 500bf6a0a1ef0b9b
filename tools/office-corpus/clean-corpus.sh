#!/usr/bin/env bash
# Cleans every file of the Office corpora with calverin-rezi, one command per file, and counts the
# outcomes: cleaned and delivered, refused as unsupported, errors, held back by verification,
# crashes. Every delivered output is searched (all parts, unzipped) for the authors and editors
# the source names; a hit is listed as a leak. Each held-back file is listed with the checks that
# failed, and each file delivered with limits with the checks that were limited. Long: not part of
# CI.
# Usage: clean-corpus.sh [calverin-rezi binary] [corpus folder...]
# Extra clean options may be given in CLEAN_OPTIONS (default: --strict --tracked-changes accept).
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
rezi=${1:-$here/build/release/calverin-rezi/calverin-rezi}
shift || true
if [ $# -gt 0 ]; then corpora=("$@"); else corpora=("$here"/../shared/corpora/office-*); fi
read -r -a options <<<"${CLEAN_OPTIONS:---strict --tracked-changes accept}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

delivered=0 unsupported=0 errors=0 held=0 crashes=0 leaks=0 limited=0
heldList=() errorList=() crashList=() leakList=() limitedList=()
for corpus in "${corpora[@]}"; do
  for file in "$corpus"/*; do
    [ -f "$file" ] || continue
    case "$(basename "$file")" in LICENSE* | README*) continue ;; esac
    out=$work/out/$(basename "$corpus")
    rm -rf "$out" && mkdir -p "$out"
    log=$work/log
    timeout 600 "$rezi" clean "$file" --out "$out" "${options[@]}" >"$log" 2>&1
    status=$?
    name=$(basename "$corpus")/$(basename "$file")
    if [ $status -ge 124 ]; then
      crashes=$((crashes + 1)); crashList+=("$name (status $status)")
      continue
    fi
    case $status in
      0)
        output=$(find "$out" -type f | head -n 1)
        if [ -z "$output" ]; then
          errors=$((errors + 1)); errorList+=("$name: exit 0 without an output")
          continue
        fi
        delivered=$((delivered + 1))
        if grep -q "verified, with limits" "$log"; then
          limited=$((limited + 1))
          limitedList+=("$name: $(grep -E '^  V-[0-9]+ limited' "$log" | sed 's/^  //' | tr '\n' ' ')")
        fi
        if ! found=$(/usr/bin/python3 "$here/tools/office-corpus/authors-left.py" "$file" "$output"); then
          leaks=$((leaks + 1)); leakList+=("$name: $found")
        fi
        ;;
      4) unsupported=$((unsupported + 1)) ;;
      2)
        held=$((held + 1))
        heldList+=("$name: $(grep -E '^  V-[0-9]+ failed' "$log" | sed 's/^  //' | tr '\n' ' ')")
        ;;
      *)
        errors=$((errors + 1)); errorList+=("$name: $(grep -m1 'calverin-rezi:' "$log")")
        ;;
    esac
  done
done

echo "cleaned and delivered: $delivered (of which verified with limits: $limited)"
echo "refused as unsupported: $unsupported"
echo "errors: $errors"
echo "held back by verification: $held"
echo "crashes: $crashes"
echo "delivered outputs still naming an author of their source: $leaks"
for line in "${heldList[@]}"; do echo "held back: $line"; done
for line in "${errorList[@]}"; do echo "error: $line"; done
for line in "${crashList[@]}"; do echo "crash: $line"; done
for line in "${leakList[@]}"; do echo "leak: $line"; done
for line in "${limitedList[@]}"; do echo "with limits: $line"; done
