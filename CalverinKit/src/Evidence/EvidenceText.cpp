/*
 * Supplies the wording of evidence reports: fixed statements, claims about checks, translated
 * labels, numbers, dates and category names. Ordinary words go through lookup, keyed by the
 * English text, while claims are built as Safety values and go through reviewed; both fall back to
 * English when no translation is found. Fixed statements take the claim route, since statement
 * wraps them in a Safety. A second part sorts redaction categories into direct identifiers and the
 * rest, and counts approved regions by that split. The tables are constant, so the methods share
 * no mutable state.
 */
#include <calverin/kit/Evidence/EvidenceText.h>

#include <calverin/platform/Text.h>

#include <unicode/datefmt.h>
#include <unicode/numfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>

#include <array>
#include <memory>

namespace calverin::kit {

using detect::PIICategory;

namespace {

constexpr std::array<IdentifierKind, 2> kKinds{IdentifierKind::direct, IdentifierKind::other};

// Ties a statement to the key used as its raw value and to its English wording.
struct StatementRow {
  EvidenceText::Statement statement;
  std::string_view key;
  std::string_view english;
};

using S = EvidenceText::Statement;
// The one source for keys, English text and the order of allStatements. The size is fixed: one row
// too many does not compile, but one too few leaves a blank row at the end, so change the count
// here and in kStatementOrder together. Keys do not all share a prefix (see notCopied), so they
// cannot be built from the enumerator name. Each "%@" is filled from the arguments in order, so
// rewording must keep their number and sequence.
constexpr std::array<StatementRow, 30> kStatements{{
    {S::howToRead, "Evidence.howToRead",
     "This report says what Calverin did, what it checked afterwards, and what it could not check. It does not say "
     "the document is anonymous, compliant or safe to release. Those remain judgements for whoever releases it."},
    {S::recordLede, "Evidence.recordLede",
     "The full record of this export: every document, every check, and what each check does not certify. It holds "
     "counts and checks, and none of the redacted values."},
    {S::coverLede, "Evidence.coverLede",
     "What was sent, what was withheld and on what grounds, and how to check it. It contains none of what was "
     "redacted."},
    {S::logLede, "Evidence.logLede",
     "One row per box: its page, the page's Bates number, the file and the ground. This log records what was "
     "covered, never what was under it. The CSV beside it also gives each box's position on the page."},
    {S::keyWritten, "Evidence.keyWritten",
     "A key that maps the labels back to real values was written, encrypted, and kept by whoever made this export. "
     "The labels are pseudonyms, not anonymisation."},
    {S::disclosureEntered, "Evidence.disclosureEntered",
     "As entered at export, and signed with the rest; nothing in them was taken from the document."},
    {S::namesNotProof, "Evidence.namesNotProof",
     "Names as entered in Calverin. They are not proof of identity; a signature with the person's own certificate, "
     "beside this report, is."},
    {S::notCopied, "InventorySection.notCopied",
     "None of this is copied into the output. Every page is rewritten from a fresh raster."},
    {S::inputHashNotRecorded, "Evidence.inputHashNotRecorded",
     "The input hash is not recorded. It ties this report to the original file, and would also let anyone holding "
     "both confirm a guess about the unredacted document."},
    {S::templateGrounds, "Evidence.templateGrounds",
     "These grounds come from a template set that no practitioner has reviewed for this jurisdiction."},
    {S::treatAsUnsafe, "Evidence.treatAsUnsafe", "Treat this output as unsafe."},
    {S::calibrated, "Evidence.calibrated", "Calibrated for names on this source (%@)."},
    {S::notCalibrated, "Evidence.notCalibrated", "Not calibrated for this source."},
    {S::textLayerPages, "Evidence.textLayerPages",
     "Pages with a searchable text layer, checked against every redacted area too: %@. Words read into the layer: "
     "%@ of %@."},
    {S::keptCount, "Evidence.keptCount", "Documents kept by the sender although a check did not pass: %@."},
    {S::keptBy, "Evidence.keptBy", "The reviewer kept %@ on %@ although:"},
    {S::nothingRedacted, "Evidence.nothingRedacted", "Nothing was redacted or withheld."},
    {S::nothingBeyondPages, "Evidence.nothingBeyondPages", "Nothing beyond their pages."},
    {S::othersNothingBeyond, "Evidence.othersNothingBeyond", "The other files: nothing beyond their pages."},
    {S::howToCheckRecord, "Evidence.howToCheckRecord",
     "Anyone who has this document and the JSON version of this report can check them: in Calverin with File > "
     "Check a Redacted Document, or on the command line with the verify command of the command-line tool, given the "
     "document and the report. The check reads the document's pages again and re-examines each redacted region; it "
     "does not rely on what this report says."},
    {S::howToCheckCover, "Evidence.howToCheckCover",
     "Anyone can check these files: in Calverin with File > Check a Redacted Document, or with the check command of "
     "the command-line tool on a file. With the sender's signed report, the tool's verify command also checks each "
     "file against the report. Both read the pages again; neither relies on this sheet."},
    {S::checksums, "Evidence.checksums",
     "Each file's full SHA-256 is in the checksums file sent with it. On a Mac or Linux, shasum -a 256 -c on that "
     "file checks them all, without Calverin."},
    {S::glossaryCalibrated, "Evidence.glossaryCalibrated",
     "Measured on a set of documents like this one, so its miss rate on such documents is known on average. Not a "
     "promise for any single document."},
    {S::unattended, "Evidence.unattended", "Applied without review, by profile %@."},
    {S::scheduleLede, "Evidence.scheduleLede",
     "This schedule goes with the copy of your personal data that you asked for. For each document it says how much "
     "was made illegible or left out, and why. It contains nothing of what was left out."},
    {S::nothingLeftOut, "Evidence.nothingLeftOut", "Nothing was left out of this document."},
    {S::coveringLetter, "Evidence.coveringLetter",
     "The covering letter is from the organisation that answered your request, and is theirs: questions about this "
     "schedule go to them."},
    {S::deletionComplete, "Evidence.deletionComplete",
     "Every part listed is gone from this computer, checked after deleting. Copies in backups, and files already "
     "sent, are not reached by this."},
    {S::identifierKinds, "Evidence.identifierKinds",
     "Direct identifiers, in the sense of ISO/IEC 20889, point to a person on their own: names, contact details, "
     "identity, account and device numbers, faces and signatures. Each passage is counted by the category it was "
     "given; this does not assess whether anyone can be identified from what is left."},
    {S::deletionIncomplete, "Evidence.deletionIncomplete",
     "A part listed as not deleted is still on this computer. Delete it again, or remove it by hand."},
}};

// Computed at compile time from the table, so the order cannot drift from it and allStatements can
// hand out a span over static storage.
constexpr std::array<EvidenceText::Statement, 30> kStatementOrder = [] {
  std::array<EvidenceText::Statement, 30> out{};
  for (std::size_t i = 0; i < kStatements.size(); ++i) out[i] = kStatements[i].statement;
  return out;
}();

const StatementRow& row(EvidenceText::Statement s) {
  for (const auto& r : kStatements) {
    if (r.statement == s) return r;
  }
  // Keeps the returned reference valid for a statement without a row; it then reads as the first
  // row, howToRead.
  return kStatements[0];
}

std::string decimal(std::int64_t n) { return std::to_string(n); }

// Plain positional filling of "%@" for the built-in English statements.
std::string fillStrings(std::string_view format, const std::vector<std::string>& arguments) {
  // Lenient, unlike fillFormat: a "%@" with no argument left stays in the text, spare arguments
  // are ignored, and any other percent sign is copied. For textLayerPages, the arguments "4",
  // "120" and "130" give "too: 4. Words read into the layer: 120 of 130."
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@' && next < arguments.size()) {
      out += arguments[next++];
      // Skips the "@"; the loop's own increment has only passed the "%".
      ++i;
    } else {
      out.push_back(format[i]);
    }
  }
  return out;
}

}  // namespace

