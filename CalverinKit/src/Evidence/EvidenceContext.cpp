/*
 * Provides the conversions, defaults and tallies that evidence documents are built from. Enum
 * values go to and from stored strings, and a country or language suggests a report language and
 * paper size. The tallies start from withheldPages, which picks out the pages covered by a single
 * region; grounds counts by reason code, and documents calls it again for each record.
 * withheldPages and documents both number pages in one running count across the report, and the
 * two must agree for Bates labels to match.
 */
#include <calverin/kit/Evidence/EvidenceContext.h>

#include <calverin/platform/Text.h>

#include <unicode/coll.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

namespace calverin::kit {

namespace {
// The lookups from stored strings search these arrays, so a new enum value has to be added here as
// well as in rawValue, or it cannot be read back.
constexpr std::array<EvidenceLanguage, 3> kLanguages{EvidenceLanguage::en, EvidenceLanguage::nl, EvidenceLanguage::fr};
constexpr std::array<PaperSize, 2> kPapers{PaperSize::a4, PaperSize::letter};
constexpr std::array<WooAssessment, 5> kWoo{WooAssessment::openbaar, WooAssessment::deelsOpenbaar,
                                            WooAssessment::nietOpenbaar, WooAssessment::reedsOpenbaar,
                                            WooAssessment::buitenReikwijdte};
}  // namespace

std::string_view rawValue(EvidenceLanguage language) noexcept {
  switch (language) {
    case EvidenceLanguage::en:
      return "en";
    case EvidenceLanguage::nl:
      return "nl";
    case EvidenceLanguage::fr:
      return "fr";
  }
  return "en";
}

std::optional<EvidenceLanguage> evidenceLanguageFromRaw(std::string_view raw) noexcept {
  for (auto l : kLanguages) {
    // The comparison is exact and case counts, so "EN" is not recognised.
    if (rawValue(l) == raw) return l;
  }
  return std::nullopt;
}

std::span<const EvidenceLanguage> allEvidenceLanguages() noexcept { return kLanguages; }

std::string_view localeIdentifier(EvidenceLanguage language) noexcept {
  switch (language) {
    case EvidenceLanguage::en:
      return "en_GB";
    case EvidenceLanguage::nl:
      return "nl_NL";
    case EvidenceLanguage::fr:
      return "fr_FR";
  }
  return "en_GB";
}

EvidenceLanguage suggestedEvidenceLanguage(std::optional<std::string_view> country, std::string_view languageCode) {
  // Keeps the first two characters, so "fr-CA" is read as "fr"; an empty code matches nothing and
  // leaves spoken unset.
  std::optional<EvidenceLanguage> spoken = evidenceLanguageFromRaw(languageCode.substr(0, 2));
  const bool french = spoken == EvidenceLanguage::fr;
  if (country) {
    if (*country == "NL") return EvidenceLanguage::nl;
    // French has to be asked for here: with "BE", a language of "en" still gives Dutch, just as
    // "CA" gives English for anything but French.
    if (*country == "BE") return french ? EvidenceLanguage::fr : EvidenceLanguage::nl;
    if (*country == "FR") return EvidenceLanguage::fr;
    if (*country == "CA") return french ? EvidenceLanguage::fr : EvidenceLanguage::en;
    if (*country == "GB" || *country == "IE") return EvidenceLanguage::en;
  }
  // A missing or unlisted country leaves the choice to the language, and an unknown language ends
  // in English.
  return spoken.value_or(EvidenceLanguage::en);
}

std::string_view rawValue(PaperSize paper) noexcept { return paper == PaperSize::letter ? "letter" : "a4"; }

std::optional<PaperSize> paperSizeFromRaw(std::string_view raw) noexcept {
  for (auto p : kPapers) {
    if (rawValue(p) == raw) return p;
  }
  return std::nullopt;
}

std::span<const PaperSize> allPaperSizes() noexcept { return kPapers; }

// Sizes are in points, 72 to the inch: letter is 8.5 by 11 inches, so 612 by 792, and A4 is
// rounded to whole points.
PageBox box(PaperSize paper) noexcept { return paper == PaperSize::letter ? PageBox{612, 792} : PageBox{595, 842}; }

PageBox landscapeBox(PaperSize paper) noexcept {
  const PageBox b = box(paper);
  return {b.height, b.width};
}

PaperSize suggestedPaperSize(std::optional<std::string_view> country, std::string_view localeRegion) {
  // A given country settles the size alone; the locale's region is consulted only when there is
  // none.
  if (country) return *country == "CA" ? PaperSize::letter : PaperSize::a4;
  static constexpr std::array<std::string_view, 9> kLetter{"US", "CA", "MX", "PH", "CL", "CO", "VE", "GT", "PR"};
  return std::find(kLetter.begin(), kLetter.end(), localeRegion) != kLetter.end() ? PaperSize::letter : PaperSize::a4;
}

std::string_view rawValue(WooAssessment assessment) noexcept {
  switch (assessment) {
    case WooAssessment::openbaar:
      return "Openbaar";
    case WooAssessment::deelsOpenbaar:
      return "Deels openbaar";
    case WooAssessment::nietOpenbaar:
      return "Niet openbaar";
    case WooAssessment::reedsOpenbaar:
      return "Reeds openbaar";
    case WooAssessment::buitenReikwijdte:
      return "Buiten reikwijdte";
  }
  return "Openbaar";
}

std::optional<WooAssessment> wooAssessmentFromRaw(std::string_view raw) noexcept {
  for (auto w : kWoo) {
    if (rawValue(w) == raw) return w;
  }
  return std::nullopt;
}

std::array<WooAssessment, 2> wooAssessmentsSetByHand() noexcept {
  return {WooAssessment::reedsOpenbaar, WooAssessment::buitenReikwijdte};
}

WooAssessment derivedWooAssessment(std::int64_t pagesRedacted, std::int64_t pages,
                                   std::int64_t pagesWithheld) noexcept {
  // Has to come first: a document with no pages has 0 withheld of 0, which the next test would
  // take for fully withheld. Of 10 pages, 3 redacted and 1 withheld gives deelsOpenbaar, and 10
  // withheld gives nietOpenbaar.
  if (pagesRedacted == 0) return WooAssessment::openbaar;
  if (pagesWithheld == pages) return WooAssessment::nietOpenbaar;
  return WooAssessment::deelsOpenbaar;
}

std::int64_t unitPageNumber(const UnitRecord& unit, std::size_t position) noexcept {
  // A recorded page index wins over the position in the list; both count from zero and are
  // returned counting from one.
  if (unit.unit.pageIndex) return *unit.unit.pageIndex + 1;
  return static_cast<std::int64_t>(position) + 1;
}

std::optional<std::string> DocumentEntry::batesRange() const {
  if (!firstBates) return std::nullopt;
  if (!lastBates || *lastBates == *firstBates) return *firstBates;
  return *firstBates + "\u2013" + *lastBates;
}

// Shortens the second label by the part it shares with the first: "ABC000123" and "ABC000126"
// share "ABC00012", which is cut back to "ABC", giving "ABC000123–000126".
std::optional<std::string> DocumentEntry::compactBatesRange() const {
  if (!firstBates) return std::nullopt;
  if (!lastBates || *lastBates == *firstBates) return *firstBates;
  const icu::UnicodeString a = platform::text::toUtf16(*firstBates);
  const icu::UnicodeString b = platform::text::toUtf16(*lastBates);
  int32_t common = 0;
  while (common < a.length() && common < b.length() && a.charAt(common) == b.charAt(common)) ++common;
  // Never split a number: shorten the common part while it ends in a number character.
  while (common > 0) {
    const UChar32 c = a.char32At(common - 1);
    if (!u_isdigit(c) && u_charType(c) != U_LETTER_NUMBER && u_charType(c) != U_OTHER_NUMBER) break;
    // Steps back by a whole code point, so a character stored as a surrogate pair is not cut in
    // half.
    common = a.moveIndex32(common, -1);
  }
  return *firstBates + "\u2013" + platform::text::toUtf8(b.tempSubString(common));
}

namespace {

bool covers(const ApprovedRegionRecord& region) {
  // Both values must exceed 0.98, so a region a little short of 1 still counts; a list that does
  // not hold exactly four values never does.
  return region.bounds.size() == 4 && region.bounds[2] > 0.98 && region.bounds[3] > 0.98;
}

}  // namespace

namespace ProductionExport {

std::vector<WithheldPage> withheldPages(const RedactionReportV3& report, const ProductionStamp* stamp) {
  std::vector<WithheldPage> out;
  std::int64_t running = 0;
  for (const auto& document : report.documents) {
    // The running count rises for every unit, withheld or not, because the stamp is asked for a
    // label by position in the whole report.
    for (std::size_t i = 0; i < document.units.size(); ++i, ++running) {
      const UnitRecord& unit = document.units[i];
      for (const auto& region : unit.detection.approvedRegions) {
        if (!covers(region)) continue;
        WithheldPage page;
        page.documentID = document.documentID;
        page.page = unitPageNumber(unit, i);
        if (stamp) page.bates = stamp->label(running);
        page.reasonCode = region.reasonCode;
        page.category = region.category;
        out.push_back(std::move(page));
        // One covering region is enough, so a page is listed once, with the code and category of
        // the first such region.
        break;
      }
    }
  }
  return out;
}

}  // namespace ProductionExport

namespace EvidenceTable {

bool groundCodeLess(const std::string& a, const std::string& b) {
  static std::once_flag once;
  static std::unique_ptr<icu::Collator> collator;
  // The collator is built once and shared, even if several threads arrive together. Numeric
  // collation puts "5.1.2" before "5.1.10"; if creation fails, the plain string comparison below
  // takes over.
  std::call_once(once, [] {
    UErrorCode status = U_ZERO_ERROR;
    collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status) && collator) collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  });
  if (!collator) return a < b;
  UErrorCode status = U_ZERO_ERROR;
  const auto result = collator->compareUTF8(a, b, status);
  if (U_FAILURE(status)) return a < b;
  if (result == UCOL_EQUAL) return a < b;  // a total order even where collation ties
  return result == UCOL_LESS;
}

