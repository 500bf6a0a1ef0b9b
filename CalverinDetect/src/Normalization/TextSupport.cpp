/*
 * Measures and folds ICU strings. Character positions come from a list of UTF-16 bounds, built
 * directly for simple text and with ICU's break iterator otherwise; the index helpers search that
 * list, so it must belong to the same string as the offset. Folding records the source span of
 * each output unit, so a match in folded text can be traced back to the original.
 */
#include "Normalization/TextSupport.h"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

namespace calverin::detect::text {

std::string u8(const icu::UnicodeString& s, int32_t start, int32_t end) {
  std::string out;
  icu::UnicodeString part(s, start, end - start);
  part.toUTF8String(out);
  return out;
}

namespace {

// A break iterator holds a current text and position, so each thread owns a separate one. Creation
// is tried once per thread; after a failure the null pointer is kept, and callers must test for
// it.
icu::BreakIterator* characterIterator() {
  thread_local std::unique_ptr<icu::BreakIterator> it = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> b(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) b.reset();
    return b;
  }();
  return it.get();
}

// Units below U+0300 include no combining marks or surrogates, so each is a character by itself;
// CR LF is the exception.
bool simpleUnits(const icu::UnicodeString& s) {
  const char16_t* p = s.getBuffer();
  const int32_t n = s.length();
  for (int32_t i = 0; i < n; ++i) {
    const char16_t c = p[i];
    if (c >= 0x0300) return false;
    if (c == u'\r' && i + 1 < n && p[i + 1] == u'\n') return false;
  }
  return true;
}

}  // namespace

std::vector<int32_t> graphemeBounds(const icu::UnicodeString& s) {
  const int32_t n = s.length();
  std::vector<int32_t> out;
  out.reserve(static_cast<size_t>(n) + 1);
  if (simpleUnits(s)) {
    for (int32_t i = 0; i <= n; ++i) out.push_back(i);
    return out;
  }
  icu::BreakIterator* it = characterIterator();
  if (it == nullptr) {
    // No break data: fall back to code points.
    for (int32_t i = 0; i < n; i = s.moveIndex32(i, 1)) out.push_back(i);
    out.push_back(n);
    return out;
  }
  // The iterator is shared by later calls on this thread, so the text has to be set again before
  // each use.
  it->setText(s);
  for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) out.push_back(b);
  if (out.empty() || out.back() != n) out.push_back(n);
  return out;
}

int32_t characterCount(const icu::UnicodeString& s) {
  if (simpleUnits(s)) return s.length();
  return static_cast<int32_t>(graphemeBounds(s).size()) - 1;
}

int32_t characterCount(std::string_view utf8) { return characterCount(u16(utf8)); }

// With bounds {0, 1, 3}, offset 2 lies inside the second character and gives 1; the end offset 3
// gives 2, the character count.
int32_t charIndexFloor(const std::vector<int32_t>& bounds, int32_t offset) {
  auto it = std::upper_bound(bounds.begin(), bounds.end(), offset);
  if (it == bounds.begin()) return 0;
  return static_cast<int32_t>(it - bounds.begin()) - 1;
}

// With bounds {0, 1, 3}, offset 2 gives 2. Rounding a range's start down and its end up therefore
// covers each character the range touches.
int32_t charIndexCeil(const std::vector<int32_t>& bounds, int32_t offset) {
  auto it = std::lower_bound(bounds.begin(), bounds.end(), offset);
  return static_cast<int32_t>(it - bounds.begin());
}

bool isNumeric(UChar32 c) { return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE; }

bool isAlphabetic(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }

bool isLetterOrNumber(UChar32 c) { return isAlphabetic(c) || isNumeric(c); }

bool isWhitespace(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

// Goes by code range, not by bidi class, so Arabic-Indic digits such as U+0665 count as well.
bool isRightToLeftScalar(UChar32 c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

FoldedText fold(const icu::UnicodeString& s, bool caseInsensitive, bool diacriticInsensitive) {
  FoldedText out;
  const int32_t n = s.length();
  out.origStart.reserve(static_cast<size_t>(n));
  out.origEnd.reserve(static_cast<size_t>(n));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = diacriticInsensitive ? icu::Normalizer2::getNFDInstance(status) : nullptr;
  // Without the normalizer, accents are kept but case folding still applies.
  if (U_FAILURE(status)) nfd = nullptr;
  for (int32_t i = 0; i < n;) {
    const UChar32 c = s.char32At(i);
    const int32_t next = s.moveIndex32(i, 1);
    auto emit = [&](UChar32 x) {
      if (caseInsensitive) x = u_foldCase(x, U_FOLD_CASE_DEFAULT);
      const int32_t before = out.folded.length();
      out.folded.append(x);
      // A code point beyond U+FFFF appends two units, and both need an entry to keep the span
      // arrays as long as `folded`.
      for (int32_t k = before; k < out.folded.length(); ++k) {
        out.origStart.push_back(i);
        out.origEnd.push_back(next);
      }
    };
    if (c < 0x80) {
      emit(c);
    } else if (nfd != nullptr) {
      if (u_charType(c) == U_NON_SPACING_MARK) {
        // a lone combining mark folds away
      } else {
        icu::UnicodeString d;
        // U+00E9 decomposes to "e" and U+0301; the mark is dropped and "e" keeps the span of the
        // original U+00E9.
        if (nfd->getDecomposition(c, d)) {
          for (int32_t k = 0; k < d.length();) {
            const UChar32 x = d.char32At(k);
            if (u_charType(x) != U_NON_SPACING_MARK) emit(x);
            k = d.moveIndex32(k, 1);
          }
        } else {
          emit(c);
        }
      }
    } else {
      emit(c);
    }
    i = next;
  }
  return out;
}

icu::UnicodeString foldString(const icu::UnicodeString& s, bool caseInsensitive, bool diacriticInsensitive) {
  return fold(s, caseInsensitive, diacriticInsensitive).folded;
}

}  // namespace calverin::detect::text
