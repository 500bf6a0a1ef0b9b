#!/bin/sh
# The guided tour (release, under Xvfb, one run): from "Take the Tour" on the welcome card to the
# first card of the second chapter (samples copied, the memo read, the three case documents read,
# the scan included), with the first chapter's cards answered by keys as soon as they show and its
# export step skipped; against cp of the four samples plus ocrmypdf --skip-text on the three PDFs.
# Usage: bench/tour_chapters.sh   (builds the release preset's app)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target Calverin -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
samples="$root/resources/Tour Samples/en"
mkdir -p "$work/peer"
now() { date +%s.%N; }
t0=$(now)
cp "$samples"/* "$work/peer/"
for f in "$work"/peer/*.pdf; do ocrmypdf --skip-text -q "$f" "$f.ocr.pdf" >/dev/null 2>&1; done
t1=$(now)
peer=$(echo "$t1 - $t0" | bc -l)

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
export QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0 CALVERIN_RESOURCES="$root/resources" LC_ALL=C.UTF-8
tour=$(dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  /usr/bin/python3 "$root/bench/tour_chapters.py" "$root/build/release/Calverin/Calverin" 2>/dev/null | tail -1)
echo "cp + ocrmypdf --skip-text:   ${peer} s"
echo "tour to chapter 2:           ${tour} s"
echo "ratio tour / peer:           $(echo "$tour / $peer" | bc -l | cut -c1-5)"
