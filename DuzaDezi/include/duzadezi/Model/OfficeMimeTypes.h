#pragma once

#include <array>
#include <string_view>

namespace duzadezi {

// The MIME types of the Office documents the engine opens, in the order the Office Files window
// lists them: Word and Excel with their macro-enabled and template forms, OpenDocument text and
// spreadsheet, and iWork.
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

}  // namespace duzadezi
