/*
 * Loads an office document from raw bytes into an ordered list of part names and a map from name
 * to bytes, works out its format, and writes it back as a zip. Reading first turns away other
 * formats by their opening bytes, then opens the archive, holds the parts to the size limits,
 * aligns part names with the relationships and classifies by mimetype or content types. The list
 * and the map must hold the same names, so later changes belong in set and remove. Removals from
 * the list are marked at once and applied when the list is next needed.
 */
#include "duzadezi/Package/OfficePackage.h"

#include "duzadezi/XML/SVGExpansion.h"
#include "duzadezi/XML/Cancellation.h"
#include "duzadezi/XML/SafeXML.h"
#include "duzadezi/XML/WorkBudget.h"
#include "duzadezi/Zip/ZipWriter.h"
#include "Package/PackageText.h"
#include "calverin/platform/Text.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <cstring>
#include <map>
#include <set>

namespace duzadezi {

namespace {

using Bytes = OfficePackage::Bytes;

constexpr std::string_view officeDocumentType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
// Strict OOXML files use relationship types under this prefix, so their main part does not match
// officeDocumentType and is looked for separately to give a clearer refusal.
constexpr std::string_view strictPrefix = "http://purl.oclc.org/ooxml/";

bool startsWithBytes(const Bytes& data, std::initializer_list<std::uint8_t> prefix) {
  return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

bool containsBytes(const Bytes& data, const std::string& needle) {
  if (needle.empty() || data.size() < needle.size()) return needle.empty();
  return std::search(data.begin(), data.end(), needle.begin(), needle.end()) != data.end();
}

// Puts a zero byte after each character, which is correct UTF-16LE for ASCII input alone: "En"
// becomes 45 00 6E 00.
std::string utf16le(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// UTF-8 with invalid sequences replaced, white space and line breaks trimmed.
std::string trimmedText(const Bytes& bytes) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size())));
  int32_t start = 0;
  int32_t end = text.length();
  while (start < end && u_isUWhiteSpace(text.char32At(start))) start = text.moveIndex32(start, 1);
  while (end > start) {
    // Moves back by a whole code point, so a surrogate pair is tested as one character and never
    // cut in half.
    const int32_t previous = text.moveIndex32(end, -1);
    if (!u_isUWhiteSpace(text.char32At(previous))) break;
    end = previous;
  }
  std::string out;
  text.tempSubStringBetween(start, end).toUTF8String(out);
  return out;
}

struct Classification {
  std::string_view contentType;
  DocumentFormat format;
  bool macroEnabled;
  bool isTemplate;
};

// The main part's content type must equal one of these strings exactly. A type that is not listed
// ends in a refusal, so supporting another variant starts with a row here.
constexpr Classification ooxmlTypes[] = {
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml", DocumentFormat::docx, false,
     false},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml", DocumentFormat::docx, false,
     true},
    {"application/vnd.ms-word.document.macroEnabled.main+xml", DocumentFormat::docx, true, false},
    {"application/vnd.ms-word.template.macroEnabledTemplate.main+xml", DocumentFormat::docx, true, true},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml", DocumentFormat::xlsx, false, false},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml", DocumentFormat::xlsx, false,
     true},
    {"application/vnd.ms-excel.sheet.macroEnabled.main+xml", DocumentFormat::xlsx, true, false},
    {"application/vnd.ms-excel.template.macroEnabled.main+xml", DocumentFormat::xlsx, true, true},
};

// Sets present to false when the package has no root relationships part, which the empty result
// alone could not tell from a part that lists none. Errors from parsing pass to the caller.
std::vector<Relationship> rootRelationships(const OfficePackage& package, const std::stop_token& stop, bool& present) {
  const std::string rels = OPC::relsPath("");
  const Bytes* bytes = package.find(rels);
  present = bytes != nullptr;
  if (!bytes) return {};
  throwIfCancelled(stop);
  const XMLDocument document = SafeXML::parse(*bytes, rels, stop);
  return Relationship::parse(document, "");
}

