#!/bin/sh
# Runs the app on a private display and session bus over a generated PDF and reads the Values tab
# through the accessibility bus: rows spoken with label, category and state, their three actions,
# document text shown literally, and the row menu from the keyboard. Not part of CTest (it needs
# Xvfb, the accessibility bus and a built app).
# Usage: Calverin/tests/Views/Workbench/values-a11y-check.sh [path to Calverin]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
app=${1:-$root/build/dev/Calverin/Calverin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
/usr/bin/python3 - "$work/values.pdf" <<'PY'
import sys, fitz
doc = fitz.open()
lines = [
    ["Margaret Thornton met Thornton at the office on Monday.",
     "Write to a&b@example.org about the <b>x</b>@example.org account.",
     "The tag <img src=x> and A & B stay in the text.",
     "Call Margaret Thornton on 020 7946 0000."],
    ["Margaret Thornton signed on the second page.",
     "Copy to a&b@example.org."],
]
for page_lines in lines:
    page = doc.new_page(width=612, height=792)
    page.insert_text((72, 90), "\n".join(page_lines), fontsize=11, lineheight=1.8)
doc.save(sys.argv[1])
PY
# A build-folder app finds its resources through this variable.
export CALVERIN_RESOURCES="${CALVERIN_RESOURCES:-$root/resources}"
export QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1440x900x24" \
  /usr/bin/python3 "$here/values-a11y-check.py" "$app" "$work/values.pdf"
