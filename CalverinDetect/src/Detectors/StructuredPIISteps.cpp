// The steps of the structured-identifier detector: e-mail, phone and network addresses,
// government identifiers, cards and bank accounts, plates, amounts and long numbers.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <set>
#include <string_view>

#include <unicode/locid.h>
#include <unicode/uchar.h>

#include "Detectors/BlockScan.h"
#include "Normalization/TextSupport.h"
#include "calverin/detect/Detectors/StructuredPIIDetector.h"

namespace calverin::detect {

namespace {

// Fills the fields that the steps below have in common; a caller sets the rest on the returned
// copy, such as boundsToWordEnd or mostGroupsBeside. The detector ID is the given id, a dot and
// the category's raw value, so two passes over one category, like the two plate patterns, report
// under the same ID.
scan::Spec blockSpec(const std::string& id, const char* pattern, PIICategory category,
                     RegularExpression::Validator validate = nullptr, float primary = 1.0f, float alternative = 0.95f) {
  scan::Spec spec;
  spec.pattern = pattern;
  spec.category = category;
  spec.validate = std::move(validate);
  spec.primaryConfidence = primary;
  spec.alternativeConfidence = alternative;
  spec.detectorID = id + "." + std::string(rawValue(category));
  return spec;
}

// Takes the spec by value and hands it back, so that it can wrap blockSpec inside one expression.
// The units must be characters of which a match of the pattern holds at least one: "." for a
// dotted address, ":-" for a hardware address written with either separator.
scan::Spec requiring(scan::Spec spec, std::u16string_view units) {
  spec.requiredUnits = units;
  return spec;
}

// Moves the results over, so the source list must not be read afterwards; detectEmails collects
// its matched texts before it appends them for this reason.
void append(std::vector<DetectionResult>& out, std::vector<DetectionResult>&& more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

std::string utf8(const icu::UnicodeString& s) { return text::u8(s); }

// The characters of a text that are numbers, in order.
icu::UnicodeString numberCharacters(const icu::UnicodeString& s) {
  // Walks by code point, so a digit stored as a surrogate pair stays whole. Spaces, hyphens and
  // other separators drop out, which lets two spellings of one number compare equal.
  icu::UnicodeString out;
  for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1))
    if (text::isNumeric(s.char32At(i))) out.append(s.char32At(i));
  return out;
}

// A letter has no numeric value and "½" has 0.5, so both give nothing. The result can be above 9,
// since some single characters stand for ten or more; callers must not take it for one decimal
// digit.
std::optional<int> wholeNumberValue(UChar32 c) {
  const double v = u_getNumericValue(c);
  if (v == U_NO_NUMERIC_VALUE || v < 0 || v != std::floor(v)) return std::nullopt;
  return static_cast<int>(v);
}

// Counts different characters, not length: "1212121212121" gives 2. The long-number checks use
// this to turn down runs made of one or two digits.
int distinctCount(const icu::UnicodeString& s) {
  std::set<UChar32> seen;
  for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) seen.insert(s.char32At(i));
  return static_cast<int>(seen.size());
}

}  // namespace

// ---------------------------------------------------------------- cards and bank accounts

bool StructuredPIIDetector::isCardGrouping(const icu::UnicodeString& t) {
  // In ASCII text without a carriage return every unit is one character: no grapheme search.
  bool plain = true;
  // The carriage return is singled out because CR LF is two units but one grapheme, which would
  // make the unit count too high.
  for (int32_t i = 0; i < t.length() && plain; ++i) plain = t.charAt(i) < 0x80 && t.charAt(i) != u'\r';
  // Captures plain by value, so it must stay below the loop that settles it.
  auto characters = [plain](const icu::UnicodeString& s) { return plain ? s.length() : text::characterCount(s); };
  // Sixteen digits with three single separators make 19 characters, so usual spellings pass here
  // whatever their grouping. The group test is for longer matches: more digits, or doubled
  // separators.
  if (characters(t) < 20) return true;
  if (plain) {
    // The same test over the group lengths as below, without collecting them: a group counts once
    // another begins, so the last is left out.
    int32_t run = 0, finished = 0;
    // The count and the first two lengths are enough to recognise the one grouping allowed besides
    // fours, which is four then six.
    int counted = 0;
    int32_t first = 0, second = 0;
    bool fours = true;
    for (int32_t i = 0; i < t.length(); ++i) {
      const char16_t u = t.charAt(i);
      if (u != u' ' && u != u'-') {
        // A finished group is judged when the next one starts. In "1234 567890 123456789" the
        // first 5 records 4, and the 1 after the second space records 6 and clears fours; the last
        // nine digits are not judged, and the text passes as four then six.
        if (run == 0 && finished > 0) {
          fours = fours && finished % 4 == 0;
          if (counted == 0)
            first = finished;
          else if (counted == 1)
            second = finished;
          ++counted;
          finished = 0;
        }
        ++run;
        continue;
      }
      // With two separators in a row the second one finds run at 0 and must leave finished alone,
      // or the group before them would be lost.
      if (run > 0) finished = run;
      run = 0;
    }
    return fours || (counted == 2 && first == 4 && second == 6);
  }
  // The general path for text with wider characters: it measures groups in graphemes, then applies
  // the same rule as the path above.
  std::vector<int32_t> lengths;
  {
    icu::UnicodeString piece;
    auto flush = [&] {
      if (!piece.isEmpty()) lengths.push_back(text::characterCount(piece));
      piece.remove();
    };
    for (int32_t i = 0; i < t.length(); ++i) {
      const char16_t u = t.charAt(i);
      if (u == u' ' || u == u'-')
        flush();
      else
        piece.append(u);
    }
    flush();
  }
  // The last group may have any length, as in 4-4-4-4-3 for 19 digits. pop_back on an empty vector
  // is undefined, hence the test; a text of one group ends up with an empty list and passes as all
  // fours.
  if (!lengths.empty()) lengths.pop_back();
  bool allFours = true;
  for (int32_t l : lengths)
    if (l % 4 != 0) allFours = false;
  if (allFours) return true;
  return lengths == std::vector<int32_t>{4, 6};
}

