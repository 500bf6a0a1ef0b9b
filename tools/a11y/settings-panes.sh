#!/bin/sh
# Starts the app on a private display and session bus, with its own data folders, and reads the
# settings window's Profiles and Reason Codes panes through the accessibility bus.
# Usage: tools/a11y/settings-panes.sh [path to Calverin]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
app=${1:-$root/build/dev/Calverin/Calverin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
export QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1440x900x24" \
  /usr/bin/python3 "${PY:-$root/tools/a11y/settings-panes.py}" "$app" "$XDG_DATA_HOME"
