#!/usr/bin/env bash
# Starts the app and quits it with Ctrl+Q soon after, while it is still loading the text model in
# the background, many times over; counts how each run ended. A run passes when the app ends by
# itself with status 0 and writes no crash or sanitizer report.
#
#   tools/quit-soon-after-start.sh APP [RUNS] [SECONDS]     (defaults: 20 runs, 1 second)
#
# APP is the Calverin program, as built or installed; it finds its own resources. The runs use the
# X display in DISPLAY, else one of their own. Each run has a fresh home and a private session bus,
# so no run hands its start over to another.
set -uo pipefail
app=$(realpath "${1:?usage: tools/quit-soon-after-start.sh APP [RUNS] [SECONDS]}")
runs=${2:-20}
delay=${3:-1}
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec "$here/tools/a11y/own-display.sh" 1280x800x24 "$0" "$app" "$runs" "$delay"
fi
unset CALVERIN_RESOURCES CALVERIN_TORCH_RUNTIME
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb

one_run() {  # prints: status seconds-until-the-key crash-lines
  local work=$1
  mkdir -p "$work/home" "$work/config/Calverin" "$work/data" "$work/cache"
  # The tour's invitation would take the first window's keys.
  printf '[General]\ntour.invited=true\n' > "$work/config/Calverin/Calverin.conf"
  HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache \
    dbus-run-session -- bash -c '
      started=$(date +%s.%N)
      timeout -s KILL 300 "$1" --render > "$2/app.log" 2>&1 &
      app=$!
      sleep "$3"
      # The key goes to the app window once there is one: at the given second, or when it shows.
      window=$(timeout 120 xdotool search --sync --onlyvisible --name "^Calverin\$" 2>/dev/null | head -1)
      sent=$(echo "$(date +%s.%N) - $started" | bc)
      [ -n "$window" ] && xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+q 2>/dev/null
      status=0
      wait "$app" || status=$?
      echo "$status $sent"
    ' sh "$app" "$work" "$delay" 2>/dev/null | tail -1
}

declare -A ended=()
crashes=0
failed=0
for n in $(seq 1 "$runs"); do
  work=$(mktemp -d)
  read -r status sent < <(one_run "$work")
  reports=$(grep -c -E 'Sanitizer|runtime error|malloc\(\)|double free|corrupted|Segmentation|Aborted' "$work/app.log")
  ended[$status]=$(( ${ended[$status]:-0} + 1 ))
  if [ "$status" -ge 128 ] || [ "$reports" != 0 ]; then crashes=$((crashes + 1)); fi
  if [ "$status" != 0 ] || [ "$reports" != 0 ]; then
    failed=$((failed + 1))
    echo "run $n: status $status, Ctrl+Q at ${sent:-?} s, $reports crash lines:"
    tail -20 "$work/app.log"
  else
    printf 'run %d: status 0, Ctrl+Q at %.1f s\n' "$n" "$sent"
  fi
  rm -rf "$work"
done
summary=""
for s in "${!ended[@]}"; do summary+=" status $s: ${ended[$s]};"; done
echo "quit by Ctrl+Q ${delay} s after start, $runs runs:$summary $crashes crashed, $failed did not end as they should"
[ "$failed" = 0 ]
