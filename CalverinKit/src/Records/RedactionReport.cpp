/*
 * Builds, words, signs, writes and reads the redaction report. Derived records are made from the
 * run's results, assembled() sets the schema version from the features in use, and signedWith()
 * signs the canonical JSON without its signature member. fromJSON() reads a report back member by
 * member, and the signature can be checked against either the re-encoded report or the bytes as
 * stored. The rest turns results into sentences: what the container holds, which checks failed and
 * which lines were not read.
 */
#include <calverin/kit/Records/RedactionReport.h>

#include <calverin/detect/Utilities/SignedJSON.h>
#include <calverin/platform/Crypto.h>
#include <calverin/platform/Iso8601.h>
#include <calverin/platform/PassphraseSeal.h>

#include <algorithm>
#include <cstdio>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <nlohmann/json.hpp>

#include "Records/ReportJSON.h"

namespace calverin::kit {

using nlohmann::json;

std::string ContainerRecord::explanation() const {
  // A failed allowlist is reported first and alone, because the descriptions below all state that
  // the file holds nothing beyond what they name.
  if (!allowlistPassed) {
    std::string text = "The file contains objects it should not: ";
    for (std::size_t i = 0; i < unexpected.size(); ++i) text += (i ? ", " : "") + unexpected[i];
    return text;
  }
  // An unset flag counts as false, so a report that lacks these members is described as an
  // ordinary file.
  const bool isTagged = tagged.value_or(false);
  const bool isArchival = archival.value_or(false);
  if (isTagged && !isArchival) {
    return "The file contains page images, a text layer read back from the redacted pages, and tags for screen "
           "readers. Its only metadata is the title you set and the PDF/UA identifier. No annotations, attachments "
           "or scripts.";
  }
  if (isTagged && isArchival) {
    return "The file contains page images, a text layer read back from the redacted pages, tags for screen readers, "
           "and the PDF/A identification. Its only metadata is the title you set, the PDF/UA identifier and the "
           "PDF/A conformance. No annotations, attachments or scripts.";
  }
  if (!isArchival) {
    // An unset extractedTextEmpty is treated as empty here. The archival wording below does the
    // same through its comparison with false, so a text layer is mentioned only when text was
    // actually found.
    if (extractedTextEmpty.value_or(true)) {
      return "The file contains only page images. No metadata, annotations, attachments, scripts or text.";
    }
    return "The file contains page images and a searchable text layer read back from the redacted pages. No "
           "metadata, annotations, attachments or scripts.";
  }
  std::string text = "The file contains page images";
  if (extractedTextEmpty == false) text += ", a searchable text layer read back from the redacted pages,";
  return text +
         " and the PDF/A identification: a colour profile and a statement of conformance. Nothing from the "
         "original's metadata, no annotations, attachments or scripts.";
}

std::string SearchableTextRecord::explanation() const {
  // Must come before the test for dropped words. A page with nothing read also has nothing dropped
  // and would otherwise claim that the layer covers "all 0 words".
  if (wordsRead < 1) {
    return "No text could be read from this page, so there is nothing to search. A page that was redacted end to "
           "end looks like this.";
  }
  // With 40 words read and 40 written, this gives "all 40 words". With 3 of the 40 dropped, the
  // sentence below begins "3 of 40 word(s)".
  if (wordsDropped < 1) {
    return "The text layer covers all " + std::to_string(wordsWritten) + " word" + (wordsWritten == 1 ? "" : "s") +
           " read from the page.";
  }
  return std::to_string(wordsDropped) + " of " + std::to_string(wordsRead) +
         " word(s) could not be written to the text layer \u2014 the standard font cannot represent them \u2014 so "
         "searching this page will not find them.";
}

std::string SearchableTextRecord::explanationWithPlaceholders() const {
  std::string text = explanation();
  // Unset means that no placeholder sentence is due. make() sets the count only above zero, but a
  // record read from JSON can hold an explicit 0, which is worded as "0 placeholders".
  if (!placeholdersWritten) return text;
  const std::int64_t p = *placeholdersWritten;
  return text + " It also holds " + std::to_string(p) + " placeholder" + (p == 1 ? "" : "s") +
         ", one for each pseudonymised box.";
}

std::string signatureMeaning() {
  return "This signature shows the report has not been altered since it was signed with the key printed above. It "
         "does not show who signed it \u2014 anyone can generate a key and sign a report of their own \u2014 and it "
         "does not show that the redaction was adequate.";
}

std::string organisationStatement(std::string_view organisation) {
  return "This report was signed with " + std::string(organisation) +
         "'s organisation key, which is the same on every computer they deploy \u2014 so a recipient who has seen "
         "one of their reports can recognise this one. It does not identify the person who made the redaction: "
         "anyone with access to that key can sign as the organisation.";
}

// ---- Derived records ----

SearchableTextRecord SearchableTextRecord::make(std::int64_t wordsRead, std::int64_t wordsWritten,
                                                std::int64_t placeholders) {
  SearchableTextRecord r;
  r.wordsRead = wordsRead;
  r.wordsWritten = wordsWritten;
  // Clamped so that more words written than read gives 0, not a negative count: 10 read and 12
  // written is 0 dropped.
  r.wordsDropped = std::max<std::int64_t>(0, wordsRead - wordsWritten);
  // Left unset for zero because its mere presence raises the report to schema 3.2 in
  // requiredSchemaVersion.
  if (placeholders > 0) r.placeholdersWritten = placeholders;
  return r;
}

ApprovedRegionRecord ApprovedRegionRecord::from(const ApprovedRegion& region) {
  ApprovedRegionRecord r;
  r.id = region.id;
  r.category = region.category;
  // The order is x, y, width, height. Readers get a bare array, so the position is the only sign
  // of which number is which, and regionRecord refuses any other length than four.
  r.bounds = {region.bounds.x, region.bounds.y, region.bounds.width, region.bounds.height};
  r.reasonCode = region.reasonCode;
  r.source = region.source;
  r.decidedBy = region.decidedBy;
  r.label = region.expectedLabel;
  // A redacted region gets no handling text. The member's presence alone calls for schema 3.2, so
  // plain redaction can stay on an earlier version.
  if (region.handling == Handling::pseudonymise) r.handling = "pseudonymised";
  return r;
}

DetectionRecord DetectionRecord::make(std::map<std::string, std::int64_t> countsByCategory, std::int64_t approvedCount,
                                      std::int64_t rejectedCount, std::vector<ApprovedRegionRecord> approvedRegions,
                                      std::optional<TextModelRecord> model, std::optional<std::string> textSource,
                                      std::optional<std::int64_t> undecidedLeftVisible) {
  DetectionRecord r;
  r.countsByCategory = std::move(countsByCategory);
  r.approvedCount = approvedCount;
  r.rejectedCount = rejectedCount;
  r.approvedRegions = std::move(approvedRegions);
  // The model, its text source and its calibration flag are recorded together. Without a model, a
  // text source passed in is ignored and all three stay unset.
  if (model) {
    // Has to run before the two moves below, since it reads both the model and the text source. A
    // model without a known source is recorded as not calibrated.
    r.modelCalibrated = textSource ? model->isCalibrated(*textSource) : false;
    r.textSource = std::move(textSource);
    r.model = std::move(model);
  }
  r.undecidedLeftVisible = undecidedLeftVisible;
  return r;
}

// Gives one entry per approved region in document, unit and region order. Repeated codes stay, and
// a region without a code gives an empty optional, so the length equals the number of regions.
std::vector<std::optional<std::string>> DocumentRecord::reasonCodes() const {
  std::vector<std::optional<std::string>> codes;
  for (const auto& unit : units)
    for (const auto& region : unit.detection.approvedRegions) codes.push_back(region.reasonCode);
  return codes;
}

namespace {
// A unit needs both checks to have passed, before and after writing. The text layer check counts
// only if there is one, so its absence does not fail the unit, but a check that did not run does.
bool unitPassed(const UnitRecord& unit) {
  return unit.verification.outcome.isPassed() && unit.verificationAfterWrite.outcome.isPassed() &&
         (!unit.textLayerVerification || unit.textLayerVerification->outcome.isPassed());
}
}  // namespace

// A document or report with nothing checked has proved nothing, so it does not pass.
bool DocumentRecord::allChecksPassed() const {
  return !units.empty() && std::all_of(units.begin(), units.end(), unitPassed);
}

bool RedactionReportV3::allChecksPassed() const {
  bool anyUnit = false;
  for (const auto& document : documents) {
    for (const auto& unit : document.units) {
      if (!unitPassed(unit)) return false;
      anyUnit = true;
    }
  }
  return anyUnit;
}

// Counts pages over all documents together. Two documents of 3 and 2 units, with 4 units viewed,
// give 4 of 5, which summary() then prints.
ReviewRecord ReviewRecord::interactive(std::span<const DocumentRecord> documents) {
  Interactive mode;
  for (const auto& document : documents) {
    for (const auto& unit : document.units) {
      ++mode.pageCount;
      if (unit.viewedByReviewer) ++mode.pagesViewed;
    }
  }
  return ReviewRecord{mode};
}

namespace {

// White space and line breaks at both ends, in the Unicode sense.
std::string trimmed(std::string_view text) {
  auto isSpaceAt = [&](std::int32_t at, UChar32& c, std::int32_t& next) {
    next = at;
    // U8_NEXT moves next past the character and gives a negative c for bytes that are not valid
    // UTF-8. Such bytes are not white space, so trimming stops there and keeps them.
    U8_NEXT(text.data(), next, static_cast<std::int32_t>(text.size()), c);
    return c >= 0 && u_isUWhiteSpace(c);
  };
  std::int32_t begin = 0;
  const auto size = static_cast<std::int32_t>(text.size());
  while (begin < size) {
    UChar32 c;
    std::int32_t next;
    if (!isSpaceAt(begin, c, next)) break;
    begin = next;
  }
  std::int32_t end = size;
  while (end > begin) {
    std::int32_t prev = end;
    UChar32 c;
    // Steps back over one whole character and not below begin, so a multi-byte space at the end is
    // removed complete and text that is all space ends up empty.
    U8_PREV(text.data(), begin, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = prev;
  }
  return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

// Turns empty text into an unset optional, so the writer omits the member instead of storing an
// empty string.
std::optional<std::string> presentText(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<SignOffRecord> SignOffRecord::make(std::string_view reviewer, std::string_view approver) {
  // A name made only of white space becomes unset. If both are blank there is no record at all,
  // and the report has no signOff member.
  SignOffRecord r{presentText(trimmed(reviewer)), presentText(trimmed(approver))};
  if (!r.reviewer && !r.approver) return std::nullopt;
  return r;
}

std::optional<DisclosureRecord> DisclosureRecord::make(std::string_view disclosedTo, std::string_view reference) {
  // Invisible characters are replaced before trimming, because many of them are not white space.
  // "ref" followed by a zero-width space first becomes "ref " and then "ref"; in the other order
  // the trailing space would remain.
  DisclosureRecord r{presentText(trimmed(replacingInvisibleCharacters(disclosedTo))),
                     presentText(trimmed(replacingInvisibleCharacters(reference)))};
  if (!r.disclosedTo && !r.reference) return std::nullopt;
  return r;
}

// Goes by Unicode category: control characters, which include tab and newline, format characters
// such as the zero-width space, and the line and paragraph separators. An ordinary space is not
// among them.
bool isInvisibleScalar(char32_t scalar) noexcept {
  switch (u_charType(static_cast<UChar32>(scalar))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      return false;
  }
}

std::string replacingInvisibleCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto size = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < size;) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(text.data(), i, size, c);
    // Each invisible character becomes one space, whatever its length in bytes, so the result is
    // never longer than the input. Bytes that are not valid UTF-8 give a negative c and are copied
    // unchanged.
    if (c >= 0 && isInvisibleScalar(static_cast<char32_t>(c)))
      out += ' ';
    else
      out.append(text.data() + start, static_cast<std::size_t>(i - start));
  }
  return out;
}

PseudonymisationRecord PseudonymisationRecord::make(Domain domain,
                                                    std::optional<std::span<const std::uint8_t>> keyFile) {
  PseudonymisationRecord r;
  r.domain = domain;
  // Without a key file both key members stay unset, and the report then makes no statement about
  // how a key is protected. The hash is taken over the key file's bytes as given.
  if (keyFile) {
    r.keyProtection = "aes-256-gcm, key from pbkdf2-hmac-sha256 with " +
                      std::to_string(platform::PassphraseSeal::iterations) + " iterations";
    r.keyFileSHA256 = "sha256:" + platform::hexEncode(platform::crypto::sha256(*keyFile));
  }
  return r;
}

std::string_view rawValue(PseudonymisationRecord::Domain domain) noexcept {
  switch (domain) {
    case PseudonymisationRecord::Domain::document:
      return "document";
    case PseudonymisationRecord::Domain::batch:
      return "batch";
    case PseudonymisationRecord::Domain::run:
      return "run";
  }
  return "document";
}

std::optional<PseudonymisationRecord::Domain> pseudonymisationDomainFromRaw(std::string_view raw) noexcept {
  using D = PseudonymisationRecord::Domain;
  for (D d : {D::document, D::batch, D::run})
    if (rawValue(d) == raw) return d;
  return std::nullopt;
}

// ---- Schema version ----

std::string RedactionReportV3::requiredSchemaVersion() const {
  // The newest feature decides, so the tests for 3.2 must come before those for 3.1. A report with
  // a job and one pseudonymised region returns "3.2", not "3.1".
  for (const auto& document : documents) {
    for (const auto& unit : document.units) {
      if (unit.searchableText && unit.searchableText->placeholdersWritten) return "3.2";
      // Presence counts, not value: an undecided count of 0 is still written by to_json and so
      // still needs 3.2.
      if (unit.detection.undecidedLeftVisible) return "3.2";
      for (const auto& region : unit.detection.approvedRegions)
        if (region.handling) return "3.2";
    }
  }
  if (disclosure || job) return "3.1";
  // Also goes by presence. An archival flag that is set to false still appears in the JSON and
  // therefore asks for 3.1.
  for (const auto& document : documents)
    if (document.outputContainer.archival) return "3.1";
  return "3.0";
}

RedactionReportV3 RedactionReportV3::assembled(RedactionReportV3 report) {
  // Must be applied once the report's contents are final and before signing. The version is part
  // of the signed bytes, and signedWith does not work it out again.
  report.schemaVersion = report.requiredSchemaVersion();
  return report;
}

// ---- Encoding ----

using nlohmann::json;

void to_json(json& out, const ContainerRecord& record) {
  out = json::object();
  out["format"] = record.format;
  out["allowlistPassed"] = record.allowlistPassed;
  out["unexpected"] = record.unexpected;
  // Unset optionals are omitted throughout these writers, never written as null. Reading gives
  // unset again, so re-encoding yields the same canonical text, which checking a signature relies
  // on.
  if (record.extractedTextEmpty) out["extractedTextEmpty"] = *record.extractedTextEmpty;
  if (record.tagged) out["tagged"] = *record.tagged;
  if (record.archival) out["archival"] = *record.archival;
}

void to_json(json& out, const SearchableTextRecord& record) {
  out = json::object();
  out["wordsRead"] = record.wordsRead;
  out["wordsWritten"] = record.wordsWritten;
  out["wordsDropped"] = record.wordsDropped;
  if (record.placeholdersWritten) out["placeholdersWritten"] = *record.placeholdersWritten;
}

void to_json(json& out, const ApprovedRegionRecord& record) {
  out = json::object();
  out["id"] = record.id;
  out["category"] = record.category;
  out["bounds"] = record.bounds;
  if (record.reasonCode) out["reasonCode"] = *record.reasonCode;
  out["source"] = std::string(rawValue(record.source));
  if (record.decidedBy) out["decidedBy"] = std::string(rawValue(*record.decidedBy));
  if (record.label) out["label"] = *record.label;
  if (record.handling) out["handling"] = *record.handling;
}

void to_json(json& out, const DetectionRecord& record) {
  out = json::object();
  out["countsByCategory"] = record.countsByCategory;
  out["approvedCount"] = record.approvedCount;
  out["rejectedCount"] = record.rejectedCount;
  out["approvedRegions"] = record.approvedRegions;
  // The model record produces JSON text, so it is parsed here to nest as an object. Assigning the
  // text directly would store one long quoted string, which detectionRecord refuses.
  if (record.model) out["model"] = json::parse(record.model->toJSON());
  if (record.textSource) out["textSource"] = *record.textSource;
  if (record.modelCalibrated) out["modelCalibrated"] = *record.modelCalibrated;
  if (record.undecidedLeftVisible) out["undecidedLeftVisible"] = *record.undecidedLeftVisible;
}

void to_json(json& out, const UnitRecord& record) {
  out = json::object();
  // toJSON returns an ordered_json in insertion order. Converting it to json sorts the members by
  // name, as the canonical encoding requires.
  out["unit"] = json(toJSON(record.unit));
  out["detection"] = record.detection;
  out["verification"] = record.verification;
  out["verificationAfterWrite"] = record.verificationAfterWrite;
  if (record.coverage) out["coverage"] = json(toJSON(*record.coverage));
  out["viewedByReviewer"] = record.viewedByReviewer;
  if (record.searchableText) out["searchableText"] = *record.searchableText;
  if (record.textLayerVerification) out["textLayerVerification"] = *record.textLayerVerification;
}

void to_json(json& out, const DocumentRecord& record) {
  out = json::object();
  out["documentID"] = record.documentID;
  if (record.inputSHA256) out["inputSHA256"] = *record.inputSHA256;
  out["outputSHA256"] = record.outputSHA256;
  out["inputInventory"] = json(toJSON(record.inputInventory));
  out["outputContainer"] = record.outputContainer;
  out["units"] = record.units;
}

void to_json(json& out, const ToolRecord& record) {
  out = json{{"name", record.name},
             {"version", record.version},
             {"build", record.build},
             {"engineVersion", record.engineVersion}};
}

void to_json(json& out, const ProfileRecord& record) {
  out = json{{"id", record.id},
             {"name", record.name},
             {"version", record.version},
             {"allowUnattended", record.allowUnattended}};
}

void to_json(json& out, const ReviewRecord& record) {
  out = json::object();
  // The mode text written here selects the alternative again in fromJSON, which accepts just these
  // two words.
  if (const auto* interactive = std::get_if<ReviewRecord::Interactive>(&record.mode)) {
    out["mode"] = "interactive";
    out["pagesViewed"] = interactive->pagesViewed;
    out["pageCount"] = interactive->pageCount;
  } else {
    out["mode"] = "unattended";
    out["profileID"] = std::get<ReviewRecord::Unattended>(record.mode).profileID;
  }
}

void to_json(json& out, const ReasonCodeSetRecord& record) {
  out = json::object();
  out["id"] = record.id;
  out["name"] = record.name;
  out["version"] = record.version;
  if (record.sha256) out["sha256"] = *record.sha256;
  if (record.isTemplate) out["isTemplate"] = *record.isTemplate;
}

void to_json(json& out, const KeptAnywayRecord& record) {
  out = json{{"documentID", record.documentID},
             {"keptAt", platform::iso8601::format(record.keptAt)},
             {"problem", record.problem}};
}

void to_json(json& out, const PseudonymisationRecord& record) {
  out = json::object();
  out["method"] = record.method;
  out["domain"] = std::string(rawValue(record.domain));
  if (record.keyProtection) out["keyProtection"] = *record.keyProtection;
  if (record.keyFileSHA256) out["keyFileSHA256"] = *record.keyFileSHA256;
}

void to_json(json& out, const SignOffRecord& record) {
  out = json::object();
  if (record.reviewer) out["reviewer"] = *record.reviewer;
  if (record.approver) out["approver"] = *record.approver;
}

void to_json(json& out, const DisclosureRecord& record) {
  out = json::object();
  if (record.disclosedTo) out["disclosedTo"] = *record.disclosedTo;
  if (record.reference) out["reference"] = *record.reference;
}

void to_json(json& out, const RedactionReportV3& r) {
  out = json::object();
  out["schemaVersion"] = r.schemaVersion;
  out["generatedAt"] = platform::iso8601::format(r.generatedAt);
  out["tool"] = r.tool;
  if (r.profile) out["profile"] = *r.profile;
  out["review"] = r.review;
  out["documents"] = r.documents;
  if (r.reasonCodeSet) out["reasonCodeSet"] = *r.reasonCodeSet;
  out["guarantees"] = r.guarantees;
  if (r.organisation) out["organisation"] = *r.organisation;
  if (r.keptAnyway) out["keptAnyway"] = *r.keptAnyway;
  if (r.pseudonymKeyWritten) out["pseudonymKeyWritten"] = *r.pseudonymKeyWritten;
  if (r.pseudonymisation) out["pseudonymisation"] = *r.pseudonymisation;
  if (r.signOff) out["signOff"] = *r.signOff;
  if (r.disclosure) out["disclosure"] = *r.disclosure;
  if (r.job) out["job"] = *r.job;
  if (r.signature) out["signature"] = *r.signature;
}

// nlohmann's objects keep members sorted by name and never escape "/"; dump() without indent is compact.
std::string CanonicalRecordJSON::encode(const json& value) {
  // The third argument keeps non-ASCII characters as UTF-8 instead of escapes. The strict handler
  // throws on invalid UTF-8, so a report with broken text cannot be encoded or signed in an
  // altered form.
  return value.dump(-1, ' ', false, json::error_handler_t::strict);
}

std::string RedactionReportV3::canonicalJSON() const { return CanonicalRecordJSON::encode(json(*this)); }

std::string RedactionReportV3::signingBytes() const {
  json value = *this;
  // Erasing does nothing if the member is absent, so a report gives the same bytes before and
  // after it is signed.
  value.erase("signature");
  return CanonicalRecordJSON::encode(value);
}

// ---- Signing ----

namespace {

// The view borrows the text and copies nothing. Callers keep the string in a named variable until
// the view has been used.
platform::ByteView bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool verifies(const std::optional<SignatureRecord>& signature, platform::ByteView message) noexcept {
  if (!signature || signature->algorithm != "ed25519") return false;
  const auto key = platform::base64Decode(signature->publicKey);
  const auto bytes = platform::base64Decode(signature->signature);
  // The key must be 32 bytes and the signature 64, the fixed Ed25519 sizes. Text that is not valid
  // base64 is turned away by the same test.
  if (!key || !bytes || key->size() != 32 || bytes->size() != 64) return false;
  return platform::crypto::ed25519Verify(*key, message, *bytes);
}

}  // namespace

RedactionReportV3 RedactionReportV3::signedWith(std::span<const std::uint8_t> privateKey,
                                                std::optional<std::string> organisationName) const {
  RedactionReportV3 copy = *this;
  // Set before the message is built so that the signature covers the organisation's name. When no
  // name is given, one already in the report is kept.
  if (organisationName) copy.organisation = std::move(organisationName);
  // With the signature cleared, canonicalJSON() gives the same text that signingBytes() later
  // produces for checking. Leaving an old signature in would make the new one fail.
  copy.signature.reset();
  const std::string message = copy.canonicalJSON();
  const auto signature = platform::crypto::ed25519Sign(privateKey, bytesOf(message));
  const auto publicKey = platform::crypto::ed25519PublicKey(privateKey);
  copy.signature = SignatureRecord{"ed25519", platform::base64Encode(publicKey), platform::base64Encode(signature)};
  return copy;
}

// Checks against the report encoded again from its fields. A report read from a file with members
// this code does not know loses them on reading and then fails here; the overload that takes the
// stored bytes covers that case.
bool RedactionReportV3::hasValidSignature() const noexcept {
  try {
    const std::string message = signingBytes();
    return verifies(signature, bytesOf(message));
  } catch (...) {
    // Encoding throws on invalid UTF-8, and this function is noexcept, so the exception must be
    // caught. It counts as not valid.
    return false;
  }
}

bool RedactionReportV3::hasValidSignature(std::span<const std::uint8_t> stored) const noexcept {
  try {
    // The message comes from the stored bytes while the key and signature come from this object,
    // so the two must belong to the same report.
    const auto stripped = detect::SignedJSON::withoutMember("signature", stored);
    if (!stripped) return false;
    return verifies(signature, *stripped);
  } catch (...) {
    return false;
  }
}

// ---- Reading ----

namespace {

using namespace reportjson;

ReportTime date(const json& parent, const char* key) {
  auto parsed = platform::iso8601::parse(textMember(parent, key));
  // The readers in this part rely on fail not returning: here, as elsewhere, the next line
  // dereferences the optional it guards.
  if (!parsed) fail(key, "is not a date");
  return *parsed;
}

CoverageRecord coverageRecord(const json& o) {
  // Rewords nlohmann's errors through fail, so a bad coverage member is reported in the same way
  // as other faulty members.
  try {
    return coverageRecordFromJSON(o);
  } catch (const nlohmann::json::exception& e) {
    fail("coverage", std::string("cannot be read (") + e.what() + ")");
  }
}

ApprovedRegionRecord regionRecord(const json& o) {
  ApprovedRegionRecord r;
  r.id = textMember(o, "id");
  r.category = textMember(o, "category");
  for (const auto& n : arrayMember(o, "bounds")) r.bounds.push_back(number(n, "bounds"));
  // Counted after the loop, so both [1, 2, 3] and a list of five numbers are refused, as is an
  // empty one.
  if (r.bounds.size() != 4) fail("bounds", "does not hold four numbers");
  r.reasonCode = optionalText(o, "reasonCode");
  const std::string source = textMember(o, "source");
  auto parsedSource = regionSourceFromRaw(source);
  if (!parsedSource) fail("source", "holds unknown region source " + source);
  r.source = *parsedSource;
  // An absent decidedBy is accepted and stays unset, but a text that names no known origin is an
  // error and is not dropped.
  if (auto decided = optionalText(o, "decidedBy")) {
    auto origin = decisionOriginFromRaw(*decided);
    if (!origin) fail("decidedBy", "holds unknown decision origin " + *decided);
    r.decidedBy = origin;
  }
  r.label = optionalText(o, "label");
  r.handling = optionalText(o, "handling");
  return r;
}

DetectionRecord detectionRecord(const json& o) {
  DetectionRecord r;
  for (const auto& [k, v] : objectMember(o, "countsByCategory").items())
    r.countsByCategory[k] = integer(v, "countsByCategory");
  r.approvedCount = integerMember(o, "approvedCount");
  r.rejectedCount = integerMember(o, "rejectedCount");
  for (const auto& region : arrayMember(o, "approvedRegions")) r.approvedRegions.push_back(regionRecord(region));
  if (const json* m = optionalMember(o, "model")) {
    if (!m->is_object()) fail("model", "is not an object");
    try {
      // TextModelRecord reads from text, so the member is turned back into text first. Any
      // standard exception it throws is reported as a fault of "model".
      r.model = TextModelRecord::fromJSON(m->dump());
    } catch (const std::exception& e) {
      fail("model", std::string("cannot be read (") + e.what() + ")");
    }
  }
  r.textSource = optionalText(o, "textSource");
  r.modelCalibrated = optionalBoolean(o, "modelCalibrated");
  r.undecidedLeftVisible = optionalInteger(o, "undecidedLeftVisible");
  return r;
}

InventoryRecord inventoryRecord(const json& o) {
  try {
    return inventoryRecordFromJSON(o);
  } catch (const std::exception& e) {
    fail("inputInventory", std::string("cannot be read (") + e.what() + ")");
  }
}

}  // namespace

ContainerRecord containerRecordFromJSON(const json& o) {
  ContainerRecord r;
  r.format = textMember(o, "format");
  r.allowlistPassed = booleanMember(o, "allowlistPassed");
  r.unexpected = texts(o, "unexpected");
  r.extractedTextEmpty = optionalBoolean(o, "extractedTextEmpty");
  r.tagged = optionalBoolean(o, "tagged");
  r.archival = optionalBoolean(o, "archival");
  return r;
}

UnitRecord reportUnitRecordFromJSON(const json& o) {
  UnitRecord r;
  // The unit is read with the report's own helpers and not with unitRecordFromJSON, which throws
  // std::invalid_argument for an unknown kind where this goes through fail.
  const json& unit = objectMember(o, "unit");
  const std::string kindText = textMember(unit, "kind");
  auto kind = unitKindFromRaw(kindText);
  if (!kind) fail("kind", "holds unknown unit kind " + kindText);
  r.unit.kind = *kind;
  r.unit.pageIndex = optionalInteger(unit, "pageIndex");
  r.unit.pageCount = optionalInteger(unit, "pageCount");
  if (const json* d = optionalMember(unit, "renderedAtDPI")) r.unit.renderedAtDPI = number(*d, "renderedAtDPI");
  r.detection = detectionRecord(objectMember(o, "detection"));
  r.verification = verificationRecordFromJSON(objectMember(o, "verification"));
  r.verificationAfterWrite = verificationRecordFromJSON(objectMember(o, "verificationAfterWrite"));
  if (const json* c = optionalMember(o, "coverage")) r.coverage = coverageRecord(*c);
  r.viewedByReviewer = booleanMember(o, "viewedByReviewer");
  if (const json* s = optionalMember(o, "searchableText")) {
    SearchableTextRecord t;
    t.wordsRead = integerMember(*s, "wordsRead");
    t.wordsWritten = integerMember(*s, "wordsWritten");
    // Taken as stored and not worked out again from the other two counts, so the record encodes
    // back to what was signed.
    t.wordsDropped = integerMember(*s, "wordsDropped");
    t.placeholdersWritten = optionalInteger(*s, "placeholdersWritten");
    r.searchableText = t;
  }
  if (const json* t = optionalMember(o, "textLayerVerification"))
    r.textLayerVerification = verificationRecordFromJSON(*t);
  return r;
}

DocumentRecord documentRecordFromJSON(const json& d) {
  DocumentRecord doc;
  doc.documentID = textMember(d, "documentID");
  doc.inputSHA256 = optionalText(d, "inputSHA256");
  doc.outputSHA256 = textMember(d, "outputSHA256");
  doc.inputInventory = inventoryRecord(objectMember(d, "inputInventory"));
  doc.outputContainer = containerRecordFromJSON(objectMember(d, "outputContainer"));
  for (const auto& u : arrayMember(d, "units")) doc.units.push_back(reportUnitRecordFromJSON(u));
  return doc;
}

RedactionReportV3 RedactionReportV3::fromJSON(std::string_view textIn) {
  json root;
  try {
    // Syntax errors from the parser are reworded here. From this point on the root must be an
    // object, as the helpers look members up by name.
    root = json::parse(textIn.begin(), textIn.end());
  } catch (const json::exception& e) {
    throw ReportDecodingError(std::string("The report is not JSON: ") + e.what());
  }
  if (!root.is_object()) throw ReportDecodingError("The report is not a JSON object.");
  RedactionReportV3 r;
  // Kept exactly as read. Working it out again would change the text that hasValidSignature()
  // encodes and so break the check.
  r.schemaVersion = textMember(root, "schemaVersion");
  r.generatedAt = date(root, "generatedAt");
  const json& tool = objectMember(root, "tool");
  // The four texts are matched to the fields by position, so their order must follow the struct. A
  // swap would compile and mix up version, build and engine version.
  r.tool = {textMember(tool, "name"), textMember(tool, "version"), textMember(tool, "build"),
            textMember(tool, "engineVersion")};
  if (const json* p = optionalMember(root, "profile")) {
    r.profile = ProfileRecord{textMember(*p, "id"), textMember(*p, "name"), integerMember(*p, "version"),
                              booleanMember(*p, "allowUnattended")};
  }
  const json& review = objectMember(root, "review");
  const std::string mode = textMember(review, "mode");
  if (mode == "interactive") {
    r.review.mode = ReviewRecord::Interactive{integerMember(review, "pagesViewed"), integerMember(review, "pageCount")};
  } else if (mode == "unattended") {
    r.review.mode = ReviewRecord::Unattended{textMember(review, "profileID")};
  } else {
    // An unknown mode is refused. The review field would otherwise keep its default and state a
    // kind of review the report does not claim.
    fail("mode", "unknown review mode " + mode);
  }
  for (const auto& d : arrayMember(root, "documents")) r.documents.push_back(documentRecordFromJSON(d));
  if (const json* s = optionalMember(root, "reasonCodeSet")) {
    r.reasonCodeSet = ReasonCodeSetRecord{textMember(*s, "id"), textMember(*s, "name"), textMember(*s, "version"),
                                          optionalText(*s, "sha256"), optionalBoolean(*s, "isTemplate")};
  }
  for (const auto& g : arrayMember(root, "guarantees")) r.guarantees.push_back(guaranteeRecordFromJSON(g));
  r.organisation = optionalText(root, "organisation");
  if (const json* k = optionalMember(root, "keptAnyway")) {
    if (!k->is_array()) fail("keptAnyway", "is not an array");
    std::vector<KeptAnywayRecord> kept;
    // The entries are collected separately and then assigned, so an empty array gives a set but
    // empty list. That is written back as [], where an unset one is omitted.
    for (const auto& e : *k) kept.push_back({textMember(e, "documentID"), date(e, "keptAt"), textMember(e, "problem")});
    r.keptAnyway = std::move(kept);
  }
  r.pseudonymKeyWritten = optionalBoolean(root, "pseudonymKeyWritten");
  if (const json* p = optionalMember(root, "pseudonymisation")) {
    PseudonymisationRecord rec;
    rec.method = textMember(*p, "method");
    const std::string domain = textMember(*p, "domain");
    auto parsed = pseudonymisationDomainFromRaw(domain);
    if (!parsed) fail("domain", "holds unknown pseudonymisation domain " + domain);
    rec.domain = *parsed;
    rec.keyProtection = optionalText(*p, "keyProtection");
    rec.keyFileSHA256 = optionalText(*p, "keyFileSHA256");
    r.pseudonymisation = rec;
  }
  if (const json* s = optionalMember(root, "signOff"))
    r.signOff = SignOffRecord{optionalText(*s, "reviewer"), optionalText(*s, "approver")};
  if (const json* d = optionalMember(root, "disclosure")) {
    r.disclosure = DisclosureRecord{optionalText(*d, "disclosedTo"), optionalText(*d, "reference")};
  }
  r.job = optionalText(root, "job");
  if (const json* s = optionalMember(root, "signature")) {
    r.signature =
        SignatureRecord{textMember(*s, "algorithm"), textMember(*s, "publicKey"), textMember(*s, "signature")};
  }
  return r;
}

}  // namespace calverin::kit

namespace calverin::kit {

// Returns the first problem found, going through the units in order, then the container, then the
// lack of any unit. An unset result means that none was found.
std::optional<std::string> DocumentRecord::problems() const {
  for (const auto& unit : units) {
    // Page indexes start at 0 and people count from 1, so index 2 reads " on page 3". A unit
    // without an index, such as a single image, names no page.
    const std::string page = unit.unit.pageIndex ? " on page " + std::to_string(*unit.unit.pageIndex + 1) : "";
    std::vector<std::pair<const VerificationRecord*, const char*>> checks{
        {&unit.verification, "a redacted region"}, {&unit.verificationAfterWrite, "a redacted region"}};
    if (unit.textLayerVerification) checks.emplace_back(&*unit.textLayerVerification, "the searchable text layer");
    // The checks run in the order before writing, after writing, then text layer, so the earliest
    // failure in a unit is the one reported. The continue inside the switch goes on to the next
    // check.
    for (const auto& [record, label] : checks) {
      switch (record->outcome.kind) {
        case VerificationOutcome::Kind::passed:
          continue;
        case VerificationOutcome::Kind::failed: {
          // A value read outside every box is named so, not as text left in a box: it may be one
          // nobody decided, which was never redacted.
          const auto& refs = record->outcome.regions;
          // The test for an empty list is needed because all_of is true for an empty range. A
          // failure that lists no regions is reported as text remaining in the checked area.
          if (!refs.empty() &&
              std::all_of(refs.begin(), refs.end(), [](const FailedRegionRef& r) { return r.regionID.empty(); }))
            return "a value can still be read outside every box" + page;
          return "readable text remains in " + std::string(label) + page;
        }
        case VerificationOutcome::Kind::notRun:
          return "the check could not run" + page + ": " + record->outcome.reason;
      }
    }
  }
  if (!outputContainer.allowlistPassed) {
    std::string text = "the written file contains objects it should not: ";
    for (std::size_t i = 0; i < outputContainer.unexpected.size(); ++i)
      text += (i ? ", " : "") + outputContainer.unexpected[i];
    return text;
  }
  // A document without units passes through the loop untouched. This line keeps it from looking
  // free of problems, in line with allChecksPassed().
  if (units.empty()) return "the check could not run: no page was checked";
  return std::nullopt;
}

std::optional<std::string> DocumentRecord::coverageProblems() const {
  // Joins page numbers as in a sentence: {4} gives "page 4" and {1, 3, 4} gives "pages 1, 3 and
  // 4". It is called only when at least one page was collected.
  auto pagesText = [](const std::vector<std::int64_t>& pages) {
    std::string text = pages.size() == 1 ? "page " : "pages ";
    for (std::size_t i = 0; i < pages.size(); ++i)
      text += (i == 0 ? "" : i + 1 == pages.size() ? " and " : ", ") + std::to_string(pages[i]);
    return text;
  };
  std::int64_t lines = 0, patterns = 0;
  std::vector<std::int64_t> unreadPages, unsearchedPages;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto& unit = units[i];
    // A unit without a coverage record is passed over, so an unset result here does not show that
    // coverage was measured.
    if (!unit.coverage) continue;
    // Falls back to the unit's place in the list when it has no page index. The first unit is page
    // 1 either way if its index is 0.
    const std::int64_t page = unit.unit.pageIndex ? *unit.unit.pageIndex + 1 : static_cast<std::int64_t>(i) + 1;
    if (unit.coverage->unreadLineCount > 0) {
      lines += unit.coverage->unreadLineCount;
      unreadPages.push_back(page);
    }
    if (unit.coverage->patternsSkipped > 0) {
      // Adds up counts per page, so one pattern skipped on two pages counts as 2.
      patterns += unit.coverage->patternsSkipped;
      unsearchedPages.push_back(page);
    }
  }
  std::string text;
  if (lines > 0)
    text = std::to_string(lines) + (lines == 1 ? " line on " : " lines on ") + pagesText(unreadPages) +
           " could not be read";
  // The separator appears only if lines were reported too. For 2 unread lines on page 1 and 3
  // patterns on page 4: "2 lines on page 1 could not be read; 3 user patterns were not searched
  // for on page 4 (their time ran out)".
  if (patterns > 0)
    text += (text.empty() ? "" : "; ") + std::to_string(patterns) +
            (patterns == 1 ? " user pattern was" : " user patterns were") + " not searched for on " +
            pagesText(unsearchedPages) + " (their time ran out)";
  if (text.empty()) return std::nullopt;
  return text;
}

std::string ReviewRecord::summary() const {
  if (const auto* interactive = std::get_if<Interactive>(&mode))
    return "Pages viewed by the reviewer: " + std::to_string(interactive->pagesViewed) + " of " +
           std::to_string(interactive->pageCount) + ".";
  return "Applied without review, by profile " + std::get<Unattended>(mode).profileID + ".";
}

std::string escapingInvisibleCharacters(std::string_view text) {
  std::string out;
  const auto size = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < size;) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(text.data(), i, size, c);
    if (c >= 0 && isInvisibleScalar(static_cast<char32_t>(c))) {
      // The largest code point, 10FFFF, needs six digits and a terminator, so 16 bytes are enough.
      char hex[16];
      std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(c));
      out += "\\u{" + std::string(hex) + "}";
    } else {
      out.append(text.data() + start, static_cast<std::size_t>(i - start));
    }
  }
  return out;
}

RedactionReportV3::SignatureTrust RedactionReportV3::signatureTrust(
    std::span<const std::array<std::uint8_t, 32>> trustedKeys,
    std::optional<std::span<const std::uint8_t>> stored) const noexcept {
  // Either form of the message may verify. The stored bytes are tried only if the re-encoded
  // report fails, and only if the caller passed them.
  const bool valid = hasValidSignature() || (stored && hasValidSignature(*stored));
  if (!valid) return SignatureTrust::invalid;
  // The signature is known to be set here, because both checks return false without one.
  const auto key = platform::base64Decode(signature->publicKey);
  for (const auto& trusted : trustedKeys)
    if (key && std::equal(trusted.begin(), trusted.end(), key->begin(), key->end())) return SignatureTrust::trusted;
  // The report is unaltered, but its key is not in the caller's list. With an empty list, each
  // valid signature ends here.
  return SignatureTrust::unknownSigner;
}

}  // namespace calverin::kit
