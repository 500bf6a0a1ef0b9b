/*
 * Parses, checks, serialises and fingerprints sets of reason codes, and resolves the wording of a
 * code for a language. JSON text enters through fromJSON, which checks shape and types; problems()
 * judges the content separately, so a set that parses can still have problems. Output runs through
 * the toJSON helpers, and the compact form feeds sha256(), whose result reportRecord puts into the
 * report once it has confirmed that the used codes belong to the set. Folder loading chains
 * shipped(), loadFolder, read and fromJSON, and one file that does not parse ends the whole load
 * with an exception.
 */
#include <calverin/kit/Evidence/ReasonCodeSet.h>

#include <calverin/platform/AsciiText.h>
#include <calverin/platform/Crypto.h>
#include <calverin/platform/FileWriter.h>
#include <calverin/platform/Resources.h>
#include <calverin/platform/Text.h>

#include <nlohmann/json.hpp>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace calverin::kit {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Tries the exact key, then the first two characters, then "en". With the keys "de" and "en",
// "de-AT" finds the "de" text and "fr" finds the "en" text. An entry that exists but is empty
// counts as found, so the search does not go on past it.
std::optional<std::string> lookUp(const std::map<std::string, std::string>& map, std::string_view language) {
  if (auto it = map.find(std::string(language)); it != map.end()) return it->second;
  // First two characters (the whole language when shorter), counted as characters, not bytes.
  const icu::UnicodeString u = platform::text::toUtf16(language);
  // moveIndex32 steps over a surrogate pair as one character and stops at the end of the string,
  // so a shorter language yields itself.
  const std::string two = platform::text::toUtf8(u.tempSubString(0, u.moveIndex32(0, 2)));
  if (auto it = map.find(two); it != map.end()) return it->second;
  if (auto it = map.find("en"); it != map.end()) return it->second;
  return std::nullopt;
}

// Absent explanations leave the key out instead of writing null, and an empty map is written as an
// empty object, so the two stay distinct in the fingerprinted text.
json toJSON(const ReasonCode& c) {
  json o = json::object();
  o["code"] = c.code;
  o["labels"] = c.labels;
  if (c.explanations) o["explanations"] = *c.explanations;
  return o;
}

// The json type keeps object keys sorted, so the order of these assignments does not affect the
// text. The codes array keeps its own order, so moving a code changes the fingerprint.
json toJSON(const ReasonCodeSet& s) {
  json o = json::object();
  o["id"] = s.id;
  o["name"] = s.name;
  o["version"] = s.version;
  o["jurisdiction"] = s.jurisdiction;
  o["isTemplate"] = s.isTemplate;
  json codes = json::array();
  for (const auto& c : s.codes) codes.push_back(toJSON(c));
  o["codes"] = std::move(codes);
  return o;
}

// Being noreturn, it ends the parse, which is why callers use an iterator straight after their
// check. The full stop is added here, so messages are passed without one.
[[noreturn]] void bad(const std::string& what) { throw ReasonCodeSetError("Not a reason-code set: " + what + "."); }

std::string requiredString(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) bad(std::string("\"") + key + "\" is missing or not text");
  return it->get<std::string>();
}

// An empty object gives an empty map. A single value that is not text, null included, rejects the
// whole map.
std::map<std::string, std::string> stringMap(const json& v, const char* key) {
  if (!v.is_object()) bad(std::string("\"") + key + "\" is not an object");
  std::map<std::string, std::string> out;
  for (const auto& [k, value] : v.items()) {
    if (!value.is_string()) bad(std::string("a value of \"") + key + "\" is not text");
    out[k] = value.get<std::string>();
  }
  return out;
}

}  // namespace

// Falls back to the code itself when the lookup finds no entry, English included.
std::string ReasonCode::label(std::string_view language) const {
  if (auto found = lookUp(labels, language)) return *found;
  return code;
}

