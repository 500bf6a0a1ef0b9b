#pragma once
// Litigation load files: one line per produced document for a review platform, cells enclosed in
// þ and separated by U+0014, in three dialects.
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Evidence/EvidenceContext.h>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace calverin::kit::LoadFile {

enum class Dialect { sec, begEnd, classic };
std::string_view rawValue(Dialect dialect) noexcept;
std::optional<Dialect> dialectFromRaw(std::string_view raw) noexcept;
std::span<const Dialect> allDialects() noexcept;

enum class Field {
  firstBates,
  lastBates,
  docID,
  pageCount,
  fileName,
  filePath,
  textPath,
  sha256,
  redacted,
  redactionReason,
  withheldPages,
};
std::vector<Field> fields(Dialect dialect);
std::string_view columnName(Field field, Dialect dialect) noexcept;

inline constexpr std::string_view delimiter = "\x14";
inline constexpr std::string_view quote = "\xC3\xBE";

// The bytes of the file; never fails.
std::string make(const RedactionReportV3& report, const EvidenceContext& context, Dialect dialect,
                 const std::map<std::string, std::string>& textPaths);
// A value enclosed in þ, with þ and U+0014 removed and CR and LF turned into spaces.
std::string cell(std::string_view value);

}  // namespace calverin::kit::LoadFile
