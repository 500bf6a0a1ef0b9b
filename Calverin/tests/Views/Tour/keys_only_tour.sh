#!/bin/sh
# The tour's first chapter driven by keys alone (xdotool Return and Escape, and the export by its
# shortcut) on a private display, session bus and data folders, with every card read through the
# accessibility bus as an alert with its title, text and named buttons (not part of the test
# suite: it needs the accessibility bus and takes minutes).
# Usage: Calverin/tests/Views/Tour/keys_only_tour.sh [path to Calverin]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
app=${1:-$root/build/dev/Calverin/Calverin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
export QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0 CALVERIN_RESOURCES="${CALVERIN_RESOURCES:-$root/resources}" LC_ALL=C.UTF-8
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  /usr/bin/python3 "$here/keys_only_tour.py" "$app" "$HOME/Documents/Calverin Tour" "${SHOTS:-$work/shots}"
