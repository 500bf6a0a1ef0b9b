/*
 * Converts, checks, counts and folds text, with ICU doing the Unicode work. The UTF-8 overloads of
 * normalize, uppercase and fold go through toUtf16, the UnicodeString overload and toUtf8, so
 * ill-formed bytes come back as U+FFFD. Functions that walk UTF-8 with sequenceAt or decodeUtf8
 * share one decoder and so agree on where a sequence ends. Malformed input to strictUtf8 or
 * percentDecoded gives nullopt, while a normaliser that cannot be loaded or text too long for
 * ICU's int32_t lengths in toUtf16 throws TextError. GraphemeIndex borrows the thread's break
 * iterator only while it is being constructed.
 */
#include "calverin/platform/Text.h"
#include "calverin/platform/AsciiText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace calverin::platform::text {

namespace {

// Creating a break iterator loads rules; keep one per thread (they are not thread-safe).
icu::BreakIterator& characterIterator() {
  // If the initialiser throws, the variable stays uninitialised and the next call on this thread
  // tries again.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) throw TextError(std::string("grapheme iterator unavailable: ") + u_errorName(status));
    return it;
  }();
  return *iterator;
}

// ICU owns the instances returned here, so they must not be deleted. n starts as null so that a
// form outside the four cases ends in the throw below.
const icu::Normalizer2& normalizer(NormalizationForm form) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = nullptr;
  switch (form) {
    case NormalizationForm::nfc:
      n = icu::Normalizer2::getNFCInstance(status);
      break;
    case NormalizationForm::nfd:
      n = icu::Normalizer2::getNFDInstance(status);
      break;
    case NormalizationForm::nfkc:
      n = icu::Normalizer2::getNFKCInstance(status);
      break;
    case NormalizationForm::nfkd:
      n = icu::Normalizer2::getNFKDInstance(status);
      break;
  }
  if (U_FAILURE(status) || n == nullptr) throw TextError(std::string("normaliser unavailable: ") + u_errorName(status));
  return *n;
}

// Sequence length of the UTF-8 code point at `pos`, as ICU decodes it (ill-formed bytes are
// taken one maximal subpart at a time, each becoming one U+FFFD).
std::size_t sequenceAt(std::string_view s, std::size_t pos, UChar32& c) {
  // pos must lie inside s, and s must be short enough for int32_t. On ill-formed input c comes
  // back negative and the length is still at least 1, which keeps the callers' loops moving.
  std::int32_t i = static_cast<std::int32_t>(pos);
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, static_cast<std::int32_t>(s.size()), c);
  return static_cast<std::size_t>(i) - pos;
}

std::string_view asChars(std::span<const std::uint8_t> bytes) noexcept {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

icu::UnicodeString toUtf16(std::string_view utf8) {
  // The check comes before the cast because StringPiece takes an int32_t length.
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX)) throw TextError("text too large");
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
}

std::string toUtf8(const icu::UnicodeString& utf16) {
  std::string out;
  utf16.toUTF8String(out);
  return out;
}

