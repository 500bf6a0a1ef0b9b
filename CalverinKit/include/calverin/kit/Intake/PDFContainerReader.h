#pragma once
// Shallow byte-level reading of a PDF container: indirect objects, classic cross-reference tables,
// trailers, references, names, literal strings and the XMP packet, found by linear scans over the
// bytes (each byte one character, so every position is a byte offset). Nothing is decompressed and
// nothing throws: what cannot be read is an empty result, nothing, a zero count, or "not judged".
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calverin::kit::PDFContainerReader {

// Windows of object text and the linearization dictionary are read up to this many bytes.
inline constexpr std::size_t windowBytes = 4096;
// Dictionaries and arrays nested deeper than this fail the object parser.
inline constexpr int maximumDepth = 32;

// What the container check could not examine.
struct Unexamined {
  std::int64_t trailingBytes = 0;       // after the last end-of-file marker, beyond one line ending
  std::int64_t unlistedObjects = 0;     // found objects whose offset no classic table lists in use
  std::int64_t unreachableObjects = 0;  // distinct listed object numbers no trailer reaches
  bool objectsJudged = false;           // false: the two object counts were not computed
  // The reportable texts of the three counts, in order, each only when at least 1.
  std::vector<std::string> problems() const;
  friend bool operator==(const Unexamined&, const Unexamined&) = default;
};

// A value of the small object parser (used for linearization dictionaries only).
struct Value {
  enum class Kind { name, number, array, real, other };
  Kind kind = Kind::other;
  std::string name;          // name
  std::int64_t number = 0;   // number
  std::vector<Value> array;  // array
  static Value makeName(std::string n) {
    Value v;
    v.kind = Kind::name;
    v.name = std::move(n);
    return v;
  }
  static Value makeNumber(std::int64_t n) {
    Value v;
    v.kind = Kind::number;
    v.number = n;
    return v;
  }
  static Value makeArray(std::vector<Value> a) {
    Value v;
    v.kind = Kind::array;
    v.array = std::move(a);
    return v;
  }
  static Value makeReal() {
    Value v;
    v.kind = Kind::real;
    return v;
  }
  static Value makeOther() { return Value{}; }
  friend bool operator==(const Value&, const Value&) = default;
};
using Dictionary = std::map<std::string, Value>;

struct FoundObject {
  std::int64_t number = 0;  // -1 when its digits overflow
  std::int64_t offset = 0;  // first digit of the object number
  std::int64_t length = 0;  // to just past the object's "endobj"
  std::string text;         // its dictionary for a stream object, else everything between "obj" and "endobj"
  friend bool operator==(const FoundObject&, const FoundObject&) = default;
};

struct CrossReferenceSection {
  std::vector<std::int64_t> inUseOffsets;  // table order, duplicates kept
  std::int64_t trailerStart = 0;           // the "trailer" after the table, or the end of the text
  friend bool operator==(const CrossReferenceSection&, const CrossReferenceSection&) = default;
};

using ByteView = std::span<const std::uint8_t>;

// The bytes as text, one character per byte.
inline std::string_view textView(ByteView data) noexcept {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

Unexamined unexamined(ByteView data) noexcept;

// Non-overlapping occurrences of the text's bytes, searching on after the end of each match.
std::size_t occurrences(std::string_view of, ByteView in) noexcept;
// The byte range [first, second) of the last occurrence, or nothing.
std::optional<std::pair<std::size_t, std::size_t>> lastRange(std::string_view of, ByteView in) noexcept;

std::vector<FoundObject> objects(std::string_view text);
std::vector<CrossReferenceSection> crossReferenceSections(
    std::string_view text, const std::vector<std::pair<std::int64_t, std::int64_t>>& skipping);
// Object numbers of every "n g R" reference, in order; numbers that overflow are dropped.
std::vector<std::int64_t> references(std::string_view text);
std::optional<std::vector<std::int64_t>> hintStreamOffsets(std::string_view firstObject);

// The object parser: nothing on failure; `position` is advanced over what was read.
std::optional<Value> value(int depth, std::size_t& position, std::string_view scalars);
std::optional<Dictionary> dictionary(int depth, std::size_t& position, std::string_view scalars);

// The dictionary texts of the in-use objects of the table `startxref` points to, then the trailer.
std::optional<std::vector<std::string>> objectDictionaries(ByteView data);
// The same texts handed to `visit` one at a time, in the same order, none held; false (and nothing
// visited) when the table cannot be read.
bool forEachObjectDictionary(ByteView data, const std::function<void(std::string_view)>& visit);
std::string objectText(std::int64_t offset, ByteView data);
// Raw contents of every literal string directly after `key` (escapes as written).
std::vector<std::string> literalStrings(std::string_view key, std::string_view text);
// Every name (letters and digits after a leading letter), without its slash, duplicates kept.
std::vector<std::string> names(std::string_view text);
std::optional<std::string> metadataStream(ByteView data);
std::set<std::string> xmpElementNames(std::string_view text);
ByteView suffix(ByteView data, std::size_t from) noexcept;

}  // namespace calverin::kit::PDFContainerReader
