/*
 * Puts the original values back into a text that contains labels. Labels of the automatic form
 * share one pattern and a lookup table; custom labels each get their own pattern and are replaced
 * first, one after the other, on the same string. Both patterns ignore case and accept other
 * dashes, a space or nothing where the label has a hyphen. If a pattern cannot be built, its step
 * is skipped and the text stays as it stands at that point.
 */
#include "calverin/kit/Profiles/Reidentify.h"

#include <algorithm>
#include <map>
#include <memory>

#include <unicode/regex.h>

#include <calverin/platform/Text.h>

namespace calverin::kit {

namespace text = platform::text;

namespace {

const char16_t* const kSeparator = u"[\\s_\\-\\u2010\\u2011\\u2012\\u2013\\u2014\\u2212]?";
// A custom label is recognised only inside brackets, of any of the three kinds, and not directly
// after a letter or digit.
const char16_t* const kCustomHead = u"(?<![\\p{L}\\p{N}])[\\(\\[\\{]\\s*";
const char16_t* const kCustomTail = u"\\s*[\\)\\]\\}]";
// Here the brackets are optional. The groups are 1 the opening bracket, 2 the prefix, 3 the digits
// and 4 the closing bracket; restore() relies on these numbers.
const char16_t* const kAutomaticHead = u"(?<![\\p{L}\\p{N}])(?:([\\(\\[\\{])\\s*)?(";
const char16_t* const kAutomaticTail = u"\\s*(\\d+)(?:\\s*([\\)\\]\\}]))?(?!\\d)";

// "(" letters A-Z "-" a number without leading zero ")": the form of automatic labels.
bool isAutomatic(const std::string& label) {
  // "(A-1)" is the shortest form, with five characters.
  if (label.size() < 5 || label.front() != '(' || label.back() != ')') return false;
  std::size_t i = 1;
  while (i < label.size() && label[i] >= 'A' && label[i] <= 'Z') ++i;
  if (i == 1 || i >= label.size() || label[i] != '-') return false;
  ++i;
  // The last position belongs to the closing bracket, so "(AB-)" has no digit and fails; so does
  // "(AB-01)" because of its zero. Such labels are treated as custom.
  if (i >= label.size() - 1 || label[i] < '1' || label[i] > '9') return false;
  for (++i; i < label.size() - 1; ++i)
    if (label[i] < '0' || label[i] > '9') return false;
  return true;
}

// Every ASCII character that is not a letter or digit is quoted; the rest are literal already.
icu::UnicodeString escaped(const icu::UnicodeString& literal) {
  icu::UnicodeString out;
  for (int32_t i = 0; i < literal.length(); ++i) {
    const UChar c = literal.charAt(i);
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c > 0x7F;
    // Letters and digits must stay bare, since a backslash would turn some of them into operators,
    // such as \d. Both halves of a surrogate pair lie above 0x7F and pass unchanged.
    if (!plain) out.append(u'\\');
    out.append(c);
  }
  return out;
}

std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& pattern, const icu::UnicodeString& input) {
  UErrorCode status = U_ZERO_ERROR;
  // The matcher refers to the input without copying it, so the string must outlive the matcher and
  // stay unchanged while matches are being read.
  auto m = std::make_unique<icu::RegexMatcher>(pattern, input, UREGEX_CASE_INSENSITIVE, status);
  if (U_FAILURE(status)) return nullptr;
  return m;
}

// The inner text of a label: without its first and last character.
icu::UnicodeString inner(const std::string& label) {
  const icu::UnicodeString s = text::toUtf16(label);
  text::GraphemeIndex graphemes(s);
  // Counted in graphemes, so a character made of several code units is not cut apart. A label with
  // fewer than two has no inside.
  if (graphemes.count() < 2) return {};
  const int32_t begin = *graphemes.utf16Offset(1);
  const int32_t end = *graphemes.utf16Offset(graphemes.count() - 1);
  return icu::UnicodeString(s, begin, end - begin);
}

void replaceCustom(icu::UnicodeString& current, const Pseudonyms::Assignment& assignment) {
  const icu::UnicodeString name = inner(assignment.label);
  icu::UnicodeString joined;
  int32_t start = 0;
  bool first = true;
  // Splits the name at its hyphens and joins the quoted parts with the loose separator: "[Mr-X]"
  // gives the parts "Mr" and "X" and also finds "( mr x )".
  while (true) {
    const int32_t dash = name.indexOf(u'-', start);
    const icu::UnicodeString part(name, start, (dash < 0 ? name.length() : dash) - start);
    if (!first) joined.append(kSeparator);
    joined.append(escaped(part));
    first = false;
    if (dash < 0) break;
    start = dash + 1;
  }
  // An empty name would match any pair of empty brackets in the text.
  if (joined.isEmpty()) return;
  auto m = matcher(icu::UnicodeString(kCustomHead) + joined + kCustomTail, current);
  if (!m) return;
  const icu::UnicodeString value = text::toUtf16(assignment.value);
  icu::UnicodeString out;
  int32_t copied = 0;
  UErrorCode status = U_ZERO_ERROR;
  while (m->find(status) && U_SUCCESS(status)) {
    const int32_t s = m->start(status), e = m->end(status);
    out.append(current, copied, s - copied);
    // Appended literally, so a "$" or a backslash in the value has no special meaning.
    out.append(value);
    copied = e;
  }
  out.append(current, copied, current.length() - copied);
  // Assigned only after the last match, because the matcher reads from this string.
  current = out;
}

std::int64_t asciiNumber(const icu::UnicodeString& digits) {
  std::int64_t value = 0;
  for (int32_t i = 0; i < digits.length(); ++i) {
    const UChar c = digits.charAt(i);
    if (c < u'0' || c > u'9') return 0;
    // Tested before the multiplication, so the number cannot overflow. The result 0 matches no
    // entry, since automatic labels start at 1.
    if (value > (INT64_MAX - (c - u'0')) / 10) return 0;
    value = value * 10 + (c - u'0');
  }
  return value;
}

}  // namespace

