# Sourced by the scripts that read the app through the accessibility bus, with root set to the
# checkout and the app's path (or nothing) as $1: sets app and work, a private home and data
# folders that go when the script ends, and the environment that puts the app on the bus.
app=${1:-$root/build/dev/Calverin/Calverin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Calverin" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
export QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0 CALVERIN_RESOURCES="${CALVERIN_RESOURCES:-$root/resources}"

# skip_tour_invitation [SETTINGS LINES]: the tour's invitation would cover the start screen; further
# settings lines (e.g. "appearance=dark textSizeStep=2") are for screenshots.
skip_tour_invitation() {
  printf '[General]\ntour.invited=true\n' > "$XDG_CONFIG_HOME/Calverin/Calverin.conf"
  for line in ${1:-}; do printf '%s\n' "$line" >> "$XDG_CONFIG_HOME/Calverin/Calverin.conf"; done
}

# on_private_display SCRIPT ARGS...: runs a python script on a display and session bus of its own.
# Not exec'd: the folders above are removed when the script ends.
on_private_display() {
  dbus-run-session -- xvfb-run -a -s "-screen 0 1440x900x24" /usr/bin/python3 "$@"
}
