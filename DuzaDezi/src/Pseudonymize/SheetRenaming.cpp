/*
 * Walks a formula character by character and replaces renamed sheet names where they stand as
 * references. String literals are copied first of all, so text inside them is not taken for a
 * name. Elsewhere readName picks up a possible name, the rename table is asked for it, and the
 * character after it decides whether it was a reference at all. What is not replaced is copied
 * from the original characters, which keeps its quoting and spacing.
 */
#include "Pseudonymize/SheetRenaming.h"

#include "Pseudonymize/FoldSupport.h"

#include <unicode/uchar.h>

#include <optional>
#include <vector>

namespace duzadezi::SheetRenaming {

namespace fs = FoldSupport;

namespace {

using Chars = std::vector<icu::UnicodeString>;

bool is(const icu::UnicodeString& c, UChar32 scalar) { return fs::isScalar(c, scalar); }

bool inSet(const icu::UnicodeString& c, std::u32string_view set) {
  for (char32_t s : set) {
    if (is(c, static_cast<UChar32>(s))) return true;
  }
  return false;
}

// Letters and numeric characters of any script, judged by the character's first scalar.
bool isLetter(const icu::UnicodeString& c) { return !c.isEmpty() && u_isalpha(c.char32At(0)); }
bool isNumeric(const icu::UnicodeString& c) {
  if (c.isEmpty()) return false;
  const auto type = u_charType(c.char32At(0));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}
// Characters that continue a name. rewrite uses this to avoid starting in the middle of a word;
// the apostrophe counts because it belongs to a quoted name.
bool isNameCharacter(const icu::UnicodeString& c) {
  return isLetter(c) || isNumeric(c) || is(c, u'_') || is(c, u'.') || is(c, u'\'');
}

struct Name {
  icu::UnicodeString text;
  std::size_t end;  // position after the name
};

// Reads a name from `at`, quoted or bare, and gives its text without quotes. For 'Bob''s'!A1 the
// text is Bob's and end is 8, the position of "!". The result is empty at the end of the formula
// or where no name character stands.
std::optional<Name> readName(const Chars& chars, std::size_t at, std::u32string_view terminators) {
  const std::size_t n = chars.size();
  if (at >= n) return std::nullopt;
  if (is(chars[at], u'\'')) {
    Name name{{}, n};
    for (std::size_t j = at + 1; j < n;) {
      if (is(chars[j], u'\'')) {
        if (j + 1 < n && is(chars[j + 1], u'\'')) {
          name.text.append(u'\'');
          j += 2;
          continue;
        }
        name.end = j + 1;
        return name;
      }
      name.text.append(chars[j++]);
    }
    return name;  // no closing apostrophe: the name runs to the end
  }
  std::size_t j = at;
  icu::UnicodeString text;
  while (j < n) {
    const icu::UnicodeString& c = chars[j];
    // A dot belongs to a bare name unless it ends names in this kind of formula: with "!" as
    // terminator v1.2 is one name, with "." Sheet1.A1 stops after Sheet1.
    const bool part = isLetter(c) || isNumeric(c) || is(c, u'_') || (is(c, u'.') && !inSet(c, terminators));
    if (!part) break;
    text.append(c);
    ++j;
  }
  if (j == at) return std::nullopt;
  return Name{text, j};
}

std::vector<icu::UnicodeString> splitColons(const icu::UnicodeString& name) {
  std::vector<icu::UnicodeString> parts;
  std::int32_t start = 0;
  // Runs one step past the last character so that the final piece is added too. A name without a
  // colon gives one part, even when it is empty.
  for (std::int32_t i = 0; i <= name.length(); ++i) {
    if (i < name.length() && name.charAt(i) != u':') continue;
    parts.emplace_back(name, start, i - start);
    start = i + 1;
  }
  return parts;
}

}  // namespace

std::string rewrite(std::string_view formula, const std::map<std::string, std::string>& renames,
                    std::u32string_view terminators, std::u32string_view openers) {
  // Old names compare as texts do: lower-cased and canonically equivalent.
  std::map<icu::UnicodeString, icu::UnicodeString> table;
  for (const auto& [old, renamed] : renames) table.emplace(fs::nfc(fs::utf16(old)), fs::utf16(renamed));

  const Chars chars = fs::graphemes(fs::utf16(formula));
  const std::size_t n = chars.size();
  const bool rangesOfSheets = terminators.find(U'!') != std::u32string_view::npos;
  icu::UnicodeString out;
  std::size_t i = 0;
  while (i < n) {
    const icu::UnicodeString& c = chars[i];
    if (is(c, u'"')) {
      out.append(c);
      ++i;
      // A doubled quote is part of the literal, so both are copied and the literal goes on. An
      // unclosed literal runs to the end of the formula.
      while (i < n) {
        out.append(chars[i]);
        if (is(chars[i], u'"')) {
          if (i + 1 < n && is(chars[i + 1], u'"')) {
            out.append(chars[i + 1]);
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      continue;
    }
    // In "2024Data" the D follows a digit and may not start a name, so the word is not renamed
    // from its middle.
    const bool mayBegin = i == 0 || !isNameCharacter(chars[i - 1]) || inSet(chars[i - 1], openers);
    std::optional<Name> name;
    if (is(c, u'\'') || (mayBegin && (isLetter(c) || is(c, u'_')))) name = readName(chars, i, terminators);
    if (!name) {
      out.append(c);
      ++i;
      continue;
    }
    std::size_t e = name->end;
    std::vector<icu::UnicodeString> parts{name->text};
    if (rangesOfSheets) {
      parts = splitColons(name->text);
      if (parts.size() == 1 && e < n && is(chars[e], u':')) {
        if (auto second = readName(chars, e + 1, terminators)) {
          parts.push_back(second->text);
          e = second->end;
        }
      }
    }
    bool replaced = false;
    for (icu::UnicodeString& part : parts) {
      // Each part is looked up once, by its old name, so two sheets that swap names do not undo
      // each other.
      auto hit = table.find(fs::lowerKey(part));
      if (hit == table.end()) continue;
      part = hit->second;
      replaced = true;
    }
    // Without a terminator behind it the word is something else, such as a function before "(".
    // With Jan renamed to Bob's, Jan!A1 becomes 'Bob''s'!A1. The quotes enclose a whole range:
    // 'Jan:Mar'!A1 with Mar renamed to X becomes 'Jan:X'!A1.
    if (e < n && inSet(chars[e], terminators) && replaced) {
      out.append(u'\'');
      for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out.append(u':');
        icu::UnicodeString quoted = parts[k];
        quoted.findAndReplace(icu::UnicodeString(u"'"), icu::UnicodeString(u"''"));
        out.append(quoted);
      }
      out.append(u'\'');
    } else {
      for (std::size_t k = i; k < e; ++k) out.append(chars[k]);
    }
    // The terminator is not consumed here; the next round copies it. readName takes at least one
    // character, so the loop moves forward.
    i = e;
  }
  return fs::utf8(out);
}

}  // namespace duzadezi::SheetRenaming