bool hasStrictOfficeDocument(const OfficePackage& package, const std::stop_token& stop) {
  bool present = false;
  for (const Relationship& relationship : rootRelationships(package, stop, present))
    if (PackageText::startsWith(relationship.type, strictPrefix)) return true;
  return false;
}

// Part names compare without regard to letter case: a part stored as
// xl/SharedStrings.xml is the part that a relationship names
// xl/sharedStrings.xml. Each such part takes the name the package refers to it
// by, so that every lookup, every rule and the output use that one name.
void adoptReferencedNames(OfficePackage& package, const std::stop_token& stop) {
  std::map<std::string, std::string> present;  // lower-cased -> name as held
  // If two held names differ in letter case alone, emplace keeps the one that comes first in the
  // list.
  for (const std::string& name : package.partNames) present.emplace(PackageText::lowercased(name), name);
  const auto held = [&](const std::string& wanted) -> const std::string* {
    const auto found = present.find(PackageText::lowercased(wanted));
    return found == present.end() ? nullptr : &found->second;
  };
  // Every name the package refers to a part by, from its root outwards.
  std::set<std::string> referred{std::string(PackageText::contentTypesPart)};
  std::set<std::string> visited;
  std::vector<std::string> sources{""};
  while (!sources.empty()) {
    const std::string source = sources.back();
    sources.pop_back();
    // Relationships can form cycles, such as two parts that point at each other; a source already
    // seen is skipped, so the walk ends.
    if (!visited.insert(source).second) continue;
    const std::string rels = OPC::relsPath(source);
    const std::string* relsHeld = held(rels);
    if (!relsHeld) continue;
    referred.insert(rels);
    throwIfCancelled(stop);
    std::vector<Relationship> relationships;
    try {
      // The bytes are fetched under the name still held, because renaming starts after the walk,
      // while errors and the referred set use the spelling the package expects.
      relationships = Relationship::parse(SafeXML::parse(*package.find(*relsHeld), rels, stop), source);
    } catch (const SafeXML::Failure&) {
      continue;  // the rules that read this part report it
    }
    for (const Relationship& relationship : relationships)
      if (!relationship.external && relationship.resolved && held(*relationship.resolved)) {
        // Targets outside the package, unresolved ones and ones with no held part are left out, so
        // a dangling reference cannot cause a rename.
        referred.insert(*relationship.resolved);
        sources.push_back(*relationship.resolved);
      }
  }
  // A part never referred to by its own name takes the first name it is
  // referred to by; a part referred to under several spellings keeps its own.
  // (The referred names by their lower-cased form, the first in order for each; the renames are
  // made in one pass, so that a package of many parts is not searched again for each.)
  std::map<std::string, const std::string*> firstReferred;
  for (const std::string& r : referred) firstReferred.emplace(PackageText::lowercased(r), &r);
  std::map<std::string, std::string> renamed;
  for (const std::string& name : package.partNames) {
    if (referred.count(name) != 0) continue;
    const auto wanted = firstReferred.find(PackageText::lowercased(name));
    if (wanted == firstReferred.end()) continue;
    // Extracting the map node lets its key change without copying the part's bytes. The rename is
    // recorded as well, because partNames has to follow the map.
    auto node = package.parts.extract(name);
    node.key() = *wanted->second;
    package.parts.insert(std::move(node));
    renamed.emplace(name, *wanted->second);
  }
  // Names are replaced in place, so the order of the parts stays as it was in the archive.
  for (std::string& name : package.partNames)
    if (const auto it = renamed.find(name); it != renamed.end()) name = it->second;
}

