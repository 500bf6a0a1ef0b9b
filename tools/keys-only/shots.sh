#!/bin/sh
# Screenshots of the real review window on a private display, to be looked at by a person: the
# start screen, a letter under review, and the failure view of a cut-off PDF, each in the light
# and dark appearance and at text size 2; then the letter in each of the four page
# layouts. Every start gets fresh data folders.
# Usage: tools/keys-only/shots.sh OUT_FOLDER [path to Calverin]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:?usage: shots.sh OUT_FOLDER [app]}
app=${2:-$root/build/dev/Calverin/Calverin}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/Calverin/tests/Review/Views/make_pdf.py" "$work/letter.pdf" \
  "Dear Ms Anna de Vries,|Please write to anna.devries@example.org or to bob.stone@example.net.|The amount goes to IBAN NL91 ABNA 0417 1643 00 next week.|Kind regards, Peter Jansen" \
  "Second page: copy to carla.mendes@example.com please."
head -c 700 "$work/letter.pdf" >"$work/cut-off.pdf"

# shot NAME APPEARANCE TEXT_SIZE [FILE] [TITLE_TO_WAIT_FOR]; $EXTRA: more settings lines
shot() {
  name=$1 appearance=$2 size=$3 file=${4:-} wait=${5:-Calverin}
  home="$work/$name"
  mkdir -p "$home/config/Calverin" "$home/data" "$home/cache"
  printf '[General]\nappearance=%s\ntextSizeStep=%s\n%s' "$appearance" "$size" "${EXTRA:-}" >"$home/config/Calverin/Calverin.conf"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    LC_ALL=C.UTF-8 CALVERIN_RESOURCES="$root/resources" CALVERIN_REDUCE_MOTION=1 \
    xvfb-run -a -s "-screen 0 1440x900x24" sh -c '
      "$1" $2 >/dev/null 2>&1 &
      app=$!
      i=0
      while [ $i -lt 600 ] && ! xdotool search --onlyvisible --name "$3" >/dev/null 2>&1; do sleep 0.5; i=$((i+1)); done
      sleep 5
      import -window root "$4"
      kill $app; wait $app 2>/dev/null || true
    ' shot "$app" "$file" "$wait" "$out/$name.png"
  echo "$out/$name.png"
}

for look in "light 0" "dark 0" "light 2"; do
  set -- $look
  tag="$1-size$2"
  shot "start-$tag" "$1" "$2"
  shot "review-$tag" "$1" "$2" "$work/letter.pdf" "letter.pdf — Page"
  shot "failure-$tag" "$1" "$2" "$work/cut-off.pdf" "cut-off.pdf"
done

# The page layouts, read from the stored settings as a user left them.
for mode in continuous single twoUp twoUpContinuous; do
  EXTRA="viewMode=$mode
" shot "layout-$mode" light 0 "$work/letter.pdf" "letter.pdf — Page"
done
