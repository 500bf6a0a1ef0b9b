#!/bin/sh
# Starts the app on a private display and session bus with an unlocked throwaway keyring and its
# own data folders, and works it through the accessibility bus and keys: the Office menu in the
# review window and in the Office Files window (Ctrl+Alt+O opens it), a project made in the
# window, a Word file pseudonymised and its returned copy restored, then a PDF reviewed and
# exported with the project's placeholders after the person agreed to add its values, and a letter
# pseudonymised again with the grown project. python-docx, pdftotext and calverin-rezi (which shares
# the projects) check what was written (see the .py beside it).
# Usage: office_menu_and_projects.sh [path to Calverin] [folder for screenshots]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
. "$root/tools/a11y/session.sh"
rezi=$(dirname "$app")/../calverin-rezi/calverin-rezi
mkdir -p "$work/out" "$work/review-out" "$work/Returned" "$work/second-out"
skip_tour_invitation "${OFFICE_SETTINGS:-}"
/usr/bin/python3 - "$work" <<'PY'
import sys, docx
d = docx.Document()
d.add_paragraph("Memo from Jan de Vries to the board about the contract.")
d.add_paragraph("Jan de Vries signs below.")
d.save(sys.argv[1] + "/Memo.docx")
b = docx.Document()
b.add_paragraph("De heer Jan de Vries")
p = b.add_paragraph()
p.add_run("Kerkstraat")
p.add_run(" 12,")
p.add_run().add_break()
p.add_run("1234 AB Utrecht")
b.add_paragraph("Geachte heer Jan de Vries, wij schreven u aan de Kerkstraat 12, 1234 AB Utrecht.")
b.add_paragraph("Antwoord graag aan jan.devries@example.org.")
b.save(sys.argv[1] + "/Brief.docx")
PY
/usr/bin/python3 "$root/Calverin/tests/Review/Views/make_pdf.py" "$work/Letter.pdf" \
  "Dear Jan de Vries,|Please write to jan.devries@example.org about the contract.|We called at Kerkstraat 12, 1234 AB Utrecht.|Kind regards"
# The keyring the projects' keys live in, on the private bus; it and its folders go afterwards.
# With DISPLAY_FOR_TEST set (":71"), that X server is used instead of one of its own.
if [ -n "${DISPLAY_FOR_TEST:-}" ]; then
  DISPLAY=$DISPLAY_FOR_TEST dbus-run-session -- "$root/scripts/with-keyring" \
    /usr/bin/python3 "$here/office_menu_and_projects.py" "$app" "$rezi" "$work" "${2:-}"
else
  dbus-run-session -- "$root/scripts/with-keyring" sh "$root/tools/a11y/own-display.sh" "${screen:-1440x900x24}" \
    /usr/bin/python3 "$here/office_menu_and_projects.py" "$app" "$rezi" "$work" "${2:-}"
fi
