#pragma once

#include "duzadezi/Model/RawValue.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace duzadezi {

// The Office engine's formats. Macro-enabled and template files are docx or
// xlsx with the package's flags.
enum class DocumentFormat { docx, xlsx, odt, ods, iwork };

inline constexpr std::array<DocumentFormat, 5> allDocumentFormats{
    DocumentFormat::docx, DocumentFormat::xlsx, DocumentFormat::odt, DocumentFormat::ods, DocumentFormat::iwork};

std::string_view rawValue(DocumentFormat format) noexcept;
template <>
std::optional<DocumentFormat> fromRaw<DocumentFormat>(std::string_view raw);

// The MIME types of the Office documents the engine opens, in the order the Office Files window
// lists them (the formats above, their macro-enabled and template forms, and iWork).
inline constexpr std::array<std::string_view, 11> officeMimeTypes{
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/vnd.ms-word.document.macroEnabled.12",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "application/vnd.ms-excel.sheet.macroEnabled.12",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template",
    "application/vnd.oasis.opendocument.text",
    "application/vnd.oasis.opendocument.spreadsheet",
    "application/vnd.apple.pages",
    "application/vnd.apple.numbers",
    "application/vnd.apple.keynote",
};

std::string displayName(DocumentFormat format);
std::string_view fileExtension(DocumentFormat format) noexcept;
bool isOOXML(DocumentFormat format) noexcept;
bool canClean(DocumentFormat format) noexcept;

}  // namespace duzadezi
