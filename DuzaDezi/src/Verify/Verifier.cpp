/*
 * Checks a package's structure, compares the visible text of two documents, and picks the values
 * that should be gone after cleaning. The structure functions unpack an archive into parts and run
 * either the OpenDocument or the Office Open XML checks over them; each problem becomes one
 * sentence, and an empty list means nothing was found. The comparison composes both sides to one
 * Unicode form first, then works key by key. The choice of values starts from the categories the
 * cleaning choices leave in place and gathers the remaining evidence by category.
 */
#include "duzadezi/Verify.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "duzadezi/Package/ContentTypes.h"
#include "duzadezi/Package/OPC.h"
#include "duzadezi/Package/Relationship.h"
#include "duzadezi/XML/Namespaces.h"
#include "duzadezi/XML/SafeXML.h"
#include "duzadezi/Zip/ZipArchive.h"
#include "duzadezi/Zip/ZipError.h"

namespace duzadezi::Verifier {

namespace {

constexpr std::string_view officeDocumentType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

// The length test has to come first: the sizes are unsigned, so for "a" and ".xml" the subtraction
// would wrap around and substr would throw.
bool hasSuffix(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::optional<XMLDocument> safeParse(PartTrees* trees, const Bytes& bytes, const std::string& name) {
  try {
    return parseWith(trees, bytes, name);
  } catch (const std::exception&) {
    // Any refusal, cancellation included, leaves the part unread.
    return std::nullopt;
  }
}

// Index files: absent is silent, unreadable is a problem.
std::optional<XMLDocument> parseIndex(PartTrees* trees, const std::map<std::string, Bytes>& parts,
                                      const std::string& name, std::vector<std::string>& problems) {
  auto it = parts.find(name);
  if (it == parts.end()) return std::nullopt;
  auto doc = safeParse(trees, it->second, name);
  if (!doc) problems.push_back(name + " is not well-formed");
  return doc;
}

// An absent, malformed or refused relationship part gives an empty list and no message.
// officeOpenXML visits .rels parts themselves and reports those that do not parse; the references
// of the owning part then find no id and count as dangling.
std::vector<Relationship> relationshipsOf(PartTrees* trees, const std::map<std::string, Bytes>& parts,
                                          const std::string& relsName, const std::string& source) {
  auto it = parts.find(relsName);
  if (it == parts.end()) return {};
  auto doc = safeParse(trees, it->second, relsName);
  if (!doc) return {};
  try {
    return Relationship::parse(*doc, source);
  } catch (const std::exception&) {
    return {};
  }
}

// Counts occurrences, not distinct ids: a missing rId9 used by two attributes gives 2. An empty
// value refers to nothing and is passed over.
std::size_t danglingReferences(const XMLElement& root, const std::set<std::string>& ids) {
  std::size_t count = 0;
  const auto check = [&](const XMLElement& element) {
    for (const XMLAttribute attribute : element.eachAttribute()) {
      if (!attribute.hasURI(NS::relationships)) continue;
      const std::string value = attribute.value();
      if (!value.empty() && ids.count(value) == 0) ++count;
    }
  };
  check(root);
  for (const XMLElement element : root.eachDescendant()) check(element);
  return count;
}

// Expects `parts` to hold "mimetype", which structureOf has tested; without it the at() below
// would throw.
void openDocument(PartTrees* trees, const ZipArchive& archive, const std::map<std::string, Bytes>& parts,
                  std::vector<std::string>& problems) {
  const auto& entries = archive.entries();
  // Entry order, method and extra field are known to the archive but not to the map of parts.
  // Method 0 means stored. A local ZIP header takes 30 bytes and this name 8, so in a first entry
  // without extra field the type text begins at byte 38 and can be read without unzipping.
  if (entries.empty() || entries.front().name != "mimetype" || entries.front().method != 0 ||
      entries.front().extraFieldBytes != 0)
    problems.push_back("mimetype is not the first entry, stored, without extra fields");

  const Bytes& mimetype = parts.at("mimetype");
  constexpr std::string_view prefix = "application/vnd.oasis.opendocument.";
  // Invalid UTF-8 cannot form the ASCII prefix, so a byte comparison decides.
  if (mimetype.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), mimetype.begin()))
    problems.push_back("mimetype names no OpenDocument type");

