#!/usr/bin/env bash
# Ends processes while the text model loads in the background, many times over, and counts how
# each run ended. The test suite runs each case once; this repeats them.
#
#   tools/exit-while-loading.sh BUILD_DIR [RUNS]      (default 100 runs)
#
# 1. The detection tests' process-end cases (a fresh process per run, ended at once, while the
#    inference library initialises, and while the model is built): each must end with its own
#    status and no sanitizer report.
# 2. calverin-pipeline-run on a PDF it refuses (status 1), when the shared corpus is there: the
#    tool starts the model's load at once and ends before it is done.
# Exits 0 only when every run ended as it should.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: tools/exit-while-loading.sh BUILD_DIR [RUNS]}
runs=${2:-100}
status=0

tests=$build/CalverinDetect/calverin_detect_tests
if [ -x "$tests" ]; then
  log=$(mktemp)
  "$tests" --gtest_filter='*TextModelProcessEnd*' --gtest_repeat="$runs" >"$log" 2>&1
  passed=$(grep -c '^\[       OK \]' "$log")
  failed=$(grep -c '^\[  FAILED  \] Moments' "$log")
  reports=$(grep -c 'Sanitizer\|runtime error' "$log")
  echo "process-end cases: $passed ended as they should, $failed did not, $reports sanitizer lines"
  if [ "$failed" != 0 ] || [ "$reports" != 0 ] || [ "$passed" = 0 ]; then
    grep -B2 -A20 'FAILED  \] Moments\|Sanitizer' "$log" | head -80
    status=1
  fi
  rm -f "$log"
else
  echo "no $tests: build calverin_detect_tests first" >&2
  status=1
fi

pipeline=$build/CalverinKit/calverin-pipeline-run
damaged=../shared/corpora/pdf-qpdf/issue-202.pdf
if [ -x "$pipeline" ] && [ -f "$damaged" ]; then
  out=$(mktemp -d)
  declare -A ended=()
  unexpected=0
  for _ in $(seq 1 "$runs"); do
    "$pipeline" "$damaged" "$out/out.pdf" >/dev/null 2>"$out/err"
    s=$?
    ended[$s]=$(( ${ended[$s]:-0} + 1 ))
    if grep -qv 'could not be read as a document' "$out/err"; then unexpected=$((unexpected + 1)); fi
  done
  summary=""
  for s in "${!ended[@]}"; do summary+=" status $s: ${ended[$s]};"; done
  echo "calverin-pipeline-run on a refused PDF:$summary other messages in $unexpected runs"
  if [ "${ended[1]:-0}" != "$runs" ] || [ "$unexpected" != 0 ]; then status=1; fi
  rm -rf "$out"
else
  echo "calverin-pipeline-run or the shared corpus is missing: that part is left out"
fi
exit "$status"
