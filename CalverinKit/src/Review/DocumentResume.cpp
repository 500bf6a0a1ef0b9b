/*
 * Saves the state of a document review and restores it later. The JSON functions convert a
 * snapshot with its units and entries, and SealedStore keeps the result under an identifier
 * derived from the document's hash and a salt held in the keyring. Saving, loading and removing
 * all pass through store and recordID, so they reach the same record only while the hash and the
 * salt stay the same. Decoding is strict about required members and leaves absent optional ones
 * unset. Clean-up by age and full deletion work on the whole directory and need no document hash.
 */
#include "calverin/kit/Review/DocumentResume.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "calverin/kit/Records/Coding.h"

namespace calverin::kit {

using nlohmann::json;

namespace {

// Midnight UTC on 1 January 2001, in Unix seconds; stored dates count from here.
constexpr double kReferenceDateUnix = 978307200.0;
// Seconds either side of the reference date that a saved review may name (about 1747 to 2254).
constexpr double kLatestReferenceSeconds = 8.0e9;

// These words are the stored form. Decoding compares against this same function, so changing one
// makes existing saved reviews that contain it unreadable.
std::string_view decisionText(Decision decision) {
  switch (decision) {
    case Decision::undecided:
      return "undecided";
    case Decision::approved:
      return "approved";
    case Decision::rejected:
      return "rejected";
  }
  return "undecided";
}

Decision decisionFromText(const json& value) {
  const std::string text = value.get<std::string>();
  for (Decision d : {Decision::undecided, Decision::approved, Decision::rejected})
    if (decisionText(d) == text) return d;
  throw DecodingError("unknown decision \"" + text + "\"");
}

// Only an absent key leaves the optional untouched; a key that is present goes through T's
// conversion even if it holds null.
template <typename T>
void readOptional(const json& object, const char* key, std::optional<T>& out) {
  if (object.contains(key)) out = object.at(key).get<T>();
}

// An unset value is left out rather than written as null, which is the form readOptional takes as
// unset.
template <typename T>
void writeOptional(json& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

// Checks that the key exists, not what it holds; a wrong type surfaces in the caller's get. The
// result refers into the object passed in.
const json& required(const json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) throw DecodingError(std::string("missing \"") + key + "\"");
  return object.at(key);
}

}  // namespace

double secondsSinceReferenceDate(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  return duration_cast<duration<double>>(time.time_since_epoch()).count() - kReferenceDateUnix;
}

// The inverse of secondsSinceReferenceDate, down to the clock's resolution. The cast to clock
// ticks can overflow for far dates, so a value from outside needs its range checked first.
std::chrono::system_clock::time_point fromReferenceDateSeconds(double seconds) {
  using namespace std::chrono;
  return system_clock::time_point(
      duration_cast<system_clock::duration>(duration<double>(seconds + kReferenceDateUnix)));
}

DocumentResume::Entry::Entry(std::string category, detect::Rect bounds, Decision decision,
                             std::optional<std::string> reasonCode, bool manual, std::optional<DecisionOrigin> origin,
                             std::optional<bool> marksText, std::optional<Handling> handling,
                             std::optional<std::string> placeholderName, std::optional<std::vector<int>> attachedTo)
    : category(std::move(category)),
      decision(decision),
      reasonCode(std::move(reasonCode)),
      manual(manual),
      origin(origin),
      marksText(marksText),
      handling(handling),
      placeholderName(std::move(placeholderName)),
      attachedTo(std::move(attachedTo)) {
  // Stored with the corner and size standardized, so a rectangle drawn backwards is saved in the
  // same form as one drawn forwards.
  const detect::Rect r = bounds.standardized();
  this->bounds = {r.x, r.y, r.width, r.height};
}

// Decoding accepts a bounds list of any length, so the count is checked here before the four
// elements are read.
detect::Rect DocumentResume::Entry::rect() const {
  if (bounds.size() != 4) return {};
  return {bounds[0], bounds[1], bounds[2], bounds[3]};
}

// A handling mode is enough by itself. Otherwise one entry must be manual, decided, or carry a
// handling, a placeholder name or attachments; viewed units and a reason code alone do not count.
bool DocumentResume::Snapshot::hasWork() const {
  if (handlingMode) return true;
  for (const auto& unit : units)
    for (const auto& e : unit.entries)
      if (e.manual || e.decision != Decision::undecided || e.handling || e.placeholderName || e.attachedTo) return true;
  return false;
}

// Counts approved and rejected entries alike. It can be 0 while hasWork is true, for instance with
// one manual entry still undecided.
int DocumentResume::Snapshot::decidedCount() const {
  int count = 0;
  for (const auto& unit : units)
    for (const auto& e : unit.entries)
      if (e.decision != Decision::undecided) ++count;
  return count;
}

void to_json(json& out, const DocumentResume::Entry& entry) {
  out = json{{"category", entry.category},
             {"bounds", entry.bounds},
             {"decision", std::string(decisionText(entry.decision))},
             {"manual", entry.manual}};
  writeOptional(out, "reasonCode", entry.reasonCode);
  writeOptional(out, "origin", entry.origin);
  writeOptional(out, "marksText", entry.marksText);
  writeOptional(out, "handling", entry.handling);
  writeOptional(out, "placeholderName", entry.placeholderName);
  writeOptional(out, "attachedTo", entry.attachedTo);
}

// Decodes into a local and moves it over at the end, so an exception leaves the caller's entry as
// it was.
void from_json(const json& in, DocumentResume::Entry& entry) {
  DocumentResume::Entry e;
  e.category = required(in, "category").get<std::string>();
  e.bounds = required(in, "bounds").get<std::vector<double>>();
  e.decision = decisionFromText(required(in, "decision"));
  e.manual = required(in, "manual").get<bool>();
  readOptional(in, "reasonCode", e.reasonCode);
  readOptional(in, "origin", e.origin);
  readOptional(in, "marksText", e.marksText);
  readOptional(in, "handling", e.handling);
  readOptional(in, "placeholderName", e.placeholderName);
  readOptional(in, "attachedTo", e.attachedTo);
  entry = std::move(e);
}

// An entry list is always written, even when empty, because reading requires the member.
void to_json(json& out, const DocumentResume::Unit& unit) {
  out = json{{"index", unit.index}, {"viewed", unit.viewed}, {"entries", unit.entries}};
}

void from_json(const json& in, DocumentResume::Unit& unit) {
  DocumentResume::Unit u;
  u.index = required(in, "index").get<int>();
  u.viewed = required(in, "viewed").get<bool>();
  u.entries = required(in, "entries").get<std::vector<DocumentResume::Entry>>();
  unit = std::move(u);
}

void to_json(json& out, const DocumentResume::Snapshot& s) {
  out = json{{"documentName", s.documentName},
             {"savedAt", secondsSinceReferenceDate(s.savedAt)},
             {"profileID", s.profileID},
             {"profileVersion", s.profileVersion},
             {"pageCount", s.pageCount},
             {"currentIndex", s.currentIndex},
             {"units", s.units}};
  writeOptional(out, "defaultReasonCode", s.defaultReasonCode);
  writeOptional(out, "reasonCodeSetID", s.reasonCodeSetID);
  // An unset rule map leaves the member out, while an empty map is written as an empty object, so
  // the two stay distinct after loading.
  if (s.categoryRules) {
    json rules = json::object();
    for (const auto& [category, action] : *s.categoryRules) rules[category] = std::string(rawValue(action));
    out["categoryRules"] = std::move(rules);
  }
  writeOptional(out, "handlingMode", s.handlingMode);
  writeOptional(out, "hybridDefault", s.hybridDefault);
}

// Fills a local first, so a failed decode does not leave a half-read snapshot behind.
void from_json(const json& in, DocumentResume::Snapshot& snapshot) {
  try {
    DocumentResume::Snapshot s;
    s.documentName = required(in, "documentName").get<std::string>();
    // The range is tested before the conversion to clock time, where a huge number would overflow.
    // The test is phrased as "not within" so that NaN, for which every such comparison is false,
    // is refused too.
    const double savedAt = required(in, "savedAt").get<double>();
    // The clock holds about 1678 to 2262: a date outside that is no date this app wrote.
    if (!(std::abs(savedAt) <= kLatestReferenceSeconds))
      throw DecodingError("saved review: \"savedAt\" is out of range");
    s.savedAt = fromReferenceDateSeconds(savedAt);
    s.profileID = required(in, "profileID").get<std::string>();
    s.profileVersion = required(in, "profileVersion").get<int>();
    s.pageCount = required(in, "pageCount").get<int>();
    s.currentIndex = required(in, "currentIndex").get<int>();
    readOptional(in, "defaultReasonCode", s.defaultReasonCode);
    readOptional(in, "reasonCodeSetID", s.reasonCodeSetID);
    if (in.contains("categoryRules")) {
      std::map<std::string, ReviewRules::Action> rules;
      for (const auto& [category, action] : in.at("categoryRules").items()) {
        auto parsed = reviewRulesActionFromRaw(action.get<std::string>());
        // One unknown action rejects the whole snapshot instead of dropping that rule unnoticed.
        if (!parsed) throw DecodingError("unknown category action");
        rules[category] = *parsed;
      }
      s.categoryRules = std::move(rules);
    }
    readOptional(in, "handlingMode", s.handlingMode);
    readOptional(in, "hybridDefault", s.hybridDefault);
    s.units = required(in, "units").get<std::vector<DocumentResume::Unit>>();
    snapshot = std::move(s);
  } catch (const json::exception& e) {
    // Type errors raised by the JSON library in any nested unit or entry come out as
    // DecodingError, the same type that the explicit checks throw.
    throw DecodingError(std::string("saved review: ") + e.what());
  }
}

DocumentResume::DocumentResume(SealedStore::Environment environment) : environment_(std::move(environment)) {}

std::string DocumentResume::documentHash(platform::ByteView bytes) {
  return platform::hexEncode(platform::crypto::sha256(bytes));
}

// The identifier is an HMAC of the document hash keyed with the salt, so it cannot be worked out
// from the document alone. It is repeatable only while the salt stays in the keyring: with a new
// salt, earlier records are no longer found under their document.
std::string DocumentResume::recordID(const std::string& documentHash) const {
  auto salt = readKeyringKey(*environment_.secrets, service, saltAccount);
  if (!salt) {
    // First use creates the salt. Since every path through store comes here, even a load or a
    // remove can write to the keyring.
    platform::SecureBytes fresh(32);
    platform::crypto::fillRandom(fresh.data(), fresh.size());
    try {
      environment_.secrets->set(service, saltAccount, fresh.view());
    } catch (const platform::SecretStoreError&) {
      // Going on with a salt that was not stored would give an identifier that no later call could
      // compute again.
      throw ResumeError(ResumeError::Kind::keychainUnavailable);
    }
    salt = std::move(fresh);
  }
  // The HMAC runs over the characters of the hash string as given, not over decoded bytes, so the
  // same hash in upper-case hex would name another record.
  const platform::ByteView message(reinterpret_cast<const std::uint8_t*>(documentHash.data()), documentHash.size());
  return platform::hexEncode(platform::crypto::hmacSha256(salt->view(), message));
}

SealedStore DocumentResume::store(const std::string& documentHash) const {
  return SealedStore(service, recordID(documentHash), directory, environment_);
}

void DocumentResume::save(const Snapshot& snapshot, const std::string& documentHash) const {
  store(documentHash).save(snapshot);
}

std::optional<DocumentResume::Snapshot> DocumentResume::load(const std::string& documentHash) const {
  return store(documentHash).load<Snapshot>();
}

// Declared noexcept, and recordID can throw, so everything has to be caught here or the program
// would terminate.
void DocumentResume::remove(const std::string& documentHash) const noexcept {
  try {
    store(documentHash).remove();
  } catch (...) {
    // Nothing to report: a locked keyring leaves the record for a later sweep.
  }
}

void DocumentResume::removeExpired() const noexcept {
  try {
    SealedStore::sweep(directory, service, keepDays, environment_);
  } catch (...) {}
}

DeletionReceipt DocumentResume::removeAll() const {
  // Passes -1 where removeExpired passes keepDays; the receipt below is built from what this sweep
  // reports.
  const auto removed = SealedStore::sweep(directory, service, -1, environment_);
  DeletionReceipt receipt;
  receipt.kind = DeletionReceipt::Kind::savedReviews;
  receipt.count = static_cast<std::int64_t>(removed.size());
  receipt.deletedAt = std::chrono::system_clock::now();
  // With nothing to remove, all_of over the empty list is true, so the receipt shows a count of 0
  // with both parts marked as done.
  const bool keys = std::all_of(removed.begin(), removed.end(), [](const auto& r) { return r.keyRemoved; });
  // The directory is listed again after the sweep, so a record still present there keeps the file
  // part false even if each reported removal succeeded.
  const bool files = std::all_of(removed.begin(), removed.end(), [](const auto& r) { return r.fileRemoved; }) &&
                     SealedStore::ids(directory, environment_).empty();
  receipt.items = {{DeletionReceipt::Item::Part::key, keys}, {DeletionReceipt::Item::Part::file, files}};
  return receipt;
}

std::vector<std::chrono::system_clock::time_point> DocumentResume::storedFiles() const {
  auto dates = SealedStore::modificationDates(directory, environment_);
  // Oldest first.
  std::sort(dates.begin(), dates.end());
  return dates;
}

std::size_t DocumentResume::storedCount() const { return SealedStore::ids(directory, environment_).size(); }

}  // namespace calverin::kit