std::vector<GroundCount> grounds(std::span<const DocumentRecord> documents, std::span<const WithheldPage> withheld) {
  struct Tally {
    std::int64_t boxes = 0;
    std::set<std::string> documents;
  };
  std::map<std::string, Tally> present;
  // Regions without a code are tallied apart from the map, so they cannot merge with an empty
  // code, and their row comes last, if there is one.
  std::optional<Tally> absent;
  for (const auto& document : documents) {
    for (const auto& unit : document.units) {
      for (const auto& region : unit.detection.approvedRegions) {
        Tally* tally = nullptr;
        if (region.reasonCode) {
          tally = &present[*region.reasonCode];
        } else {
          if (!absent) absent.emplace();
          tally = &*absent;
        }
        ++tally->boxes;
        // A set counts each document once: three boxes with one code across two documents give 3
        // boxes and 2 documents.
        tally->documents.insert(document.documentID);
      }
    }
  }
  std::vector<std::string> codes;
  for (const auto& [code, tally] : present) codes.push_back(code);
  std::sort(codes.begin(), codes.end(), groundCodeLess);
  auto withheldCount = [&](const std::optional<std::string>& code) {
    return static_cast<std::int64_t>(
        std::count_if(withheld.begin(), withheld.end(), [&](const WithheldPage& p) { return p.reasonCode == code; }));
  };
  std::vector<GroundCount> out;
  for (const auto& code : codes) {
    const Tally& t = present.at(code);
    out.push_back({code, t.boxes, withheldCount(code), static_cast<std::int64_t>(t.documents.size())});
  }
  if (absent)
    out.push_back({std::nullopt, absent->boxes, withheldCount(std::nullopt),
                   static_cast<std::int64_t>(absent->documents.size())});
  return out;
}

