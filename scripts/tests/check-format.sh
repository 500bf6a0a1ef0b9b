#!/usr/bin/env bash
# Checks scripts/check-format in a scratch clone with the real formatter: it names an unformatted
# file, keeps only passes, trusts a kept pass only for the same bytes, checks everything again
# under a new style, and with the cache turned off keeps nothing. A formatter that records its calls
# stands in front of the real one, so each case sees which files were checked.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
real=$(command -v clang-format-14 || true)
if [ -z "$real" ]; then
  echo "clang-format-14 is missing: skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/tree/scripts"
# With a file "crash" beside it, the stand-in dies without a word when given more than one file.
printf '#!/bin/sh\nn=0\nfor a; do case $a in -*) ;; *) echo "$a" >> "%s/calls"; n=$((n + 1)) ;; esac; done\n[ -e "%s/crash" ] && [ $n -gt 1 ] && exit 139\nexec %s "$@"\n' \
  "$work" "$work" "$real" > "$work/bin/clang-format-14"
chmod +x "$work/bin/clang-format-14"
cd "$work/tree"
cp "$here/scripts/check-format" scripts/
cp "$here/.clang-format" .
git init -q . && git config user.email t@example.org && git config user.name t
git add -A && git commit -qm base && git rev-parse HEAD > scripts/format-base
printf 'int one() { return 1; }\n' > one.cpp
printf 'int two() { return 2; }\n' > two.h
printf 'int  three( ){return 3;}\n' > three.cpp
export CALVERIN_FORMAT_CACHE=$work/cache PATH="$work/bin:$PATH"

failures=0
# run <case> <expected status> <files the formatter must see, sorted> <a line the output must hold>
run() {
  local name=$1 want=$2 seen=$3 line=$4 got=0
  : > "$work/calls"
  scripts/check-format > "$work/out" 2>&1 || got=$?
  local calls
  calls=$(sort "$work/calls" | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$want" ] || [ "$calls" != "$seen" ] || ! grep -qF -- "$line" "$work/out"; then
    echo "FAIL  $name: status $got (expected $want), checked [$calls] (expected [$seen])"
    sed 's/^/      /' "$work/out"
    failures=$((failures + 1))
  else
    echo "ok    $name"
  fi
}
run "an unformatted file is named" 1 "one.cpp three.cpp two.h" "  three.cpp"
run "a failed file is checked again, passes are not" 1 "three.cpp" "  three.cpp"
printf 'int three() { return 3; }\n' > three.cpp
run "the formatted file passes" 0 "three.cpp" "(1 checked now, 2 passed before as they are)"
run "nothing changed: nothing is checked" 0 "" "(0 checked now, 3 passed before as they are)"
printf 'int  one( ){return 1;}\n' > one.cpp
run "changed bytes under a name that passed are checked and fail" 1 "one.cpp" "  one.cpp"
printf 'int one() { return 1; }\n' > one.cpp
run "bytes that passed before pass without a check" 0 "" "(0 checked now, 3 passed before as they are)"
cp two.h four.cpp
run "the same bytes under another extension are checked" 0 "four.cpp" "(1 checked now, 3 passed before as they are)"
printf 'ColumnLimit: 100\n' >> .clang-format
run "a new style checks every file again" 0 "four.cpp one.cpp three.cpp two.h" "(4 checked now, 0 passed"
CALVERIN_FORMAT_CACHE= run "with the cache off every file is checked" 0 "four.cpp one.cpp three.cpp two.h" \
  "(4 checked now, 0 passed"
touch "$work/crash"
CALVERIN_FORMAT_CACHE= run "a formatter that dies on many files has each checked alone" 0 \
  "four.cpp four.cpp one.cpp one.cpp three.cpp three.cpp two.h two.h" "(4 checked now, 0 passed"
printf 'int  three( ){return 3;}\n' > three.cpp
CALVERIN_FORMAT_CACHE= run "and an unformatted file among them is still named" 1 \
  "four.cpp four.cpp one.cpp one.cpp three.cpp three.cpp two.h two.h" "  three.cpp"
printf 'int three() { return 3; }\n' > three.cpp
rm "$work/crash"
rm -rf "$work/cache"
CALVERIN_FORMAT_CACHE= run "with the cache off nothing is kept" 0 "four.cpp one.cpp three.cpp two.h" "(4 checked now"
if [ -e "$work/cache" ]; then
  echo "FAIL  the cache folder was made with the cache off"
  failures=$((failures + 1))
fi
echo "$failures failure(s)"
[ "$failures" = 0 ]
