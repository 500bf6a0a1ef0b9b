/*
 * Turns audit records into the plain sentences a reader sees, and rebuilds a whole report from its
 * JSON text. Decoding starts in RedactionReportV3::fromJSON, which parses once and then walks down
 * the tree through one function per record. Those functions lean on small typed readers that check
 * presence and type before taking a value. A required member that is absent, null or of the wrong
 * type ends decoding with a ReportDecodingError naming it, so the caller gets a filled report or
 * an exception. The explanation methods only read fields their record already holds.
 */
#include <calverin/kit/Audit/RedactionReport.h>

#include <calverin/platform/Iso8601.h>

#include <nlohmann/json.hpp>

namespace calverin::kit {

using nlohmann::json;

// The two texts are positional: first what a pass certifies, then what it does not.
// verificationRecord fills the same type in the same order from a stored scope, so swapping them
// here would reverse their meaning.
VerificationScope VerificationScope::standard() {
  return {"No recoverable text remains within the regions approved for redaction.",
          "That all sensitive content was detected. Detection is best-effort and may miss content, particularly "
          "names, addresses, and non-Latin text. Absence of a flag is not proof of completeness."};
}

// Only a pass uses regionCount; a failure counts the regions it lists. If three regions were
// checked and one failed, n is 1 and the text says "1 redacted region", in the singular.
std::string VerificationRecord::explanation(std::optional<std::int64_t> regionCount) const {
  switch (outcome.kind) {
    case VerificationOutcome::Kind::failed: {
      const auto n = static_cast<std::int64_t>(outcome.regions.size());
      return "Readable text found in " + std::to_string(n) + " redacted region" + (n == 1 ? "" : "s") +
             ". Do not share this file.";
    }
    case VerificationOutcome::Kind::notRun:
      return "The check could not run: " + outcome.reason + ".";
    case VerificationOutcome::Kind::passed: {
      // An unset regionCount falls back to the stored count. A supplied 0 is a value, not an
      // absence, and gives "the 0 regions that were redacted".
      const std::int64_t n = regionCount.value_or(checkedRegionCount);
      return "No readable text remains in the " + std::to_string(n) + " region" + (n == 1 ? "" : "s") + " that " +
             (n == 1 ? "was" : "were") + " redacted.";
    }
  }
  // Each case above returns, so this is reached only if kind holds a value outside the enumerators
  // handled there.
  return {};
}

// A failed allowlist is answered first, because the sentences further down promise that the file
// holds nothing beyond what they name.
std::string ContainerRecord::explanation() const {
  if (!allowlistPassed) {
    std::string text = "The file contains objects it should not: ";
    // The separator goes before each item except the first, so the items "a" and "b" read "a, b".
    for (std::size_t i = 0; i < unexpected.size(); ++i) text += (i ? ", " : "") + unexpected[i];
    return text;
  }
  // An unset flag counts as false, so a record that carries neither gets the wording for an
  // untagged, non-archival file.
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
    // Unset is taken as "no text", so the searchable-layer wording needs an explicit false.
    if (extractedTextEmpty.value_or(true)) {
      return "The file contains only page images. No metadata, annotations, attachments, scripts or text.";
    }
    return "The file contains page images and a searchable text layer read back from the redacted pages. No "
           "metadata, annotations, attachments or scripts.";
  }
  // Only archival files without tags get this far.
  std::string text = "The file contains page images";
  // Comparing the optional with false is deliberate in effect: an unset value is not equal to
  // false and adds nothing. Writing !extractedTextEmpty would test for presence instead and turn
  // the meaning round.
  if (extractedTextEmpty == false) text += ", a searchable text layer read back from the redacted pages,";
  return text + " and the PDF/A identification: a colour profile and a statement of conformance. Nothing from the "
                "original's metadata, no annotations, attachments or scripts.";
}

// The order of the tests matters: a page with no words also has none dropped, and without the
// first test it would be described as a layer covering all 0 words.
std::string SearchableTextRecord::explanation() const {
  if (wordsRead < 1) {
    return "No text could be read from this page, so there is nothing to search. A page that was redacted end to "
           "end looks like this.";
  }
  if (wordsDropped < 1) {
    return "The text layer covers all " + std::to_string(wordsWritten) + " word" + (wordsWritten == 1 ? "" : "s") +
           " read from the page.";
  }
  // The total here is the words read, not the words written: 10 read with 2 dropped gives "2 of 10
  // word(s)".
  return std::to_string(wordsDropped) + " of " + std::to_string(wordsRead) +
         " word(s) could not be written to the text layer \u2014 the standard font cannot represent them \u2014 so "
         "searching this page will not find them.";
}