std::vector<GroundCount> grounds(const RedactionReportV3& report) {
  // No stamp is needed, since the tally compares only reason codes.
  const auto withheld = ProductionExport::withheldPages(report, nullptr);
  return grounds(report.documents, withheld);
}

std::vector<DocumentEntry> documents(const RedactionReportV3& report, const EvidenceContext& context) {
  const auto withheld = ProductionExport::withheldPages(report, nullptr);
  std::vector<DocumentEntry> out;
  std::int64_t running = 0;
  for (std::size_t i = 0; i < report.documents.size(); ++i) {
    const DocumentRecord& record = report.documents[i];
    DocumentEntry entry;
    entry.number = static_cast<std::int64_t>(i) + 1;
    entry.documentID = record.documentID;
    if (auto it = context.fileNames.find(record.documentID); it != context.fileNames.end()) entry.fileName = it->second;
    std::vector<WithheldPage> own;
    for (const auto& w : withheld) {
      if (w.documentID == record.documentID) own.push_back(w);
    }
    const auto units = static_cast<std::int64_t>(record.units.size());
    // With no units, the last label's index would fall before the first, so an empty document gets
    // no labels. Documents of 3 and 2 units take indexes 0 to 2 and 3 to 4.
    if (units > 0 && context.stamp) {
      entry.firstBates = context.stamp->label(running);
      entry.lastBates = context.stamp->label(running + units - 1);
    }
    entry.pages = units;
    for (const auto& unit : record.units) {
      // Counts the page once however many regions it has, while boxes adds them all: four regions
      // on one page add 1 and 4.
      if (!unit.detection.approvedRegions.empty()) ++entry.pagesRedacted;
      entry.boxes += static_cast<std::int64_t>(unit.detection.approvedRegions.size());
    }
    entry.pagesWithheld = static_cast<std::int64_t>(own.size());
    // A span of one record, paired with only its own withheld pages, makes the shared tally cover
    // this document alone.
    entry.grounds = grounds(std::span<const DocumentRecord>(&record, 1), own);
    entry.sha256 = record.outputSHA256;
    running += units;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace EvidenceTable

}  // namespace calverin::kit
