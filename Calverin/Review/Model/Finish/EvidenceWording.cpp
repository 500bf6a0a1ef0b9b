/*
 * Words the evidence documents in their language, writes tables as a CSV with a workbook beside
 * it, and records the Bates numbers an export used. Wording is looked up in a catalogue; claims
 * about safety take a separate path, in which safetyKey turns a claim into a prefixed key with
 * arguments and the translated pattern is filled with them. A claim without a key or a usable
 * translation gets none from that path instead of an untranslated key. The table writer throws and
 * leaves the sentence to its callers, while the Bates recorder answers a sentence itself.
 */
#include "Review/Model/Finish/EvidenceWording.h"

#include <system_error>

#include <QCoreApplication>

#include <duzadezi/Formats/Excel/SpreadsheetWriter.h>

#include <calverin/kit/Records/GuaranteeRecord.h>
#include <calverin/kit/Writers/BatesLedger.h>
#include <calverin/platform/FileWriter.h>

namespace calverin::app {

namespace {

using Safety = kit::EvidenceText::Safety;

// Serves twice: it starts every key built here, and it betrays a lookup that found nothing and
// handed the key back.
constexpr std::string_view safetyPrefix = "SAFETY::";

// Answers the catalogue key of a guarantee whose wording is known. The flags of metadataClean
// change its claim, so each combination listed has a key of its own.
std::optional<std::string> guaranteeKey(const kit::GuaranteeRecord& g) {
  struct Known {
    kit::GuaranteeRecord record;
    const char* key;
  };
  // Compared by identifier and the whole claim: a claim that differs in any way stays as written.
  static const std::vector<Known> known = {
      {kit::GuaranteeRecord::irreversibleFill(), "Guarantee.irreversibleFill"},
      {kit::GuaranteeRecord::freshContainer(), "Guarantee.freshContainer"},
      {kit::GuaranteeRecord{"container-allowlist", "The output contains only allowlisted objects and keys.", {}, true},
       "Guarantee.containerAllowlist"},
      {kit::GuaranteeRecord::metadataClean(true, false, false), "Guarantee.metadataClean"},
      {kit::GuaranteeRecord::metadataClean(true, true, false), "Guarantee.metadataCleanTagged"},
      {kit::GuaranteeRecord::metadataClean(true, false, true), "Guarantee.metadataCleanArchival"},
      {kit::GuaranteeRecord::metadataClean(true, true, true), "Guarantee.metadataCleanTaggedArchival"},
      {kit::GuaranteeRecord::noNetworkMainProcess(true), "Guarantee.noNetworkMainProcess"},
  };
  // Only the identifier and the claim decide; the other fields of the record play no part in the
  // match.
  for (const auto& k : known) {
    if (k.record.id == g.id && k.record.claim == g.claim) return std::string(safetyPrefix) + k.key;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::string, std::vector<kit::FormatArgument>>> safetyKey(const Safety& claim) {
  using Kind = Safety::Kind;
  using Result = std::pair<std::string, std::vector<kit::FormatArgument>>;
  const std::string p(safetyPrefix);
  switch (claim.kind) {
    case Kind::doesNotCertify:
      return Result{p + "VerificationScope.doesNotCertify", {}};
    case Kind::organisationProves:
      return Result{p + "provesForOrganisation", {claim.text}};
    case Kind::allPagesPassed:
      return Result{p + "Evidence.allPagesPassed", {claim.number}};
    case Kind::pagesFailed:
      return Result{p + "Evidence.pagesFailed", {claim.number}};
    case Kind::pagesNotRun:
      return Result{p + "Evidence.pagesNotRun", {claim.number}};
    case Kind::linesUnread:
      return Result{p + "Evidence.linesUnread", {claim.number}};
    case Kind::searchable: {
      if (!claim.searchable) return std::nullopt;
      const auto& s = *claim.searchable;
      // The order of these tests matters: no words read comes first, whatever the other counts
      // say. With 120 read and 3 dropped the key ends in ".dropped" with 3 and 120 as arguments;
      // with none dropped, only the number of words written is passed.
      if (s.wordsRead == 0) return Result{p + "SearchableTextRecord.statement.none", {}};
      if (s.wordsDropped > 0) {
        return Result{p + "SearchableTextRecord.statement.dropped", {s.wordsDropped, s.wordsRead}};
      }
      return Result{p + "SearchableTextRecord.statement", {s.wordsWritten}};
    }
    case Kind::guarantee: {
      if (!claim.guarantee) return std::nullopt;
      if (auto key = guaranteeKey(*claim.guarantee)) return Result{*key, {}};
      return std::nullopt;
    }
    case Kind::statement: {
      // Keeps the order of the claim's arguments, which the pattern is filled with later.
      std::vector<kit::FormatArgument> arguments(claim.arguments.begin(), claim.arguments.end());
      return Result{p + std::string(kit::EvidenceText::rawValue(claim.statement)), std::move(arguments)};
    }
    case Kind::signatureProves:
      return Result{p + "SignatureRecord.proves", {}};
    case Kind::coverageNotRecorded:
      return Result{p + "Evidence.coverageNotRecorded", {}};
    // Worded from a record's own English by pattern: given in English here.
    case Kind::headline:
    case Kind::coverage:
    case Kind::container:
    case Kind::checkProblem:
      return std::nullopt;
  }
  // The switch has no default, so a compiler can warn when a new kind is left out; a value outside
  // the listed kinds ends here.
  return std::nullopt;
}

kit::EvidenceText localizedEvidenceText(kit::EvidenceLanguage language, const CatalogueFor& catalogueFor) {
  // English needs no catalogue, and without a way to get one, or without a lookup in it below, the
  // built-in English text is used.
  if (language == kit::EvidenceLanguage::en || !catalogueFor) return kit::EvidenceText::english();
  auto catalogue = catalogueFor(kit::rawValue(language));
  if (!catalogue || !catalogue->lookup) return kit::EvidenceText::english();
  // Copied out because `catalogue` ends with this function, while the closure below lives on in
  // the returned text and holds its own copy.
  auto lookup = catalogue->lookup;
  const bool english = catalogue->isEnglish;
  kit::EvidenceText::Reviewed reviewed = [lookup, english](const Safety& claim) -> std::optional<std::string> {
    if (english) return std::nullopt;
    const auto key = safetyKey(claim);
    if (!key) return std::nullopt;
    const auto text = lookup(key->first);
    // A missing or empty text counts as untranslated, and so does the key itself, such as
    // "SAFETY::Evidence.pagesFailed", which must not reach a document.
    if (!text || text->empty() || text->starts_with(safetyPrefix)) return std::nullopt;
    return kit::fillFormat(*text, key->second);
  };
  return kit::EvidenceText(language, lookup, std::move(reviewed));
}

void writeTable(const std::string& csv, const std::vector<kit::EvidenceSheet>& sheets,
                const std::filesystem::path& to) {
  std::vector<duzadezi::SpreadsheetWriter::Sheet> workbookSheets;
  for (const auto& sheet : sheets) {
    duzadezi::SpreadsheetWriter::Sheet s;
    s.name = sheet.name;
    for (const auto& c : sheet.columns) s.columns.push_back({c.title, c.isNumber, c.width});
    s.rows = sheet.rows;
    workbookSheets.push_back(std::move(s));
  }
  // Built in memory before either file is created, so a failure here leaves the disk untouched.
  const auto workbook = duzadezi::SpreadsheetWriter::workbook(workbookSheets);
  std::filesystem::path workbookURL = to;
  workbookURL.replace_extension("xlsx");
  // Stays outside the try: if this fails because `to` already exists, the clean-up below must not
  // delete a file that was there before.
  platform::writeNewFile(to, csv, 0644);
  try {
    platform::writeNewFile(workbookURL, std::span<const std::uint8_t>(workbook.data(), workbook.size()), 0644);
  } catch (...) {
    // The pair is written whole or not at all: without its workbook the new CSV is removed again,
    // and the original error goes on to the caller.
    std::error_code ignored;
    std::filesystem::remove(to, ignored);
    throw;
  }
}

std::optional<QString> recordBatesUse(const std::optional<kit::ProductionStamp>& stamp, std::int64_t pageCount,
                                      const kit::SealedStore::Environment& environment,
                                      std::chrono::system_clock::time_point date) {
  // Without a stamp or pages no numbers were used, which counts as success and leaves the ledger
  // unread.
  if (!stamp || pageCount < 1) return std::nullopt;
  try {
    auto ledger = kit::BatesLedger::load(environment);
    // The ledger gets the first number and a count, not the last number: a start of 101 with 20
    // pages is passed as 101 and 20. The save has to follow, and a failure in any of the three
    // steps is answered as a sentence.
    ledger.record(stamp->prefix, stamp->start, pageCount, date);
    ledger.save(environment);
    return std::nullopt;
  } catch (const std::exception& error) {
    return QCoreApplication::translate("Evidence", "The Bates numbers used were not recorded: %1")
        .arg(QString::fromUtf8(error.what()));
  }
}

}  // namespace calverin::app
