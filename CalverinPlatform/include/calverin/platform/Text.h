#pragma once
// Unicode text helpers over ICU. Files and APIs carry UTF-8 (std::string); positions that are
// counted (matches, ranges) are UTF-16 code units in icu::UnicodeString; "characters" are
// extended grapheme clusters.
#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>
#include <optional>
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