  // If the manifest is absent or unreadable this set stays empty, and the loop below then reports
  // the other parts one by one as not listed.
  std::set<std::string> manifest;
  if (auto doc = parseIndex(trees, parts, "META-INF/manifest.xml", problems))
    if (auto root = doc->rootElement())
      for (const XMLElement& entry : root->children(NS::odfManifest, "file-entry"))
        if (auto path = entry.value(NS::odfManifest, "full-path")) manifest.insert(*path);

  // Parts are visited in name order so that the problem list is repeatable.
  for (const auto& [name, bytes] : parts)
    if (name != "mimetype" && name != "META-INF/manifest.xml" && manifest.count(name) == 0)
      problems.push_back(name + " is not in the manifest");
  // "/" stands for the package itself and a path such as "Pictures/" for a folder. structureOf
  // stores no entry whose name ends in a slash, so neither can be looked up among the parts.
  for (const std::string& path : manifest)
    if (path != "/" && !hasSuffix(path, "/") && parts.count(path) == 0)
      problems.push_back("the manifest lists " + path + ", which is not there");
  for (const auto& [name, bytes] : parts)
    if (hasSuffix(name, ".xml") && !safeParse(trees, bytes, name)) problems.push_back(name + " is not well-formed");
}

void officeOpenXML(PartTrees* trees, const std::map<std::string, Bytes>& parts, std::vector<std::string>& problems) {
  auto typesDoc = parseIndex(trees, parts, "[Content_Types].xml", problems);
  if (!typesDoc) {
    // parseIndex is silent about an absent part but has already reported an unreadable one.
    // structureOf hands over an empty list, so a list still empty here means absent.
    if (problems.empty()) problems.push_back("[Content_Types].xml is missing");
    return;
  }
  std::optional<ContentTypes> types;
  try {
    types.emplace(*typesDoc);
  } catch (const std::exception&) {
    problems.push_back("[Content_Types].xml is not well-formed");
    return;
  }
  for (const auto& [name, bytes] : parts)
    if (name != "[Content_Types].xml" && !types->type(name)) problems.push_back(name + " has no content type");

  // std::map orders by bytes, which for UTF-8 is code-point order.
  for (const auto& [name, bytes] : parts) {
    std::string type = types->type(name).value_or("");
    // The type decides, except for relationship parts, which are known by name. The type of VML
    // drawings has no "+xml" ending although they are XML, hence the separate search.
    bool isXML = hasSuffix(name, ".rels") || hasSuffix(type, "+xml") || type == "application/xml" ||
                 type.find("vmlDrawing") != std::string::npos;
    if (!isXML) continue;
    auto doc = safeParse(trees, bytes, name);
    if (!doc) {
      problems.push_back(name + " is not well-formed");
      continue;
    }
    // Relationship parts are checked here for form alone. Their targets are checked with the part
    // that owns them, and those of the package itself after the loop.
    if (hasSuffix(name, ".rels")) continue;
    std::vector<Relationship> relationships = relationshipsOf(trees, parts, OPC::relsPath(name), name);
    std::set<std::string> ids;
    for (const Relationship& relationship : relationships) {
      // The id is recorded before external targets are skipped: a hyperlink to the outside has a
      // valid id, and its reference in the part would otherwise count as dangling.
      ids.insert(relationship.id);
      if (relationship.external) continue;
      if (!relationship.resolved || parts.count(*relationship.resolved) == 0)
        problems.push_back(name + " points at " + relationship.target + ", which is not there");
    }
    if (auto root = doc->rootElement())
      if (std::size_t count = danglingReferences(*root, ids); count > 0)
        problems.push_back(name + " has " + std::to_string(count) + " reference(s) to relationships it does not have");
  }

  // One relationship of the right type that leads to a present part is enough, and the function
  // then returns without a message. A package without "_rels/.rels" gives an empty list and ends
  // in the message below.
  for (const Relationship& relationship : relationshipsOf(trees, parts, "_rels/.rels", ""))
    if (relationship.type == officeDocumentType && relationship.resolved && parts.count(*relationship.resolved) != 0)
      return;
  problems.push_back("there is no main document");
}

}  // namespace

