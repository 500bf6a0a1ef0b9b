#pragma once
// The hardened XML reader and writer every Office part goes through.
//
// Parsing refuses, from the raw bytes and before libxml2 sees them, what an
// Office file never holds and a hostile one would use: any document type or
// entity declaration (in UTF-8, UTF-16LE or UTF-16BE, anywhere), an encoding
// other than UTF-8 or UTF-16, a part over 256 MiB and nesting deeper than 256
// elements or 1024 attributes on one element. Whitespace-only text inside the root is marked before the parse
// and restored after it, so that it survives as text nodes.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "duzadezi/XML/Cancellation.h"
#include "duzadezi/XML/XMLDocument.h"

namespace duzadezi::SafeXML {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline constexpr std::size_t maxPartSize = 268435456;  // 256 MiB
inline constexpr int maxDepth = 256;
// libxml2 2.9 checks attribute names pairwise, so an element with a huge number
// of attributes costs quadratic time; no Office element comes near this.
inline constexpr int maxAttributes = 1024;

class Failure : public std::runtime_error {
public:
  enum class Case { documentTypeDeclaration, foreignEncoding, malformed, tooLarge, tooDeep, tooManyAttributes };

  Failure(Case kind, std::string part);
  Case kind() const noexcept { return kind_; }
  const std::string& part() const noexcept { return part_; }
  // The user-facing text (same as what()); control characters of the part
  // name are escaped, since names come from the file.
  std::string description() const { return what(); }
  bool operator==(const Failure& other) const noexcept { return kind_ == other.kind_ && part_ == other.part_; }

private:
  Case kind_;
  std::string part_;
};

// Parses a part; throws Failure naming `part`, or CancellationError.
XMLDocument parse(ByteView bytes, const std::string& part, std::stop_token stop = {});
inline XMLDocument parse(const Bytes& bytes, const std::string& part, std::stop_token stop = {}) {
  return parse(ByteView(bytes), part, std::move(stop));
}

// UTF-8 bytes of the document, with the characters a later parse would change
// (CR in text; tab, LF and CR in attribute values) written as references.
// Throws CancellationError when `stop` is requested while it writes.
Bytes serialise(const XMLDocument& document, const std::stop_token& stop = {});

// Whether the bytes look like a UTF-8 or UTF-16 XML document.
bool isUTF8orUTF16(ByteView bytes) noexcept;

// Whether a tree parsed from these bytes may hold an element or attribute
// whose name contains `name`. Names stand literally in a UTF-8 document's
// markup; a UTF-16 one is not looked into, and may.
bool mayHoldName(ByteView bytes, std::string_view name) noexcept;

// Whether "<!DOCTYPE", "<!ENTITY", "<!doctype" or "<!entity" occurs anywhere,
// in UTF-8, UTF-16LE or UTF-16BE (no byte-order mark).
bool containsDeclaration(ByteView bytes) noexcept;

// Replaces the whitespace marks in text nodes; returns how many it replaced.
std::int64_t restoreWhitespace(const XMLDocument& document);

// --- Steps of the parse, for readers that build their own document (SVG) ---

struct Marked {
  Bytes bytes;
  std::int64_t marks = 0;
};
// Why preparing the bytes failed.
enum class Refusal { malformed, tooDeep, tooManyAttributes };
using Transform = std::function<std::optional<Marked>(ByteView utf8, Refusal& why)>;

// Runs a transform over the part's text as UTF-8: UTF-8 parts directly, UTF-16
// parts decoded first and encoded back (UTF-16LE with a byte-order mark).
std::optional<Marked> recoded(ByteView bytes, const Transform& transform, Refusal* why = nullptr);
// The marking transform: refuses text that already holds a mark.
std::optional<Marked> markingWhitespace(ByteView utf8, Refusal& why);
// Builds a document from prepared bytes with the parser options; absent when
// libxml2 reports an error.
std::optional<XMLDocument> build(ByteView bytes);

}  // namespace duzadezi::SafeXML
