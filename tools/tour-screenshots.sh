#!/bin/sh
# Runs the app under Xvfb with a fresh home and takes screenshots of the guided tour's cards:
# the welcome card (light, dark, text size 2), then no card after a restart, then the first
# chapter driven by keys alone. Usage: tools/tour-screenshots.sh <Calverin binary> <output folder>
set -eu
app=$1
out=$2
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
display=:${TOUR_DISPLAY:-57}
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1
export DISPLAY=$display
export CALVERIN_RESOURCES="$here/resources"
export LC_ALL=C.UTF-8
export QT_QPA_PLATFORM=xcb

run() {  # name, seconds, [settings lines]
  name=$1; wait=$2; shift 2
  home=$(mktemp -d)
  mkdir -p "$home/config/Calverin" "$home/Documents"
  for line in "$@"; do printf '%s\n' "$line" >> "$home/config/Calverin/settings.ini.in"; done
  if [ -f "$home/config/Calverin/settings.ini.in" ]; then
    { echo "[General]"; cat "$home/config/Calverin/settings.ini.in"; } > "$home/config/Calverin/Calverin.conf"
  fi
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_DOCUMENTS_DIR=$home/Documents \
    "$app" --render >"$out/$name.log" 2>&1 &
  pid=$!
  sleep "$wait"
  import -window root "$out/$name.png"
  echo "$home $pid"
}

set -- $(run welcome-light 20)
home=$1; pid=$2
grep -r "tour.invited" "$home/config" > "$out/welcome-light.ini" || true
kill "$pid"; wait "$pid" 2>/dev/null || true
# A restart with the same home: no card.
HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data "$app" --render >"$out/restart.log" 2>&1 &
pid=$!
sleep 20
import -window root "$out/restart.png"
kill "$pid"; wait "$pid" 2>/dev/null || true

set -- $(run welcome-dark 20 "appearance=dark")
kill "$2"; wait "$2" 2>/dev/null || true
set -- $(run welcome-large 20 "textSizeStep=2")
kill "$2"; wait "$2" 2>/dev/null || true
