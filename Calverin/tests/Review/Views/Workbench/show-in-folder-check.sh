#!/bin/sh
# "Show in Folder" on a private session bus: a stand-in file manager owns the desktop's name, and
# dbus-monitor records the call. After a real export, the File tab's button must call
# org.freedesktop.FileManager1.ShowItems carrying the URI of every written file.
# Usage: show-in-folder-check.sh <calverin_app_tests program>
set -eu
tests=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
export CALVERIN_SHOW_IN_FOLDER_EXPECTED="$work/expected.txt" QT_QPA_PLATFORM=offscreen
# Everything below runs on the private bus, ended with it.
dbus-run-session -- sh -eu -c '
  dbus-monitor --session "type=method_call,interface=org.freedesktop.FileManager1" >"$1/monitor.txt" 2>&1 &
  monitor=$!
  /usr/bin/python3 "$2/file_manager_standin.py" "$1/received.txt" &
  standin=$!
  gdbus wait --session --timeout 60 org.freedesktop.FileManager1
  status=0
  "$3" --gtest_filter=WorkbenchShowInFolder.* || status=$?
  kill $standin $monitor 2>/dev/null || true
  wait 2>/dev/null || true
  exit $status
' sh "$work" "$here" "$tests"
fail() { echo "FAIL: $*"; echo "--- monitor:"; cat "$work/monitor.txt"; exit 1; }
[ -s "$work/expected.txt" ] || fail "the test wrote no expected URIs"
grep -q 'member=ShowItems' "$work/monitor.txt" || fail "no ShowItems call on the bus"
while read -r uri; do
  case $uri in file:///*) ;; *) fail "not a file URI: $uri" ;; esac
  case $uri in *" "*) fail "an unencoded space in $uri" ;; esac
  grep -qF "string \"$uri\"" "$work/monitor.txt" || fail "ShowItems lacks $uri"
  grep -qxF "$uri" "$work/received.txt" || fail "the file manager did not receive $uri"
done <"$work/expected.txt"
[ "$(sort "$work/expected.txt")" = "$(sort -u "$work/received.txt")" ] || fail "the file manager received other URIs"
echo "ShowItems carried every written file: $(tr '\n' ' ' <"$work/expected.txt")"
