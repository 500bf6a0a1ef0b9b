# Sourced by the scripts that read the app through the accessibility bus, with root set to the
# checkout and the app's path (or nothing) as $1: sets app and work, a private home and data
# folders that go when the script ends, and the environment that puts the app on the bus.
app=${1:-$root/build/dev/Calverin/Calverin}
case $app in /*) ;; *) app=$(pwd)/$app ;; esac
work=$(mktemp -d)
# A folder a script made read-only goes as well. Neither step may fail the script: under set -e a
# failing command in this trap turns a passing run into a failure, and the bus's helpers can still be
# removing their sockets while chmod walks the folder.
trap 'chmod -R u+w "$work" 2>/dev/null || true; rm -rf "$work" 2>/dev/null || rm -rf "$work" || true' EXIT
# The runtime folder is private too: the accessibility bus keeps its socket there, and scripts run
# side by side with one runtime folder found each other's bus.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Calverin" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0 CALVERIN_RESOURCES="${CALVERIN_RESOURCES:-$root/resources}"

# app_settings [SETTINGS LINES]: the app's settings file holds these lines (e.g. "appearance=dark
# textSizeStep=2") and nothing else; without any it is empty.
app_settings() {
  : > "$XDG_CONFIG_HOME/Calverin/Calverin.conf"
  if [ -n "${1:-}" ]; then
    printf '[General]\n' > "$XDG_CONFIG_HOME/Calverin/Calverin.conf"
    for line in $1; do printf '%s\n' "$line" >> "$XDG_CONFIG_HOME/Calverin/Calverin.conf"; done
  fi
}

# skip_tour_invitation [SETTINGS LINES]: the tour's invitation would cover the start screen; further
# settings lines are for screenshots.
skip_tour_invitation() {
  app_settings "tour.invited=true ${1:-}"
}

# on_private_display SCRIPT ARGS...: runs a python script on a display and session bus of its own,
# with a screen of $screen (1440x900x24 unless set). Not exec'd: the folders above are removed when
# the script ends.
on_private_display() {
  dbus-run-session -- sh "$root/tools/a11y/own-display.sh" "${screen:-1440x900x24}" /usr/bin/python3 "$@"
}