// Anything that is not direct reads as "other", in line with identifierKindOf.
std::string_view rawValue(IdentifierKind kind) noexcept { return kind == IdentifierKind::direct ? "direct" : "other"; }

std::optional<IdentifierKind> identifierKindFromRaw(std::string_view raw) noexcept {
  if (raw == "direct") return IdentifierKind::direct;
  if (raw == "other") return IdentifierKind::other;
  return std::nullopt;
}

std::span<const IdentifierKind> allIdentifierKinds() noexcept { return kKinds; }

// Decides in three steps: a list of case names, then three names that are ruled out, then whether
// the category has a national ID entry. A category that meets none of these is not direct.
bool isDirectIdentifier(PIICategory category) {
  // Compared with detect::caseName as text, so a category renamed there silently stops matching
  // here and drops to the later rules.
  static constexpr std::array<std::string_view, 24> kDirect{"creditCard",
                                                            "iban",
                                                            "emailAddress",
                                                            "phoneNumber",
                                                            "ipv4Address",
                                                            "ipv6Address",
                                                            "macAddress",
                                                            "postalAddress",
                                                            "face",
                                                            "niNumber",
                                                            "ssn",
                                                            "licensePlateUK",
                                                            "licensePlateNL",
                                                            "licensePlateFR",
                                                            "licensePlateBE",
                                                            "vin",
                                                            "imei",
                                                            "itin",
                                                            "idNumber",
                                                            "personalName",
                                                            "streetAddress",
                                                            "handwrittenSignature",
                                                            "chatOverlayName",
                                                            "calendarAttendee"};
  const std::string_view name = detect::caseName(category);
  for (auto d : kDirect) {
    if (d == name) return true;
  }
  // Must come before the national ID test, so that an entry there cannot make these three direct.
  if (name == "beEnterpriseNumber" || name == "auABN" || name == "auACN") return false;
  return detect::nationalID(category).has_value();
}

