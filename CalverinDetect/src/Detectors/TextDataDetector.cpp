#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include <unicode/uchar.h>

#include "Normalization/TextSupport.h"
#include "calverin/detect/Detectors/DataDetectorBridge.h"

namespace calverin::detect {
namespace {

RegexPtr compileOrNull(const std::string& pattern, uint32_t flags) {
  try {
    return RegularExpression::compile(pattern, flags);
  } catch (const RegexCompileError&) {
    return nullptr;
  }
}

// Month names and abbreviations of the languages the app is used in.
std::string months() {
  return "january|february|march|april|may|june|july|august|september|october|november|december|"
         "jan|feb|mar|apr|jun|jul|aug|sep|sept|oct|nov|dec|"
         "januari|februari|maart|mei|juni|juli|augustus|oktober|mrt|okt|"
         "januar|februar|märz|mai|oktober|dezember|jän|dez|"
         "janvier|février|fevrier|mars|avril|juin|juillet|août|aout|septembre|octobre|novembre|décembre|decembre|"
         "janv|févr|fevr|avr|juil|déc|"
         "enero|febrero|marzo|abril|mayo|junio|julio|agosto|septiembre|setiembre|octubre|noviembre|diciembre|"
         "gennaio|febbraio|aprile|maggio|giugno|luglio|settembre|ottobre|dicembre|"
         "janeiro|fevereiro|março|maio|junho|julho|setembro|outubro|novembro|dezembro";
}

// A date expression, and whether every match holds a year written "19.." or "20..": a text
// without either pair of digits cannot match it, and is not searched.
struct DatePattern {
  RegexPtr re;
  bool needsCentury = false;
};

const std::vector<DatePattern>& datePatterns() {
  static const std::vector<DatePattern> patterns = [] {
    const uint32_t ci = UREGEX_CASE_INSENSITIVE;
    const std::string m = "(?:" + months() + ")\\.?";
    std::vector<DatePattern> out = {
        // 2024-05-12, 2024-05-12T10:30(:00)
        {compileOrNull(
             R"((?<![\d\-])(?:19|20)\d{2}-(?:0[1-9]|1[0-2])-(?:0[1-9]|[12]\d|3[01])(?:[T ](?:[01]\d|2[0-3]):[0-5]\d(?::[0-5]\d)?)?(?![\d\-]))",
             0),
         true},
        // 12/05/2024, 12.05.24, 5-3-2024 (day or month first)
        {compileOrNull(
             R"((?<![\d./\-])(?:0?[1-9]|[12]\d|3[01])([./\-])(?:0?[1-9]|[12]\d|3[01])\1(?:(?:19|20)\d{2}|\d{2})(?![\d./\-]*\d))",
             0),
         false},
        // 2024/05/12
        {compileOrNull(R"((?<![\d./\-])(?:19|20)\d{2}([./])(?:0?[1-9]|1[0-2])\1(?:0?[1-9]|[12]\d|3[01])(?![\d./]*\d))",
                       0),
         true},
        // 12 May 2024, 12. März 2024, 1st of June 2024, 3 de mayo de 2024; no day that ends a decimal or a
        // version ("coreutils 9.1 September 2022", "GRUB 2.06-8 Februar 2023"), nor a number a column's
        // gap parts from a month written close to its year ("clang 14          February 2023"); a form
        // spaced out evenly ("14        February        1985") is a date
        {compileOrNull("\\b(?<!\\d\\.)(?<!\\d\\.\\d{1,4}-)(?:0?[1-9]|[12]\\d|3[01])(?:st|nd|rd|th|er|\\.)?"
                       "(?:(?:[^\\S\\n]{1,4}|[^\\S\\n]*\\n\\s*)(?:of\\s+|de\\s+)?" +
                           m + "(?:\\s+de)?,?\\s+|[^\\S\\n]{5,}" + m + ",?[^\\S\\n]{3,})(?:19|20)\\d{2}\\b",
                       ci),
         true},
        // May 12, 2024
        {compileOrNull("\\b" + m + "\\s+(?:0?[1-9]|[12]\\d|3[01])(?:st|nd|rd|th)?,?\\s+(?:19|20)\\d{2}\\b", ci), true},
    };
    std::erase_if(out, [](const DatePattern& p) { return p.re == nullptr; });
    return out;
  }();
  return patterns;
}

const std::vector<RegexPtr>& addressPatterns() {
  static const std::vector<RegexPtr> patterns = [] {
    // Street lines never run over a line break.
    std::vector<RegexPtr> out = {
        // 221B Baker Street, 10 Downing St, 14 Larkspur Row
        compileOrNull(
            R"(\b\d{1,5}(?:[A-Za-z]|[ \t]?bis)?[ \t]+(?:[A-Z][\p{L}'\-]*[ \t]+){1,4}(?:Street|St\.?|Avenue|Ave\.?|Road|Rd\.?|Lane|Ln\.?|Drive|Dr\.?|Boulevard|Blvd\.?|Court|Ct\.?|Place|Pl\.?|Square|Sq\.?|Way|Terrace|Close|Crescent|Gardens|Row|Mews|Walk|Grove|Parade|Rise)(?![\p{L}]))",
            0),
        // Keizersgracht 123, Hauptstraße 5a, Elena-Schuchhardt-Allee 8, Marktplatz 1, Stadtgürtel 3: the
        // street's kind is the end of its name
        compileOrNull(
            R"(\b\p{Lu}[\p{L}'\-]*(?i:straat|laan|weg|plein|gracht|kade|singel|dijk|steeg|dreef|burgwal|wal|haven|straße|strasse|str\.|gasse|allee|platz|ring|damm|ufer|gürtel|guertel|graben|promenade|chaussee)[ \t]+\d{1,5}(?:[ \t]?(?:bis|ter|[a-zA-Z])(?![\p{L}]))?(?:[ \t]*[-/][ \t]*\d{1,4})?)",
            0),
        // Mariahilfer Straße 12, Unter den Linden 5 is left to the words above
        compileOrNull(
            R"(\b\p{Lu}[\p{L}\-]*[ \t]+(?:Straße|Strasse|Str\.|Gasse|Allee|Platz|Weg|Ring|Damm|Ufer|Chaussee|Markt|Gürtel|Graben|Wall|Promenade)[ \t]+\d{1,5}(?:[ \t]?(?:bis|[a-zA-Z])(?![\p{L}]))?(?:[ \t]*[-/][ \t]*\d{1,4})?)",
            0),
        // 12 rue de la Paix, 3 bis avenue Foch
        compileOrNull(
            R"(\b\d{1,4}(?:[ \t]?(?:bis|ter))?,?[ \t]+(?i:rue|avenue|av\.|boulevard|bd|place|chemin|allée|allee|impasse|quai|route|cours|calle|avenida|via|viale|piazza|rua)[ \t]+(?:(?:de|du|des|la|le|l'|d'|del|della|di)[ \t]+)*\p{Lu}[\p{L}'\-]*(?:[ \t]+\p{Lu}[\p{L}'\-]*){0,3})",
            0),
        // Rue de la Loi 16, Calle de Alcalá 45, Via Roma 1, Rua Augusta 274 (number after the name)
        compileOrNull(
            R"(\b(?:Rue|Avenue|Boulevard|Chaussée|Place|Chemin|Quai|Calle|Avenida|Paseo|Plaza|Carrer|Via|Viale|Piazza|Corso|Largo|Rua|Travessa|Praça)[ \t]+(?:(?:de|du|des|la|le|l'|d'|del|della|dei|di|da|do|dos|das)[ \t]+)*\p{Lu}[\p{L}'\-]*(?:[ \t]+\p{Lu}[\p{L}'\-]*){0,3},?[ \t]+\d{1,5}[a-zA-Z]?(?![\p{L}\d]))",
            0),
    };
    std::erase(out, nullptr);
    return out;
  }();
  return patterns;
}

// The postcode and locality after a street line, on the same line (after a comma, a space, or the
// middle dot, bar or dash a letterhead parts them with) or on the next one, in the forms of NL, BE,
// DE, AT, CH, FR, ES, IT, PT, GB, IE, US and CA.
const RegexPtr& localityTail() {
  static const RegexPtr re = [] {
    const std::string place =
        R"((?:\p{Lu}[\p{L}'’.\-]*(?:[ \t]+(?:\p{Lu}[\p{L}'’.\-]*|am|an|der|de|la|le|les|sur|sous|del|di|im|bei|upon|on-sea)){0,3}))";
    const std::string pattern =
        R"([ \t]*(?:,|[ \t][\x{00B7}|\-\x{2013}](?=[ \t]))?[ \t]*(?:\r?\n[ \t]*)?(?:)"
        // NL 1015 CJ Amsterdam
        R"((?:NL-)?\d{4}[ \t]?[A-Z]{2}[ \t]+)" +
        place +
        "|"
        // PT 1100-048 Lisboa
        R"(\d{4}-\d{3}[ \t]+)" +
        place +
        "|"
        // BE, AT, CH 4 digits; DE, FR, ES, IT 5 digits; an IT province after the place
        R"((?:[A-Z]{1,2}-)?\d{4,5}[ \t]+)" +
        place +
        R"((?:[ \t]+\(?[A-Z]{2}\)?(?![\p{L}\d]))?|)"
        // GB Manchester M14 6EE, or the postcode on a line of its own under the town
        + place +
        R"(,?(?:[ \t]+|[ \t]*\r?\n[ \t]*)[A-Z]{1,2}\d[A-Z\d]?[ \t]?\d[A-Z]{2}(?![\p{L}\d])|)"
        // IE Dublin 2, D02 XY45
        + place +
        R"((?:[ \t]+\d{1,2}W?)?,?[ \t]+(?:[AC-FHKNPRTV-Y]\d{2}|D6W)[ \t]?[0-9AC-FHKNPRTV-Y]{4}(?![\p{L}\d])|)"
        R"(Dublin[ \t]+\d{1,2}W?(?![\p{L}\d])|)"
        // US Springfield, IL 62701
        + place +
        R"(,[ \t]+[A-Z]{2}[ \t]+\d{5}(?:-\d{4})?(?![\p{L}\d])|)"
        // CA Montréal QC H3B 1A7
        + place +
        R"(,?[ \t]+(?:[A-Z]{2}[ \t]+)?[ABCEGHJ-NPRSTVXY]\d[ABCEGHJ-NPRSTV-Z][ \t]?\d[ABCEGHJ-NPRSTV-Z]\d(?![\p{L}\d]))"
        ")";
    return compileOrNull(pattern, 0);
  }();
  return re;
}

// The end of the address that starts with a street line ending at `streetEnd`: past its postcode
// and locality when they follow, else the street's own end. Looks at most 160 units ahead.
int32_t addressEnd(const icu::UnicodeString& text, int32_t streetEnd) {
  const RegexPtr& tail = localityTail();
  if (!tail || streetEnd >= text.length()) return streetEnd;
  UErrorCode status = U_ZERO_ERROR;
  thread_local std::unique_ptr<icu::RegexMatcher> matcher;
  thread_local const icu::RegexPattern* owner = nullptr;
  if (!matcher || owner != &tail->pattern()) {
    matcher.reset(tail->pattern().matcher(status));
    owner = &tail->pattern();
    if (U_FAILURE(status) || !matcher) {
      matcher.reset();
      return streetEnd;
    }
  }
  matcher->reset(text);
  matcher->region(streetEnd, std::min(text.length(), streetEnd + 160), status);
  if (U_FAILURE(status) || !matcher->lookingAt(status) || U_FAILURE(status)) return streetEnd;
  const int32_t end = matcher->end(status);
  return U_SUCCESS(status) && end > streetEnd ? end : streetEnd;
}

// A date of digits and full stops that is a version of some software: "2.6.32" after "Linux",
// "Kernel", "glibc" or "version", "v2.4.20", or "1.21.22", whose middle number is no month (full
// stops part the day from the month; a month written first takes slashes).
bool readsAsVersion(const icu::UnicodeString& text, int32_t start, int32_t end) {
  static const RegexPtr shape = compileOrNull(R"(^([0-9]{1,2})\.([0-9]{1,2})\.([0-9]{2}|[0-9]{4})$)", 0);
  if (!shape) return false;
  const icu::UnicodeString matched(text, start, end - start);
  const auto found = shape->allMatches(matched);
  if (found.empty() || found.front().size() < 4) return false;
  const auto& groups = found.front();
  const int middle = std::stoi(text::u8(matched, groups[2].location, groups[2].end()));
  if (groups[3].length == 2 && middle > 12) return true;
  int32_t i = start;
  if (i > 0 && (text.charAt(i - 1) == u'v' || text.charAt(i - 1) == u'V') &&
      (i == 1 || !u_isalpha(text.char32At(text.moveIndex32(i - 1, -1)))))
    return true;
  while (i > 0) {
    const UChar32 c = text.char32At(text.moveIndex32(i, -1));
    if (!u_isspace(c) && c != u'(' && c != u'>' && c != u'=') break;
    i = text.moveIndex32(i, -1);
  }
  int32_t wordStart = i;
  while (wordStart > 0 && u_isalpha(text.char32At(text.moveIndex32(wordStart, -1))))
    wordStart = text.moveIndex32(wordStart, -1);
  if (wordStart == i) return false;
  static const std::set<std::string, std::less<>> cues = {
      "dpkg",    "gcc",       "glibc",    "kerner",   "kernel",  "kernels",  "libc",   "linux",
      "noyau",   "noyaux",    "núcleo",   "release",  "version", "versions", "versie", "versies",
      "versión", "versiones", "versione", "versioni", "versão",  "versões"};
  return cues.contains(text::lower(text::u8(text, wordStart, i)));
}

bool hasDecimalDigit(const icu::UnicodeString& text) {
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
    if (u_isdigit(text.char32At(i))) return true;
  return false;
}

// Byte offsets of a UTF-8 string to UTF-16 offsets.
std::vector<int32_t> utf16OffsetsOfBytes(const std::string& utf8) {
  std::vector<int32_t> offsets(utf8.size() + 1, 0);
  int32_t u16 = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    for (size_t k = 0; k < len && i + k < utf8.size(); ++k) offsets[i + k] = u16;
    u16 += len == 4 ? 2 : 1;
    i += len;
  }
  offsets[utf8.size()] = u16;
  return offsets;
}

// A byte the phone matcher's candidate pattern can never take in: not a digit, not its punctuation
// or lead characters, and no letter its extension words ("ext", "anexo", "int", "x" ...) use.
bool phoneGap(unsigned char c) {
  switch (c) {
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case '!':
    case '"':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '<':
    case '>':
    case '?':
    case '@':
    case '\\':
    case '^':
    case '_':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      break;
  }
  const unsigned char lower = static_cast<unsigned char>(c | 0x20);
  if (lower < 'a' || lower > 'z' || (c & 0x40) == 0) return false;
  return std::string_view("aeinostx").find(static_cast<char>(lower)) == std::string_view::npos;
}

// The matcher turns the whole rest of its text back into UTF-8 for every candidate it tries, so a
// long line costs the square of its length. Its candidates never take in a gap byte, and it reads
// one character either side of a candidate (and a time suffix that cannot start with one), so
// pieces of a few kilobytes that begin and end on a gap byte, sharing it, give exactly the numbers
// of one pass over the whole text.
// Each candidate still costs the rest of its piece, so pieces are kept to about a kilobyte.
std::vector<std::pair<size_t, size_t>> phoneWindows(const std::string& utf8) {
  constexpr size_t piece = 1024;
  std::vector<std::pair<size_t, size_t>> out;
  size_t from = 0;
  while (from < utf8.size()) {
    size_t to = from + piece;
    while (to < utf8.size() && !phoneGap(static_cast<unsigned char>(utf8[to]))) ++to;
    if (to >= utf8.size()) {
      out.emplace_back(from, utf8.size());
      break;
    }
    out.emplace_back(from, to + 1);
    from = to;
  }
  return out;
}

class TextDataDetector final : public DataDetector {
public:
  std::vector<DataMatch> matches(const icu::UnicodeString& text, Types types,
                                 const std::vector<std::string>& regions) const override {
    std::vector<DataMatch> out;
    // Every date and every street line holds a decimal digit (of any script), and case folding
    // never turns a letter into a digit: a text without one is not searched.
    const bool digits = (types.dates || types.addresses) && hasDecimalDigit(text);
    const bool century = text.indexOf(u"19", 2, 0) >= 0 || text.indexOf(u"20", 2, 0) >= 0;
    if (types.dates && digits)
      for (const auto& p : datePatterns())
        if (century || !p.needsCentury)
          for (const auto& m : p.re->allMatches(text))
            if (!readsAsVersion(text, m[0].location, m[0].end())) out.push_back({DataMatch::Kind::date, m[0]});
    if (types.addresses && digits) {
      for (const auto& re : addressPatterns())
        for (const auto& m : re->allMatches(text)) {
          const int32_t end = addressEnd(text, m[0].end());
          out.push_back({DataMatch::Kind::postalAddress, {m[0].location, end - m[0].location}});
        }
      // A post box is an address where the postcode and town follow it ("Postbus 200, 7920 AA
      // Zuidwolde", "Postfach 10 12 34, 70173 Stuttgart", "PO Box 52, Leeds LS1 4AP").
      static const RegexPtr postBox = compileOrNull(
          R"(\b(?:Postbus|Postfach|P\.?[ \t]?O\.?[ \t]+Box|Case[ \t]+postale|Apartado)[ \t]+\d{1,6}(?:[ \t]\d{2}){0,2}(?![\p{L}\d]))",
          0);
      // So is a street named with a preposition and an article, as German names many ("Am Weinberg
      // 5a", "An der Mauer 12", "Im Grund 3"), where its postcode and town follow: alone, "Im Jahr
      // 2024" would be one.
      static const RegexPtr prepositionStreet = compileOrNull(
          R"(\b(?:Am|An[ \t]+der|An[ \t]+den|Auf[ \t]+der|Auf[ \t]+dem|Im|In[ \t]+der|In[ \t]+den|Zum|Zur|Hinter[ \t]+der|Vor[ \t]+dem|Unter[ \t]+den)[ \t]+\p{Lu}[\p{L}\-]*[ \t]+\d{1,4}(?:[ \t]?[a-z](?![\p{L}]))?(?![\p{L}\d]))",
          0);
      for (const RegexPtr* re : {&postBox, &prepositionStreet})
        if (*re)
          for (const auto& m : (*re)->allMatches(text)) {
            const int32_t end = addressEnd(text, m[0].end());
            if (end > m[0].end()) out.push_back({DataMatch::Kind::postalAddress, {m[0].location, end - m[0].location}});
          }
    }
    if (types.phoneNumbers) phones(text, regions, out);

    // Text order; of overlapping matches of one kind the earlier, then longer, wins.
    std::sort(out.begin(), out.end(), [](const DataMatch& a, const DataMatch& b) {
      if (a.range.location != b.range.location) return a.range.location < b.range.location;
      return a.range.length > b.range.length;
    });
    std::vector<DataMatch> kept;
    std::map<DataMatch::Kind, int32_t> reach;
    for (const auto& m : out) {
      auto it = reach.find(m.kind);
      if (it != reach.end() && m.range.location < it->second) continue;
      reach[m.kind] = m.range.end();
      kept.push_back(m);
    }
    return kept;
  }

private:
  static void phones(const icu::UnicodeString& text, const std::vector<std::string>& regions,
                     std::vector<DataMatch>& out) {
    using namespace i18n::phonenumbers;
    // Without a region only numbers written with a plus sign and their country code parse, so a
    // text without a plus sign needs no pass (the matcher's own cost grows with every candidate).
    const bool plus = text.indexOf(u'+') >= 0 || text.indexOf(u'\uFF0B') >= 0;
    if (!plus && regions.empty()) return;
    const std::string utf8 = text::u8(text);
    const auto offsets = utf16OffsetsOfBytes(utf8);
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    // "ZZ" still finds numbers written with their country code.
    std::vector<std::string> tried = regions;
    if (tried.empty()) tried.push_back("ZZ");
    const auto windows = phoneWindows(utf8);
    for (const auto& region : tried) {
      if (region == "ZZ" && !plus) continue;
      for (const auto& [from, to] : windows) {
        const std::string piece = utf8.substr(from, to - from);
        PhoneNumberMatcher matcher(util, piece, region, PhoneNumberMatcher::VALID, 10000);
        PhoneNumberMatch match;
        size_t searchFrom = 0;
        while (matcher.HasNext() && matcher.Next(&match)) {
          const std::string& raw = match.raw_string();
          if (raw.empty()) continue;
          size_t at = static_cast<size_t>(std::max(0, match.start()));
          if (at + raw.size() > piece.size() || piece.compare(at, raw.size(), raw) != 0)
            at = piece.find(raw, searchFrom);
          if (at == std::string::npos) continue;
          searchFrom = at + raw.size();
          const int32_t start = offsets[from + at], end = offsets[from + at + raw.size()];
          out.push_back({DataMatch::Kind::phoneNumber, {start, end - start}});
        }
      }
    }
  }
};

}  // namespace

std::shared_ptr<const DataDetector> textDataDetector() {
  static const auto detector = std::make_shared<const TextDataDetector>();
  return detector;
}

}  // namespace calverin::detect
