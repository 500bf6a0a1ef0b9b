#!/usr/bin/env bash
# A longer local run of fuzz targets of the fuzz preset, several at once.
#   tools/fuzz/run-long.sh SECONDS JOBS TARGET...   (TARGET as built: pdf_syntax_FuzzLexer, ...)
# Each target runs in fork mode (crashes, timeouts and out-of-memory inputs are kept and the run
# goes on) from its ctest seeds, into build/fuzz/long/<target>/. Fork mode reads seeds only from
# folders, never from -seed_inputs, so the seed files ctest lists are linked into <target>/seeds/
# and every pass reads that folder beside the seed folders. Coverage over the seeds alone and
# over the final corpus is measured the same way (one pass, -runs=0) and written to summary.tsv
# with the executions, the number of findings, the seed files read and the last executions a second.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=$1 jobs=$2
shift 2
build=build/fuzz
out=$build/long
mkdir -p "$out"
# A seed list that names nothing is said before the run, which would start from less than it lists.
tools/fuzz/check-seeds.sh | grep -v $'\t' >&2 || true
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

one() {
  local target=$1 seconds=$2 build=$3 out=$4
  local dir=$out/$target
  rm -rf "$dir/seeds"
  mkdir -p "$dir/corpus" "$dir/findings" "$dir/seeds"
  # The ctest command line holds the executable, seed folders, seed list and options of the target.
  local line words exe="" opts=() dirs=() sizes=() word list="" seed n=0
  line=$(ctest --test-dir "$build" -R "^fuzz\.${target}\$" -N -V 2>/dev/null | sed -n 's/^[0-9]*: Test command: //p' | grep -v make_directory | head -1)
  eval "words=($line)"
  # Words before the executable belong to `cmake -E env`; the seed files' list lives in the ctest
  # working folder but is a seed, so it is kept while that folder itself and its prefix are not.
  for word in "${words[@]}"; do
    if [[ -z $exe ]]; then
      [[ $word == */$target ]] && exe=$word
      continue
    fi
    case $word in
      -seed_inputs=@*) list=${word#-seed_inputs=@} ;;
      -seed_inputs=*) list=$(mktemp); printf '%s' "${word#-seed_inputs=}" > "$list" ;;
      */fuzz-work/*) ;;
      -max_total_time=*|-print_final_stats=*) ;;
      -max_len=*) opts+=("$word"); sizes+=("$word") ;;
      -*) opts+=("$word") ;;
      /*) dirs+=("$word") ;;
    esac
  done
  # The listed seed files, each under a name of its own (two folders may hold the same name).
  if [[ -n $list && -s $list ]]; then
    while IFS= read -r -d, seed || [[ -n $seed ]]; do
      [[ -f $seed ]] || continue
      n=$((n + 1))
      ln -f "$seed" "$dir/seeds/$n-${seed##*/}" 2>/dev/null || cp "$seed" "$dir/seeds/$n-${seed##*/}"
    done < "$list"
  fi
  dirs+=("$dir/seeds")
  # The measuring passes keep what they trip over beside their logs, never in the working folder.
  "$exe" -runs=0 -artifact_prefix="$dir/start-" "${opts[@]}" "${dirs[@]}" > "$dir/start.log" 2>&1 || true
  "$exe" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" \
    -artifact_prefix="$dir/findings/" "${opts[@]}" "$dir/corpus" "${dirs[@]}" > "$dir/run.log" 2>&1 || true
  "$exe" -runs=0 -artifact_prefix="$dir/end-" "${sizes[@]}" "$dir/corpus" "${dirs[@]}" > "$dir/end.log" 2>&1 || true
  local start end execs finds
  start=$(grep -o 'INITED cov: [0-9]* ft: [0-9]*' "$dir/start.log" | tail -1 | sed 's/INITED //')
  end=$(grep -o 'INITED cov: [0-9]* ft: [0-9]*' "$dir/end.log" | tail -1 | sed 's/INITED //')
  execs=$(grep -o '^#[0-9]*' "$dir/run.log" | tail -1 | tr -d '#')
  # Slow inputs are noted, not counted: only crashes, leaks, timeouts and out-of-memory inputs.
  finds=$(find "$dir/findings" -type f ! -name 'slow-unit-*' | wc -l)
  local seeds rate
  seeds=$(find "${dirs[@]}" -type f 2>/dev/null | wc -l)
  rate=$(grep -o 'exec/s: [0-9]*' "$dir/run.log" | tail -1 | sed 's/exec\/s: //')
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$target" "$seconds" "${execs:-?}" "${start:-?}" "${end:-?}" "$finds" \
    "$seeds" "${rate:-?}" >> "$out/summary.tsv"
}
export -f one
printf '%s\n' "$@" | xargs -P "$jobs" -I{} nice bash -c 'one "$@"' _ {} "$seconds" "$build" "$out"