// A raw name that no category matches counts as other, so the counts still include each approved
// region.
IdentifierKind identifierKindOf(std::string_view categoryRaw) {
  auto category = detect::piiCategoryFromRaw(categoryRaw);
  if (category && isDirectIdentifier(*category)) return IdentifierKind::direct;
  return IdentifierKind::other;
}

std::map<IdentifierKind, std::int64_t> identifierKindCounts(const RedactionReportV3& report) {
  std::map<IdentifierKind, std::int64_t> counts;
  for (const auto& document : report.documents) {
    for (const auto& unit : document.units) {
      // The first region of a kind creates its entry at zero and raises it to one. Kinds that
      // never occur have no entry, so callers must use find or accept that operator[] inserts one.
      for (const auto& region : unit.detection.approvedRegions) ++counts[identifierKindOf(region.category)];
    }
  }
  return counts;
}

// Splits the display name at spaces, keeps the first word as it is and lowercases later words that
// are merely capitalised. "Email Address" would become "Email address", while "Licence Plate UK"
// would become "Licence plate UK", because UK has a capital after its first letter.
std::string sentenceCaseName(PIICategory category) {
  const std::string_view name = detect::displayName(category);
  std::vector<std::string> words;
  std::size_t start = 0;
  // The bound includes size itself, which is harmless: find then reports npos, the empty piece is
  // skipped and start moves past the end. An empty name gives an empty string.
  while (start <= name.size()) {
    std::size_t space = name.find(' ', start);
    if (space == std::string_view::npos) space = name.size();
    // Drops empty pieces, so doubled, leading or trailing spaces collapse.
    if (space > start) words.emplace_back(name.substr(start, space - start));
    start = space + 1;
  }
  std::string out;
  for (std::size_t w = 0; w < words.size(); ++w) {
    std::string word = words[w];
    if (w > 0) {
      const icu::UnicodeString u = platform::text::toUtf16(word);
      const UChar32 first = u.char32At(0);
      bool laterUpper = false;
      // Steps by code point rather than by UTF-16 unit, so a character outside the basic plane is
      // never examined as half a surrogate pair.
      for (int32_t i = u.moveIndex32(0, 1); i < u.length(); i = u.moveIndex32(i, 1)) {
        if (u_isupper(u.char32At(i))) laterUpper = true;
      }
      const bool single = u.countChar32() == 1;
      // A later capital marks an abbreviation, and a lone letter such as the B in "Plan B" is a
      // label, so both keep their case.
      if (u_isupper(first) && !laterUpper && !single) word = platform::text::lowercase(std::string_view(word));
      out.push_back(' ');
    }
    out += word;
  }
  return out;
}

