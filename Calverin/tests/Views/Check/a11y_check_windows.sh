#!/bin/sh
# Starts the app on a private display and session bus, with its own data folders, and works the
# Check and Restore windows through the accessibility bus (not part of the test suite).
# Usage: Calverin/tests/Views/Check/a11y_check_windows.sh [path to Calverin]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
app=${1:-$root/build/dev/Calverin/Calverin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
/usr/bin/python3 -c "
import fitz, sys
doc = fitz.open(); p = doc.new_page(width=300, height=200)
p.insert_text((72, 100), 'Jansen lives in Utrecht', fontsize=14)
p.draw_rect(fitz.Rect(70, 86, 128, 104), color=(0, 0, 0), fill=(0, 0, 0))
doc.save(sys.argv[1])" "$work/leak.pdf"
export QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0 CALVERIN_RESOURCES="${CALVERIN_RESOURCES:-$root/resources}"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1440x900x24" \
  /usr/bin/python3 "$here/a11y_check_windows.py" "$app" "$work/leak.pdf"