// Uses a larger unit only for exact multiples, so a limit is never shown rounded: 1610612736 bytes
// is not a whole number of GB and gives "1536 MB", and 1000 gives "1000 bytes".
std::string sizeText(std::int64_t bytes) {
  if (bytes >= (std::int64_t{1} << 30) && bytes % (std::int64_t{1} << 30) == 0)
    return std::to_string(bytes >> 30) + " GB";
  if (bytes >= (std::int64_t{1} << 20) && bytes % (std::int64_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MB";
  return std::to_string(bytes) + " bytes";
}

// Which limit a part passed, in the person's words; the name as the file writes it.
UnsupportedFormat tooLargePart(const std::string& name, std::int64_t limit, const char* what) {
  return UnsupportedFormat::oversized(ZipError::printable(name) + " inflates to more than " + sizeText(limit) + what);
}
UnsupportedFormat tooTightlyPacked(const std::string& name, std::int64_t ratio) {
  return UnsupportedFormat::oversized(
      ZipError::printable(name) + " would inflate to more than " + std::to_string(ratio) + " times its packed size",
      true);
}
UnsupportedFormat tooMuchXML(std::int64_t limit) {
  return UnsupportedFormat::oversized("its XML parts together inflate to more than " + sizeText(limit));
}

// Refusals of the archive reader, as the person should read them.
UnsupportedFormat mapped(const ZipError& error, bool opening, const ZipArchive::Limits& limits) {
  // While the archive is opening, limit errors are told apart and explained. Once it is open, an
  // error from reading an entry is reported as damage whatever its kind.
  if (opening) {
    if (error.kind() == ZipError::Case::tooLarge) {
      // For tooLarge the text says what passed its limit: "archive" and "XML" mark the two totals,
      // and other values are taken as a part name, whose own limit depends on whether the name is
      // an XML one.
      if (error.text() == "archive")
        return UnsupportedFormat::oversized("its parts together inflate to more than " + sizeText(limits.maxTotalSize));
      if (error.text() == "XML") return tooMuchXML(limits.maxTotalXMLSize);
      const bool xml = ZipArchive::isXMLName(error.text());
      return tooLargePart(error.text(), xml ? limits.maxXMLPartSize : limits.maxEntrySize, xml ? " of XML" : "");
    }
    if (error.kind() == ZipError::Case::ratioExceeded)
      return tooTightlyPacked(error.text(),
                              ZipArchive::isXMLName(error.text()) ? limits.maxRatio : limits.maxBinaryRatio);
    if (error.kind() == ZipError::Case::notAZip) return UnsupportedFormat(UnsupportedFormat::Case::notAnOfficeDocument);
  }
  return UnsupportedFormat::damaged(error.description());
}

}  // namespace

namespace {

std::system_error systemError(int code, const std::filesystem::path& path, const char* what) {
  return std::system_error(code, std::generic_category(), std::string(what) + " " + path.string());
}

}  // namespace

OfficePackage::Bytes OfficePackage::readFile(const std::filesystem::path& file) {
  // Non-blocking, so that a FIFO or device under a document's name is refused instead of
  // waiting forever for a writer.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw systemError(errno, file, "cannot read");
  struct stat st {};
  // The check uses the open descriptor rather than the path, so the file examined is the same one
  // that is read below, even if the path is changed in between.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw systemError(EINVAL, file, "not a regular file:");
  }
  Bytes data;
  std::uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal can interrupt the read before it delivers data; that is not a failure, so it is
      // tried again.
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      int e = errno;
      ::close(fd);
      throw systemError(e, file, "cannot read");
    }
    if (n == 0) break;
    data.insert(data.end(), buffer, buffer + n);
  }
  ::close(fd);
  return data;
}

OfficePackage OfficePackage::read(const Bytes& data, const ZipArchive::Limits& limits, std::stop_token stop) {
  std::map<std::string, Bytes> none;
  return read(data, limits, none, std::move(stop));
}