std::string SearchableTextRecord::explanationWithPlaceholders() const {
  std::string text = explanation();
  // This tests presence, not the number. A stored 0 still adds the sentence, as "0 placeholders";
  // only an unset count leaves it out.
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

// The view is copied into a std::string because operator+ has no overload joining a C string
// literal to a string_view in the language versions in common use.
std::string organisationStatement(std::string_view organisation) {
  return "This report was signed with " + std::string(organisation) +
         "'s organisation key, which is the same on every computer they deploy \u2014 so a recipient who has seen "
         "one of their reports can recognise this one. It does not identify the person who made the redaction: "
         "anyone with access to that key can sign as the organisation.";
}

namespace {

// Being noreturn, this lets callers dereference a pointer, iterator or optional right after the
// check without an else branch.
[[noreturn]] void fail(const std::string& member, const std::string& what) {
  throw ReportDecodingError("The report cannot be read: member \"" + member + "\" " + what + ".");
}

// The result refers into the parsed tree, so the root must outlive it. The object test comes first
// because find on a non-object simply returns end, which would be reported as a missing member.
const json& member(const json& object, const char* key) {
  if (!object.is_object()) fail(key, "sits in something that is not an object");
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) fail(key, "is missing");
  return *it;
}

// JSON null and an absent member both give nullptr, so writers may use either for "not recorded".
const json* optionalMember(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// Checks a value already in hand, such as an array element; key serves only the error message.
std::string text(const json& value, const char* key) {
  if (!value.is_string()) fail(key, "is not a string");
  return value.get<std::string>();
}
// The unused int picks this overload, which looks the member up first. Without it the signature
// would be the same as the one above, and calls could not say whether they pass the value or its
// parent.
std::string text(const json& object, const char* key, int) { return text(member(object, key), key); }
// Optional refers to presence only. A member that is there with the wrong type still fails instead
// of being read as unset.
std::optional<std::string> optionalText(const json& object, const char* key) {
  const json* v = optionalMember(object, key);
  if (!v) return std::nullopt;
  return text(*v, key);
}
// The parser stores 3.0 as floating point, so it is refused here although its value is whole.
std::int64_t integer(const json& value, const char* key) {
  if (!value.is_number_integer()) fail(key, "is not an integer");
  return value.get<std::int64_t>();
}
std::int64_t integer(const json& object, const char* key, int) { return integer(member(object, key), key); }
std::optional<std::int64_t> optionalInteger(const json& object, const char* key) {
  const json* v = optionalMember(object, key);
  if (!v) return std::nullopt;
  return integer(*v, key);
}
// Takes integers as well as fractions, so 1 and 1.0 both pass.
double number(const json& value, const char* key) {
  if (!value.is_number()) fail(key, "is not a number");
  return value.get<double>();
}
bool boolean(const json& value, const char* key) {
  if (!value.is_boolean()) fail(key, "is not true or false");
  return value.get<bool>();
}
bool boolean(const json& object, const char* key, int) { return boolean(member(object, key), key); }
std::optional<bool> optionalBoolean(const json& object, const char* key) {
  const json* v = optionalMember(object, key);
  if (!v) return std::nullopt;
  return boolean(*v, key);
}
const json& array(const json& object, const char* key) {
  const json& v = member(object, key);
  if (!v.is_array()) fail(key, "is not an array");
  return v;
}
const json& object(const json& parent, const char* key) {
  const json& v = member(parent, key);
  if (!v.is_object()) fail(key, "is not an object");
  return v;
}
// Elements have no key of their own, so a bad one is reported under the name of the array.
std::vector<std::string> texts(const json& parent, const char* key) {
  std::vector<std::string> out;
  for (const auto& v : array(parent, key)) out.push_back(text(v, key));
  return out;
}
// The member must be a string first and then parse as ISO 8601; each failure has its own message.
ReportTime date(const json& parent, const char* key) {
  auto parsed = platform::iso8601::parse(text(parent, key, 0));
  if (!parsed) fail(key, "is not a date");
  return *parsed;
}

// Shared by the checks before and after writing and by the one for the text layer, so a change in
// the accepted shape affects all three.
VerificationRecord verificationRecord(const json& o) {
  VerificationRecord r;
  const json& outcome = object(o, "outcome");
  // The name repeats one level down: the outer "outcome" is an object, and its own "outcome"
  // string selects the case, as in {"outcome": {"outcome": "notRun", "reason": "..."}}. Only a
  // failure needs regions and only notRun needs a reason.
  const std::string kind = text(outcome, "outcome", 0);
  if (kind == "passed") {
    r.outcome = VerificationOutcome::passed();
  } else if (kind == "failed") {
    std::vector<FailedRegionRef> regions;
    for (const auto& f : array(outcome, "regions")) regions.push_back({text(f, "regionID", 0), text(f, "category", 0)});
    r.outcome = VerificationOutcome::failed(std::move(regions));
  } else if (kind == "notRun") {
    r.outcome = VerificationOutcome::notRun(text(outcome, "reason", 0));
  } else {
    // An unknown word is refused, since a default could present an unread result as a pass.
    fail("outcome", "holds unknown outcome " + kind);
  }
  const json& scope = object(o, "scope");
  r.scope = {text(scope, "certifies", 0), text(scope, "doesNotCertify", 0)};
  r.recognitionLanguages = texts(o, "recognitionLanguages");
  r.checkedRegionCount = integer(o, "checkedRegionCount", 0);
  return r;
}

// The shared decoder may throw other exception types. Rewrapping them keeps the promise that a bad
// report surfaces as ReportDecodingError, with the inner message in brackets.
CoverageRecord coverageRecord(const json& o) {
  try {
    return coverageRecordFromJSON(o);
  } catch (const std::exception& e) {
    fail("coverage", std::string("cannot be read (") + e.what() + ")");
  }
}

ContainerRecord containerRecord(const json& o) {
  ContainerRecord r;
  r.format = text(o, "format", 0);
  r.allowlistPassed = boolean(o, "allowlistPassed", 0);
  r.unexpected = texts(o, "unexpected");
  // These stay unset when absent instead of becoming false, leaving the choice of a default to
  // ContainerRecord::explanation.
  r.extractedTextEmpty = optionalBoolean(o, "extractedTextEmpty");
  r.tagged = optionalBoolean(o, "tagged");
  r.archival = optionalBoolean(o, "archival");
  return r;
}

ApprovedRegionRecord regionRecord(const json& o) {
  ApprovedRegionRecord r;
  r.id = text(o, "id", 0);
  r.category = text(o, "category", 0);
  for (const auto& n : array(o, "bounds")) r.bounds.push_back(number(n, "bounds"));
  r.reasonCode = optionalText(o, "reasonCode");
  // The source is required and must be a known value. decidedBy may be absent, but once present it
  // is held to the same test.
  auto source = regionSourceFromRaw(text(o, "source", 0));
  if (!source) fail("source", "is not a region source");
  r.source = *source;
  if (auto decided = optionalText(o, "decidedBy")) {
    auto origin = decisionOriginFromRaw(*decided);
    if (!origin) fail("decidedBy", "is not a decision origin");
    r.decidedBy = origin;
  }
  r.label = optionalText(o, "label");
  r.handling = optionalText(o, "handling");
  return r;
}

DetectionRecord detectionRecord(const json& o) {
  DetectionRecord r;
  const json& counts = object(o, "countsByCategory");
  // nlohmann::json keeps object keys in a sorted map, so the categories arrive in key order,
  // whatever their order in the text.
  for (const auto& [k, v] : counts.items()) r.countsByCategory.emplace_back(k, integer(v, "countsByCategory"));
  r.approvedCount = integer(o, "approvedCount", 0);
  r.rejectedCount = integer(o, "rejectedCount", 0);
  for (const auto& region : array(o, "approvedRegions")) r.approvedRegions.push_back(regionRecord(region));
  if (const json* m = optionalMember(o, "model")) {
    // Checked here so the error names "model" and not the first member looked up inside it.
    if (!m->is_object()) fail("model", "is not an object");
    TextModelRecord model;
    model.id = text(*m, "id", 0);
    model.sha256 = text(*m, "sha256", 0);
    // Absent becomes an empty string, so the record cannot tell it from one stored as empty.
    model.calibrationVersion = optionalText(*m, "calibrationVersion").value_or("");
    // When absent, the field keeps the value that TextModelRecord starts with.
    if (const json* p = optionalMember(*m, "operatingPoint")) model.operatingPoint = number(*p, "operatingPoint");
    r.model = model;
  }
  r.textSource = optionalText(o, "textSource");
  r.modelCalibrated = optionalBoolean(o, "modelCalibrated");
  r.undecidedLeftVisible = optionalInteger(o, "undecidedLeftVisible");
  return r;
}

// Both verification and verificationAfterWrite are required, while coverage, searchable text and
// the text-layer check may be absent and then stay unset.
UnitRecord unitRecord(const json& o) {
  UnitRecord r;
  const json& unit = object(o, "unit");
  auto kind = unitKindFromRaw(text(unit, "kind", 0));
  if (!kind) fail("kind", "is not a unit kind");
  r.unit.kind = *kind;
  r.unit.pageIndex = optionalInteger(unit, "pageIndex");
  r.unit.pageCount = optionalInteger(unit, "pageCount");
  if (const json* d = optionalMember(unit, "renderedAtDPI")) r.unit.renderedAtDPI = number(*d, "renderedAtDPI");
  r.detection = detectionRecord(object(o, "detection"));
  r.verification = verificationRecord(object(o, "verification"));
  r.verificationAfterWrite = verificationRecord(object(o, "verificationAfterWrite"));
  if (const json* c = optionalMember(o, "coverage")) r.coverage = coverageRecord(*c);
  r.viewedByReviewer = boolean(o, "viewedByReviewer", 0);
  if (const json* s = optionalMember(o, "searchableText")) {
    // Built completely before it is assigned, and all three word counts are required as soon as
    // the object is present.
    SearchableTextRecord t;
    t.wordsRead = integer(*s, "wordsRead", 0);
    t.wordsWritten = integer(*s, "wordsWritten", 0);
    t.wordsDropped = integer(*s, "wordsDropped", 0);
    t.placeholdersWritten = optionalInteger(*s, "placeholdersWritten");
    r.searchableText = t;
  }
  if (const json* t = optionalMember(o, "textLayerVerification")) r.textLayerVerification = verificationRecord(*t);
  return r;
}

// Follows the same rewrapping as coverageRecord, under the name "inputInventory".
InventoryRecord inventoryRecord(const json& o) {
  try {
    return inventoryRecordFromJSON(o);
  } catch (const std::exception& e) {
    fail("inputInventory", std::string("cannot be read (") + e.what() + ")");
  }
}

// Each spelling maps to one enumerator, and an unknown one fails, because how a claim was
// established is part of what the report asserts.
GuaranteeRecord guaranteeRecord(const json& o) {
  GuaranteeRecord g;
  g.id = text(o, "id", 0);
  g.claim = text(o, "claim", 0);
  const std::string by = text(o, "establishedBy", 0);
  if (by == "construction") g.establishedBy = GuaranteeRecord::Establishment::construction;
  else if (by == "runtime-read-back") g.establishedBy = GuaranteeRecord::Establishment::runtimeReadBack;
  else if (by == "build-time-audit") g.establishedBy = GuaranteeRecord::Establishment::buildTimeAudit;
  else fail("establishedBy", "is not a known establishment");
  g.holds = boolean(o, "holds", 0);
  return g;
}

}  // namespace

// Members that no reader asks for at this level are ignored. The signature is copied as text and
// not checked against the content here, so a successful return says nothing about authenticity.
RedactionReportV3 RedactionReportV3::fromJSON(std::string_view textIn) {
  json root;
  try {
    // Only syntax errors are caught here. Later problems of content come from the readers, which
    // already throw the right type.
    root = json::parse(textIn.begin(), textIn.end());
  } catch (const json::exception& e) {
    throw ReportDecodingError(std::string("The report is not JSON: ") + e.what());
  }
  if (!root.is_object()) throw ReportDecodingError("The report is not a JSON object.");
  RedactionReportV3 r;
  r.schemaVersion = text(root, "schemaVersion", 0);
  r.generatedAt = date(root, "generatedAt");
  const json& tool = object(root, "tool");
  r.tool = {text(tool, "name", 0), text(tool, "version", 0), text(tool, "build", 0), text(tool, "engineVersion", 0)};
  if (const json* p = optionalMember(root, "profile")) {
    r.profile = ProfileRecord{text(*p, "id", 0), text(*p, "name", 0), integer(*p, "version", 0),
                              boolean(*p, "allowUnattended", 0)};
  }
  const json& review = object(root, "review");
  const std::string mode = text(review, "mode", 0);
  // The mode decides which members are required: page counts for an interactive review, a profile
  // ID for an unattended one.
  if (mode == "interactive") {
    r.review.mode = ReviewRecord::Interactive{integer(review, "pagesViewed", 0), integer(review, "pageCount", 0)};
  } else if (mode == "unattended") {
    r.review.mode = ReviewRecord::Unattended{text(review, "profileID", 0)};
  } else {
    fail("mode", "holds unknown review mode " + mode);
  }
  // An empty array is accepted; a missing one is not.
  for (const auto& d : array(root, "documents")) {
    DocumentRecord doc;
    doc.documentID = text(d, "documentID", 0);
    doc.inputSHA256 = optionalText(d, "inputSHA256");
    doc.outputSHA256 = text(d, "outputSHA256", 0);
    doc.inputInventory = inventoryRecord(object(d, "inputInventory"));
    doc.outputContainer = containerRecord(object(d, "outputContainer"));
    for (const auto& u : array(d, "units")) doc.units.push_back(unitRecord(u));
    r.documents.push_back(std::move(doc));
  }
  if (const json* s = optionalMember(root, "reasonCodeSet")) {
    // This version is text, whereas the profile's version above is an integer, so the two are not
    // interchangeable in the JSON.
    r.reasonCodeSet = ReasonCodeSetRecord{text(*s, "id", 0), text(*s, "name", 0), text(*s, "version", 0),
                                          optionalText(*s, "sha256"), optionalBoolean(*s, "isTemplate")};
  }
  for (const auto& g : array(root, "guarantees")) r.guarantees.push_back(guaranteeRecord(g));
  r.organisation = optionalText(root, "organisation");
  if (const json* k = optionalMember(root, "keptAnyway")) {
    // array() would demand that the member exist, so the type is tested by hand. An empty list
    // still sets the optional, which keeps "none listed" distinct from "not recorded".
    if (!k->is_array()) fail("keptAnyway", "is not an array");
    std::vector<KeptAnywayRecord> kept;
    for (const auto& e : *k) kept.push_back({text(e, "documentID", 0), date(e, "keptAt"), text(e, "problem", 0)});
    r.keptAnyway = std::move(kept);
  }
  r.pseudonymKeyWritten = optionalBoolean(root, "pseudonymKeyWritten");
  if (const json* p = optionalMember(root, "pseudonymisation")) {
    PseudonymisationRecord rec;
    rec.method = text(*p, "method", 0);
    const std::string domain = text(*p, "domain", 0);
    // Domain is a closed set with no default, like the establishment of a guarantee.
    if (domain == "document") rec.domain = PseudonymisationRecord::Domain::document;
    else if (domain == "batch") rec.domain = PseudonymisationRecord::Domain::batch;
    else if (domain == "run") rec.domain = PseudonymisationRecord::Domain::run;
    else fail("domain", "is not a pseudonymisation domain");
    rec.keyProtection = optionalText(*p, "keyProtection");
    rec.keyFileSHA256 = optionalText(*p, "keyFileSHA256");
    r.pseudonymisation = rec;
  }
  if (const json* s = optionalMember(root, "signOff")) r.signOff = SignOffRecord{optionalText(*s, "reviewer"), optionalText(*s, "approver")};
  if (const json* d = optionalMember(root, "disclosure")) {
    r.disclosure = DisclosureRecord{optionalText(*d, "disclosedTo"), optionalText(*d, "reference")};
  }
  r.job = optionalText(root, "job");
  if (const json* s = optionalMember(root, "signature")) {
    r.signature = SignatureRecord{text(*s, "algorithm", 0), text(*s, "publicKey", 0), text(*s, "signature", 0)};
  }
  return r;
}

// nlohmann::json finds this overload by argument-dependent lookup, so it must stay in the
// namespace of the record.
void to_json(json& out, const ReasonCodeSetRecord& record) {
  out = json::object();
  out["id"] = record.id;
  out["name"] = record.name;
  out["version"] = record.version;
  // Unset values are left out instead of being written as null; fromJSON reads the gap back as
  // unset.
  if (record.sha256) out["sha256"] = *record.sha256;
  if (record.isTemplate) out["isTemplate"] = *record.isTemplate;
}

}  // namespace calverin::kit
