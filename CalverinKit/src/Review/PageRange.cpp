/*
 * Turns typed page lists such as "4–9, 12" into sorted page indexes, and turns such indexes back
 * into the typed form. Parsing trims the text, cuts it at commas and semicolons, cuts each piece
 * at its dash and gathers the pages in a set, so repeats and overlapping ranges collapse. People
 * count pages from 1 while the vectors count from 0, so one is subtracted on the way in and added
 * on the way out. Input that cannot be read ends in a Problem whose message is worded for the
 * person typing.
 */
#include "calverin/kit/Review/PageRange.h"

#include <algorithm>
#include <optional>
#include <set>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <calverin/platform/Text.h>

namespace calverin::kit {

namespace {

using platform::text::toUtf16;
using platform::text::toUtf8;

const char* const kNothingTyped = "Type the pages to mark, such as 4\u20139, 12.";

std::u32string toScalars(std::string_view utf8) {
  const icu::UnicodeString s = toUtf16(utf8);
  std::u32string out;
  // A character outside the Basic Multilingual Plane takes two UTF-16 units, so the index moves by
  // the character's own length and each character becomes one element.
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    out.push_back(static_cast<char32_t>(c));
    i += U16_LENGTH(c);
  }
  return out;
}

std::string toText(const std::u32string& scalars) {
  icu::UnicodeString s;
  for (char32_t c : scalars) s.append(static_cast<UChar32>(c));
  return toUtf8(s);
}

bool isWhiteSpaceOrNewline(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

// Spaces, tabs and the other space separators; not line breaks.
bool isHorizontalSpace(char32_t c) { return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

template <typename Predicate>
std::u32string trimmed(const std::u32string& text, Predicate drop) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && drop(text[begin])) ++begin;
  while (end > begin && drop(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Accepts ASCII digits after an optional plus sign. Empty text, a lone "+" and any other character
// give nullopt, which parse turns into its "not a page" message.
std::optional<std::int64_t> readNumber(const std::u32string& part) {
  std::size_t i = 0;
  if (i < part.size() && part[i] == U'+') ++i;
  if (i == part.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < part.size(); ++i) {
    const char32_t c = part[i];
    if (c < U'0' || c > U'9') return std::nullopt;
    const int digit = static_cast<int>(c - U'0');
    // Tested before multiplying, because signed overflow is undefined. With digit 7 the limit is
    // 922337203685477580, which just reaches INT64_MAX; with digit 8 it is one lower, so that
    // value is refused.
    if (value > (INT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string quoted(const std::u32string& piece) { return "\u201C" + toText(piece) + "\u201D"; }

}  // namespace

std::vector<std::int64_t> PageRange::parse(std::string_view text, std::int64_t pageCount) {
  const std::u32string whole = trimmed(toScalars(text), isWhiteSpaceOrNewline);
  if (whole.empty()) throw Problem(kNothingTyped);
  const std::string lower = platform::text::lowercase(toText(whole));
  if (lower == "all" || lower == "alle" || lower == "tout" || lower == "toutes") {
    std::vector<std::int64_t> all;
    for (std::int64_t i = 0; i < pageCount; ++i) all.push_back(i);
    return all;
  }
  std::vector<std::u32string> pieces(1);
  for (char32_t c : whole) {
    if (c == U',' || c == U';')
      pieces.emplace_back();
    else
      pieces.back().push_back(c);
  }
  std::set<std::int64_t> pages;
  for (const auto& raw : pieces) {
    const std::u32string piece = trimmed(raw, isHorizontalSpace);
    // Stray separators are tolerated: "3,,5," reads as pages 3 and 5. Text made only of separators
    // leaves the set empty and is caught after the loop.
    if (piece.empty()) continue;
    std::u32string copy = piece;
    // Only the copy has its dashes unified; `piece` keeps what was typed, so error messages quote
    // it faithfully.
    for (char32_t& c : copy)
      if (c == U'\u2013' || c == U'\u2014') c = U'-';
    std::vector<std::u32string> parts(1);
    for (char32_t c : copy) {
      if (c == U'-')
        parts.emplace_back();
      else
        parts.back().push_back(c);
    }
    const std::string notAPage = quoted(piece) + " is not a page or a range of pages.";
    // "4-9-12" gives three parts and stops here. "-5" gives two, the first of them empty, and is
    // refused by readNumber instead.
    if (parts.empty() || parts.size() > 2) throw Problem(notAPage);
    auto first = readNumber(trimmed(parts[0], isHorizontalSpace));
    if (!first) throw Problem(notAPage);
    std::optional<std::int64_t> second = first;
    if (parts.size() == 2) {
      second = readNumber(trimmed(parts[1], isHorizontalSpace));
      if (!second) throw Problem(notAPage);
    }
    if (*first < 1 || *second < 1) throw Problem("Pages start at 1.");
    if (*second < *first)
      throw Problem(quoted(piece) + " runs backwards. Write it as " + std::to_string(*second) + "\u2013" +
                    std::to_string(*first) + ".");
    // Together with the checks above, this bounds the loop below: it runs at most pageCount times
    // for a piece, however large the typed numbers were.
    if (*second > pageCount)
      throw Problem("Page " + std::to_string(*second) + " is past the end. This document has " +
                    std::to_string(pageCount) + " page" + (pageCount == 1 ? "" : "s") + ".");
    for (std::int64_t page = *first; page <= *second; ++page) pages.insert(page - 1);
  }
  if (pages.empty()) throw Problem(kNothingTyped);
  return {pages.begin(), pages.end()};
}

// Takes the vector by value, so sorting does not disturb the caller's order.
std::string PageRange::format(std::vector<std::int64_t> indexes) {
  std::sort(indexes.begin(), indexes.end());
  std::string out;
  std::size_t i = 0;
  while (i < indexes.size()) {
    // A run goes on while the next index is exactly one higher. Indexes 0, 1, 2, 5 give j = 2 for
    // the first run and come out as "1–3, 6".
    std::size_t j = i;
    while (j + 1 < indexes.size() && indexes[j + 1] == indexes[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(indexes[i] + 1);
    if (j > i) out += "\u2013" + std::to_string(indexes[j] + 1);
    i = j + 1;
  }
  return out;
}

}  // namespace calverin::kit
