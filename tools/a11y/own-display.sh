#!/bin/sh
# own-display.sh SCREEN COMMAND ARGS...: runs COMMAND on an X server of its own. Xvfb chooses a free
# display itself and says which (-displayfd), so scripts started together never share a display, as
# they could with xvfb-run -a, which picks a number before the server has taken it.
set -eu
screen=$1
shift
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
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
