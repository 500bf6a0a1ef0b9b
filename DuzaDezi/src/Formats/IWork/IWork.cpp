// Inspection of iWork packages, which are only ever read.

#include <algorithm>
#include <set>

#include <unicode/unistr.h>

#include "duzadezi/Formats/Images/Images.h"
#include "duzadezi/Formats/IWork/IWork.h"
#include "calverin/platform/Text.h"
#include "calverin/platform/AsciiText.h"
#include "Formats/IWork/Plist.h"
#include "Formats/IWork/Snappy.h"
#include "duzadezi/Package/OfficePackage.h"

namespace duzadezi::IWork {

namespace {

// substr stops at the end of s, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
std::string lower(std::string_view s) { return calverin::platform::text::asciiLowercase(s); }

// Strict reading: ICU turns ill-formed bytes into replacement characters, so the round trip then
// differs from the input and the result is nullopt. A genuine replacement character in the input
// survives.
std::optional<std::string> utf8(Protobuf::ByteView bytes) {
  UErrorCode status = U_ZERO_ERROR;
  std::string s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  std::string back;
  u.toUTF8String(back);
  if (back != s || U_FAILURE(status)) return std::nullopt;
  return s;
}

// Lenient counterpart of utf8: ill-formed bytes show up as replacement characters instead of
// failing the whole text. The length is clamped because ICU counts in int32_t.
std::string utf8Replacing(std::span<const std::uint8_t> bytes) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX))));
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Judges by the leading bytes, not by the part's name. The size tests come first so that short
// data is not read past its end.
bool isPicture(const std::vector<std::uint8_t>& b) {
  static const std::uint8_t png[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return true;
  return b.size() >= 8 && std::equal(png, png + 8, b.begin());
}

constexpr const char* archiveReason =
    "An undocumented word-processing, spreadsheet and presentation format: text, tables, comments, tracked changes and "
    "hidden content are not examined";

}  // namespace

// Unpacks a chain of chunks, each a zero byte, a 24-bit little-endian length and a Snappy block.
// The header 00 05 01 00 announces 5 + 256 = 261 bytes. Empty input gives empty output.
std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> in) {
  std::vector<std::uint8_t> out;
  std::size_t p = 0;
  while (p < in.size()) {
    if (in.size() - p < 4 || in[p] != 0) throw Protobuf::Malformed();
    const std::size_t length = in[p + 1] | (in[p + 2] << 8) | (in[p + 3] << 16);
    p += 4;
    // p is at most in.size(), so the subtraction cannot wrap, which adding length to p might.
    if (length > in.size() - p) throw Protobuf::Malformed();
    // Each block is given only what earlier blocks left of the budget, so the limit is for the
    // whole archive rather than for one chunk.
    auto block = Snappy::decompress(in.subspan(p, length), archiveBudget - static_cast<std::int64_t>(out.size()));
    out.insert(out.end(), block.begin(), block.end());
    p += length;
  }
  return out;
}

// Each record is a length, a header message and then the payloads that the header announces, back
// to back. The returned payloads are views into stream, so the caller must keep its bytes alive.
std::vector<Object> objects(std::span<const std::uint8_t> stream) {
  std::vector<Object> out;
  std::size_t p = 0;
  while (p < stream.size()) {
    const std::uint64_t headerLength = Protobuf::varint(stream, p);
    if (headerLength > stream.size() - p) throw Protobuf::Malformed();
    auto header = Protobuf::fields(stream.subspan(p, static_cast<std::size_t>(headerLength)));
    p += static_cast<std::size_t>(headerLength);
    for (const auto& f : header) {
      // Each field 2 describes one payload. Their order matters, because p moves on by each
      // length: lengths 10 and 4 put the second payload 10 bytes after the first.
      if (f.number != 2) continue;
      if (!f.bytes) throw Protobuf::Malformed();
      auto entry = Protobuf::fields(*f.bytes);
      const Protobuf::Field* type = nullptr;
      const Protobuf::Field* length = nullptr;
      for (const auto& g : entry) {
        if (g.number == 1 && !type) type = &g;
        if (g.number == 3 && !length) length = &g;
      }
      // Without a length the start of the next payload is unknown, so the whole stream is given up
      // rather than one object.
      if (!type || !type->value || !length || !length->value) throw Protobuf::Malformed();
      if (*length->value > stream.size() - p) throw Protobuf::Malformed();
      out.push_back({*type->value, stream.subspan(p, static_cast<std::size_t>(*length->value))});
      p += static_cast<std::size_t>(*length->value);
    }
  }
  return out;
}

