#!/bin/sh
# Starts the app on a private display and session bus, with its own data folders, and reads the
# settings window's Profiles and Reason Codes panes through the accessibility bus.
# Usage: tools/a11y/settings-panes.sh [path to Calverin]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/a11y/session.sh"
on_private_display "${PY:-$root/tools/a11y/settings-panes.py}" "$app" "$XDG_DATA_HOME"