// Parts found in inflated are moved out and erased instead of being unpacked again, so the
// caller's map shrinks as reading proceeds, even if a later part is refused. Names must match the
// archive's spelling. Parts supplied this way go through the same content checks below as unpacked
// ones.
OfficePackage OfficePackage::read(const Bytes& data, const ZipArchive::Limits& limits,
                                  std::map<std::string, Bytes>& inflated, std::stop_token stop) {
  using Case = UnsupportedFormat::Case;

  if (startsWithBytes(data, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) {
    // Password-protected and legacy binary files share the opening bytes above. The stream name,
    // stored in UTF-16LE, marks the protected ones.
    if (containsBytes(data, utf16le("EncryptionInfo"))) throw UnsupportedFormat(Case::passwordProtected);
    throw UnsupportedFormat(Case::legacyBinary);
  }
  if (startsWithBytes(data, {'{', '\\', 'r', 't', 'f'})) throw UnsupportedFormat(Case::rtf);
  {
    // The search for a flat OpenDocument root is confined to the first 512 bytes, or to the whole
    // file when it is shorter.
    const std::size_t head = std::min<std::size_t>(data.size(), 512);
    if (calverin::platform::text::isValidUtf8(std::span<const std::uint8_t>(data.data(), head))) {
      const std::string_view text(reinterpret_cast<const char*>(data.data()), head);
      if (text.find("<office:document") != std::string_view::npos) throw UnsupportedFormat(Case::flatODF);
    }
  }

  // The optional lets the archive be built inside the try block and still be used after it.
  std::optional<ZipArchive> opened;
  try {
    opened.emplace(data, limits);
  } catch (const ZipError& error) {
    throw mapped(error, true, limits);
  }
  const ZipArchive& archive = *opened;

  std::int64_t total = 0;
  for (const ZipArchive::Entry& entry : archive.entries())
    if (ZipArchive::isXMLName(entry.name)) total += entry.uncompressedSize;  // bounded by the reader's XML total

  OfficePackage package;
  for (const ZipArchive::Entry& entry : archive.entries()) {
    // Directories hold no bytes and do not become parts, though sourceEntries below still lists
    // them.
    if (entry.isDirectory()) continue;
    Bytes bytes;
    if (const auto given = inflated.find(entry.name); given != inflated.end()) {
      bytes = std::move(given->second);
      inflated.erase(given);
    } else {
      try {
        bytes = archive.contents(entry);
      } catch (const ZipError& error) {
        throw mapped(error, false, limits);
      }
    }

    // A part that reads as XML is held to the XML limits whatever its name.
    if (!ZipArchive::isXMLName(entry.name) && (ZipArchive::Limits::sniffsXML(bytes) || SVG::readsAsXML(bytes))) {
      const std::int64_t size = entry.uncompressedSize;
      // Size up to the grace is not held to the ratio. With a grace of 1000 and a ratio of 100, a
      // part of 51000 bytes has 50000 over the grace and must have at least 500 packed bytes.
      const std::int64_t overGrace = size - limits.ratioGrace;
      if (size > limits.maxXMLPartSize) throw tooLargePart(entry.name, limits.maxXMLPartSize, " of XML");
      if (total + size > limits.maxTotalXMLSize) throw tooMuchXML(limits.maxTotalXMLSize);
      if (overGrace >= 0 && entry.compressedSize < overGrace / limits.maxRatio)
        throw tooTightlyPacked(entry.name, limits.maxRatio);
      // Counted from here on, so that several XML parts under other names cannot pass the total
      // one by one.
      total += size;
    }
    // Entities a picture may declare count against the XML budget as expanded.
    if (SafeXML::containsDeclaration(bytes)) {
      // Growth is what the entities add beyond the bytes as stored, which are already in the total
      // for a part that reads as XML.
      if (const auto expansion = SVG::expanding(bytes, false); expansion && expansion->growth >= 1) {
        total += expansion->growth;
        if (total > limits.maxTotalXMLSize)
          throw UnsupportedFormat::oversized("the entities " + ZipError::printable(entry.name) +
                                             " declares make its XML more than " + sizeText(limits.maxTotalXMLSize));
      }
    }

    package.partNames.push_back(entry.name);
    package.parts[entry.name] = std::move(bytes);
  }

  package.sourceEntries = archive.entries();
  package.sourceComment = archive.comment();
  // Has to run before the lookups by name below, which match letter case exactly. Packages with a
  // mimetype part are left alone, and sourceEntries keeps the archive's own spelling.
  if (!package.find("mimetype")) adoptReferencedNames(package, stop);

  bool isIWorkPackage = false;
  for (const std::string& name : package.partNames) {
    const std::string lower = PackageText::lowercased(name);
    if (lower == "index/document.iwa") isIWorkPackage = true;
  }
  // This layout returns before the mimetype and content types checks, which would refuse it as not
  // an office document.
  if (isIWorkPackage) {
    package.format = DocumentFormat::iwork;
    return package;
  }
  for (const std::string& name : package.partNames) {
    const std::string lower = PackageText::lowercased(name);
    if (lower == "index.zip" || lower == "index.xml") throw UnsupportedFormat(Case::iWork);
  }

  if (package.partNames.empty()) throw UnsupportedFormat(Case::notAnOfficeDocument);

  // When a mimetype part exists it alone decides the format, and the content types are not
  // consulted.
  if (const Bytes* mimetype = package.find("mimetype")) {
    const std::string type = trimmedText(*mimetype);
    if (type == "application/vnd.oasis.opendocument.text") {
      package.format = DocumentFormat::odt;
    } else if (type == "application/vnd.oasis.opendocument.text-template") {
      package.format = DocumentFormat::odt;
      package.isTemplate = true;
    } else if (type == "application/vnd.oasis.opendocument.spreadsheet") {
      package.format = DocumentFormat::ods;
    } else if (type == "application/vnd.oasis.opendocument.spreadsheet-template") {
      package.format = DocumentFormat::ods;
      package.isTemplate = true;
    } else if (PackageText::startsWith(type, "application/vnd.oasis.opendocument.presentation")) {
      // Matching by prefix also catches longer types such as the presentation template.
      throw UnsupportedFormat(Case::presentation);
    } else {
      throw UnsupportedFormat(Case::notAnOfficeDocument);
    }
    // The raw manifest bytes are searched without parsing, so encryption of a single part is
    // enough to refuse the package.
    if (const Bytes* manifest = package.find("META-INF/manifest.xml");
        manifest && containsBytes(*manifest, "encryption-data"))
      throw UnsupportedFormat(Case::passwordProtected);
    return package;
  }

  const Bytes* contentTypes = package.find(std::string(PackageText::contentTypesPart));
  if (!contentTypes) throw UnsupportedFormat(Case::notAnOfficeDocument);
  // A presentation is named as one even when its main part cannot be found.
  const auto isPresentationType = [](const std::string& type) {
    return type.find("presentationml") != std::string::npos || type.find("ms-powerpoint") != std::string::npos;
  };
  // Chooses the refusal for a package whose main part is missing or unknown, by looking for a
  // presentation type among the overrides and defaults. It returns the error, and the callers
  // throw it.
  const auto notOurs = [&](const XMLDocument& types) {
    const ContentTypes declared(types);
    for (const auto& [name, type] : declared.overrides)
      if (isPresentationType(type)) return UnsupportedFormat(Case::presentation);
    for (const auto& [extension, type] : declared.defaults)
      if (isPresentationType(type)) return UnsupportedFormat(Case::presentation);
    return UnsupportedFormat(Case::notAnOfficeDocument);
  };
  throwIfCancelled(stop);
  const XMLDocument typesDocument = SafeXML::parse(*contentTypes, std::string(PackageText::contentTypesPart), stop);
  const auto main = package.mainDocumentPart(stop);
  if (!main) {
    if (hasStrictOfficeDocument(package, stop)) throw UnsupportedFormat(Case::strictOOXML);
    throw notOurs(typesDocument);
  }
  // A main part with no declared type gives an empty string, which matches no row of the table and
  // so leads to a refusal.
  const std::string mainType = ContentTypes(typesDocument).type(*main).value_or("");
  for (const Classification& entry : ooxmlTypes) {
    if (entry.contentType == mainType) {
      package.format = entry.format;
      package.macroEnabled = entry.macroEnabled;
      package.isTemplate = entry.isTemplate;
      return package;
    }
  }
  if (isPresentationType(mainType)) throw UnsupportedFormat(Case::presentation);
  throw notOurs(typesDocument);
}

// The first internal relationship of the office document type decides, and later ones are not
// tried. The name is returned without a check that the part is held.
std::optional<std::string> OfficePackage::mainDocumentPart(std::stop_token stop) const {
  bool present = false;
  for (const Relationship& relationship : rootRelationships(*this, stop, present))
    if (relationship.type == officeDocumentType && !relationship.external) return relationship.resolved;
  return std::nullopt;
}

Bytes OfficePackage::write() const {
  ZipWriter writer;
  const bool ooxml = isOOXML(format);
  // OpenDocument expects mimetype as the first entry and uncompressed, so that the type can be
  // read at a fixed place in the file. OOXML packages start with the content types part, deflated
  // like the rest.
  const std::string first = ooxml ? std::string(PackageText::contentTypesPart) : std::string("mimetype");
  if (const Bytes* bytes = find(first))
    writer.add(first, *bytes, ooxml ? ZipWriter::Method::deflated : ZipWriter::Method::stored);
  for (const std::string& name : partNames) {
    if (name == first) continue;
    if (const Bytes* bytes = find(name)) writer.add(name, *bytes, ZipWriter::Method::deflated);
  }
  return writer.finish();
}

std::optional<Bytes> OfficePackage::data(const std::string& name) const {
  if (const Bytes* bytes = find(name)) return *bytes;
  return std::nullopt;
}

// The pointer refers to the map's own bytes: it survives changes to other parts, but not removal
// of this one, and set on the same name replaces what it points at.
const Bytes* OfficePackage::find(const std::string& name) const noexcept {
  const auto found = parts.find(name);
  return found == parts.end() ? nullptr : &found->second;
}

// Replacing a part keeps its place in the order; a new part goes to the end.
void OfficePackage::set(const std::string& name, Bytes bytes) {
  auto [position, inserted] = parts.insert_or_assign(name, std::move(bytes));
  (void)position;
  if (inserted) partNames.push_back(name);
}

// An unknown name is ignored, so the list is marked only for parts that were really held.
void OfficePackage::remove(const std::string& name) {
  if (parts.erase(name) == 0) return;
  partNames.erase(name);
}

PartNames& PartNames::operator=(const PartNames& other) {
  if (this != &other) {
    // Calling list applies the other object's pending removals first, so the copy needs none.
    // Removals pending here must go too, or they would later strike names just copied.
    names_ = other.list();
    removed_.clear();
  }
  return *this;
}

// Although const, this may rewrite names_ to apply pending removals, so the list seen by callers
// never contains a removed name.
const std::vector<std::string>& PartNames::list() const {
  settle();
  return names_;
}

void PartNames::push_back(std::string name) {
  // A name removed and added again goes to the end, as a new part.
  if (removed_.count(name) != 0) settle();
  // Settling first matters because a pending removal matches by name: applied later, it would
  // delete the new entry along with the old one.
  names_.push_back(std::move(name));
}

// Marks the name instead of searching the list. Removing 1000 of 10000 names then costs one pass
// over the list in settle rather than 1000 passes.
void PartNames::erase(const std::string& name) {
  WorkBudget::count(1);
  removed_.insert(name);
}

void PartNames::settle() const {
  if (removed_.empty()) return;
  WorkBudget::count(names_.size());
  std::erase_if(names_, [this](const std::string& name) { return removed_.count(name) != 0; });
  removed_.clear();
}

}  // namespace duzadezi