// Strict filling: it succeeds only if each placeholder finds an argument of its own type and no
// argument is left over. "%lld of %@" with 3 and "a" gives "3 of a"; with the two swapped it gives
// nothing. Arguments are taken in order, so a translation has to keep the placeholders in the
// English sequence.
std::optional<std::string> fillFormat(std::string_view format, const std::vector<FormatArgument>& arguments) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out.push_back(format[i]);
      continue;
    }
    // substr shortens itself at the end of the string, so a single trailing "%" matches none of
    // the forms and is refused.
    if (format.substr(i, 2) == "%%") {
      out.push_back('%');
      ++i;
    } else if (format.substr(i, 2) == "%@") {
      if (next >= arguments.size() || !std::holds_alternative<std::string>(arguments[next])) return std::nullopt;
      out += std::get<std::string>(arguments[next++]);
      ++i;
    } else if (format.substr(i, 4) == "%lld") {
      if (next >= arguments.size() || !std::holds_alternative<std::int64_t>(arguments[next])) return std::nullopt;
      out += decimal(std::get<std::int64_t>(arguments[next++]));
      // Three here and one from the loop cover the four characters of "%lld".
      i += 3;
    } else {
      return std::nullopt;  // any other conversion is not ours to interpret
    }
  }
  // Catches a translation that lost a placeholder, which would otherwise drop a value from the
  // report without notice.
  if (next != arguments.size()) return std::nullopt;
  return out;
}

std::span<const EvidenceText::Statement> EvidenceText::allStatements() noexcept { return kStatementOrder; }
std::string_view EvidenceText::rawValue(Statement statement) noexcept { return row(statement).key; }
// Exact match on the key, such as "Evidence.howToRead"; anything else gives no statement.
std::optional<EvidenceText::Statement> EvidenceText::statementFromRaw(std::string_view raw) noexcept {
  for (const auto& r : kStatements) {
    if (r.key == raw) return r.statement;
  }
  return std::nullopt;
}
std::string_view EvidenceText::english(Statement statement) noexcept { return row(statement).english; }

using Safety = EvidenceText::Safety;
namespace {
// A claim of one kind with the pieces `fill` sets; every other piece stays empty.
template <typename Fill>
Safety claim(Safety::Kind kind, Fill fill) {
  // The fill function runs before this returns, so the factories below can capture their by-value
  // parameters by reference and move out of them.
  Safety s;
  s.kind = kind;
  fill(s);
  return s;
}
Safety claim(Safety::Kind kind) {
  return claim(kind, [](Safety&) {});
}
}  // namespace

Safety Safety::doesNotCertify(VerificationScope scope) {
  return claim(Kind::doesNotCertify, [&](Safety& s) { s.scope = std::move(scope); });
}
Safety Safety::headline(VerificationRecord record) {
  return claim(Kind::headline, [&](Safety& s) { s.verification = std::move(record); });
}
Safety Safety::coverageOf(CoverageRecord record) {
  return claim(Kind::coverage, [&](Safety& s) { s.coverage = std::move(record); });
}
Safety Safety::containerOf(ContainerRecord record) {
  return claim(Kind::container, [&](Safety& s) { s.container = std::move(record); });
}
Safety Safety::checkProblem(std::string problem) {
  return claim(Kind::checkProblem, [&](Safety& s) { s.text = std::move(problem); });
}
Safety Safety::organisationProves(std::string organisation) {
  return claim(Kind::organisationProves, [&](Safety& s) { s.text = std::move(organisation); });
}
Safety Safety::allPagesPassed(std::int64_t n) {
  return claim(Kind::allPagesPassed, [n](Safety& s) { s.number = n; });
}
Safety Safety::pagesFailed(std::int64_t n) {
  return claim(Kind::pagesFailed, [n](Safety& s) { s.number = n; });
}
Safety Safety::pagesNotRun(std::int64_t n) {
  return claim(Kind::pagesNotRun, [n](Safety& s) { s.number = n; });
}
Safety Safety::linesUnread(std::int64_t n) {
  return claim(Kind::linesUnread, [n](Safety& s) { s.number = n; });
}
Safety Safety::searchableOf(SearchableTextRecord record) {
  return claim(Kind::searchable, [&](Safety& s) { s.searchable = std::move(record); });
}
Safety Safety::guaranteeOf(GuaranteeRecord record) {
  return claim(Kind::guarantee, [&](Safety& s) { s.guarantee = std::move(record); });
}
// Arguments are stored unfilled next to the statement, so a reviewed translation can put them into
// its own sentence.
Safety Safety::statementOf(Statement statement, std::vector<std::string> arguments) {
  return claim(Kind::statement, [&](Safety& s) {
    s.statement = statement;
    s.arguments = std::move(arguments);
  });
}
Safety Safety::signatureProves() { return claim(Kind::signatureProves); }
Safety Safety::coverageNotRecorded() { return claim(Kind::coverageNotRecorded); }