namespace {
// Declared ahead for the two public overloads. The unnamed namespace opened again further down is
// the same one within this file, so this declaration and the later definition match.
std::vector<std::string> structureOf(const Bytes& data, PartTrees* trees, std::map<std::string, Bytes>& parts);
}  // namespace

std::vector<std::string> structure(const Bytes& data) {
  std::map<std::string, Bytes> parts;
  return structureOf(data, nullptr, parts);
}

// `parts` should come in empty: entries left from another archive are not cleared and would be
// checked as if they belonged to this one.
std::vector<std::string> structure(const Bytes& data, PartTrees& trees, std::map<std::string, Bytes>& parts) {
  return structureOf(data, &trees, parts);
}

namespace {

std::vector<std::string> structureOf(const Bytes& data, PartTrees* trees, std::map<std::string, Bytes>& parts) {
  std::vector<std::string> problems;
  std::optional<ZipArchive> archive;
  try {
    archive.emplace(data, ZipArchive::Limits{});
  } catch (const ZipError& error) {
    return {"the archive does not open: " + error.description()};
  } catch (const std::exception& error) {
    return {std::string("the archive does not open: ") + error.what()};
  }

  for (const ZipArchive::Entry& entry : archive->entries()) {
    if (hasSuffix(entry.name, "/")) continue;
    try {
      parts[entry.name] = archive->contents(entry);
    } catch (const std::exception&) {
      // The loop goes on so that every unreadable entry is named. The return after it comes before
      // the structural checks, which would otherwise report the same parts again as missing.
      problems.push_back(entry.name + " does not decompress");
    }
  }
  if (!problems.empty()) return problems;

  if (parts.count("mimetype") != 0)
    openDocument(trees, *archive, parts, problems);
  else
    officeOpenXML(trees, parts, problems);
  return problems;
}

}  // namespace

namespace {

// Makes two spellings of the same text equal: "e" followed by the combining accent U+0301 becomes
// the single U+00E9. If ICU reports a failure the text comes back unchanged.
std::string nfc(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return text;
  icu::UnicodeString out = normalizer->normalize(icu::UnicodeString::fromUTF8(text), status);
  if (U_FAILURE(status)) return text;
  std::string bytes;
  out.toUTF8String(bytes);
  return bytes;
}

std::vector<std::string> nfcAll(const std::vector<std::string>& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const std::string& s : list) out.push_back(nfc(s));
  return out;
}

