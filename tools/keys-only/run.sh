#!/bin/sh
# Works the real app with keys alone (xdotool) on a private display, session bus, accessibility
# bus and data folders: a letter with names, e-mail addresses and an IBAN is decided, a box is
# added, nudged, deleted and brought back, the Find field is typed into, and the letter is
# exported; then pdftotext, qpdf and jq look at what was written. The menu bar and the
# keyboard-shortcut window are read through the accessibility bus, and a second start with
# single keys switched off in the settings file checks that R does nothing, that the Go menu's Alt
# letters select the next finding and that Ctrl+Shift+R decides it.
# Run by hand: starting the accessibility bus makes it too slow for the test suite.
# Usage: tools/keys-only/run.sh [path to Calverin]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
app=${1:-$root/build/dev/Calverin/Calverin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$work/out"
export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0 LC_ALL=C.UTF-8 \
  CALVERIN_RESOURCES="$root/resources"
/usr/bin/python3 "$root/Calverin/tests/Review/Views/make_pdf.py" "$work/letter.pdf" \
  "Dear Ms Anna de Vries,|Please write to anna.devries@example.org or to bob.stone@example.net.|The amount goes to IBAN NL91 ABNA 0417 1643 00 next week.|Kind regards, Peter Jansen" \
  "Second page: copy to carla.mendes@example.com or anna.devries@example.org please."
# The accessibility bus is started by hand inside the private session bus, so the menus can be
# read even where no desktop session would start it. Not exec'd, so the private folder goes at the end.
dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  bus=$!
  sleep 1
  xvfb-run -a -s "-screen 0 1440x900x24" /usr/bin/python3 "$0" "$1" "$2" "$3" "$4"
  code=$?
  kill "$bus" 2>/dev/null || true
  exit $code
' "$root/tools/keys-only/keys_only.py" "$app" "$work/letter.pdf" "$XDG_CONFIG_HOME" "$work/out"