// Decides by leading digits and length whether a number can belong to a card network. It expects
// digits without separators: a space or hyphen would count towards the length and spoil the
// prefix.
bool StructuredPIIDetector::isIssued(const std::string& digits) {
  const int32_t n = text::characterCount(digits);
  // Besides bounding the length, this makes the front() below valid, since an empty string has
  // returned by then.
  if (n < 13 || n > 19) return false;
  const char first = digits.front();
  // For these four leading digits no length is checked beyond the 13 to 19 above; the table is for
  // the other ones.
  if (first == '3' || first == '4' || first == '5' || first == '6') return true;
  // A row fits when the first prefixLength digits, read as a number, lie from low to high and the
  // digit count lies from minLength to maxLength, ends included. A 17-digit number starting 2203
  // fits the second row, while one starting 2221 does not fit the first, which wants 16.
  struct Row {
    long low, high;
    size_t prefixLength;
    int minLength, maxLength;
  };
  static constexpr std::array<Row, 11> otherNetworks = {{
      {2221, 2720, 4, 16, 16},
      {2200, 2204, 4, 16, 19},
      {2205, 2205, 4, 16, 16},
      {1, 1, 1, 15, 15},
      {1946, 1946, 4, 16, 19},
      {81, 82, 2, 16, 16},
      {8600, 8600, 4, 16, 16},
      {9792, 9792, 4, 16, 16},
      {9860, 9860, 4, 16, 16},
      {9704, 9704, 4, 16, 19},
      {960046, 960046, 6, 19, 19},
  }};
  for (const Row& row : otherNetworks) {
    const std::string prefix = digits.substr(0, std::min(row.prefixLength, digits.size()));
    if (prefix.empty()) continue;
    long value = 0;
    bool ok = true;
    // The string is UTF-8, so a digit of another script shows up as bytes outside '0' to '9' and
    // the row is skipped. A number that starts with such a digit therefore fits no row, and
    // isIssued returns false for it.
    for (char c : prefix) {
      if (c < '0' || c > '9') {
        ok = false;
        break;
      }
      value = value * 10 + (c - '0');
    }
    if (!ok) continue;
    if (value >= row.low && value <= row.high && n >= row.minLength && n <= row.maxLength) return true;
  }
  return false;
}

