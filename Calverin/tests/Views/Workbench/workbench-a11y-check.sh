#!/bin/sh
# Runs the app on a private display and session bus over one small generated PDF and reads the
# inspector column through the accessibility bus: the Values tab's rows and actions, the Find tab's
# match rows, document text shown literally everywhere, and the File tab's rows against pdfinfo,
# pdfdetach and qpdf on the same file. Not part of CTest (it needs Xvfb, the accessibility bus and
# a built app).
# Usage: Calverin/tests/Views/Workbench/workbench-a11y-check.sh [path to Calverin]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
app=${1:-$root/build/dev/Calverin/Calverin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
/usr/bin/python3 "$here/make_carrier_pdf.py" "$work/carrier.pdf" \
  "Margaret Thornton met Thornton at the office on Monday." \
  "Write to a&b@example.org about the <b>x</b>@example.org account." \
  "The tag <img src=x> and A & B stay in the text." \
  "Dear A & B team, thank you." \
  "Call Margaret Thornton on 020 7946 0000."
export CALVERIN_RESOURCES="${CALVERIN_RESOURCES:-$root/resources}"
export QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
export PYTHONUNBUFFERED=1
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1440x900x24" \
  /usr/bin/python3 "$here/workbench-a11y-check.py" "$app" "$work/carrier.pdf"
