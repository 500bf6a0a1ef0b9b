/*
 * Pairs a reason for turning a file away with a sentence addressed to the user. Both factories and
 * the short constructor end in the three-argument constructor, which calls describe() once and
 * stores the text. The free-text reason appears only in the damaged and oversized messages, and
 * packed matters for oversized alone.
 */
#include "duzadezi/Package/UnsupportedFormat.h"

namespace duzadezi {

namespace {

std::string describe(UnsupportedFormat::Case kind, const std::string& reason, bool packed) {
  using Case = UnsupportedFormat::Case;
  switch (kind) {
    case Case::damaged:
      // The reason lands between a colon and a full stop, so it reads best as a bare phrase: "bad
      // header" gives "... safely: bad header."
      return "This file could not be read safely: " + reason + ".";
    case Case::legacyBinary:
      return "This is an older binary Office file (.doc, .xls or .ppt). Open it and save it as .docx or .xlsx, "
             "then clean that.";
    case Case::passwordProtected:
      return "This file is password-protected. Remove the password in the app that made it, then try again.";
    case Case::rtf:
      return "RTF is not supported. Save it as .docx or .odt first.";
    case Case::presentation:
      return "Presentations (.pptx, .odp) are coming in a later version.";
    case Case::iWork:
      return "Pages, Numbers and Keynote files can't be cleaned. In Pages or Numbers, choose File \xE2\x96\xB8 "
             "Export To \xE2\x96\xB8 Word or Excel, then clean that file. Keynote presentations aren't supported "
             "yet.";
    case Case::flatODF:
      return "Flat OpenDocument files (.fodt, .fods) are not supported. Save as .odt or .ods.";
    case Case::strictOOXML:
      return "This file uses Strict Open XML, which is not supported yet. Save it from Word or Excel as an "
             "ordinary .docx or .xlsx.";
    case Case::notAnOfficeDocument:
      return "This is not a Word, Excel or LibreOffice document.";
    case Case::oversized:
      // Tested ahead of the reason, since a packed file gets its own wording. Without packed, a
      // reason of "4 GB" gives "holds (4 GB), so", and an empty one drops the brackets.
      if (packed)
        return "This file is packed far more tightly than any Word, Excel or LibreOffice document (" + reason +
               "), so Calverin did not open it.";
      if (!reason.empty())
        return "This file expands to more than any Word, Excel or LibreOffice document holds (" + reason +
               "), so Calverin did not open it.";
      return "This file expands to more than any Word, Excel or LibreOffice document holds, so Calverin did not "
             "open it.";
    case Case::tooComplex:
      return "This file would take far longer to go through than any Word, Excel or LibreOffice document of its "
             "size, so Calverin stopped and did not open it.";
  }
  return "This is not a Word, Excel or LibreOffice document.";
}

}  // namespace

// The parameter has been moved from by the time describe() runs, so the members are passed
// instead. Members are initialised in the order the class declares them, so kind_ and reason_ must
// be declared ahead of description_.
UnsupportedFormat::UnsupportedFormat(Case kind, std::string reason, bool packed)
    : kind_(kind), reason_(std::move(reason)), description_(describe(kind_, reason_, packed)) {}

UnsupportedFormat::UnsupportedFormat(Case kind) : UnsupportedFormat(kind, std::string()) {}

UnsupportedFormat UnsupportedFormat::damaged(std::string reason) {
  return UnsupportedFormat(Case::damaged, std::move(reason));
}

UnsupportedFormat UnsupportedFormat::oversized(std::string limit, bool packed) {
  return UnsupportedFormat(Case::oversized, std::move(limit), packed);
}

}  // namespace duzadezi
