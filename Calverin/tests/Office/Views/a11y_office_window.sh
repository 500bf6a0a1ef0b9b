#!/bin/sh
# Starts the app on a private display and session bus, with its own data folders, and works the
# Office Files window through the accessibility bus and keys alone: every control is named in each
# mode, a generated docx is added, its questions answered, cleaned and verified into a folder, and
# its signed report exported; python-docx, exiftool and qpdf check what was written.
# Usage: a11y_office_window.sh [path to Calverin] [folder for screenshots]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
. "$root/tools/a11y/session.sh"
mkdir -p "$work/out"
# Further settings lines for screenshots, e.g. OFFICE_SETTINGS="appearance=dark textSizeStep=2".
skip_tour_invitation "${OFFICE_SETTINGS:-}"
/usr/bin/python3 - "$work" <<'PY'
import sys, docx, openpyxl
d = docx.Document()
d.core_properties.author = "Jan de Vries"
d.core_properties.last_modified_by = "Petra Jansen"
d.core_properties.title = "Contract memo"
d.add_paragraph("Memo from Jan de Vries to Petra Jansen about the contract with Acme in Utrecht.")
d.save(sys.argv[1] + "/Contract memo.docx")
book = openpyxl.Workbook()
book.active["A1"] = "Jan de Vries"
book.save(sys.argv[1] + "/whole.xlsx")
data = open(sys.argv[1] + "/whole.xlsx", "rb").read()
open(sys.argv[1] + "/Cut short.xlsx", "wb").write(data[: len(data) // 2])
PY
on_private_display "$here/a11y_office_window.py" "$app" "$work" "${2:-}"
