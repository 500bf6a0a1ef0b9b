#!/bin/sh
# Makes a batch of five generated PDFs (names, e-mail addresses, IBANs) and exports it through the
# real app with keys alone (xdotool) on a private display, session bus, accessibility bus and data
# folders; qpdf, pdftotext and Python's Ed25519 look at what was written (see the .py beside it).
# Started as root it runs as the user "nobody", for whom a 0555 folder is read-only as it is
# for anyone using the app; where that user cannot run the app, it runs as root and says that
# the read-only check was skipped.
# Usage: keys_only_batch_export.sh [path to Calverin]   (SHOTS=folder keeps the screenshots)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
app=${1:-$root/build/dev/Calverin/Calverin}
case $app in /*) ;; *) app=$(pwd)/$app ;; esac
if [ "$(id -u)" = 0 ] && [ -z "${KEYS_ONLY_AS:-}" ] && command -v runuser >/dev/null 2>&1 &&
   runuser -u nobody -- sh -c 'test -x "$1" && test -r "$2/keys_only_batch_export.py" && test -r "$3"' \
     sh "$app" "$here" "$root/resources/Tour Samples" 2>/dev/null; then
  shots=${SHOTS:-}
  if [ -n "$shots" ]; then mkdir -p "$shots" && chmod 0777 "$shots"; fi
  exec runuser -u nobody -- env KEYS_ONLY_AS=nobody SHOTS="$shots" PATH="$PATH" sh "$0" "$app"
fi
. "$root/tools/a11y/session.sh"
mkdir -p "$XDG_DATA_HOME/Calverin/Profiles" "$work/Case" "$work/out"
skip_tour_invitation "${APP_SETTINGS:-}"
# A saved profile that pseudonymises, so the export writes a pseudonym key.
profile="Pseudonymised for research"
printf '{"id":"keys.pseudonymise","name":"%s","version":1,"pseudonymise":true}\n' "$profile" \
  > "$XDG_DATA_HOME/Calverin/Profiles/keys.pseudonymise.json"
chmod 0700 "$XDG_DATA_HOME/Calverin" "$XDG_DATA_HOME/Calverin/Profiles"
people="Anna Schmidt|Bernd Keller|Clara Vogel|Dirk Hansen|Eva Richter"
ibans="DE89 3704 0044 0532 0130 00|NL91 ABNA 0417 1643 00|GB82 WEST 1234 5698 7654 32|FR14 2004 1010 0505 0001 3M02 606|BE68 5390 0754 7034"
n=1
while [ $n -le 5 ]; do
  who=$(printf '%s' "$people" | cut -d'|' -f$n)
  iban=$(printf '%s' "$ibans" | cut -d'|' -f$n)
  mail=$(printf '%s' "$who" | tr 'A-Z ' 'a-z.')@example.org
  /usr/bin/python3 "$root/Calverin/tests/Review/Views/make_pdf.py" "$work/Case/case-$n.pdf" \
    "Case file $n|Dear $who,|Please write to $mail about the payment.|The refund goes to IBAN $iban next week.|Kind regards, $who" \
    "Page two of case file $n.|Copy for $who, $mail.|IBAN $iban" \
    "Page three of case file $n.|Signed by $who."
  n=$((n + 1))
done
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LC_ALL=C.UTF-8 CALVERIN_REDUCE_MOTION=1
on_private_display "$here/keys_only_batch_export.py" "$app" "$work/Case" "$work/out" "${SHOTS:-$work/shots}" "$profile"
