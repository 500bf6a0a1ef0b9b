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

std::string displayName(DocumentFormat format);
std::string_view fileExtension(DocumentFormat format) noexcept;
bool isOOXML(DocumentFormat format) noexcept;
bool canClean(DocumentFormat format) noexcept;

}  // namespace duzadezi
