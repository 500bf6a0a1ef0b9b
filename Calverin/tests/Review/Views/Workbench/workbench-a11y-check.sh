#!/bin/sh
# Runs the app on a private display and session bus over one small generated PDF and reads the
# inspector column through the accessibility bus: the Values tab's rows and actions, the Find tab's
# match rows, document text shown literally everywhere, and the File tab's rows against pdfinfo,
# pdfdetach and qpdf on the same file. Not part of CTest (it needs Xvfb, the accessibility bus and
# a built app).
# Usage: Calverin/tests/Review/Views/Workbench/workbench-a11y-check.sh [path to Calverin]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
. "$root/tools/a11y/session.sh"
/usr/bin/python3 "$here/make_carrier_pdf.py" "$work/carrier.pdf" \
  "Margaret Thornton met Thornton at the office on Monday." \
  "Write to a&b@example.org about the <b>x</b>@example.org account." \
  "The tag <img src=x> and A & B stay in the text." \
  "Dear A & B team, thank you." \
  "Call Margaret Thornton on 020 7946 0000."
export PYTHONUNBUFFERED=1
on_private_display "$here/workbench-a11y-check.py" "$app" "$work/carrier.pdf"
