#!/bin/sh
# own-display.sh SCREEN COMMAND ARGS...: runs COMMAND on an X server of its own. Xvfb chooses a free
# display itself and says which (-displayfd), so scripts started together never share a display, as
# they could with xvfb-run -a, which picks a number before the server has taken it.
set -eu
screen=$1
shift
dir=$(mktemp -d)
# OWN_DISPLAY=N runs the server on display :N instead (a machine shared by several people).
if [ -n "${OWN_DISPLAY:-}" ]; then
  Xvfb ":$OWN_DISPLAY" -screen 0 "$screen" -nolisten tcp 2>"$dir/xvfb.log" &
  xvfb=$!
  for _ in $(seq 1 600); do
    [ -e "/tmp/.X11-unix/X$OWN_DISPLAY" ] && break
    sleep 0.1
  done
  printf '%s\n' "$OWN_DISPLAY" >"$dir/display"
else
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb=$!
fi
stop() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$dir"
}
tries=0
while [ ! -s "$dir/display" ]; do
  if ! kill -0 "$xvfb" 2>/dev/null || [ "$tries" -ge 600 ]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    stop
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done
status=0
DISPLAY=:$(cat "$dir/display") "$@" || status=$?
stop
exit "$status"