// Text longer than INT32_MAX bytes is reported as invalid whatever it holds, since the ICU macro
// cannot index it.
bool isValidUtf8(std::string_view bytes) noexcept {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  while (i < length) {
    // Plain ASCII goes eight bytes at a time: most markup is nothing else.
    std::uint64_t word;
    while (i + 8 <= length && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080ULL) == 0)) i += 8;
    // The fast path may have used up the input, and U8_NEXT needs at least one byte. Eleven ASCII
    // bytes take one step of eight and then three single ones.
    if (i >= length) break;
    UChar32 c;
    U8_NEXT(p, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

bool isValidUtf8(std::span<const std::uint8_t> bytes) noexcept { return isValidUtf8(asChars(bytes)); }

// offset must be less than bytes.size(). The length returned is what the caller adds to reach the
// next sequence, for ill-formed bytes too.
Utf8Unit decodeUtf8(std::string_view bytes, std::size_t offset) noexcept {
  // U8_NEXT counts in int32_t; a sequence is at most four bytes, so a window will do.
  const std::string_view window = bytes.substr(offset, 4);
  UChar32 c;
  const std::size_t n = sequenceAt(window, 0, c);
  return Utf8Unit{c, n};
}

// Returns how many of the four bytes were written: U+20AC gives E2 82 AC and 3. U8_APPEND_UNSAFE
// does no checking, so a value that isScalarValue rejects, such as a surrogate, is first replaced
// with U+FFFD.
std::size_t encodeUtf8(char32_t scalar, std::uint8_t (&out)[4]) noexcept {
  const UChar32 c = isScalarValue(scalar) ? static_cast<UChar32>(scalar) : 0xFFFD;
  std::int32_t n = 0;
  U8_APPEND_UNSAFE(out, n, c);
  return static_cast<std::size_t>(n);
}

void appendUtf8(std::string& out, char32_t scalar) {
  std::uint8_t buffer[4];
  const std::size_t n = encodeUtf8(scalar, buffer);
  out.append(reinterpret_cast<const char*>(buffer), n);
}

void appendUtf8(std::vector<std::uint8_t>& out, char32_t scalar) {
  std::uint8_t buffer[4];
  const std::size_t n = encodeUtf8(scalar, buffer);
  out.insert(out.end(), buffer, buffer + n);
}

// repaired may be null. It is set to true on a repair and otherwise left alone, so a caller must
// initialise it and can collect the result of several calls in one flag.
std::string repairedUtf8(std::string_view bytes, bool* repaired) {
  std::string out;
  out.reserve(bytes.size());
  bool bad = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Unit unit = decodeUtf8(bytes, i);
    if (unit.valid()) {
      out.append(bytes.substr(i, unit.length));
    } else {
      // These three bytes are U+FFFD in UTF-8. One bad byte can thus grow to three, and the
      // reserved size is an estimate, not a limit.
      out.append("\xEF\xBF\xBD");
      bad = true;
    }
    i += unit.length;
  }
  if (repaired && bad) *repaired = true;
  return out;
}

std::string repairedUtf8(std::span<const std::uint8_t> bytes, bool* repaired) {
  return repairedUtf8(asChars(bytes), repaired);
}

std::u32string utf32(std::string_view utf8) {
  std::u32string out;
  // There are never more code points than bytes, so this reservation is enough.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Unit unit = decodeUtf8(utf8, i);
    out.push_back(unit.valid() ? static_cast<char32_t>(unit.scalar) : U'\uFFFD');
    i += unit.length;
  }
  return out;
}

// Refuses unpaired surrogates instead of replacing them. The pair D83D DE00 becomes U+1F600, while
// D83D alone gives nullopt.
std::optional<std::string> strictUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (U16_IS_LEAD(c)) {
      if (i + 1 >= utf16.size() || !U16_IS_TRAIL(utf16[i + 1])) return std::nullopt;
      // The increment consumes the trail surrogate, and the loop's own increment then moves past
      // the pair.
      c = static_cast<char32_t>(U16_GET_SUPPLEMENTARY(c, utf16[++i]));
    } else if (U16_IS_TRAIL(c)) {
      return std::nullopt;
    }
    appendUtf8(out, c);
  }
  return out;
}

// An ill-formed subpart counts as one code point, matching the single U+FFFD that utf32 emits for
// it.
std::size_t codePointCount(std::string_view utf8) {
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX)) throw TextError("text too large");
  std::size_t count = 0;
  UChar32 c;
  for (std::size_t pos = 0; pos < utf8.size(); pos += sequenceAt(utf8, pos, c)) ++count;
  return count;
}

// Gives the longest prefix of at most maxBytes that splits no sequence, as a view into the
// caller's memory. For 61 C3 A9 and a limit of 2, end reaches 1, the next end would be 3, and so
// one byte is returned. A grapheme of several code points can still be cut.
std::string_view utf8Prefix(std::string_view utf8, std::size_t maxBytes) {
  if (utf8.size() <= maxBytes) return utf8;
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX)) throw TextError("text too large");
  std::size_t end = 0;
  UChar32 c;
  // end never passes maxBytes, which is below the size here, so sequenceAt has a byte to read each
  // time.
  for (std::size_t next = sequenceAt(utf8, 0, c); next <= maxBytes; next = end + sequenceAt(utf8, end, c)) end = next;
  return utf8.substr(0, end);
}

// An offset inside a sequence is rounded down to its start. With a four-byte emoji followed by x,
// offset 2 gives 0 and offset 4 gives 2. An offset equal to the size gives the total number of
// UTF-16 units.
std::optional<std::size_t> utf16OffsetForUtf8(std::string_view utf8, std::size_t utf8Offset) {
  if (utf8Offset > utf8.size()) return std::nullopt;
  std::size_t pos = 0;
  std::size_t units = 0;
  while (pos < utf8.size()) {
    UChar32 c;
    const std::size_t n = sequenceAt(utf8, pos, c);
    if (utf8Offset < pos + n) break;
    pos += n;
    // For ill-formed bytes c is negative and counts as one unit, the width of the U+FFFD that
    // toUtf16 puts there.
    units += (c >= 0x10000) ? 2 : 1;
  }
  return units;
}