std::vector<std::string> authors(std::span<const std::uint8_t> archive) {
  // Kept in a local because the objects below point into it.
  const auto stream = decompress(archive);
  std::vector<std::string> names;
  for (const auto& object : objects(stream)) {
    if (object.type != 212) continue;
    for (const auto& f : Protobuf::fields(object.payload)) {
      if (f.number != 1 || !f.bytes) continue;
      if (auto name = utf8(*f.bytes)) names.push_back(*name);
      // Only the first field 1 that holds bytes counts; if it is not valid UTF-8, the object
      // yields no name.
      break;
    }
  }
  return names;
}

std::optional<std::vector<std::string>> plistStrings(std::span<const std::uint8_t> bytes) {
  return Plist::strings(bytes);
}

// Sorts each part into one class by its lowercased name, where the first matching branch wins, and
// records it as examined or not examined. Names of authors are gathered over all archives and
// reported once after the loop.
void inspect(const OfficePackage& package, Inventory& inventory) {
  std::vector<std::string> names;
  for (const auto& name : package.partNames) {
    const auto* bytes = package.find(name);
    if (!bytes) continue;
    const std::string low = lower(name);
    if (endsWith(low, ".iwa")) {
      try {
        // Names are added only after the whole archive has been read, so one that fails adds none,
        // and the loop goes on with the next part.
        auto found = authors(*bytes);
        names.insert(names.end(), found.begin(), found.end());
      } catch (const Protobuf::Malformed&) {
      } catch (const std::length_error&) {
      } catch (const std::bad_alloc&) {}
      // Noted even when author names were found, since the rest of the archive's content stays
      // unread.
      inventory.coverage.notExamined.push_back({name, archiveReason});
    } else if ((low.find('/') == std::string::npos && startsWith(low, "preview") && endsWith(low, ".jpg")) ||
               startsWith(low, "quicklook/")) {
      inventory.add("I-1", "Preview images, which may show earlier content", Risk::medium, 1, name);
      inventory.coverage.examined.push_back(name);
    } else if (startsWith(low, "data/")) {
      if (isPicture(*bytes)) {
        // Only what could identify someone counts: an orientation tag alone is no finding.
        if (Images::hasIdentifyingMetadata(*bytes))
          inventory.add("I-2", "Pictures with location, camera or author data", Risk::medium, 1, name);
        // Listed as examined with or without a finding.
        inventory.coverage.examined.push_back(name);
      } else {
        inventory.coverage.notExamined.push_back({name, "media in this format is not examined"});
      }
    } else if (startsWith(low, "metadata/")) {
      auto strings = plistStrings(*bytes);
      // If the part does not read as a property list, its whole content serves as the evidence in
      // text form.
      std::vector<std::string> evidence = strings ? *strings : std::vector<std::string>{utf8Replacing(*bytes)};
      inventory.add("I-3", "Document identifiers and the app versions that saved it", Risk::low, 1, name, evidence);
      inventory.coverage.examined.push_back(name);
    } else {
      inventory.coverage.notExamined.push_back({name, "not a part Calverin reads"});
    }
  }
  // unique drops only adjacent repeats, so sorting must come first. An author found in several
  // archives then counts once.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  inventory.add("I-4", "People named as authors of comments or tracked changes", Risk::medium,
                static_cast<std::int64_t>(names.size()), "Index/AnnotationAuthorStorage.iwa", names);
  for (const auto& name : package.partNames)
    if (startsWith(lower(name), "data/")) {
      // One note stands for the whole folder, so the loop stops at the first part under it.
      inventory.coverage.notExamined.push_back(
          {"Data/", "whether pictures are cropped (the full original is kept) is not examined"});
      break;
    }
}

}  // namespace duzadezi::IWork
