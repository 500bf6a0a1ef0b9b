#!/bin/sh
# The tour's first chapter driven by keys alone (xdotool Return, Escape, and the export by its
# keys) on a private display, session bus, accessibility bus and data folders, every card read
# through the accessibility bus; a symlink planted under the memo's name in the tour's folder
# must be replaced, never followed (see the .py beside it).
# Usage: keys_only_tour.sh [path to Calverin]
#   SHOTS=folder keeps the screenshots; APP_SETTINGS="appearance=dark textSizeStep=2" adds settings.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
. "$root/tools/a11y/session.sh"
tour="$HOME/Documents/Calverin Tour"
mkdir -p "$tour" "$work/elsewhere"
# No settings but what the caller adds: the welcome card is offered.
app_settings "${APP_SETTINGS:-}"
# A file of the user's own, elsewhere, and a symlink to it under the memo's name.
printf 'A memo of my own, not to be written over.\n' > "$work/elsewhere/my memo.pdf"
ln -s "$work/elsewhere/my memo.pdf" "$tour/Grievance memo.pdf"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LC_ALL=C.UTF-8 CALVERIN_REDUCE_MOTION=1
screen=1600x1000x24
on_private_display "$here/keys_only_tour.py" "$app" "$tour" "${SHOTS:-$work/shots}" "$work/elsewhere/my memo.pdf"