std::optional<std::size_t> utf8OffsetForUtf16(std::string_view utf8, std::size_t utf16Offset) {
  std::size_t pos = 0;
  std::size_t units = 0;
  while (pos < utf8.size()) {
    UChar32 c;
    const std::size_t n = sequenceAt(utf8, pos, c);
    const std::size_t w = (c >= 0x10000) ? 2 : 1;
    // An offset that falls on a trail surrogate gives the start of the whole code point, so the
    // result never points into a sequence.
    if (utf16Offset < units + w) return pos;
    pos += n;
    units += w;
  }
  if (utf16Offset == units) return pos;
  return std::nullopt;
}

std::size_t graphemeCount(const icu::UnicodeString& text) { return GraphemeIndex(text).count(); }

std::size_t graphemeCount(std::string_view utf8) { return graphemeCount(toUtf16(utf8)); }

// boundaries_ holds ascending UTF-16 offsets, starting with 0 and ending with the text length. The
// letter e, U+0301 and x give 0, 2, 3; empty text gives just 0. The lookups below depend on this
// order and on both ends being present.
GraphemeIndex::GraphemeIndex(const icu::UnicodeString& text) {
  icu::BreakIterator& it = characterIterator();
  it.setText(text);
  boundaries_.push_back(0);
  for (std::int32_t b = it.next(); b != icu::BreakIterator::DONE; b = it.next()) boundaries_.push_back(b);
  if (boundaries_.back() != text.length()) boundaries_.push_back(text.length());
  // Do not keep a pointer to the caller's text.
  static const icu::UnicodeString empty;
  // The iterator goes on referring to the string it was last given, which is why the empty one is
  // static.
  it.setText(empty);
}

// An index equal to the number of graphemes is accepted and gives the end of the text.
std::optional<std::int32_t> GraphemeIndex::utf16Offset(std::size_t graphemeIndex) const noexcept {
  if (graphemeIndex >= boundaries_.size()) return std::nullopt;
  return boundaries_[graphemeIndex];
}

// An offset inside a grapheme gives that grapheme's index. With boundaries 0, 2, 3, offset 1 finds
// the entry 2 at index 1 and returns 0. Since the first entry is 0, the subtraction cannot go
// below zero.
std::optional<std::size_t> GraphemeIndex::graphemeIndex(std::int32_t utf16Offset) const noexcept {
  if (utf16Offset < 0 || utf16Offset > boundaries_.back()) return std::nullopt;
  auto it = std::upper_bound(boundaries_.begin(), boundaries_.end(), utf16Offset);
  return static_cast<std::size_t>(it - boundaries_.begin()) - 1;
}

bool GraphemeIndex::isBoundary(std::int32_t utf16Offset) const noexcept {
  return std::binary_search(boundaries_.begin(), boundaries_.end(), utf16Offset);
}

icu::UnicodeString normalize(const icu::UnicodeString& text, NormalizationForm form) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = normalizer(form).normalize(text, status);
  if (U_FAILURE(status)) throw TextError(std::string("normalisation failed: ") + u_errorName(status));
  return out;
}

std::string normalize(std::string_view utf8, NormalizationForm form) { return toUtf8(normalize(toUtf16(utf8), form)); }

bool isNormalized(const icu::UnicodeString& text, NormalizationForm form) {
  UErrorCode status = U_ZERO_ERROR;
  const bool result = normalizer(form).isNormalized(text, status);
  if (U_FAILURE(status)) throw TextError(std::string("normalisation check failed: ") + u_errorName(status));
  return result;
}

icu::UnicodeString lowercase(const icu::UnicodeString& text) {
  icu::UnicodeString out(text);
  out.toLower(icu::Locale::getRoot());
  return out;
}

// The length can change, as when the German sharp s becomes SS, so offsets into text need not hold
// for the result.
icu::UnicodeString uppercase(const icu::UnicodeString& text) {
  icu::UnicodeString out(text);
  out.toUpper(icu::Locale::getRoot());
  return out;
}

std::string lowercase(std::string_view utf8) {
  // Names and keywords are mostly ASCII, whose lower case needs no conversion.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return asciiLowercase(utf8);
  return toUtf8(lowercase(toUtf16(utf8)));
}

