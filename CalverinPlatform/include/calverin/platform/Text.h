#pragma once
// Unicode text helpers over ICU. Files and APIs carry UTF-8 (std::string); positions that are
// counted (matches, ranges) are UTF-16 code units in icu::UnicodeString; "characters" are
// extended grapheme clusters.
#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace calverin::platform {

class TextError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

namespace text {

// Ill-formed UTF-8 becomes U+FFFD; it never fails.
icu::UnicodeString toUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string toUtf8(const icu::UnicodeString& utf16);
// True when the bytes are well-formed UTF-8 (no surrogates, no overlongs).
bool isValidUtf8(std::string_view bytes) noexcept;
bool isValidUtf8(std::span<const std::uint8_t> bytes) noexcept;

// One code point read from UTF-8 at `offset` (which must be inside the text). `scalar` is
// negative where the bytes are ill-formed; `length` is then the maximal ill-formed subpart (at
// least one byte), the unit that repair turns into one U+FFFD.
struct Utf8Unit {
  std::int32_t scalar;
  std::size_t length;
  bool valid() const noexcept { return scalar >= 0; }
};
Utf8Unit decodeUtf8(std::string_view bytes, std::size_t offset) noexcept;

// True for Unicode scalar values (code points that are not surrogates).
constexpr bool isScalarValue(std::uint32_t c) noexcept { return c < 0x110000 && (c < 0xD800 || c > 0xDFFF); }
// The UTF-8 form of a scalar value in `out`, returning its length; anything else gives U+FFFD.
// Callers that keep secrets encode into their own wiping buffers with it.
std::size_t encodeUtf8(char32_t scalar, std::uint8_t (&out)[4]) noexcept;
// Appends the UTF-8 form of a scalar value; anything else becomes U+FFFD.
void appendUtf8(std::string& out, char32_t scalar);
void appendUtf8(std::vector<std::uint8_t>& out, char32_t scalar);
// Well-formed UTF-8: each maximal ill-formed subpart becomes U+FFFD; sets *repaired when any did.
std::string repairedUtf8(std::string_view bytes, bool* repaired = nullptr);
std::string repairedUtf8(std::span<const std::uint8_t> bytes, bool* repaired = nullptr);
// Scalar values of UTF-8 text (ill-formed subparts become U+FFFD).
std::u32string utf32(std::string_view utf8);
// UTF-8 form of UTF-16 code units; nullopt when a surrogate is unpaired.
std::optional<std::string> strictUtf8(std::u16string_view utf16);

// How escapedControls writes what it escapes.
struct EscapeStyle {
  // U+2028 and U+2029 are escaped too.
  bool lineSeparators = false;
  // Code points as "\u{202E}"; otherwise as "\u202E".
  bool bracedCodePoints = true;
};
// Text from a file, made safe to show: C0 controls and DEL become "\x1B", every byte that is not
// part of well-formed UTF-8 becomes "\xFF" on its own, and the C1 controls and the characters that
// change or hide direction (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) become
// code-point escapes, so a name can neither drive a terminal nor hide itself. All else is kept.
std::string escapedControls(std::string_view text, EscapeStyle style = {});

// Code points in UTF-8 text; a maximal ill-formed subpart counts as one, as repair makes it one U+FFFD.
std::size_t codePointCount(std::string_view utf8);
// The longest start of UTF-8 text of at most `maxBytes` bytes that does not cut a code point.
std::string_view utf8Prefix(std::string_view utf8, std::size_t maxBytes);

// Offset conversion between a UTF-8 string and its UTF-16 form. An offset that falls inside a
// multi-unit sequence maps to the start of that sequence; past the end yields nullopt.
std::optional<std::size_t> utf16OffsetForUtf8(std::string_view utf8, std::size_t utf8Offset);
std::optional<std::size_t> utf8OffsetForUtf16(std::string_view utf8, std::size_t utf16Offset);

// Number of extended grapheme clusters ("characters" as a reader sees them).
std::size_t graphemeCount(const icu::UnicodeString& text);
std::size_t graphemeCount(std::string_view utf8);

// Grapheme boundaries of one text, computed once for repeated conversions.
class GraphemeIndex {
public:
  explicit GraphemeIndex(const icu::UnicodeString& text);

  std::size_t count() const noexcept { return boundaries_.size() - 1; }
  // UTF-16 offset where grapheme `index` starts; index == count() gives the text length.
  std::optional<std::int32_t> utf16Offset(std::size_t graphemeIndex) const noexcept;
  // Index of the grapheme containing the UTF-16 offset (the text length maps to count()).
  std::optional<std::size_t> graphemeIndex(std::int32_t utf16Offset) const noexcept;
  bool isBoundary(std::int32_t utf16Offset) const noexcept;
  // Boundaries in UTF-16 units, starting with 0 and ending with the length.
  const std::vector<std::int32_t>& boundaries() const noexcept { return boundaries_; }

private:
  std::vector<std::int32_t> boundaries_;
};

enum class NormalizationForm { nfc, nfd, nfkc, nfkd };

icu::UnicodeString normalize(const icu::UnicodeString& text, NormalizationForm form);
std::string normalize(std::string_view utf8, NormalizationForm form);
bool isNormalized(const icu::UnicodeString& text, NormalizationForm form);

// Folding for comparisons and lookups. Folded text may differ in length from its source, so
// positions in folded text never index the original.
struct FoldOptions {
  bool caseInsensitive = true;
  bool diacriticInsensitive = false;
  bool widthInsensitive = false;
};

// Full case mappings in the root locale (no Turkish dotless-i rules).
icu::UnicodeString lowercase(const icu::UnicodeString& text);
icu::UnicodeString uppercase(const icu::UnicodeString& text);
std::string lowercase(std::string_view utf8);
std::string uppercase(std::string_view utf8);

// Full Unicode case folding ("Straße" -> "strasse").
icu::UnicodeString caseFold(const icu::UnicodeString& text);
// Removes combining marks after canonical decomposition ("Crème" -> "Creme"); result in NFC.
icu::UnicodeString removeDiacritics(const icu::UnicodeString& text);
// Maps full-width ASCII forms and the ideographic space to their plain forms.
icu::UnicodeString foldWidth(const icu::UnicodeString& text);
icu::UnicodeString fold(const icu::UnicodeString& text, FoldOptions options);
std::string fold(std::string_view utf8, FoldOptions options);

}  // namespace text
}  // namespace calverin::platform
