#!/bin/sh
# Installs a build into a fresh prefix, checks the layout a user's system gets (programs, helper,
# runtime module, every resource, desktop entry, icons, AppStream record) and starts the
# installed programs from there with nothing pointing back into the tree: calverin-rezi inspects a
# sample, and the app, on a display of its own, shows its first window and quits on Ctrl+Q.
# Usage: check-installed-app.sh BUILD_DIR   (CALVERIN_SCREENSHOT=file.png keeps a picture of the window)
set -eu
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null

fail() {
  echo "FAIL  $*"
  exit 1
}
for program in bin/Calverin bin/calverin-rezi libexec/calverin/calverin-verifier; do
  [ -x "$prefix/$program" ] || fail "$program is not installed"
done
# The runtime module exists wherever libtorch does (not in fuzz builds).
if [ -e "$build/lib/calverin/libcalverin_torch_runtime.so" ]; then
  [ -f "$prefix/lib/calverin/libcalverin_torch_runtime.so" ] || fail "the text model's runtime module is not installed"
fi
# Every resource the programs read from the tree is installed beside them.
(cd "$root/resources" && find . -type f ! -name training.json ! -name tokenizer-check.json) | while read -r file; do
  [ -f "$prefix/share/calverin/$file" ] || fail "resource $file is not installed"
done
[ -f "$prefix/share/applications/calverin.desktop" ] || fail "the desktop entry is not installed"
for icon in 16x16/apps/calverin.png 48x48/apps/calverin.png 256x256/apps/calverin.png scalable/apps/calverin.svg; do
  [ -f "$prefix/share/icons/hicolor/$icon" ] || fail "icon $icon is not installed"
done
# What a Debian system expects of every package: copyright, changelog and manual pages.
for doc in doc/calverin/copyright doc/calverin/changelog.gz man/man1/Calverin.1.gz man/man1/calverin-rezi.1.gz; do
  [ -f "$prefix/share/$doc" ] || fail "$doc is not installed"
done
metainfo=$prefix/share/metainfo/com.tollerbylab.calverin.metainfo.xml
[ -f "$metainfo" ] || fail "the AppStream record is not installed"
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$prefix/share/applications/calverin.desktop" || fail "desktop-file-validate refuses the entry"
fi
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net --pedantic "$metainfo" > "$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; fail "appstreamcli refuses the AppStream record"; }
fi
echo "ok    the installed layout is complete"

# Nothing may lead back into the tree: no resource folder named, another working folder, a home
# of its own.
unset CALVERIN_RESOURCES CALVERIN_TORCH_RUNTIME
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Calverin" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The tour's invitation would cover the first window.
printf '[General]\ntour.invited=true\n' > "$XDG_CONFIG_HOME/Calverin/Calverin.conf"
cp "$root/samples/letter.docx" "$work/letter.docx"
cd "$work"
"$prefix/bin/calverin-rezi" inspect letter.docx > "$work/inspect.log" 2>&1 ||
  { cat "$work/inspect.log"; fail "the installed calverin-rezi cannot inspect a sample"; }
echo "ok    the installed calverin-rezi inspects a sample"

if ! command -v Xvfb > /dev/null || ! command -v xdotool > /dev/null; then
  echo "skip  Xvfb or xdotool is missing: the installed app is not started"
  exit 0
fi
# The display in DISPLAY when one is given, else one of its own.
on_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else "$root/tools/a11y/own-display.sh" 1280x800x24 "$@"; fi
}
# shellcheck disable=SC2016
on_display dbus-run-session -- sh -c '
  timeout 600 "$1" > "$2/app.log" 2>&1 &
  app=$!
  window=$(timeout 300 xdotool search --sync --onlyvisible --name "^Calverin\$" | head -1) || true
  if [ -z "$window" ]; then
    kill "$app" 2> /dev/null || true
    wait "$app" 2> /dev/null || true
    cat "$2/app.log"
    echo "FAIL  the installed app showed no window"
    exit 1
  fi
  echo "ok    the installed app shows its first window"
  if [ -n "$3" ]; then
    sleep 3
    import -window root "$3" && echo "ok    screenshot in $3"
  fi
  xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+q
  status=0
  wait "$app" || status=$?
  if [ "$status" != 0 ]; then
    cat "$2/app.log"
    echo "FAIL  the installed app ended with status $status after Ctrl+Q"
    exit 1
  fi
  echo "ok    the installed app quits on Ctrl+Q with status 0"
' sh "$prefix/bin/Calverin" "$work" "${CALVERIN_SCREENSHOT:-}"
