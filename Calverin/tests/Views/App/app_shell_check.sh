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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Calverin" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
# The tour's invitation would cover the start screen. APP_SETTINGS adds lines for screenshots,
# e.g. APP_SETTINGS="appearance=dark textSizeStep=2".
printf '[General]\ntour.invited=true\n' > "$XDG_CONFIG_HOME/Calverin/Calverin.conf"
for line in ${APP_SETTINGS:-}; do printf '%s\n' "$line" >> "$XDG_CONFIG_HOME/Calverin/Calverin.conf"; done
export QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 CALVERIN_RESOURCES="${CALVERIN_RESOURCES:-$root/resources}"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1440x900x24" \
  /usr/bin/python3 "$here/app_shell_check.py" "$app" "$work" "${2:-}"
