#!/bin/sh
# Starts the app on a private display and session bus, with its own data folders, makes a batch of
# three PDFs by keys and reads the Batch window through the accessibility bus.
# Usage: Calverin/tests/Batch/Views/a11y_batch_window.sh [path to Calverin]
#   SHOTS=folder keeps the screenshots.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
. "$root/tools/a11y/session.sh"
mkdir -p "$work/In"
/usr/bin/python3 -c "
import fitz, sys
for n, who in enumerate(['Anna Schmidt', 'Bernd Keller', 'Clara Vogel']):
    doc = fitz.open(); p = doc.new_page(width=595, height=842)
    p.insert_text((72, 100), 'Case file %d' % (n + 1), fontsize=12)
    p.insert_text((72, 130), 'Write to %s@example.org' % who.lower().replace(' ', '.'), fontsize=12)
    p.insert_text((72, 160), 'Pay to IBAN DE89 3704 0044 0532 0130 00', fontsize=12)
    doc.save('%s/case-%d.pdf' % (sys.argv[1], n + 1))" "$work/In"
on_private_display "$here/a11y_batch_window.py" "$app" "$work/In" "${SHOTS:-$work/shots}"
