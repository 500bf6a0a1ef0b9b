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
app=${1:-$root/build/dev/Calverin/Calverin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
tour="$HOME/Documents/Calverin Tour"
mkdir -p "$tour" "$XDG_CONFIG_HOME/Calverin" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$work/elsewhere"
# An empty settings file but for what the caller adds: the welcome card is offered.
: > "$XDG_CONFIG_HOME/Calverin/Calverin.conf"
if [ -n "${APP_SETTINGS:-}" ]; then
  printf '[General]\n' > "$XDG_CONFIG_HOME/Calverin/Calverin.conf"
  for line in $APP_SETTINGS; do printf '%s\n' "$line" >> "$XDG_CONFIG_HOME/Calverin/Calverin.conf"; done
fi
# A file of the user's own, elsewhere, and a symlink to it under the memo's name.
printf 'A memo of my own, not to be written over.\n' > "$work/elsewhere/my memo.pdf"
ln -s "$work/elsewhere/my memo.pdf" "$tour/Grievance memo.pdf"
export QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LC_ALL=C.UTF-8 \
  CALVERIN_RESOURCES="${CALVERIN_RESOURCES:-$root/resources}" CALVERIN_REDUCE_MOTION=1
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  /usr/bin/python3 "$here/keys_only_tour.py" "$app" "$tour" "${SHOTS:-$work/shots}" "$work/elsewhere/my memo.pdf"
