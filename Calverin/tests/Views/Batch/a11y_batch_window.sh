#!/bin/sh
# Starts the app on a private display and session bus, with its own data folders, makes a batch of
# three PDFs by keys and reads the Batch window through the accessibility bus (not part of the
# test suite).
# Usage: Calverin/tests/Views/Batch/a11y_batch_window.sh [path to Calverin]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
app=${1:-$root/build/dev/Calverin/Calverin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$work/In"
/usr/bin/python3 -c "
import fitz, sys
for n, who in enumerate(['Anna Schmidt', 'Bernd Keller', 'Clara Vogel']):
    doc = fitz.open(); p = doc.new_page(width=595, height=842)
    p.insert_text((72, 100), 'Case file %d' % (n + 1), fontsize=12)
    p.insert_text((72, 130), 'Write to %s@example.org' % who.lower().replace(' ', '.'), fontsize=12)
    p.insert_text((72, 160), 'Pay to IBAN DE89 3704 0044 0532 0130 00', fontsize=12)
    doc.save('%s/case-%d.pdf' % (sys.argv[1], n + 1))" "$work/In"
export QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0 CALVERIN_RESOURCES="${CALVERIN_RESOURCES:-$root/resources}"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1440x900x24" \
  /usr/bin/python3 "$here/a11y_batch_window.py" "$app" "$work/In" "${SHOTS:-$work/shots}"
