#!/bin/sh
# Saves pictures of the Batch window (empty, reading, map filtered, inspector, summary with
# needs-attention; light and dark) taken on a private X display, for a person to look at.
# Usage: Calverin/tests/Batch/Views/batch_screenshots.sh [build folder] [output folder]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
build=${1:-$root/build/dev}
out=${2:-$root/build/batch-screenshots}
mkdir -p "$out"
export CALVERIN_SCREENSHOTS="$out" CALVERIN_RESOURCES="${CALVERIN_RESOURCES:-$root/resources}" QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1600x1000x24" "$build/Calverin/calverin_app_tests" --gtest_filter='Appearances/Pictures.*'
ls "$out"/batch-*.png
