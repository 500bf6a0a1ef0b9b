/*
 * Names the supported document formats and answers simple questions about them. The raw name
 * doubles as the file extension and, in upper case, as the display name, so changing it changes
 * all three.
 */
#include "duzadezi/Model/DocumentFormat.h"

namespace duzadezi {

std::string_view rawValue(DocumentFormat format) noexcept {
  switch (format) {
    case DocumentFormat::docx:
      return "docx";
    case DocumentFormat::xlsx:
      return "xlsx";
    case DocumentFormat::odt:
      return "odt";
    case DocumentFormat::ods:
      return "ods";
    case DocumentFormat::iwork:
      return "iwork";
  }
  return "docx";
}

// Exact, case-sensitive match: "docx" is found, "DOCX" gives nullopt.
template <>
std::optional<DocumentFormat> fromRaw<DocumentFormat>(std::string_view raw) {
  for (const DocumentFormat format : allDocumentFormats)
    if (rawValue(format) == raw) return format;
  return std::nullopt;
}

std::string displayName(DocumentFormat format) {
  if (format == DocumentFormat::iwork) return "iWork";
  std::string name(rawValue(format));
  // Shifts a lowercase ASCII letter to upper case, so "docx" becomes "DOCX". It holds only for a
  // to z; a raw name with a digit or capital would be garbled, and iwork has already returned
  // above.
  for (char& c : name) c = static_cast<char>(c - 'a' + 'A');
  return name;
}

std::string_view fileExtension(DocumentFormat format) noexcept { return rawValue(format); }

bool isOOXML(DocumentFormat format) noexcept {
  return format == DocumentFormat::docx || format == DocumentFormat::xlsx;
}

bool canClean(DocumentFormat format) noexcept { return format != DocumentFormat::iwork; }

}  // namespace duzadezi
