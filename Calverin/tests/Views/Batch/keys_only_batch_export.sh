#!/bin/sh
# Exports a batch of five generated PDFs (names, e-mail addresses, IBANs) through the real app with
# keys alone (xdotool) on a private display, session bus and data folders; then qpdf, pdftotext and
# Python's Ed25519 look at what was written (not part of the test suite: it needs the accessibility
# bus and takes minutes).
# Usage: Calverin/tests/Views/Batch/keys_only_batch_export.sh [path to Calverin]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
app=${1:-$root/build/dev/Calverin/Calverin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$work/Case" "$work/out"
/usr/bin/python3 -c "
import fitz, sys
people = ['Anna Schmidt', 'Bernd Keller', 'Clara Vogel', 'Dirk Hansen', 'Eva Richter']
ibans = ['DE89 3704 0044 0532 0130 00', 'NL91 ABNA 0417 1643 00', 'GB82 WEST 1234 5698 7654 32',
         'FR14 2004 1010 0505 0001 3M02 606', 'BE68 5390 0754 7034']
for n, who in enumerate(people):
    doc = fitz.open(); p = doc.new_page(width=595, height=842)
    p.insert_text((72, 100), 'Case file %d' % (n + 1), fontsize=12)
    p.insert_text((72, 130), 'Dear %s,' % who, fontsize=12)
    p.insert_text((72, 160), 'Write to %s@example.org' % who.lower().replace(' ', '.'), fontsize=12)
    p.insert_text((72, 190), 'Pay to IBAN %s' % ibans[n], fontsize=12)
    doc.save('%s/case-%d.pdf' % (sys.argv[1], n + 1))" "$work/Case"
export QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0 CALVERIN_RESOURCES="${CALVERIN_RESOURCES:-$root/resources}" LC_ALL=C.UTF-8
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1440x900x24" \
  /usr/bin/python3 "$here/keys_only_batch_export.py" "$app" "$work/Case" "$work/out" "${SHOTS:-$work/shots}"
