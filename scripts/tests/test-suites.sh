#!/usr/bin/env bash
# Checks how a test program's GoogleTest suites become ctest entries (cmake/CalverinTestSuites.cmake)
# in a scratch project whose "program" is a script printing a fixed listing: small suites share
# entries in the program's order up to the cost limit, a costly suite, one marked alone, a disabled
# one and each case of a sharded table keep their own, every entry keeps the program's properties,
# and CALVERIN_TEST_SUITES=each gives every suite its own entry.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/build"

# The stand-in program: lists its suites, and otherwise says which filter it was given. Asked for
# Quiet alone it reports every case skipped.
cat > "$work/src/program" << 'EOF'
#!/bin/sh
if [ "$1" = --gtest_list_tests ]; then
  printf 'Small1.\n  A\n  B\nSmall2.\n  A\nSmall3.\n  A\nBig.\n  A\nSmall4.\n  A\nLonely.\n  A\n'
  printf 'Typed/0.  # TypeParam = int\n  A\nDISABLED_Off.\n  A\nHalfOff.\n  DISABLED_A\n'
  printf 'Shards/Table.\n  Rows/0  # GetParam() = 0\n  Rows/1  # GetParam() = 1\nQuiet.\n  A\n'
  exit 0
fi
echo "filter: $1 in $(pwd) with TAG=$TAG"
case $1 in
  --gtest_filter=Quiet.\*)
    printf '[  PASSED  ] 0 tests.\n[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] Quiet.A\n' ;;
esac
EOF
chmod +x "$work/src/program"
cat > "$work/src/costs.txt" << 'EOF'
# comment
program Small1 1.0
program Small2 2.0
program Small3 3.0
program Big 12.5
program Small4 5.0
program Lonely 0.5
program Lonely alone  # why
program Quiet 7.0
other Small5 0.1
EOF
cat > "$work/src/CMakeLists.txt" << EOF
cmake_minimum_required(VERSION 3.22)
project(suites NONE)
enable_testing()
set(CALVERIN_SUITE_COSTS \${CMAKE_CURRENT_SOURCE_DIR}/costs.txt)
include($here/cmake/CalverinTestSuites.cmake)
add_executable(program IMPORTED)
set_target_properties(program PROPERTIES IMPORTED_LOCATION \${CMAKE_CURRENT_SOURCE_DIR}/program)
calverin_discover_suites(program WORKING_DIRECTORY $work PROPERTIES LABELS unit ENVIRONMENT TAG=t1)
EOF
cmake -S "$work/src" -B "$work/build" > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }

failures=0
fail() {
  echo "FAIL  $*"
  failures=$((failures + 1))
}
# entries <mode>: "name | arguments | cost | disabled | labels | environment | directory", one a line.
entries() {
  CALVERIN_TEST_SUITES=$1 ctest --test-dir "$work/build" --show-only=json-v1 | python3 -c '
import json, sys
for t in json.load(sys.stdin)["tests"]:
    p = {x["name"]: x["value"] for x in t.get("properties", [])}
    print(" | ".join([t["name"], " ".join(t["command"][1:]), str(p.get("COST", "")), str(p.get("DISABLED", False)),
                      ",".join(p.get("LABELS", [])), ",".join(p.get("ENVIRONMENT", [])), p.get("WORKING_DIRECTORY", "")]))'
}
# expect <mode> <expected lines>
expect() {
  local mode=$1 want=$2 got
  got=$(entries "$mode")
  if [ "$got" != "$want" ]; then
    fail "$mode: the entries differ"
    diff <(echo "$want") <(echo "$got") | sed 's/^/      /' || true
  else
    echo "ok    $mode"
  fi
}

p="| False | unit | TAG=t1 | $work"
expect grouped "Big | --gtest_filter=Big.* | 12.5 $p
Small1+Small2+Small3 | --gtest_filter=Small1.*:Small2.*:Small3.* | 6.0 $p
Lonely | --gtest_filter=Lonely.* | 0.5 $p
Off | --gtest_filter=DISABLED_Off.* |  | True | unit | TAG=t1 | $work
HalfOff | --gtest_filter=HalfOff.* |  | True | unit | TAG=t1 | $work
Shards/Table.Rows/0 | --gtest_filter=Shards/Table.Rows/0 |  $p
Shards/Table.Rows/1 | --gtest_filter=Shards/Table.Rows/1 |  $p
Small4+Typed/0 | --gtest_filter=Small4.*:Typed/0.* | 7.0 $p
Quiet | --gtest_filter=Quiet.* | 7.0 $p"
expect each "Small1 | --gtest_filter=Small1.* | 1.0 $p
Small2 | --gtest_filter=Small2.* | 2.0 $p
Small3 | --gtest_filter=Small3.* | 3.0 $p
Big | --gtest_filter=Big.* | 12.5 $p
Small4 | --gtest_filter=Small4.* | 5.0 $p
Lonely | --gtest_filter=Lonely.* | 0.5 $p
Typed/0 | --gtest_filter=Typed/0.* |  $p
Off | --gtest_filter=DISABLED_Off.* |  | True | unit | TAG=t1 | $work
HalfOff | --gtest_filter=HalfOff.* |  | True | unit | TAG=t1 | $work
Shards/Table.Rows/0 | --gtest_filter=Shards/Table.Rows/0 |  $p
Shards/Table.Rows/1 | --gtest_filter=Shards/Table.Rows/1 |  $p
Quiet | --gtest_filter=Quiet.* | 7.0 $p"

# A shared entry runs as one: selected by any of its suites' names, with the program's environment
# and folder; an entry whose every case skipped reads as skipped.
out=$(ctest --test-dir "$work/build" -R Small2 -V 2>&1) || fail "ctest -R Small2 failed"
grep -qF "filter: --gtest_filter=Small1.*:Small2.*:Small3.* in $work with TAG=t1" <<< "$out" ||
  fail "ctest -R Small2 did not run the shared entry: $out"
out=$(ctest --test-dir "$work/build" -R Quiet 2>&1) || true
grep -q "Quiet .*Skipped" <<< "$out" || fail "an entry that skipped every case did not read as skipped: $out"

if [ "$failures" != 0 ]; then exit 1; fi
echo "all cases passed"
