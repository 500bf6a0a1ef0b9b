#!/bin/sh
# The app as a user starts it: help without a display; then, on a private display and session
# bus with its own data folders, one running instance that takes a second launch's files, refuses
# relative paths, URLs, FIFOs and callers of another user, and whose start screen and document
# view read through the accessibility bus with every control named and the marks' actions listed.
# Usage: app_shell_check.sh [path to Calverin] [folder for screenshots]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
app=${1:-$root/build/dev/Calverin/Calverin}
# Help needs no display and no session bus.
help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$app" --help)
for option in --help --render --verifier-probe --stress; do
  printf '%s\n' "$help" | grep -q -- "$option" || { echo "FAIL  --help does not list $option"; exit 1; }
done
echo "ok    --help without a display exits 0 and lists the options"
. "$root/tools/a11y/session.sh"
# APP_SETTINGS adds settings lines for screenshots, e.g. APP_SETTINGS="appearance=dark textSizeStep=2".
skip_tour_invitation "${APP_SETTINGS:-}"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
on_private_display "$here/app_shell_check.py" "$app" "$work" "${2:-}"