// The kind decides which piece is read. A claim whose optional piece is absent gives an empty
// string instead of dereferencing it, which can happen because kind and pieces are set separately.
std::string Safety::english() const {
  switch (kind) {
    case Kind::doesNotCertify:
      return scope ? scope->doesNotCertify : std::string();
    case Kind::headline:
      return verification ? verification->explanation() : std::string();
    case Kind::coverage:
      return coverage ? coverage->explanation() : std::string();
    case Kind::container:
      return container ? container->explanation() : std::string();
    case Kind::checkProblem:
      return text;
    case Kind::organisationProves:
      return organisationStatement(text);
    case Kind::allPagesPassed:
      // Uses plain digits without grouping: the English fallback does not go through count.
      return "Pages read back from the written files and checked: " + decimal(number) +
             ". No readable text remains in any redacted area.";
    case Kind::pagesFailed:
      return "Pages where readable text was found in a redacted area: " + decimal(number) +
             ". These files should not be shared.";
    case Kind::pagesNotRun:
      return "Pages the check could not run on: " + decimal(number) + ". That is not a pass.";
    case Kind::linesUnread:
      return "Lines of text that could not be read, and so were not checked by any detector: " + decimal(number) + ".";
    case Kind::searchable:
      return searchable ? searchable->explanationWithPlaceholders() : std::string();
    case Kind::guarantee:
      return guarantee ? guarantee->claim : std::string();
    case Kind::statement: {
      const std::string_view base = EvidenceText::english(statement);
      // Without arguments the text is returned as written, so a statement that has placeholders
      // shows them literally.
      if (arguments.empty()) return std::string(base);
      return fillStrings(base, arguments);
    }
    case Kind::signatureProves:
      return signatureMeaning();
    case Kind::coverageNotRecorded:
      return "Coverage was not recorded for this page, so it is not known whether any text went unread.";
  }
  // For a kind value outside the cases above.
  return {};
}

EvidenceText::EvidenceText(EvidenceLanguage languageIn, Lookup lookupIn, Reviewed reviewedIn)
    : language(languageIn), lookup(std::move(lookupIn)), reviewed(std::move(reviewedIn)) {}

// With neither lookup nor reviewed set, both tests for them fail and each method takes its English
// path.
EvidenceText EvidenceText::english() { return EvidenceText(EvidenceLanguage::en, nullptr, nullptr); }

// The English text is itself the key. Changing a word at a call site also changes the key, and an
// entry under the old wording is then no longer found.
std::string EvidenceText::text(std::string_view englishText) const {
  if (lookup) {
    if (auto found = lookup(englishText)) return *found;
  }
  return std::string(englishText);
}

// Gives reviewed the whole claim, not its English sentence, so it can choose by kind and pieces.
// lookup is not tried as a second chance: a claim without a reviewed version appears in English
// even when the rest of the report is translated.
std::string EvidenceText::safety(const Safety& claim) const {
  if (reviewed) {
    if (auto found = reviewed(claim)) return *found;
  }
  return claim.english();
}

// Goes through safety rather than text, so fixed statements follow the same rule as claims about
// checks.
std::string EvidenceText::statement(Statement s, const std::vector<std::string>& arguments) const {
  return safety(Safety::statementOf(s, arguments));
}