// Empty in two cases: the code has no explanations at all, or none of the fallback languages has
// an entry.
std::optional<std::string> ReasonCode::explanation(std::string_view language) const {
  if (!explanations) return std::nullopt;
  return lookUp(*explanations, language);
}

// Walks the code one user-perceived character at a time and stops at the first outside the set. An
// empty code has nothing to reject and gives true; a break iterator that cannot be created gives
// false.
bool ReasonCode::isDrawable(std::string_view code) {
  // Whole user-perceived characters: a drawable letter followed by a combining mark is one
  // character that is not in the set.
  const icu::UnicodeString u = platform::text::toUtf16(code);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return false;
  it->setText(u);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    // Offsets count UTF-16 units, so this also turns away surrogate pairs. After it, charAt(start)
    // is known to be the entire character.
    if (end - start != 1) return false;
    const char16_t c = u.charAt(start);
    const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'(' ||
                    c == u')' || c == u'.' || c == u'-' || c == u'_' || c == u' ';
    if (!ok) return false;
  }
  return true;
}

std::string ReasonCodeSet::Problem::description() const {
  switch (kind) {
    case Kind::duplicateCodes:
      return "Two codes share an identifier: " + platform::text::joined(codes, ", ") +
             ". A redaction log has one row per box, and a duplicate makes two rows indistinguishable.";
    case Kind::undrawable:
      return "These cannot be drawn inside a box: " + platform::text::joined(codes, ", ") +
             ". Use letters, digits, and ().-_ only \u2014 a label the verification pass cannot read back is "
             "reported as recoverable text.";
    case Kind::unlabelled:
      return "These have no label in any language: " + platform::text::joined(codes, ", ") +
             ". The code is what is drawn; the label is what the reviewer chooses by.";
    case Kind::noCodes:
      return "The set contains no codes.";
    case Kind::missingIdentifier:
      return "The set needs an id, a name and a jurisdiction.";
  }
  return {};
}

// A missing setID selects the message about having no set. The base class is initialised first, so
// the message is built before code and setID are moved into the members.
ReasonCodeSet::CodeNotInSet::CodeNotInSet(std::string code, std::optional<std::string> setID)
    : std::runtime_error(setID
                             ? "The reason code \u201C" + code + "\u201D is not in the set \u201C" + *setID +
                                   "\u201D. A report can name only one set, so every box has to take its code from it."
                             : "The reason code \u201C" + code +
                                   "\u201D was applied without a reason-code set, so the report could not say where "
                                   "it came from. Choose a set first."),
      code_(std::move(code)),
      setID_(std::move(setID)) {}

// Collects the problems instead of stopping at the first, in a fixed order: missing identifier, no
// codes, duplicates, undrawable, unlabelled. An empty result means none was found.
std::vector<ReasonCodeSet::Problem> ReasonCodeSet::problems() const {
  std::vector<Problem> out;
  if (id.empty() || name.empty() || jurisdiction.empty()) out.push_back({Problem::Kind::missingIdentifier, {}});
  if (codes.empty()) out.push_back({Problem::Kind::noCodes, {}});
  std::map<std::string, int> counts;
  // Counting in a map lists a repeated code once, in sorted order: A-1, B-2, A-1 reports just A-1.
  // The comparison is exact, so "a-1" and "A-1" are different codes.
  for (const auto& c : codes) ++counts[c.code];
  std::vector<std::string> duplicates;
  for (const auto& [code, n] : counts) {
    if (n >= 2) duplicates.push_back(code);
  }
  if (!duplicates.empty()) out.push_back({Problem::Kind::duplicateCodes, duplicates});
  std::vector<std::string> undrawable;
  std::vector<std::string> unlabelled;
  for (const auto& c : codes) {
    if (!ReasonCode::isDrawable(c.code)) undrawable.push_back(c.code);
    // One non-empty label in any language is enough.
    const bool labelled =
        std::any_of(c.labels.begin(), c.labels.end(), [](const auto& kv) { return !kv.second.empty(); });
    if (!labelled) unlabelled.push_back(c.code);
  }
  std::sort(undrawable.begin(), undrawable.end());
  std::sort(unlabelled.begin(), unlabelled.end());
  if (!undrawable.empty()) out.push_back({Problem::Kind::undrawable, undrawable});
  if (!unlabelled.empty()) out.push_back({Problem::Kind::unlabelled, unlabelled});
  return out;
}

