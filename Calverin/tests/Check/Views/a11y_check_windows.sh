#!/bin/sh
# Starts the app on a private display and session bus, with its own data folders, and works the
# Check and Restore windows through the accessibility bus (not part of the test suite).
# Usage: Calverin/tests/Check/Views/a11y_check_windows.sh [path to Calverin]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
. "$root/tools/a11y/session.sh"
/usr/bin/python3 -c "
import fitz, sys
doc = fitz.open(); p = doc.new_page(width=300, height=200)
p.insert_text((72, 100), 'Jansen lives in Utrecht', fontsize=14)
p.draw_rect(fitz.Rect(70, 86, 128, 104), color=(0, 0, 0), fill=(0, 0, 0))
doc.save(sys.argv[1])" "$work/leak.pdf"
on_private_display "$here/a11y_check_windows.py" "$app" "$work/leak.pdf"
