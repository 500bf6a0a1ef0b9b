#include "Detectors/IBANMisreads.h"

#include <array>
#include <unordered_map>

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

}  // namespace calverin::detect::iban
