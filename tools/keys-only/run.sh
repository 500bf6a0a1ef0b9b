#!/bin/sh
# Starts the real app on a private display, session bus and data folders, works a letter with
# names, e-mail addresses and an IBAN with keys alone (xdotool), and reads the menu bar and the
# keyboard-shortcut window through the accessibility bus. Run by hand (the accessibility bus makes
# it too slow to start for the test suite).
# Usage: Calverin/tests/Views/Commands/keys_only.sh [path to Calverin]
set -eu
root=$(cd "$(dirname "$0")/../../../.." && pwd)
app=${1:-$root/build/dev/Calverin/Calverin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
export QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0 LC_ALL=C.UTF-8 CALVERIN_RESOURCES="$root/resources"
/usr/bin/python3 "$root/Calverin/tests/Views/Review/make_pdf.py" "$work/letter.pdf" \
  "Dear Ms Anna de Vries,|Please write to anna.devries@example.org or to bob.stone@example.net.|The amount goes to IBAN NL91 ABNA 0417 1643 00 next week.|Kind regards, Peter Jansen" \
  "Second page: copy to carla.mendes@example.com please."
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1440x900x24" \
  /usr/bin/python3 "$root/Calverin/tests/Views/Commands/keys_only.py" "$app" "$work/letter.pdf" "$XDG_CONFIG_HOME"