// Computes the Luhn checksum over the number characters of the text. Separators may be left in,
// and text that is already filtered gives the same answer, so callers pass either.
bool StructuredPIIDetector::luhnCheck(const icu::UnicodeString& t) {
  const icu::UnicodeString digits = numberCharacters(t);
  const int32_t n = digits.countChar32();
  if (n < 13 || n > 19) return false;
  int sum = 0;
  int position = 0;
  for (int32_t i = digits.length(); i > 0;) {
    // Steps back before reading, because i starts one past the last character. Going from the
    // right matters: which digits are doubled depends on their distance from the check digit, not
    // from the start.
    i = digits.moveIndex32(i, -1);
    auto v = wholeNumberValue(digits.char32At(i));
    if (!v) return false;
    int d = *v;
    // Position 0 is the check digit and stays as it is; the second, fourth and further even places
    // from the right are doubled. Taking 9 from a two-digit product equals adding its digits: 8
    // becomes 16, then 7, which is 1 + 6.
    if (position % 2 == 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    ++position;
  }
  return sum % 10 == 0;
}

// The grouping test needs the match with its separators, while the other two work on the digits
// alone. The tests run from left to right and stop at the first failure, so the checksum is
// computed just for numbers with a plausible grouping and prefix.
bool StructuredPIIDetector::isCardNumber(const icu::UnicodeString& t) {
  return isCardGrouping(t) && isIssued(utf8(numberCharacters(t))) && luhnCheck(numberCharacters(t));
}

// Applies the mod-97 check of ISO 13616: the first four characters go to the end, letters become
// 10 to 35, and the resulting number must leave remainder 1. Spaces and punctuation are ignored,
// case does not matter, and 15 to 34 letters and digits are required. The two paths must keep the
// same rule.
bool StructuredPIIDetector::ibanCheck(const icu::UnicodeString& t) {
  // In plain ASCII every kept character is a letter or a digit of its own: the remainder is taken
  // digit by digit, as the general path below takes it nine digits at a time.
  bool ascii = true;
  for (int32_t i = 0; i < t.length() && ascii; ++i) ascii = t.charAt(i) < 0x80;
  if (ascii) {
    char kept[35];
    int n = 0;
    for (int32_t i = 0; i < t.length(); ++i) {
      char c = static_cast<char>(t.charAt(i));
      // Upper case first, so that "a" and "A" both count as 10 below.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) continue;
      // The buffer is full and one more character has come. That is already past the limit of 34,
      // so returning here loses nothing and keeps the write below inside kept.
      if (n == 35) return false;
      kept[n++] = c;
    }
    if (n < 15 || n > 34) return false;
    unsigned remainder = 0;
    // Starting at index 4 and wrapping round reads the country code and check digits last without
    // moving them. With n = 22 the indices run 4 to 21, then 0 to 3.
    for (int k = 0; k < n; ++k) {
      const char c = kept[(k + 4) % n];
      // Digits come before letters in ASCII, so one comparison separates them. A digit shifts the
      // remainder by one decimal place and a letter by two: after remainder 5 a "G", worth 16,
      // gives 516 % 97 = 31. The largest value before the division is 9635, far from overflow.
      remainder = c <= '9' ? (remainder * 10 + static_cast<unsigned>(c - '0')) % 97
                           : (remainder * 100 + static_cast<unsigned>(c - 'A' + 10)) % 97;
    }
    return remainder == 1;
  }
  icu::UnicodeString kept;
  for (int32_t i = 0; i < t.length(); i = t.moveIndex32(i, 1)) {
    const UChar32 c = t.char32At(i);
    if (text::isAlphabetic(c) || text::isNumeric(c)) kept.append(c);
  }
  // The root locale keeps the result independent of language rules, such as the Turkish dotted
  // capital I. Upper-casing can change the number of characters, so the length is taken after it.
  kept.toUpper(icu::Locale::getRoot());
  const int32_t n = text::characterCount(kept);
  if (n < 15 || n > 34) return false;
  const auto bounds = text::graphemeBounds(kept);
  // bounds[4] exists because at least 15 characters were kept. Cutting at a grapheme bound keeps a
  // letter and its combining marks together.
  const icu::UnicodeString rotated = icu::UnicodeString(kept, bounds[4]) + icu::UnicodeString(kept, 0, bounds[4]);
  std::string digits;
  const auto rb = text::graphemeBounds(rotated);
  for (size_t k = 0; k + 1 < rb.size(); ++k) {
    const UChar32 c = rotated.char32At(rb[k]);
    // True when the grapheme is one code point. A letter with a combining mark is then not read as
    // the bare letter.
    const bool single = rotated.moveIndex32(rb[k], 1) == rb[k + 1];
    if (auto v = wholeNumberValue(c)) {
      digits += std::to_string(*v);
    } else if (single && c >= 'A' && c <= 'Z') {
      // A letter outside A to Z reaches neither branch: it counted towards the length but adds no
      // digits to the number.
      digits += std::to_string(c - 'A' + 10);
    }
  }
  if (digits.empty()) return false;
  unsigned long long remainder = 0;
  // The whole number can have dozens of digits, too many for an integer type. The remainder so far
  // has at most two digits, so with nine more in front of the next division there are at most
  // eleven, which fit easily.
  for (size_t pos = 0; pos < digits.size(); pos += 9) {
    const std::string chunk = std::to_string(remainder) + digits.substr(pos, 9);
    remainder = std::stoull(chunk) % 97;
  }
  return remainder == 1;
}

// Keeps a month and year when a detected card lies near it in height on the page. The pattern also
// fits ordinary dates, so without a card nothing is reported. The lookarounds stop it from taking
// part of a full date: in "05/04/27" the "05/04" is followed by a slash and the "04/27" is
// preceded by one.
std::vector<DetectionResult> StructuredPIIDetector::detectCardExpiries(
    const OCRResult& ocr, const std::vector<DetectionResult>& cards) const {
  if (cards.empty()) return {};
  auto expiries = scan::run(
      ocr, blockSpec(id_, R"((?<![\d/.\-])(?:0[1-9]|1[0-2]) ?/ ?(?:20\d{2}|\d{2})(?![\d/]))", PIICategory::cardExpiry));
  std::vector<DetectionResult> out;
  for (auto& e : expiries) {
    for (const auto& card : cards) {
      // Distance is measured between the vertical middles, above or below, in units of the taller
      // box: with heights 20 and 16 an expiry up to 90 away counts. Horizontal distance plays no
      // part.
      const double h = std::max(card.bounds().height, e.bounds().height);
      if (std::fabs(card.bounds().midY() - e.bounds().midY()) <= 4.5 * h) {
        // The result is moved out, so the loop over the cards must end here. With a second card
        // nearby, the emptied result would otherwise be added again.
        out.push_back(std::move(e));
        break;
      }
    }
  }
  return out;
}

// ---------------------------------------------------------------- e-mail addresses

namespace {

// Besides the ASCII hyphen these are the Unicode hyphen, the non-breaking hyphen and the soft
// hyphen, which typeset text may hold at a line break.
bool isLineEndHyphen(UChar32 c) { return c == u'-' || c == 0x2010 || c == 0x2011 || c == 0x00AD; }

// Used to walk back from the end of a line. It admits "@", so that the walk can cover an address
// broken inside its domain, and stops at spaces and brackets.
bool isAddressCharacter(UChar32 c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' ||
         c == u'%' || c == u'+' || c == u'-' || c == u'@' || isLineEndHyphen(c);
}

// An address broken over two lines at a hyphen, as manual pages and justified text break them
// ("<mario.blaetter-" above "mann@gmail.com>", "<simon.paillard@resel.enst-" above "bretagne.fr>"):
// the address pattern sees one line's part at most, and the other part would stay readable beside
// the redacted one. Both parts are boxed.
std::vector<DetectionResult> lineBrokenEmailParts(const OCRResult& ocr, const std::string& detectorID) {
  // Both patterns are anchored, because the rest of an address must open the lower line. This one
  // needs the "@" itself; the domain pattern needs a dot and a last label starting with two
  // letters, as in "bretagne.fr".
  static const char* restOfLocalPart =
      R"(^[A-Za-z0-9._%+\-]+@[A-Za-z][A-Za-z0-9\-]*(?:\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,}\b)";
  static const char* restOfDomain = R"(^[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,}\b)";
  std::vector<DetectionResult> out;
  const RegexPtr local = scan::compiled(restOfLocalPart);
  const RegexPtr domain = scan::compiled(restOfDomain);
  if (!local || !domain) return out;
  const auto& blocks = ocr.textBlocks;
  // Reports one part of an address in one block. The offsets are UTF-16 units while the resolver
  // takes characters, so the start is rounded down and the end up to whole graphemes. Where there
  // is no resolver, the range passes the block's character count, or no tight box comes back, the
  // whole block's box is used.
  const auto place = [&](size_t i, const icu::UnicodeString& t, int32_t start, int32_t end) {
    Rect bounds = blocks[i].bounds();
    if (ocr.boundsResolver) {
      const auto characters = text::graphemeBounds(t);
      const CharRange c{text::charIndexFloor(characters, start), text::charIndexCeil(characters, end)};
      if (c.end <= blocks[i].textCharacterCount())
        if (auto tight = ocr.boundsResolver->tightBounds(c, static_cast<int>(i))) bounds = *tight;
    }
    out.emplace_back(DetectionResult::freshID(), PIICategory::emailAddress, bounds, 1.0f, text::u8(t, start, end),
                     detectorID + ".lineBroken", std::nullopt);
  };
  // Written as i + 1 < size() because size() - 1 would wrap round to a huge number on a page
  // without blocks.
  for (size_t i = 0; i + 1 < blocks.size(); ++i) {
    const Rect& a = blocks[i].bounds();
    const Rect& b = blocks[i + 1].bounds();
    // The next block must start another line.
    if (std::fabs(a.midY() - b.midY()) < 0.5 * std::min(a.height, b.height)) continue;
    const icu::UnicodeString& above = blocks[i].normalisedText16();
    int32_t end = above.length();
    while (end > 0 && above.charAt(end - 1) == u' ') --end;
    if (end == 0 || !isLineEndHyphen(above.char32At(end - 1))) continue;
    // Begins at the hyphen and extends left. For "<mario.blaetter-" it stops after "<", leaving
    // "mario.blaetter-" with its hyphen, which is boxed too.
    int32_t start = end - 1;
    while (start > 0 && isAddressCharacter(above.char32At(above.moveIndex32(start, -1))))
      start = above.moveIndex32(start, -1);
    // A rule of dashes or a signature's "--" is no part of an address.
    bool alphanumeric = false;
    // The closing hyphen at end - 1 is left out of this test, since it is not evidence of an
    // address.
    for (int32_t k = start; k < end - 1; ++k) alphanumeric = alphanumeric || u_isalnum(above.charAt(k));
    if (!alphanumeric) continue;
    const icu::UnicodeString& below = blocks[i + 1].normalisedText16();
    int32_t from = 0;
    while (from < below.length() && below.charAt(from) == u' ') ++from;
    // An "@" already in the upper part means that the break fell in the domain, so the lower line
    // needs just the rest of a domain. Otherwise the lower line must supply the "@".
    const bool brokenInDomain = above.tempSubString(start, end - start).indexOf(u'@') >= 0;
    const auto rest = (brokenInDomain ? domain : local)->allMatches(below.tempSubString(from));
    // This is what tells an address from ordinary hyphenation: "docu-" above "mentation" gets this
    // far, but the lower line has no "@", so neither part is boxed.
    if (rest.empty() || rest.front().front().location != 0) continue;
    place(i, above, start, end);
    // Below, the rest of a local part holds an "@" and the address pattern finds it; the rest of a
    // domain does not.
    if (brokenInDomain) place(i + 1, below, from, from + rest.front().front().end());
  }
  return out;
}

// The words of SSH algorithm and extension names ("ssh-ed25519-cert-v01", "hmac-sha2-256-etm",
// "aes128-gcm", "fsync"): numbers and versions ("96", "v01") count as such words too.
bool isSshNameWord(const std::string& w) {
  // The list starts and ends with a space and the lookup puts one on both sides of the word, so
  // whole words match: "sha" is not found inside "sha256". A new entry must keep a space on either
  // side.
  static constexpr std::string_view words =
      " aes128 aes192 aes256 blowfish cbc cert chacha20 ctr curve25519 curve448 diffie direct dss ecdh ecdsa ed25519"
      " ed448 etm exchange expand forwarded fstatvfs fsync gcm group group1 group14 group16 group18 hardlink hellman"
      " hmac hostkeys kex keepalive limits lsetstat md5 mlkem768x25519 nistp256 nistp384 nistp521 path poly1305 posix"
      " prove rename ripemd160 rsa sha1 sha2 sha256 sha384 sha512 sk sntrup761x25519 ssh statvfs streamlocal umac"
      " webauthn ";
  // all_of is true for an empty range, so without this line the empty word in "ssh--rsa" would
  // pass as a number.
  if (w.empty()) return false;
  if (std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  if (w.size() == 3 && w[0] == 'v' && std::isdigit(static_cast<unsigned char>(w[1])) &&
      std::isdigit(static_cast<unsigned char>(w[2])))
    return true;
  // A word holding a space is refused, because "cbc cert" would otherwise match across two
  // neighbouring entries.
  return w.find(' ') == std::string::npos && words.find(" " + w + " ") != std::string_view::npos;
}

// A name written name@domain that is no mailbox: an SSH algorithm or extension name
// ("sk-ssh-ed25519@openssh.com", "curve25519-sha256@libssh.org"), or an instance of a system unit or
// a file ("modprobe@loop.service", "journald@NAMESPACE.conf"), whose last label is no top-level domain.
bool isNameOfSoftware(const std::string& address) {
  // Without an "@", or without a dot in the domain, the answer is false and the text is kept. The
  // separately reported parts of a line-broken address rely on this, as one of the two has no "@".
  const size_t at = address.rfind('@');
  if (at == std::string::npos) return false;
  const std::string local = text::lower(address.substr(0, at));
  const std::string domain = text::lower(address.substr(at + 1));
  const size_t dot = domain.rfind('.');
  if (dot == std::string::npos) return false;
  static const std::set<std::string, std::less<>> unitOrFileTypes = {"automount", "conf",   "device", "journal",
                                                                     "mount",     "path",   "scope",  "service",
                                                                     "slice",     "socket", "swap",   "timer"};
  // Here the last label settles it, whatever stands before the "@".
  if (unitOrFileTypes.contains(domain.substr(dot + 1))) return true;
  if (domain != "openssh.com" && domain != "libssh.org") return false;
  size_t start = 0;
  for (;;) {
    const size_t end = local.find('-', start);
    if (!isSshNameWord(local.substr(start, end == std::string::npos ? std::string::npos : end - start))) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace

// Runs four passes: ASCII addresses inside a block, the same pattern over the joined blocks of a
// line, addresses with letters beyond ASCII, and addresses broken over two lines. The filter for
// software names comes last, so that it sees the results of all four.
std::vector<DetectionResult> StructuredPIIDetector::detectEmails(const OCRResult& ocr) const {
  // Recognition often splits a local part before its last characters ("smith1 1@", "smithi I@"): after
  // one space, a run that starts with a digit (or with letters read for digits, "O0O") or is one or
  // two characters long belongs to the word before it, or that word (often a name) would be left
  // unboxed beside the box.
  static const char* ascii =
      R"(\b[A-Za-z0-9][A-Za-z0-9._%+\-]{0,63}(?: (?:(?=[OoIl]{0,7}\d)[A-Za-z0-9._%+\-]{1,8}|[A-Za-z0-9._%+\-]{1,2}))?@[A-Za-z][A-Za-z0-9\-]*(?:\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,}\b)";
  static const char* international =
      R"((?<![\p{L}\p{N}\p{M}._%+\-])[\p{L}\p{N}][\p{L}\p{N}\p{M}._%+\-]{0,63} ?@ ?\p{L}[\p{L}\p{N}\p{M}\-]*(?:\.[\p{L}\p{N}\p{M}\-]+)*\.\p{L}[\p{L}\p{M}]+(?![\p{L}\p{N}\p{M}]))";
  std::vector<DetectionResult> out;
  auto spec = blockSpec(id_, ascii, PIICategory::emailAddress);
  spec.boundsToWordEnd = true;
  spec.requiredUnits = u"@";
  auto first = scan::run(ocr, spec);
  // Lower-cased texts of the first pass. The joined-line pass skips an address listed here, as
  // well as one that merely has extra characters in front of it, so this must be filled before
  // that call.
  std::set<std::string> found;
  for (const auto& r : first)
    if (r.matchedText()) found.insert(text::lower(*r.matchedText()));
  append(out, std::move(first));
  append(out, findMatchesInConcatenatedText(ascii, ocr, PIICategory::emailAddress, found));
  // The international pattern fits plain addresses too. The validator asks for at least one letter
  // beyond ASCII, so those are not reported a second time.
  auto intl = blockSpec(id_, international, PIICategory::emailAddress, [](const icu::UnicodeString& m) {
    for (int32_t i = 0; i < m.length(); i = m.moveIndex32(i, 1)) {
      const UChar32 c = m.char32At(i);
      if (c > 0x7F && text::isAlphabetic(c)) return true;
    }
    return false;
  });
  intl.boundsToWordEnd = true;
  intl.requiredUnits = u"@";
  append(out, scan::run(ocr, intl));
  append(out, lineBrokenEmailParts(ocr, id_ + "." + std::string(rawValue(PIICategory::emailAddress))));
  std::erase_if(out, [](const DetectionResult& r) { return r.matchedText() && isNameOfSoftware(*r.matchedText()); });
  return out;
}

// ---------------------------------------------------------------- phone numbers

const std::vector<std::string>& StructuredPIIDetector::phoneLabels() {
  // Labels that admit the loosest number pattern, at the end of detectPhoneNumbers; the fixed
  // formats there need no label. The entries are in lower case, and the list is built once and
  // shared by reference. A short common word added here widens what that last pass accepts.
  static const std::vector<std::string> labels = {"phone",
                                                  "phone number",
                                                  "tel",
                                                  "telephone",
                                                  "mobile",
                                                  "mob",
                                                  "cell",
                                                  "fax",
                                                  "whatsapp",
                                                  "contact",
                                                  "téléphone",
                                                  "tél",
                                                  "portable",
                                                  "telefon",
                                                  "handy",
                                                  "mobil",
                                                  "mobilnummer",
                                                  "telefonnummer",
                                                  "rufnummer",
                                                  "teléfono",
                                                  "tfno",
                                                  "móvil",
                                                  "celular",
                                                  "telefone",
                                                  "telemóvel",
                                                  "contato",
                                                  "telefono",
                                                  "cellulare",
                                                  "telefoon",
                                                  "mobiel",
                                                  "gsm",
                                                  "tlf",
                                                  "mobiltelefon",
                                                  "komórka",
                                                  "numer telefonu",
                                                  "telefonní číslo",
                                                  "cep",
                                                  "telepon",
                                                  "hp",
                                                  "ponsel",
                                                  "nomor telepon",
                                                  "telefon bimbit",
                                                  "điện thoại",
                                                  "số điện thoại",
                                                  "đt",
                                                  "sđt",
                                                  "di động",
                                                  "телефон",
                                                  "тел",
                                                  "моб",
                                                  "мобильный",
                                                  "мобільний",
                                                  "номер телефона",
                                                  "номер телефону",
                                                  "هاتف",
                                                  "الهاتف",
                                                  "جوال",
                                                  "الجوال",
                                                  "موبايل",
                                                  "تليفون",
                                                  "المحمول",
                                                  "טלפון",
                                                  "נייד",
                                                  "פקס",
                                                  "טל",
                                                  "โทร",
                                                  "โทรศัพท์",
                                                  "มือถือ",
                                                  "เบอร์",
                                                  "電話",
                                                  "携帯",
                                                  "ケータイ",
                                                  "전화",
                                                  "휴대폰",
                                                  "핸드폰",
                                                  "연락처",
                                                  "휴대전화",
                                                  "电话",
                                                  "手机",
                                                  "手機",
                                                  "聯絡電話",
                                                  "座机",
                                                  "座機",
                                                  "固话"};
  return labels;
}

namespace {

// A number written as digits alone that no one is given as a phone number: a program's limit (2^32 - 1
// "4294967295", 2^31 - 1 and their neighbours) or a digit followed only by zeros ("300000000").
bool isRoundOrLimitNumber(const icu::UnicodeString& m) {
  if (m.length() < 7 || m.length() > 20) return false;
  unsigned long long value = 0;
  bool zeros = true;
  for (int32_t i = 0; i < m.length(); ++i) {
    const char16_t c = m.charAt(i);
    // A plus sign, space or hyphen ends the test: "300 000 000" is not judged here, since grouping
    // suggests that a person wrote it as a number to read.
    if (c < u'0' || c > u'9') return false;
    if (i > 0 && c != u'0') zeros = false;
    // Stops while value * 10 + 9 still fits in 64 bits, so the next line cannot wrap round.
    if (value > (~0ULL - 9) / 10) return false;
    value = value * 10 + static_cast<unsigned>(c - u'0');
  }
  if (zeros) return true;
  // A power of two has a single bit set, so it shares no bit with the number below it. Trying
  // value, value + 1 and value + 2 catches the power itself and the two numbers under it:
  // 4294967296, 4294967295 and 4294967294 all lead to 2^32.
  for (unsigned long long near : {value, value + 1, value + 2})
    if (near != 0 && (near & (near - 1)) == 0) return true;
  return false;
}

}  // namespace

std::vector<DetectionResult> StructuredPIIDetector::detectPhoneNumbers(const OCRResult& ocr) const {
  // Counts number characters and ignores separators. The "+" format needs it because its groups
  // may be short: "+1 2 3" fits the pattern but has three digits, not 8 to 15. The limits are
  // captured by value, as the returned function outlives this call.
  auto numbersBetween = [](int low, int high) {
    return [low, high](const icu::UnicodeString& m) {
      const int n = scan::countNumbers(m);
      return n >= low && n <= high;
    };
  };
  // Adds the limit test in front of a format's own validator. That one may be null, in which case
  // the limit test alone decides.
  auto noRoundOrLimitNumber = [](RegularExpression::Validator validate) -> RegularExpression::Validator {
    return [validate = std::move(validate)](const icu::UnicodeString& m) {
      return !isRoundOrLimitNumber(m) && (!validate || validate(m));
    };
  };
  struct Format {
    const char* pattern;
    RegularExpression::Validator validate;
  };
  // The formats are tried independently, so one number can fit several: "0612345678" fits the
  // plain ten-digit format and the one starting 06, and both results go into the list. Where \1
  // appears, the same separator must be used throughout the number.
  const Format formats[] = {
      {R"(\+[1-9]\d{6,14}\b)", nullptr},
      {R"(\+[1-9]\d{0,2}(?:[ \-.]?\(?\d{1,4}\)?){2,6}\b)", numbersBetween(8, 15)},
      {R"(\b07\d{3}[ \-]?\d{3}[ \-]?\d{3}\b)", nullptr},
      {R"(\b0[12]\d{1,2}[ \-]?\d{3,4}[ \-]?\d{4}\b)", nullptr},
      // An area code in parentheses takes both: "\b" never stands before "(", so a lone "\(?" let
      // the match start after it and keep only the ")".
      {R"((?<!@)(?:\([2-9]\d{2}\)|\b[2-9]\d{2}\)?)[ \-.]?[2-9]\d{2}[ \-.]?\d{4}\b)", numbersBetween(10, 10)},
      {R"(\b0[789]0[ \-]?\d{4}[ \-]?\d{4}\b)", nullptr},
      {R"(\b01[016789][ \-]?\d{3,4}[ \-]?\d{4}\b)", nullptr},
      {R"(\b1[3-9]\d[ \-]?\d{4}[ \-]?\d{4}\b)", nullptr},
      {R"(\b09\d{2}[ \-]?\d{3}[ \-]?\d{3}\b)", nullptr},
      {R"(\b0[689]\d[ \-]?\d{3}[ \-]?\d{4}\b)", nullptr},
      {R"(\b0[35789]\d[ \-.]?\d{3}[ \-.]?\d{4}\b)", nullptr},
      {R"(\b08\d{2}[ \-]?\d{3,4}[ \-]?\d{3,5}\b)", nullptr},
      {R"(\b01\d[ \-]?\d{3,4}[ \-]?\d{4}\b)", nullptr},
      {R"(\b05\d[ \-]?\d{3}[ \-]?\d{4}\b)", nullptr},
      {R"(\b05\d{2}[ \-]?\d{3}[ \-]?\d{2}[ \-]?\d{2}\b)", nullptr},
      {R"(\b8[ \-]?\(?9\d{2}\)?[ \-]?\d{3}[ \-]?\d{2}[ \-]?\d{2}\b)", nullptr},
      {R"(\b0[3-9]\d[ \-]?\d{3}[ \-]?\d{2}[ \-]?\d{2}\b)", nullptr},
      {R"(\b0[1-9](?:([ .\-])\d{2}(?:\1\d{2}){3}|\d{8})\b)", nullptr},
      {R"(\b01[5-7]\d[ \-/]?\d{3,4}[ \-]?\d{3,5}\b)", nullptr},
      {R"(\b3\d{2}[ \-]?\d{3}[ \-]?\d{3,4}\b)", nullptr},
      {R"(\b[67]\d{2}(?:[ \-]?\d{2}){3}\b)", nullptr},
      {R"(\b[67]\d{2}(?:[ \-]?\d{3}){2}\b)", nullptr},
      {R"((?:\(\d{2}\)|\b\d{2})[ \-]?9\d{4}[ \-]?\d{4}\b)", nullptr},
      {R"(\b06[ \-]?(?:\d{8}|\d{2}(?:[ \-]?\d{2}){3})\b)", nullptr},
      {R"(\b07[02369][ \-]?\d{3}[ \-]?\d{2}[ \-]?\d{2}\b)", nullptr},
      {R"(\b07\d{2}[ \-]?\d{3}[ \-]?\d{3}\b)", nullptr},
  };
  std::vector<DetectionResult> out;
  // Digits straight after "@" are a time in seconds ("@1558303200"), not a number to call.
  for (const auto& f : formats) {
    const std::string_view format = f.pattern;
    // The lookbehind is added just to patterns that open with a word boundary; the others go to
    // the scan as written.
    const std::string pattern = format.starts_with(R"(\b)") ? "(?<!@)" + std::string(format) : std::string(format);
    scan::Spec spec = blockSpec(id_, pattern.c_str(), PIICategory::phoneNumber, noRoundOrLimitNumber(f.validate));
    // Three figures of a row of table cells read as one number to call: a phone number stands
    // alone on its line or beside one other number (a box number, an extension), not in a row.
    spec.mostGroupsBeside = 2;
    append(out, scan::run(ocr, spec));
  }
  // The loosest pattern comes last and needs a phone label, because it also fits dates:
  // "12/03/2024" has eight digits and is within the limits of 7 to 15.
  append(out, findMatches(R"(\+?\(?\d[\d ().\-/]{5,18}\d)", 0, ocr, PIICategory::phoneNumber, 1.0f, &phoneLabels(),
                          false, false, false, noRoundOrLimitNumber(numbersBetween(7, 15))));
  return out;
}

// ---------------------------------------------------------------- network addresses

namespace {

// A netmask ("255.255.255.0", "255.0.0.0", "240.0.0.0"): ones then zeros from the first bit, in
// the reserved range from 240 up that no host is given an address of (255.255.255.255 included).
bool isNetmask(const icu::UnicodeString& dotted) {
  uint32_t value = 0;
  uint32_t part = 0;
  int parts = 0;
  // Runs one step past the end, so that the last part is closed by the same branch as the parts
  // before a dot.
  for (int32_t i = 0; i <= dotted.length(); ++i) {
    if (i == dotted.length() || dotted.charAt(i) == u'.') {
      if (part > 255) return false;
      value = (value << 8) | part;
      part = 0;
      ++parts;
    } else if (dotted.charAt(i) >= u'0' && dotted.charAt(i) <= u'9') {
      part = part * 10 + static_cast<uint32_t>(dotted.charAt(i) - u'0');
      // Checked at each digit, so that a long run of digits cannot overflow part.
      if (part > 255) return false;
    } else {
      return false;
    }
  }
  if (parts != 4 || value < 0xF0000000u) return false;
  const uint32_t hostBits = ~value;
  return (hostBits & (hostBits + 1)) == 0;
}

}  // namespace

std::vector<DetectionResult> StructuredPIIDetector::detectIPAddresses(const OCRResult& ocr) const {
  std::vector<DetectionResult> out;
  append(
      out,
      scan::run(
          ocr,
          requiring(
              blockSpec(
                  id_,
                  R"(\b(?:25[0-5]|2[0-4]\d|[01]?\d\d?)\.(?:25[0-5]|2[0-4]\d|[01]?\d\d?)\.(?:25[0-5]|2[0-4]\d|[01]?\d\d?)\.(?:25[0-5]|2[0-4]\d|[01]?\d\d?)\b)",
                  PIICategory::ipv4Address,
                  [](const icu::UnicodeString& m) {
                    return !m.startsWith(u"127.") && m != icu::UnicodeString(u"0.0.0.0") && !isNetmask(m);
                  }),
              u".")));
  append(out,
         scan::run(ocr,
                   requiring(blockSpec(id_, R"(\b(?:[0-9A-Fa-f]{1,4}:){7}[0-9A-Fa-f]{1,4}\b)", PIICategory::ipv6Address,
                                       [](const icu::UnicodeString& m) {
                                         if (m == icu::UnicodeString(u"0000:0000:0000:0000:0000:0000:0000:0001"))
                                           return false;
                                         return !text::lower(m).startsWith(u"fe80:");
                                       }),
                             u":")));
  // A "::" glued to a letter is option syntax ("Acquire::https", "DPkg::Pre-Install-Pkgs"): a letter can only
  // touch a match that starts or ends with ':', since a hex digit beside a letter is no word boundary.
  append(out,
         scan::run(
             ocr, requiring(
                      blockSpec(id_, R"(\b(?<![A-Za-z])(?:[0-9A-Fa-f]{0,4}:){2,7}[0-9A-Fa-f]{0,4}\b(?!(?<=:)[A-Za-z]))",
                                PIICategory::ipv6Address,
                                [](const icu::UnicodeString& m) {
                                  // "::" alone names no host.
                                  if (m.indexOf(u"::") >= 0) {
                                    // One character besides the colons is enough: "::1" passes,
                                    // while a bare "::" does not.
                                    for (int32_t i = 0; i < m.length(); ++i)
                                      if (m.charAt(i) != u':') return true;
                                    return false;
                                  }
                                  // Without "::" the groups are counted as colons plus one. A
                                  // clock time such as "12:30:45" fits the pattern but has three
                                  // parts, so it is refused.
                                  int parts = 1;
                                  for (int32_t i = 0; i < m.length(); ++i)
                                    if (m.charAt(i) == u':') ++parts;
                                  return parts > 5;
                                }),
                      u":")));
  return out;
}

std::vector<DetectionResult> StructuredPIIDetector::detectMACAddresses(const OCRResult& ocr) const {
  // Compares the whole match in upper case with a list of placeholder addresses. The list must
  // therefore be in upper case and hold one entry for each separator style.
  auto upperNotIn = [](std::vector<std::u16string> refused) {
    return [refused = std::move(refused)](const icu::UnicodeString& m) {
      icu::UnicodeString u(m);
      u.toUpper(icu::Locale::getRoot());
      for (const auto& r : refused)
        if (u == icu::UnicodeString(r.data(), static_cast<int32_t>(r.size()))) return false;
      return true;
    };
  };
  std::vector<DetectionResult> out;
  append(out, scan::run(ocr, requiring(blockSpec(id_, R"(\b[0-9A-Fa-f]{2}(?:[:\-][0-9A-Fa-f]{2}){5}\b)",
                                                 PIICategory::macAddress,
                                                 upperNotIn({u"FF:FF:FF:FF:FF:FF", u"FF-FF-FF-FF-FF-FF",
                                                             u"00:00:00:00:00:00", u"00-00-00-00-00-00"})),
                                       u":-")));
  append(out, scan::run(
                  ocr, requiring(blockSpec(id_, R"(\b[0-9A-Fa-f]{4}\.[0-9A-Fa-f]{4}\.[0-9A-Fa-f]{4}\b)",
                                           PIICategory::macAddress, upperNotIn({u"FFFF.FFFF.FFFF", u"0000.0000.0000"})),
                                 u".")));
  return out;
}

// ---------------------------------------------------------------- government identifiers

std::vector<DetectionResult> StructuredPIIDetector::detectGovernmentIDs(const OCRResult& ocr) const {
  // Ten digits alone prove nothing, so a taxpayer reference is taken only with one of these
  // labels. The insurance, social security and ITIN patterns below rely on their own shape and
  // need none.
  static const std::vector<std::string> utrLabels = {"utr", "unique taxpayer reference", "unique tax reference"};
  std::vector<DetectionResult> out;
  append(out, scan::run(ocr, blockSpec(id_, R"(\b[A-CEGHJ-PR-TW-Z]{2}[ ]?\d{2}[ ]?\d{2}[ ]?\d{2}[ ]?[ABCD]\b)",
                                       PIICategory::niNumber)));
  // The lookaheads refuse what is not issued: area 000, 666 or 900 to 999, group 00 and serial
  // 0000. Separators are required, so nine digits in a row do not match.
  append(out, scan::run(ocr, blockSpec(id_, R"(\b(?!000)(?!666)(?!9\d{2})\d{3}[- ](?!00)\d{2}[- ](?!0{4})\d{4}\b)",
                                       PIICategory::ssn)));
  // The leading 9 is what the pattern above refuses, so one number cannot be reported as both. The
  // middle pair must be 50 to 65, 70 to 88, 90 to 92 or 94 to 99.
  append(out, scan::run(ocr, blockSpec(id_, R"(\b9\d{2}[- ](?:5\d|6[0-5]|7\d|8[0-8]|9[0-24-9])[- ]\d{4}\b)",
                                       PIICategory::itin)));
  append(out, findMatches(R"(\b\d{5} ?\d{5}\b)", 0, ocr, PIICategory::gbUTR, 1.0f, &utrLabels, false, false, false));
  // Three pairs of digits could as well be a date, so a sort code needs one of its keywords within
  // 150 characters on either side.
  append(out, findMatchesWithContext(R"(\b\d{2}-\d{2}-\d{2}\b)", ocr, PIICategory::sortCode,
                                     ContextKeywords::Category::sortCode, 150));
  return out;
}

// ---------------------------------------------------------------- plates, amounts, long numbers

std::vector<DetectionResult> StructuredPIIDetector::detectLicencePlates(const OCRResult& ocr) const {
  std::vector<DetectionResult> out;
  // A plate is never followed by a manual section's number: "B2SUM(1)" names a command's page.
  append(out, scan::run(ocr, blockSpec(id_, R"(\b[A-Z]{2}\d{2}[ ]?[A-Z]{3}\b(?!\(\d))", PIICategory::licensePlateUK)));
  // The older shape with one letter in front, such as "A123 BCD". It is the one that "B2SUM" would
  // fit, as B, 2 and SUM, without the lookahead.
  append(out, scan::run(ocr, blockSpec(id_, R"(\b[A-Z]\d{1,3}[ ]?[A-Z]{3}\b(?!\(\d))", PIICategory::licensePlateUK)));
  return out;
}

// The currency sign must come before the digits, with optional space between. In "$1,234.56" the
// match takes 1, then ",234" as a thousands group, then ".56". A sign with a single digit, like
// "$5", is refused by the validator.
std::vector<DetectionResult> StructuredPIIDetector::detectCurrencyAmounts(const OCRResult& ocr) const {
  // Digits without thousands separators ("$4000") belong to the amount too: a match that stopped after
  // three of them left the rest visible.
  return scan::run(ocr, blockSpec(id_, R"([€£$¥₹]\s*(?:\d{1,3}(?:[.,]\d{3})+|\d+)(?:[.,]\d{1,2})?(?!\d))",
                                  PIICategory::currencyAmount,
                                  [](const icu::UnicodeString& m) { return scan::countNumbers(m) >= 2; }));
}

std::vector<DetectionResult> StructuredPIIDetector::detectLongNumericIDs(
    const OCRResult& ocr, const std::vector<DetectionResult>& cards) const {
  // Cards are reduced to their digits, so that a number is recognised whichever way it is grouped.
  // When detect runs without the deterministic tier the card list is empty and nothing is excluded
  // here.
  std::set<icu::UnicodeString> cardDigits;
  for (const auto& c : cards)
    if (c.matchedText()) cardDigits.insert(numberCharacters(text::u16(*c.matchedText())));
  // For digits written without separators: it asks for no checksum, just that the number is not a
  // reported card and has more than two different digits.
  auto passA = [cardDigits](const icu::UnicodeString& m) {
    const icu::UnicodeString digits = numberCharacters(m);
    return !cardDigits.contains(digits) && distinctCount(digits) > 2;
  };
  auto passB = [cardDigits](const icu::UnicodeString& m) {
    bool onlyDigits = true;
    for (int32_t i = 0; i < m.length(); i = m.moveIndex32(i, 1))
      if (!text::isNumeric(m.char32At(i))) onlyDigits = false;
    // Plain runs of digits belong to the first pass; accepting them here would report them twice.
    if (onlyDigits) return false;
    if (!isCardGrouping(m)) return false;
    const icu::UnicodeString digits = numberCharacters(m);
    // Grouped figures need the checksum as further evidence. A number that passes but is not among
    // the cards can be one whose prefix isIssued turned down, for example one starting with 7.
    if (!luhnCheck(digits)) return false;
    if (cardDigits.contains(digits)) return false;
    return distinctCount(digits) > 2;
  };
  std::vector<DetectionResult> out;
  // Both passes use confidences below the 1.0 that blockSpec gives by default, since the length
  // and these checks do not show what kind of number it is.
  append(out, scan::run(ocr, blockSpec(id_, R"(\b\d{13,19}\b)", PIICategory::longNumericID, passA, 0.85f, 0.8f)));
  // In groups it is one number only where it stands alone: a row of a table of figures holds
  // runs of thirteen digits that pass the check one time in ten.
  scan::Spec grouped =
      blockSpec(id_, R"(\b\d(?:[ \-]{0,2}\d){12,18}(?!\d))", PIICategory::longNumericID, passB, 0.85f, 0.8f);
  grouped.mostGroupsBeside = 2;
  append(out, scan::run(ocr, grouped));
  return out;
}

}  // namespace calverin::detect
