#pragma once
// Services every evidence writer shares: the wording of evidence documents in English, Dutch or
// French; a table written as CSV with its Excel workbook beside it (both or neither); and the
// record of the Bates numbers an export used.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include <calverin/kit/Evidence/EvidenceSheet.h>
#include <calverin/kit/Evidence/EvidenceText.h>
#include <calverin/kit/Review/SealedStore.h>
#include <calverin/kit/Writers/ProductionStamp.h>

namespace calverin::app {

// One language's catalogue of the app: the text stored under a key, none when it has no entry.
struct EvidenceCatalogue {
  std::function<std::optional<std::string>(std::string_view key)> lookup;
  bool isEnglish = false;
};
using CatalogueFor = std::function<std::optional<EvidenceCatalogue>(std::string_view languageCode)>;

// English is built in. Dutch and French use the app's catalogue for that language when it has one;
// a safety statement is translated only by a usable catalogue text (present, not empty, not still
// its "SAFETY::" key, with placeholders that fit), else its English text stands.
kit::EvidenceText localizedEvidenceText(kit::EvidenceLanguage language, const CatalogueFor& catalogueFor);
// The catalogue key of a safety statement and its arguments; none for statements that are
// always given in English.
std::optional<std::pair<std::string, std::vector<kit::FormatArgument>>> safetyKey(
    const kit::EvidenceText::Safety& claim);

// Builds the workbook first, then writes the CSV (UTF-8) and the workbook ("xlsx" beside it), each
// as a new file that replaces nothing. When the workbook cannot be written the CSV is removed
// again. Throws the first error.
void writeTable(const std::string& csv, const std::vector<kit::EvidenceSheet>& sheets, const std::filesystem::path& to);

// Enters the pages an export stamped into this computer's Bates ledger. Returns the problem
// sentence when the ledger cannot be read or saved; none when recorded or nothing to record.
std::optional<QString> recordBatesUse(const std::optional<kit::ProductionStamp>& stamp, std::int64_t pageCount,
                                      const kit::SealedStore::Environment& environment,
                                      std::chrono::system_clock::time_point date);

}  // namespace calverin::app