std::string EvidenceText::format(std::string_view englishFormat, const std::vector<FormatArgument>& arguments) const {
  if (lookup) {
    if (auto translated = lookup(englishFormat)) {
      // A translation whose placeholders do not fit the arguments is passed over and the English
      // format is used. If "%lld pages" were translated with "%@", the integer would not fit and
      // the reader would get the English sentence with its number.
      if (auto filled = fillFormat(*translated, arguments)) return *filled;
    }
  }
  if (auto filled = fillFormat(englishFormat, arguments)) return *filled;
  // Last resort when even the English format does not match its arguments: the text appears with
  // its placeholders unfilled.
  return std::string(englishFormat);
}

// Groups digits by the rules of the locale, so 12345 reads "12,345" in English and "12.345" in
// Dutch.
std::string EvidenceText::count(std::int64_t n) const {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> formatter(
      icu::NumberFormat::createInstance(icu::Locale(std::string(locale()).c_str()), status));
  // ICU reports problems through status, not by throwing. Plain digits are the fallback, so a
  // count is never lost from a report.
  if (U_FAILURE(status) || !formatter) return decimal(n);
  icu::UnicodeString out;
  formatter->format(static_cast<int64_t>(n), out);
  return platform::text::toUtf8(out);
}

// Writes the local date and time followed by the offset in force at that moment, so the reader can
// get back to UTC. An empty timeZone means the system's own zone.
std::string EvidenceText::dateTime(ReportTime time, std::string_view timeZone) const {
  // ICU does not return null for a zone name it does not know; it gives a zone that behaves as
  // GMT, so the time is then shown with "UTC".
  std::unique_ptr<icu::TimeZone> zone(timeZone.empty()
                                          ? icu::TimeZone::createDefault()
                                          : icu::TimeZone::createTimeZone(platform::text::toUtf16(timeZone)));
  // Some locales default to another calendar, the Thai one to the Buddhist era for example, which
  // would print a different year.
  const std::string localeName = std::string(locale()) + "@calendar=gregorian";
  std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kLong, icu::DateFormat::kShort, icu::Locale(localeName.c_str())));
  // UDate counts milliseconds since the Unix epoch, hence the cast.
  const UDate when =
      static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
  std::string out;
  if (formatter) {
    // Copies the zone, so this function still owns it and can ask it for the offset below.
    formatter->setTimeZone(*zone);
    icu::UnicodeString text;
    formatter->format(when, text);
    out = platform::text::toUtf8(text);
  }
  int32_t raw = 0;
  int32_t dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  // The false says that when is in UTC, not local time. Asking for this very moment gets summer
  // time right for the date of the report, not for today.
  zone->getOffset(when, false, raw, dst, status);
  // Both parts are in milliseconds. One hour of base offset plus one of summer time is 7200000,
  // which gives 120 minutes and the text "UTC+02:00".
  const std::int64_t offsetMinutes = U_SUCCESS(status) ? (static_cast<std::int64_t>(raw) + dst) / 60000 : 0;
  std::string zoneText = "UTC";
  if (offsetMinutes != 0) {
    // Splitting the magnitude keeps the sign out of the hours and minutes: -210 becomes 3 and 30
    // and prints as 03:30 after a minus sign. Taking the remainder of -210 directly would give a
    // negative number of minutes.
    const std::int64_t magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    const std::int64_t hours = magnitude / 60;
    const std::int64_t minutes = magnitude % 60;
    // U+2212 is the true minus sign, not the ASCII hyphen, so code that parses this text must
    // expect it.
    zoneText += offsetMinutes > 0 ? "+" : "\u2212";
    zoneText += (hours < 10 ? "0" : "") + decimal(hours) + ":" + (minutes < 10 ? "0" : "") + decimal(minutes);
  }
  return out + " (" + zoneText + ")";
}

// Unlike text, the lookup here uses the category's localization key and not its English name. A
// raw value that matches no category is returned unchanged, so it stays visible in the log.
std::string EvidenceText::category(std::string_view raw) const {
  auto category = detect::piiCategoryFromRaw(raw);
  if (!category) return std::string(raw);
  if (lookup) {
    if (auto found = lookup(detect::localizationKey(*category))) return *found;
  }
  return sentenceCaseName(*category);
}

}  // namespace calverin::kit
