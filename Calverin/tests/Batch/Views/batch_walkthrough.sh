#!/bin/sh
# A batch of three generated PDFs through the real app on a private display, session bus and data
# folders: read, a name merged, the rest redacted with the bulk bar and undone, exported, and a
# written file dragged out of the document list (xdotool) into a folder window, where it lands.
# Usage: batch_walkthrough.sh [path to Calverin] [path to calverin_drop_folder]
#   SHOTS=folder keeps the screenshots.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
drop=${2:-$root/build/dev/Calverin/calverin_drop_folder}
case $drop in /*) ;; *) drop=$(pwd)/$drop ;; esac
. "$root/tools/a11y/session.sh"
mkdir -p "$work/In" "$work/Out" "$work/Desk"
skip_tour_invitation
/usr/bin/python3 -c "
import fitz, sys
people = [('Anna Schmidt', 'anna.schmidt'), ('A. Schmidt', 'bernd.keller'), ('Clara Vogel', 'clara.vogel')]
for n, (who, mail) in enumerate(people):
    doc = fitz.open(); p = doc.new_page(width=595, height=842)
    for i, line in enumerate(['Case file %d' % (n + 1), 'Name: %s' % who, 'Dear %s,' % who,
                              'Write to %s@example.org about the refund.' % mail,
                              'Pay to IBAN DE89 3704 0044 0532 0130 00']):
        p.insert_text((72, 100 + 24 * i), line, fontsize=12)
    doc.save('%s/case-%d.pdf' % (sys.argv[1], n + 1))" "$work/In"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LC_ALL=C.UTF-8 CALVERIN_REDUCE_MOTION=1
screen=1440x900x24 on_private_display "$here/batch_walkthrough.py" "$app" "$drop" "$work/In" "$work/Out" \
  "$work/Desk" "${SHOTS:-$work/shots}"
