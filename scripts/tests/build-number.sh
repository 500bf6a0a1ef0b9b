#!/usr/bin/env bash
# Checks that each program given carries the build's own number, description and day: its
# definitions are global ones from the generated build information, not the platform library's
# weak empty defaults, which a program that forgot to link it would show silently.
set -uo pipefail
failures=0
for program; do
  symbols=$(readelf -sW "$program") || { echo "FAIL  $program: cannot be read"; failures=$((failures + 1)); continue; }
  for name in buildNumber buildDescription releaseDate; do
    mangled="_ZN8calverin8platform${#name}${name}Ev"
    binding=$(awk -v s="$mangled" '$8 == s && $7 != "UND" { print $5; exit }' <<< "$symbols")
    if [ "$binding" = GLOBAL ]; then
      echo "ok    $(basename "$program") $name"
    else
      echo "FAIL  $(basename "$program") $name: ${binding:-not defined}, not the build's own"
      failures=$((failures + 1))
    fi
  done
done
[ "$failures" = 0 ]
