#!/bin/sh
# The review road in the real app on a private display, session bus, accessibility bus, keyring
# and data folders: a generated scanned letter is opened with Ctrl+O, a phrase is selected with the
# Select Text tool and redacted, every page is shown until none is "not viewed", the app is killed
# with SIGKILL, started again, the saved review is restored and exported; the report's pagesViewed
# and what pdftotext and tesseract read in the output are checked (see the .py beside it).
# Usage: review_road.sh [path to Calverin] [folder for screenshots]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
. "$root/tools/a11y/session.sh"
skip_tour_invitation "showWorkbench=true"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LC_ALL=C.UTF-8 CALVERIN_REDUCE_MOTION=1
# Saved reviews are sealed under a key in the keyring: an unlocked one on the private bus.
dbus-run-session -- "$root/scripts/with-keyring" sh "$root/tools/a11y/own-display.sh" 1600x1000x24 \
  /usr/bin/python3 "$here/review_road.py" "$app" "$work" "${2:-${SHOTS:-$work/shots}}"