std::string Reidentify::restore(std::string_view input, const std::vector<Pseudonyms::Assignment>& assignments) {
  std::vector<const Pseudonyms::Assignment*> automatic, custom;
  for (const auto& a : assignments) (isAutomatic(a.label) ? automatic : custom).push_back(&a);
  // Longer labels go first. The stable sort keeps the given order among equals, so of two
  // assignments with the same label the first one takes the matches.
  std::stable_sort(custom.begin(), custom.end(), [](const auto* a, const auto* b) {
    return text::graphemeCount(a->label) > text::graphemeCount(b->label);
  });
  icu::UnicodeString current = text::toUtf16(input);
  for (const auto* a : custom) replaceCustom(current, *a);

  std::map<std::string, std::string> table;
  std::vector<std::string> prefixes;
  for (const auto* a : automatic) {
    table.emplace(a->label, a->value);  // the first value of a label wins
    const std::string rest = a->label.substr(1);
    std::string prefix = rest.substr(0, rest.find('-'));
    if (!prefix.empty() && std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end())
      prefixes.push_back(prefix);
  }
  // Without prefixes the alternation would be empty; the custom replacements are already done by
  // now.
  if (prefixes.empty()) return text::toUtf8(current);
  std::stable_sort(prefixes.begin(), prefixes.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  icu::UnicodeString alternatives;
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    if (i) alternatives.append(u'|');
    alternatives.append(escaped(text::toUtf16(prefixes[i])));
  }
  auto m = matcher(icu::UnicodeString(kAutomaticHead) + alternatives + u")" + kSeparator + kAutomaticTail, current);
  if (!m) return text::toUtf8(current);
  struct Match {
    int32_t start, end;
    std::string key;
  };
  std::vector<Match> matches;
  UErrorCode status = U_ZERO_ERROR;
  while (m->find(status) && U_SUCCESS(status)) {
    const icu::UnicodeString prefix = m->group(2, status);
    const icu::UnicodeString digits = m->group(3, status);
    int32_t end = m->end(status);
    // A closing bracket without an opening one belongs to the sentence: in "(see PERSON-1)" the
    // match ends before the bracket, which stays in the text.
    if (m->start(1, status) < 0 && m->start(4, status) >= 0) end = m->start(4, status);
    // Brings the spelling found back to the form of the table's keys: "person 007" becomes
    // "(PERSON-7)".
    matches.push_back({m->start(status), end,
                       "(" + text::uppercase(text::toUtf8(prefix)) + "-" + std::to_string(asciiNumber(digits)) + ")"});
  }
  // Replacing from the back keeps the offsets of earlier matches valid. A label that is not in the
  // table stays in the text.
  for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
    auto value = table.find(it->key);
    if (value == table.end()) continue;
    current.replace(it->start, it->end - it->start, text::toUtf16(value->second));
  }
  return text::toUtf8(current);
}

}  // namespace calverin::kit
