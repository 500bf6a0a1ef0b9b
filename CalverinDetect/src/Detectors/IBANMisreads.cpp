#include "Detectors/IBANMisreads.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <unordered_map>

#include <unicode/uchar.h>

#include "Normalization/TextSupport.h"
#include "calverin/detect/Detectors/StructuredPIIDetector.h"

namespace calverin::detect::iban {

namespace {

struct Row {
  const char* country;
  int length;
  const char* layout;  // counted classes after the check digits, "4a10n"
};

// The account layouts of the IBAN registry. A class that may hold letters is written "c", so an
// uncertain position is never read as a digit.
constexpr std::array kRows{
    Row{"AD", 24, "4n4n12c"},     Row{"AE", 23, "3n16n"},       Row{"AL", 28, "8n16c"},
    Row{"AT", 20, "5n11n"},       Row{"AZ", 28, "4a20c"},       Row{"BA", 20, "3n3n8n2n"},
    Row{"BE", 16, "3n7n2n"},      Row{"BG", 22, "4a4n2n8c"},    Row{"BH", 22, "4a14c"},
    Row{"BR", 29, "8n5n10n1a1c"}, Row{"BY", 28, "4c4n16c"},     Row{"CH", 21, "5n12c"},
    Row{"CR", 22, "4n14n"},       Row{"CY", 28, "3n5n16c"},     Row{"CZ", 24, "4n6n10n"},
    Row{"DE", 22, "8n10n"},       Row{"DK", 18, "4n9n1n"},      Row{"DO", 28, "4c20n"},
    Row{"EE", 20, "2n2n11n1n"},   Row{"EG", 29, "4n4n17n"},     Row{"ES", 24, "4n4n1n1n10n"},
    Row{"FI", 18, "3n11n"},       Row{"FO", 18, "4n9n1n"},      Row{"FR", 27, "5n5n11c2n"},
    Row{"GB", 22, "4a6n8n"},      Row{"GE", 22, "2a16n"},       Row{"GI", 23, "4a15c"},
    Row{"GL", 18, "4n9n1n"},      Row{"GR", 27, "3n4n16c"},     Row{"GT", 28, "4c20c"},
    Row{"HR", 21, "7n10n"},       Row{"HU", 28, "3n4n1n15n1n"}, Row{"IE", 22, "4a6n8n"},
    Row{"IL", 23, "3n3n13n"},     Row{"IQ", 23, "4a3n12n"},     Row{"IS", 26, "4n2n6n10n"},
    Row{"IT", 27, "1a5n5n12c"},   Row{"JO", 30, "4a4n18c"},     Row{"KW", 30, "4a22c"},
    Row{"KZ", 20, "3n13c"},       Row{"LB", 28, "4n20c"},       Row{"LC", 32, "4a24c"},
    Row{"LI", 21, "5n12c"},       Row{"LT", 20, "5n11n"},       Row{"LU", 20, "3n13c"},
    Row{"LV", 21, "4a13c"},       Row{"LY", 25, "3n3n15n"},     Row{"MC", 27, "5n5n11c2n"},
    Row{"MD", 24, "2c18c"},       Row{"ME", 22, "3n13n2n"},     Row{"MK", 19, "3n10c2n"},
    Row{"MR", 27, "5n5n11n2n"},   Row{"MT", 31, "4a5n18c"},     Row{"MU", 30, "4a2n2n12n3n3a"},
    Row{"NL", 18, "4a10n"},       Row{"NO", 15, "4n6n1n"},      Row{"PK", 24, "4a16c"},
    Row{"PL", 28, "8n16n"},       Row{"PS", 29, "4a21c"},       Row{"PT", 25, "4n4n11n2n"},
    Row{"QA", 29, "4a21c"},       Row{"RO", 24, "4a16c"},       Row{"RS", 22, "3n13n2n"},
    Row{"SA", 24, "2n18c"},       Row{"SC", 31, "4a2n2n16n3a"}, Row{"SD", 18, "2n12n"},
    Row{"SE", 24, "3n16n1n"},     Row{"SI", 19, "5n8n2n"},      Row{"SK", 24, "4n6n10n"},
    Row{"SM", 27, "1a5n5n12c"},   Row{"ST", 25, "8n11n2n"},     Row{"SV", 28, "4a20n"},
    Row{"TL", 23, "3n14n2n"},     Row{"TN", 24, "2n3n13n2n"},   Row{"TR", 26, "5n1c16c"},
    Row{"UA", 29, "6n19c"},       Row{"VA", 22, "3n15n"},       Row{"VG", 24, "4a16n"},
    Row{"XK", 20, "4n10n2n"},
};

constexpr int layoutLength(const char* layout) {
  int total = 0;
  int count = 0;
  for (const char* p = layout; *p != 0; ++p) {
    if (*p >= '0' && *p <= '9') {
      count = count * 10 + (*p - '0');
    } else {
      if (*p != 'a' && *p != 'n' && *p != 'c') return -1;
      total += count;
      count = 0;
    }
  }
  return count == 0 ? total : -1;
}

constexpr bool layoutsAgreeWithLengths() {
  for (const Row& r : kRows)
    if (r.length < 15 || r.length > 34 || layoutLength(r.layout) + 4 != r.length) return false;
  return true;
}
static_assert(layoutsAgreeWithLengths(), "an account layout does not add up to its country's length");

std::string expanded(const char* layout) {
  std::string out;
  int count = 0;
  for (const char* p = layout; *p != 0; ++p) {
    if (*p >= '0' && *p <= '9') {
      count = count * 10 + (*p - '0');
    } else {
      out.append(static_cast<size_t>(count), *p);
      count = 0;
    }
  }
  return out;
}

const std::unordered_map<std::string, std::pair<int, std::string>>& table() {
  static const auto rows = [] {
    std::unordered_map<std::string, std::pair<int, std::string>> m;
    for (const Row& r : kRows) m.emplace(r.country, std::make_pair(r.length, expanded(r.layout)));
    return m;
  }();
  return rows;
}

bool asciiLetter(UChar32 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool asciiDigit(UChar32 c) { return c >= '0' && c <= '9'; }
char upper(UChar32 c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

// A character that may belong to a misread account number.
bool accountCharacter(UChar32 c) { return asciiLetter(c) || asciiDigit(c) || c == '|'; }

// Where a word begins or ends: no letter or number (of any script) beside it.
bool wordEdge(const icu::UnicodeString& t, int32_t offset, bool before) {
  if (before) {
    if (offset == 0) return true;
    const UChar32 c = t.char32At(t.moveIndex32(offset, -1));
    return !text::isLetterOrNumber(c) && c != '|';
  }
  if (offset >= t.length()) return true;
  const UChar32 c = t.char32At(offset);
  return !text::isLetterOrNumber(c) && c != '|';
}

// One reading starting at `start`: the corrected account number and where it ends, or absent.
std::optional<Misread> readAt(const icu::UnicodeString& t, int32_t start) {
  if (start + 1 >= t.length() || !asciiLetter(t.charAt(start)) || !asciiLetter(t.charAt(start + 1)))
    return std::nullopt;
  if (!wordEdge(t, start, true)) return std::nullopt;
  const std::string country{upper(t.charAt(start)), upper(t.charAt(start + 1))};
  const auto format = countryFormat(country);
  if (!format) return std::nullopt;

  std::string corrected = country;
  int corrections = 0;
  int digits = 0;
  int32_t pos = start + 2;
  for (int k = 2; k < format->length; ++k) {
    // Groups of four may stand apart by one space, as the ordinary pattern allows.
    if (k >= 4 && k % 4 == 0 && pos + 1 < t.length() && t.charAt(pos) == u' ' && accountCharacter(t.charAt(pos + 1)))
      ++pos;
    if (pos >= t.length()) return std::nullopt;
    const UChar32 c = t.charAt(pos);
    if (!accountCharacter(c)) return std::nullopt;
    const char wanted = k < 4 ? 'n' : format->layout[static_cast<size_t>(k - 4)];
    if (wanted == 'n') {
      if (asciiDigit(c)) {
        ++digits;
        corrected.push_back(static_cast<char>(c));
      } else if (auto d = digitLookalike(c)) {
        ++corrections;
        corrected.push_back(*d);
      } else {
        return std::nullopt;
      }
    } else if (wanted == 'a') {
      // A digit is never taken for a letter.
      if (!asciiLetter(c)) return std::nullopt;
      corrected.push_back(upper(c));
    } else {
      if (c == '|') return std::nullopt;
      if (asciiDigit(c)) ++digits;
      corrected.push_back(upper(c));
    }
    ++pos;
  }
  if (!wordEdge(t, pos, false)) return std::nullopt;
  // Only a reading with few lookalikes among plenty of real digits: an ordinary word never
  // carries six digits, and three misread characters in one number are already a lot.
  if (corrections == 0 || corrections > 3 || digits < 6 || digits < 3 * corrections) return std::nullopt;
  // Check digits 00, 01 and 99 are never issued.
  const int check = (corrected[2] - '0') * 10 + (corrected[3] - '0');
  if (check < 2 || check > 98) return std::nullopt;
  if (!StructuredPIIDetector::ibanCheck(icu::UnicodeString::fromUTF8(corrected))) return std::nullopt;
  return Misread{Utf16Range{start, pos - start}, std::move(corrected)};
}

// Whether the characters, as read or with their lookalikes read as digits, make a valid account
// number: then the ordinary pattern or the misread reading takes them.
bool passesAsReadOrCorrected(const std::string& chars) {
  if (StructuredPIIDetector::ibanCheck(icu::UnicodeString::fromUTF8(chars))) return true;
  std::string corrected = chars;
  const auto format = countryFormat(chars.substr(0, 2));
  for (size_t k = 2; k < corrected.size(); ++k) {
    const bool digitWanted = k < 4 || (format && k - 4 < format->layout.size() && format->layout[k - 4] == 'n');
    if (!digitWanted || asciiDigit(static_cast<unsigned char>(corrected[k]))) continue;
    if (auto d = digitLookalike(static_cast<unsigned char>(corrected[k]))) corrected[k] = *d;
  }
  return corrected != chars && StructuredPIIDetector::ibanCheck(icu::UnicodeString::fromUTF8(corrected));
}

// The characters as read in groups: the end of each group in the text and how many characters
// have been read up to it.
struct Group {
  int32_t end = 0;
  size_t read = 0;
};

// Where an account number may start: a country's two letters at a word's start, then a digit
// or a lookalike.
bool mayStartAt(const icu::UnicodeString& t, int32_t start) {
  if (start + 3 >= t.length() || !asciiLetter(t.charAt(start)) || !asciiLetter(t.charAt(start + 1))) return false;
  const UChar32 c = t.charAt(start + 2);
  if (!asciiDigit(c) && !digitLookalike(c)) return false;
  return wordEdge(t, start, true) && countryFormat(std::string{upper(t.charAt(start)), upper(t.charAt(start + 1))});
}

// One unchecked reading starting at `start` (where mayStartAt), or absent.
std::optional<Unchecked> uncheckedAt(const icu::UnicodeString& t, int32_t start, bool recognised, bool labelled) {
  if (!labelled && !(recognised && u_isupper(t.charAt(start)) && u_isupper(t.charAt(start + 1)))) return std::nullopt;
  const std::string country{upper(t.charAt(start)), upper(t.charAt(start + 1))};
  const auto format = countryFormat(country);
  if (!format) return std::nullopt;
  const size_t length = static_cast<size_t>(format->length);
  const size_t longest = labelled ? length + 1 : length;
  const size_t shortest = labelled ? length - 2 : length;

  // Groups of letters and digits one space apart, as an account number is printed.
  std::string chars;
  std::vector<Group> groups;
  int32_t pos = start;
  while (pos < t.length() && chars.size() <= longest) {
    const int32_t from = pos;
    while (pos < t.length() && accountCharacter(t.charAt(pos))) {
      chars.push_back(upper(t.charAt(pos)));
      ++pos;
    }
    if (pos == from || !wordEdge(t, pos, false)) break;
    groups.push_back({pos, chars.size()});
    if (pos + 1 < t.length() && t.charAt(pos) == u' ' && accountCharacter(t.charAt(pos + 1)))
      ++pos;
    else
      break;
  }
  // The longest run of whole groups the length allows.
  const Group* chosen = nullptr;
  for (const Group& g : groups)
    if (g.read >= shortest && g.read <= longest) chosen = &g;
  if (chosen == nullptr) return std::nullopt;
  // A valid account within the groups is the ordinary pattern's.
  for (const Group& g : groups)
    if (g.read >= 15 && g.read <= chosen->read && passesAsReadOrCorrected(chars.substr(0, g.read))) return std::nullopt;
  const std::string read = chars.substr(0, chosen->read);
  if (read.find('|') != std::string::npos && !labelled) return std::nullopt;
  if (!labelled) {
    // Unlabelled: printed whole or in groups of four, as accounts are.
    for (const Group* g = groups.data(); g < chosen; ++g)
      if (g->read % 4 != 0) return std::nullopt;
  }

  int digits = 0;
  int lookalikes = 0;
  for (size_t k = 2; k < read.size(); ++k) {
    const char c = read[k];
    const bool digit = c >= '0' && c <= '9';
    digits += digit;
    char wanted = 'c';
    if (k < 4)
      wanted = 'n';
    else if (!labelled)
      wanted = format->layout[k - 4];
    if (wanted == 'n' && !digit) {
      if (!digitLookalike(static_cast<unsigned char>(c))) return std::nullopt;
      ++lookalikes;
    } else if (wanted == 'a' && digit) {
      return std::nullopt;
    }
  }
  // Mostly digits, as every account number is; few lookalikes unless a label says what it is.
  const int afterCountry = static_cast<int>(read.size()) - 2;
  if (digits < 8 || 2 * digits < afterCountry) return std::nullopt;
  if (!labelled && (lookalikes > 3 || digits < 3 * lookalikes)) return std::nullopt;
  return Unchecked{Utf16Range{start, chosen->end - start}, labelled};
}

// Account labels, lower case, as they end the text before an account number.
const std::vector<std::string>& accountLabels() {
  static const std::vector<std::string> labels = {
      "iban",
      "iban no",
      "iban nr",
      "iban number",
      "iban code",
      "ibannummer",
      "iban-nummer",
      "account",
      "account no",
      "account nr",
      "account number",
      "bank account",
      "rekening",
      "rekeningnummer",
      "rekeningnr",
      "bankrekening",
      "konto",
      "kontonummer",
      "kontonr",
      "bankverbindung",
      "compte",
      "n° de compte",
      "numéro de compte",
      "no de compte",
      "rib",
      "cuenta",
      "número de cuenta",
      "conto",
      "numero di conto",
      "conta",
  };
  return labels;
}

}  // namespace

std::optional<CountryFormat> countryFormat(std::string_view countryCode) {
  const auto& m = table();
  const auto it = m.find(std::string(countryCode));
  if (it == m.end()) return std::nullopt;
  return CountryFormat{it->second.first, it->second.second};
}

std::optional<char> digitLookalike(UChar32 c) {
  // The shapes text recognition confuses with digits in runs of printed numbers.
  switch (c) {
    case 'O':
    case 'o':
    case 'Q':
    case 'D':
      return '0';
    case 'I':
    case 'l':
    case '|':
      return '1';
    case 'Z':
      return '2';
    case 'S':
      return '5';
    case 'G':
      return '6';
    case 'B':
      return '8';
    default:
      return std::nullopt;
  }
}

std::vector<Misread> misreadIBANs(const icu::UnicodeString& t) {
  std::vector<Misread> out;
  for (int32_t i = 0; i + 1 < t.length();) {
    if (auto m = readAt(t, i)) {
      i = m->range.end();
      out.push_back(std::move(*m));
    } else {
      ++i;
    }
  }
  return out;
}

std::vector<DetectionResult> misreadIBANFindings(const OCRResult& ocr, const std::string& detectorID,
                                                 float confidence) {
  std::vector<DetectionResult> out;
  const auto& resolver = ocr.boundsResolver;
  for (size_t i = 0; i < ocr.textBlocks.size(); ++i) {
    const TextBlock& block = ocr.textBlocks[i];
    const icu::UnicodeString& t = block.normalisedText16();
    const auto found = misreadIBANs(t);
    if (found.empty()) continue;
    const auto characters = text::graphemeBounds(t);
    for (const Misread& m : found) {
      Rect bounds = block.bounds();
      if (resolver) {
        const CharRange c{text::charIndexFloor(characters, m.range.location),
                          text::charIndexCeil(characters, m.range.end())};
        if (c.end <= block.textCharacterCount())
          if (auto tight = resolver->tightBounds(c, static_cast<int>(i))) bounds = *tight;
      }
      out.emplace_back(DetectionResult::freshID(), PIICategory::iban, bounds, confidence,
                       text::u8(t, m.range.location, m.range.end()), detectorID, std::nullopt);
    }
  }
  return out;
}

bool endsWithAccountLabel(const icu::UnicodeString& t) {
  std::string before = text::lower(text::u8(t));
  // Punctuation and spaces between a label and its value.
  while (!before.empty() && std::string_view(" \t:;.,-#()=").find(before.back()) != std::string_view::npos)
    before.pop_back();
  for (const std::string& label : accountLabels()) {
    if (before.size() < label.size() || before.compare(before.size() - label.size(), label.size(), label) != 0)
      continue;
    const size_t at = before.size() - label.size();
    if (at == 0) return true;
    const unsigned char c = static_cast<unsigned char>(before[at - 1]);
    if (!(std::isalnum(c) || c >= 0x80)) return true;
  }
  return false;
}

std::vector<Unchecked> uncheckedIBANs(const icu::UnicodeString& t, bool recognised, bool labelledAbove) {
  std::vector<Unchecked> out;
  for (int32_t i = 0; i + 1 < t.length();) {
    if (!mayStartAt(t, i)) {
      ++i;
      continue;
    }
    // A label before it in the line, or before the line when only spaces stand before it.
    bool blank = true;
    for (int32_t k = 0; k < i && blank; ++k) blank = text::isWhitespace(t.charAt(k));
    const int32_t from = std::max(0, i - 40);
    const bool labelled = blank ? labelledAbove : endsWithAccountLabel(icu::UnicodeString(t, from, i - from));
    if (auto u = uncheckedAt(t, i, recognised, labelled)) {
      i = u->range.end();
      out.push_back(*u);
    } else {
      ++i;
    }
  }
  return out;
}

std::vector<DetectionResult> uncheckedIBANFindings(const OCRResult& ocr, const std::string& detectorID,
                                                   float labelledConfidence, float unlabelledConfidence) {
  std::vector<DetectionResult> out;
  const auto& blocks = ocr.textBlocks;
  const auto& resolver = ocr.boundsResolver;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const TextBlock& block = blocks[i];
    const icu::UnicodeString& t = block.normalisedText16();
    bool candidate = false;
    for (int32_t k = 0; k + 1 < t.length() && !candidate; ++k) candidate = mayStartAt(t, k);
    if (!candidate) continue;
    // A label that stands on its own before the line: a block ending just left of it on its line, or
    // the block right above it.
    bool labelledAbove = false;
    for (size_t j = 0; j < blocks.size() && !labelledAbove; ++j) {
      if (j == i) continue;
      const Rect a = blocks[j].bounds().standardized();
      const Rect b = block.bounds().standardized();
      const double h = std::max(std::min(a.height, b.height), 1e-9);
      const bool leftOnLine =
          std::abs(a.midY() - b.midY()) < 0.5 * h && a.maxX() <= b.minX() + 0.5 * h && b.minX() - a.maxX() < 4 * h;
      const bool above =
          a.maxY() <= b.midY() && b.minY() - a.maxY() < 1.5 * h && a.minX() < b.maxX() && b.minX() < a.maxX();
      if ((leftOnLine || above) && endsWithAccountLabel(blocks[j].normalisedText16())) labelledAbove = true;
    }
    const auto found = uncheckedIBANs(t, ocr.recognised, labelledAbove);
    if (found.empty()) continue;
    const auto characters = text::graphemeBounds(t);
    for (const Unchecked& u : found) {
      Rect bounds = block.bounds();
      if (resolver) {
        const CharRange c{text::charIndexFloor(characters, u.range.location),
                          text::charIndexCeil(characters, u.range.end())};
        if (c.end <= block.textCharacterCount())
          if (auto tight = resolver->tightBounds(c, static_cast<int>(i))) bounds = *tight;
      }
      out.emplace_back(DetectionResult::freshID(), PIICategory::iban, bounds,
                       u.labelled ? labelledConfidence : unlabelledConfidence,
                       text::u8(t, u.range.location, u.range.end()), detectorID, std::nullopt);
    }
  }
  return out;
}

}  // namespace calverin::detect::iban