// Bytes of multi-byte sequences are all 0x80 or above and pass through unchanged, so the input
// need not be valid UTF-8.
std::string asciiLowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A plus sign stays a plus sign, and the result is raw bytes that may not be valid UTF-8. "%41"
// gives 4 * 16 + 1 = 65, the letter A.
std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Counts the percent sign and both digits, so "a%4", with two characters left, is refused
    // before anything is read past the end.
    if (text.size() - i < 3) return std::nullopt;
    const int high = hexDigitValue(static_cast<unsigned char>(text[i + 1]));
    const int low = hexDigitValue(static_cast<unsigned char>(text[i + 2]));
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

// Empty parts keep their separators: a, an empty part and b joined by a comma give "a,,b".
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(separator);
    out += parts[i];
  }
  return out;
}

std::optional<char> controlEscape(char letter) noexcept {
  switch (letter) {
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return std::nullopt;
  }
}

std::string uppercase(std::string_view utf8) { return toUtf8(uppercase(toUtf16(utf8))); }

icu::UnicodeString caseFold(const icu::UnicodeString& text) {
  icu::UnicodeString out(text);
  out.foldCase(U_FOLD_CASE_DEFAULT);
  return out;
}

// NFD splits an accented letter into base and marks, the non-spacing marks are dropped, and NFC
// joins what is left, including Hangul syllables that NFD took apart. Letters without a
// decomposition, such as U+00F8, stay as they are.
icu::UnicodeString removeDiacritics(const icu::UnicodeString& text) {
  const icu::UnicodeString decomposed = normalize(text, NormalizationForm::nfd);
  icu::UnicodeString kept;
  for (std::int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
    i += U16_LENGTH(c);
  }
  return normalize(kept, NormalizationForm::nfc);
}

// Maps full-width ASCII forms and the ideographic space: U+FF21 becomes 0x20 + 0x21 = 0x41, the
// letter A. One unit replaces one unit, so offsets stay valid.
icu::UnicodeString foldWidth(const icu::UnicodeString& text) {
  icu::UnicodeString out(text);
  for (std::int32_t i = 0; i < out.length(); ++i) {
    const char16_t c = out.charAt(i);
    if (c >= 0xFF01 && c <= 0xFF5E) {
      out.setCharAt(i, static_cast<char16_t>(c - 0xFF01 + 0x21));
    } else if (c == 0x3000) {
      out.setCharAt(i, u' ');
    }
  }
  return out;
}

// With all options on, U+FF21 followed by U+0301 becomes A with the mark, then A, then a. Without
// diacriticInsensitive nothing is normalised, so composed and decomposed spellings stay different.
icu::UnicodeString fold(const icu::UnicodeString& text, FoldOptions options) {
  icu::UnicodeString out(text);
  if (options.widthInsensitive) out = foldWidth(out);
  if (options.diacriticInsensitive) out = removeDiacritics(out);
  if (options.caseInsensitive) out = caseFold(out);
  return out;
}

std::string fold(std::string_view utf8, FoldOptions options) { return toUtf8(fold(toUtf16(utf8), options)); }

namespace {

// Matches the C1 controls and the bidirectional marks, embeddings, overrides and isolates. U+2028
// and U+2029 count only when the caller asks for them.
bool hidesOrTurns(std::uint32_t c, bool lineSeparators) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || (lineSeparators && (c == 0x2028 || c == 0x2029));
}

}  // namespace

// Tab and newline are escaped too, as \x09 and \x0A. A backslash in the input is copied unchanged,
// so the output does not tell it apart from an escape.
std::string escapedControls(std::string_view text, EscapeStyle style) {
  std::string out;
  out.reserve(text.size());
  char escape[16];
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x20 || lead == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02X", lead);
      out += escape;
      ++i;
      continue;
    }
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    const Utf8Unit unit = decodeUtf8(text, i);
    if (!unit.valid()) {
      std::snprintf(escape, sizeof escape, "\\x%02X", lead);
      out += escape;
      // Moves one byte, not unit.length, so that each bad byte is shown: E2 82 41 becomes
      // \xE2\x82A.
      ++i;
      continue;
    }
    const auto value = static_cast<std::uint32_t>(unit.scalar);
    if (hidesOrTurns(value, style.lineSeparators)) {
      std::snprintf(escape, sizeof escape, style.bracedCodePoints ? "\\u{%04X}" : "\\u%04X", value);
      out += escape;
    } else {
      out.append(text.substr(i, unit.length));
    }
    i += unit.length;
  }
  return out;
}

}  // namespace calverin::platform::text