// The cast matters where char is signed: the byte 0xC3 would be negative there and pass as smaller
// than 0x80.
bool isASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Keys compared and ordered by the code points of their composed forms
// (UTF-8 byte order is code-point order). A line in ASCII is its own composed
// form and is looked at where it is; only the others are composed into `made`.
using ComposedLines = std::map<std::string, std::vector<std::string_view>>;
// The views point into `lines` or into `made`, so both must outlive the result. `made` is a deque
// because adding at its end leaves earlier strings in place; a growing vector would move them and
// invalidate the views. Keys that become equal once composed share one list, which is why the
// reserve adds to the present size.
ComposedLines composed(const std::map<std::string, std::vector<std::string>>& lines, std::deque<std::string>& made) {
  ComposedLines out;
  for (const auto& [key, list] : lines) {
    auto& target = out[nfc(key)];
    target.reserve(target.size() + list.size());
    for (const std::string& line : list) {
      if (isASCII(line)) {
        target.emplace_back(line);
      } else {
        made.push_back(nfc(line));
        target.emplace_back(made.back());
      }
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> compare(const VisibleContent& source, const VisibleContent& output, bool extraAllowed) {
  std::vector<std::string> differences;
  if (nfcAll(source.sheets) != nfcAll(output.sheets)) differences.push_back("the list of visible sheets");
  std::deque<std::string> made;
  const ComposedLines before = composed(source.lines, made), after = composed(output.lines, made);
  std::set<std::string> keys;
  for (const auto& [key, list] : before) keys.insert(key);
  for (const auto& [key, list] : after) keys.insert(key);
  static const std::vector<std::string_view> none;
  for (const std::string& key : keys) {
    auto b = before.find(key), a = after.find(key);
    // A key found on one side only is compared with an empty list: four lines gone with their key
    // count as 4. A missing key and a key with no lines are therefore equal.
    const auto& was = b == before.end() ? none : b->second;
    const auto& now = a == after.end() ? none : a->second;
    if (was == now) continue;
    // With extras allowed, a sheet passes when each source line occurs somewhere in the output,
    // whatever the order or number. Source {A1=x} against output {A1=x, B1=y} is no difference.
    // Keys without this prefix still need equal lists.
    if (extraAllowed && key.rfind("sheet:", 0) == 0) {
      std::set<std::string_view> present(now.begin(), now.end());
      if (std::all_of(was.begin(), was.end(), [&](std::string_view line) { return present.count(line) != 0; }))
        continue;
    }
    // Counts by position, not by alignment. For {a, b, c} against {a, c} the lengths differ by 1
    // and b differs from c at the second place, so the count is 2.
    std::size_t shorter = std::min(was.size(), now.size());
    std::size_t count = std::max(was.size(), now.size()) - shorter;
    for (std::size_t i = 0; i < shorter; ++i)
      if (was[i] != now[i]) ++count;
    differences.push_back(key + " (" + std::to_string(count) + " line" + (count == 1 ? "" : "s") + ")");
  }
  return differences;
}

const std::set<std::string>& informationOnly() {
  static const std::set<std::string> ids{"X-20"};
  return ids;
}

// Any setting but the removing one keeps a category. Rows that were unhidden, for example, are
// still in the output, so finding their values there says nothing about the cleaning.
std::set<std::string> keptCategories(const CleanChoices& choices) {
  std::set<std::string> kept = informationOnly();
  if (choices.hiddenSheets != CleanChoices::HiddenSheets::remove) kept.insert({"X-4", "S-1"});
  if (choices.hiddenRowsAndColumns != CleanChoices::HiddenCells::clear) kept.insert({"X-5", "X-6", "S-2"});
  if (choices.invisibleContent != CleanChoices::Invisible::remove) kept.insert({"W-9", "W-23", "X-7", "S-7"});
  if (choices.keepComments) kept.insert({"W-5", "X-2", "X-3", "O-3"});
  return kept;
}

std::map<std::string, std::vector<std::string>> needles(const Inventory& inventory, const CleanChoices& choices) {
  std::set<std::string> kept = keptCategories(choices);
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [key, values] : inventory.evidence) {
    std::string id;
    // Takes the first non-empty piece between slashes as the id: both "W-5/authors" and
    // "/W-5/authors" give W-5. A key that is empty or all slashes leaves the id empty.
    for (std::size_t start = 0; start <= key.size();) {
      std::size_t end = key.find('/', start);
      if (end == std::string::npos) end = key.size();
      if (end > start) {
        id = key.substr(start, end - start);
        break;
      }
      start = end + 1;
    }
    bool authors = hasSuffix(key, "/authors");
    // Author names follow a stricter rule than other evidence: they are left out only if comments
    // are kept and the category is kept too. With comments removed, names under a category kept
    // for another reason are still searched for.
    if (authors ? !(choices.keepComments && kept.count(id) != 0) : kept.count(id) != 0) continue;
    if (hasSuffix(key, "/title") && choices.keepTitle) continue;
    // Inserted text has to disappear only when changes are rejected, deleted text only when they
    // are accepted. An unset choice differs from both values, so neither kind is searched for
    // then.
    if (hasSuffix(key, "/inserted") && choices.trackedChanges != CleanChoices::TrackedChanges::rejectAll) continue;
    if (hasSuffix(key, "/deleted") && choices.trackedChanges != CleanChoices::TrackedChanges::acceptAll) continue;
    // The list is created after all the tests, so an id whose keys were all skipped does not
    // appear in the result. Keys with the same id add to one list.
    auto& list = out[id];
    list.insert(list.end(), values.begin(), values.end());
  }
  return out;
}

}  // namespace duzadezi::Verifier