// Returns the first match or null. The pointer aims into codes, so it must not be kept across a
// change to that vector or beyond the life of the set.
const ReasonCode* ReasonCodeSet::code(std::string_view wanted) const {
  for (const auto& c : codes) {
    if (c.code == wanted) return &c;
  }
  return nullptr;
}

// The strict handler makes text that is not valid UTF-8 throw instead of being replaced. These
// exact bytes are what sha256() hashes, so a change of layout here would change the fingerprint of
// existing sets.
std::string ReasonCodeSet::compactJSON() const {
  try {
    return toJSON(*this).dump(-1, ' ', false, json::error_handler_t::strict);
  } catch (const json::exception& e) {
    throw ReasonCodeSetError(std::string("The reason-code set cannot be encoded: ") + e.what());
  }
}

std::string ReasonCodeSet::prettyJSON() const {
  try {
    return toJSON(*this).dump(2, ' ', false, json::error_handler_t::strict) + "\n";
  } catch (const json::exception& e) {
    throw ReasonCodeSetError(std::string("The reason-code set cannot be encoded: ") + e.what());
  }
}

// The digest covers the compact form, not the bytes of a file, so reindenting a set's file and
// reading it again gives the same fingerprint.
std::string ReasonCodeSet::sha256() const {
  // An encoding failure throws: a fingerprint of zero bytes would name every broken set alike.
  const std::string bytes = compactJSON();
  return platform::hexEncode(
      platform::crypto::sha256(platform::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

// Unset entries are skipped and repeats collapse. With no code left there is no record; otherwise
// the first code in sorted order that the set lacks is thrown as CodeNotInSet.
std::optional<ReasonCodeSetRecord> ReasonCodeSet::reportRecord(
    const std::vector<std::optional<std::string>>& used) const {
  std::set<std::string> present;
  for (const auto& c : used) {
    if (c) present.insert(*c);
  }
  if (present.empty()) return std::nullopt;
  for (const auto& c : present) {
    if (!code(c)) throw CodeNotInSet(c, id);
  }
  return ReasonCodeSetRecord{id, name, version, sha256(), isTemplate};
}

// A null set is acceptable as long as no code was used. With a null set and the used codes B-2,
// unset and A-1, the exception names A-1, the first in sorted order.
std::optional<ReasonCodeSetRecord> ReasonCodeSet::reportRecord(const ReasonCodeSet* set,
                                                               const std::vector<std::optional<std::string>>& used) {
  if (set) return set->reportRecord(used);
  std::set<std::string> present;
  for (const auto& c : used) {
    if (c) present.insert(*c);
  }
  if (present.empty()) return std::nullopt;
  throw CodeNotInSet(*present.begin(), std::nullopt);
}

// "UK" gives the id "uk-draft" and the name "UK — draft". The id keeps other characters of the
// jurisdiction, so one with a space yields an id that storePath refuses.
ReasonCodeSet ReasonCodeSet::blankTemplate(std::string_view jurisdiction) {
  ReasonCodeSet set;
  set.id = platform::text::lowercase(jurisdiction) + "-draft";
  set.name = std::string(jurisdiction) + " \u2014 draft";
  set.version = "0.1";
  set.jurisdiction = std::string(jurisdiction);
  set.isTemplate = true;
  set.codes.push_back(
      {"EXAMPLE-1", {{"en", "Replace this with a real ground, and this label with its wording"}}, std::nullopt});
  return set;
}

// Malformed text and wrong types both end as ReasonCodeSetError. Unknown keys are ignored, while
// empty strings and duplicate codes are accepted here and left to problems().
ReasonCodeSet ReasonCodeSet::fromJSON(std::string_view text) {
  json root;
  try {
    root = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    throw ReasonCodeSetError(std::string("Not a reason-code set: ") + e.what());
  }
  if (!root.is_object()) bad("the file is not a JSON object");
  ReasonCodeSet set;
  set.id = requiredString(root, "id");
  set.name = requiredString(root, "name");
  set.version = requiredString(root, "version");
  set.jurisdiction = requiredString(root, "jurisdiction");
  auto t = root.find("isTemplate");
  if (t == root.end() || !t->is_boolean()) bad("\"isTemplate\" is missing or not true or false");
  set.isTemplate = t->get<bool>();
  auto codes = root.find("codes");
  if (codes == root.end() || !codes->is_array()) bad("\"codes\" is missing or not an array");
  for (const auto& c : *codes) {
    if (!c.is_object()) bad("a code is not an object");
    ReasonCode code;
    code.code = requiredString(c, "code");
    auto labels = c.find("labels");
    if (labels == c.end() || labels->is_null()) bad("\"labels\" is missing");
    code.labels = stringMap(*labels, "labels");
    // A null here means the same as a missing key, whereas null labels are rejected above.
    if (auto e = c.find("explanations"); e != c.end() && !e->is_null())
      code.explanations = stringMap(*e, "explanations");
    set.codes.push_back(std::move(code));
  }
  return set;
}

// An empty file opens without error and is then rejected by the parser in fromJSON.
ReasonCodeSet ReasonCodeSet::read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ReasonCodeSetError("The reason-code set " + file.string() + " cannot be read.");
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return fromJSON(buffer.str());
}

// prettyJSON() runs before replaceFile is entered, so a set that cannot be encoded throws with the
// existing file untouched.
void ReasonCodeSet::write(const fs::path& file) const { platform::replaceFile(file, prettyJSON(), 0644); }

std::vector<ReasonCodeSet> ReasonCodeSet::loadFolder(const fs::path& folder) {
  std::error_code ec;
  // With the error_code overload a missing folder yields an empty list instead of an exception.
  if (!fs::is_directory(folder, ec)) return {};
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {  // a listing failure is thrown
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  // Directory iteration has no guaranteed order; sorting by file name makes the result repeatable.
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  std::vector<ReasonCodeSet> sets;
  for (const auto& f : files) sets.push_back(read(f));
  return sets;
}

// Missing resources give an empty list, but loadFolder runs outside the try block, so a malformed
// file in the folder still throws.
std::vector<ReasonCodeSet> ReasonCodeSet::shipped() {
  std::optional<fs::path> folder;
  try {
    folder = platform::Resources::locate().root() / "ReasonCodeSets";
  } catch (const platform::ResourceError&) {
    return {};
  }
  if (!folder) return {};
  return loadFolder(*folder);
}

// Slashes are outside the set and a leading dot is refused, which rules out "." and "..", so an
// accepted id stays a single path component. "uk-draft" passes; ".draft" and "a/b" do not.
bool ReasonCodeSet::isSafeFileID(std::string_view id) noexcept {
  if (id.empty() || id.size() > 64 || id.front() == '.') return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

// The check has to come before the join: an absolute path on the right of the / operator would
// replace the folder.
fs::path ReasonCodeSet::storePath(const fs::path& folder) const {
  if (!isSafeFileID(id)) {
    throw ReasonCodeSetError("The set id \u201C" + id +
                             "\u201D cannot name a file: use 1 to 64 letters, digits, dots, hyphens or underscores, "
                             "not starting with a dot.");
  }
  return folder / (id + ".json");
}

}  // namespace calverin::kit
