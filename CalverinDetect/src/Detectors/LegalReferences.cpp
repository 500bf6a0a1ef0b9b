/*
 * Searches a text for court, case and statute references and returns their ranges, sorted and
 * without overlaps. The table of expressions is compiled once and shared by all calls; search runs
 * it over the text, skipping expressions whose required words are absent, and merges what the
 * matches cover. The word list is tied to the table by position, so the two must be changed
 * together. Offsets are UTF-16 units in the text as given.
 */
#include "calverin/detect/Detectors/LegalReferences.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include <unicode/uregex.h>

#include "Support/DetectLog.h"

namespace calverin::detect {

namespace {

// The position of an entry matters: requiredWords refers to entries 6, 9 and 20, so inserting a
// pattern before one of them means moving its words too. Matching ignores case except inside
// (?-i:...), which is why "A-12-345" is a reference and "a-12-345" is not. Look-behinds keep a
// label out of the range: in "zaak 123456" only the digits are matched.
constexpr std::array<std::string_view, 33> kPatterns = {
    R"re(\bECLI:[A-Z]{2}:[A-Z0-9]+:\d{4}:[A-Z0-9]+(?:\.[A-Z0-9]+)*)re",
    R"re(\b[CT]-\d{1,4}/\d{2}(?:\s?(?-i:[A-Z]{1,2}))?\b)re",
    R"re(\b[CF]/\d{2}/\d{5,6}(?:\s*/\s*(?:HA|KG|FA|SR|BZ)\s?(?:ZA|RK|KG)\s?\d{2}-\d{1,5})?\b)re",
    R"re(\b(?:HA|KG|FA|SR|BZ)\s?(?:ZA|RK|KG)\s?\d{2}-\d{1,5}\b)re",
    R"re(\b\d{3}\.\d{3}\.\d{3}/\d{2}\b)re",
    R"re(\b(?:(?-i:[A-Z]{3})\s)?AWB\s?\d{2}/\d{3,6}\b)re",
    R"re((?<=(?:zaaknummers?|zaaknrs?|rolnummers?|rolnrs?|rekestnummers?)(?:\s(?:rechtbank|hof))?[.: ]{1,4})(?:(?-i:[A-Z]{1,3})\s)?\S*\d\S*(?:\s(?:(?!(?-i:BSN|IBAN|BIC|KVK|SSN|NIR|TEL)\b)(?-i:[A-Z]{1,3})|\S*\d\S*)){0,3})re",
    R"re(\b(?-i:[A-Z]{2,4})\s(?-i:VERZ|VERK|VERW|ZA|RK|KG|AR)\s?\d{2}[-/]\d{1,6}\b)re",
    R"re(\b20\d{7}/\d{1,2}/(?-i:[A-Z]\d?)\b)re",
    R"re((?<=\bzaak\s{1,2})\d{6,10}\b)re",
    R"re(\buitspraak\b[^.\n]{0,120}?\b(?:19|20)\d{2},\s*\d{2}/\d{3,5}\b)re",
    R"re(\b(?:n[°o]\.?\s*)?RG\s*(?:n[°o]\.?)?\s*:?\s*\d{2}/\d{4,6}\b)re",
    R"re(\b(?:(?:n[°o]\.?\s*(?:de\s+)?)?pourvoi\s*(?:n[°o]\.?)?\s*:?\s*|n[°o]\.?\s*)[A-Z]?\s?\d{2}-\d{2}\.\d{3}\b)re",
    R"re(\b(?:requ[êe]tes?|jugements?|arr[êe]ts?|ordonnances?)\s*n[°o]s?\.?\s*:?\s*\d{5,8}(?:\s*(?:,|et)\s*(?:n[°o]\.?\s*)?\d{5,8})*\b)re",
    R"re(\brequ[êe]te\s+enregistr[ée]e(?:\s+le\s+\d{1,2}(?:er)?\s+\p{L}+\s+(?:19|20)\d{2})?\s+sous\s+le\s+n[°o]\.?\s*\d{5,8}\b)re",
    R"re(\btitres?\s+de\s+recettes?\s+n[°o]\.?\s*[A-Za-z0-9-]*\d[A-Za-z0-9-]*)re",
    R"re(\bmarch[ée]s?\s+publics?\s+n[°o]\.?\s*[A-Za-z0-9-]*\d[A-Za-z0-9-]*)re",
    R"re(\bPC\s?\d{3}\s?\d{3}\s?\d{2}\s?(?-i:[A-Z])\s?\d{2}\s?\d{2}\b)re",
    R"re(\b(?:Nos?\.\s*)?(?:\d{1,2}:)?\d{2,4}-(?:cv|cr|mc|md|mj|bk|ap|po|sw|civ)-\d{1,6}(?:-(?-i:[A-Z]{2,4})(?:-(?-i:[A-Z]{2,4}))?)?\b)re",
    R"re(\bNos?\.\s*\d{2}-\d{3,5}\b)re",
    R"re((?<=(?:case|docket|appeal|cause|index|claim|ECF|denied,)\s{1,2}(?:no|nos|number)\.?\s{0,2}:?\s{0,2})(?=[A-Za-z0-9-]*\d)(?-i:[A-Z0-9])[A-Za-z0-9-]*)re",
    R"re(\b[1-6]D\d{2}-\d{3,5}\b)re",
    R"re(\bNos?\.\s*[1-6]-\d{2}-\d{4}\b)re",
    R"re(\b(?-i:[A-Z])-\d{2}-\d{3,5}\b)re",
    R"re(\b(?:19|20)\d{2}\s+(?-i:[A-Z]{1,2})(?:\s+App)?\s*(?:\(\w{1,4}\))?\s+\d{4,8}\b)re",
    R"re(\b\d{1,4}\s+(?:U\.\s?S\.|S\.\s?Ct\.|L\.\s?Ed\.(?:\s?2d)?|F\.(?:\s?(?:2d|3d|4th))?|F\.\s?Supp\.(?:\s?(?:2d|3d))?|F\.\s?App'?x|So\.(?:\s?(?:2d|3d))?|[NS]\.\s?[EW]\.(?:\s?(?:2d|3d))?|[PA]\.(?:\s?(?:2d|3d))?|N\.\s?Y\.\s?S\.(?:\s?(?:2d|3d))?|Cal\.\s?(?:Rptr\.|App\.)(?:\s?(?:2d|3d|4th|5th))?|B\.\s?R\.|WL|D\.?L\.?R\.(?:\s?\(?\d(?:th|d)\)?)?|S\.?C\.?R\.)\s+\d{1,5}\b)re",
    R"re(\b\d{1,4}\s+(?:F|So|L\.\s?Ed|[NS]\.\s?[EW]|Cal\.\s?Rptr)\.\s?(?:2d|3d|4th|5th)\b)re",
    R"re(\[(?:19|20)\d{2}\]\s+(?:UKSC|UKPC|UKHL|EWCA|EWHC|EWCOP|EWFC|UKUT|UKFTT|UKEAT|CSOH|CSIH|NICA|NIKB|NIQB|IEHC|IESC|IECA|NZHC|NZCA|NZSC|NZEmpC|HCA|FCA|FCAFC|NSWSC|NSWCA|VSC|VSCA|QSC|QCA|WASC|SASC|SCC|FC|ONCA|ONSC|BCCA|BCSC|ABQB|ABKB|ABCA|QCCA|QCCS)\s+\d{1,5}(?:\s+\([A-Za-z]+\))?)re",
    R"re(\[(?:19|20)\d{2}\]\s+(?:\d\s+)?(?:WLR|AC|QB|KB|Ch|Fam|All ER|Lloyd's Rep|IR|ILRM|NZLR|CLR|FCR|ALR|SCR|DLR|OR|BCLR)\s+\d{1,5}\b)re",
    R"re(\b(?:art(?:ikel|icle|\.)?|artt\.)\s*[LRD]?\.?\s*\d+[a-z]?(?::\d+|-\d+)*(?:\s*,?\s*(?:lid|al\.|alinéa|paragraphe)\s*\d+)?(?:\s*\(\d+\))?(?:\s+(?:BW|Rv|Sr|Sv|Awb|Fw|Wvw|WVW|RO|Gw|Wft|Wor|AWR|Ow|Wabo|Wmo|Wlz|Zvw|Pw|Ww|WW|ZW|WIA|Wia|Wet\s[A-Za-z]+|C\.\s?(?:civ|trav|pén|pen|com|proc\.\s?civ|proc\.\s?pén)\.|CPC|CPP|CGI|CSP|CESEDA|CJA|CGCT|du\sCode\s(?:d[eu]s?\s|de\sla\s|de\sl')?[a-zé]+))?)re",
    R"re(\b(?:sections?|s\.|ss\.|sec\.|rules?|r\.|regulations?|reg\.|paragraphs?|para\.|schedule|sch\.)\s*\d+[A-Za-z]{0,2}(?:\(\w{1,3}\))*(?:\s*(?:of|,)\s*(?:the\s+)?(?:(?-i:[A-Z])[\w']*\s+){0,6}(?:Act|Regulations|Rules|Order|Code)(?:\s+(?:19|20)\d{2})?)?)re",
    R"re(\b\d{1,2}\s+(?:U\.?\s?S\.?\s?C\.?|C\.?\s?F\.?\s?R\.?)\s*(?:§§?\s*)?\d+[a-z]?(?:\.\d+)?(?:\([a-z0-9]{1,3}\))*)re",
    R"re(§§?\s*\d+[A-Za-z]?(?:\(\w{1,3}\))*(?:\s*[-–]\s*\d+)?)re",
};

// Words one of which every match of a pattern holds (case-folded): the expressions that start
// with a look-behind are tried at every position, so a text without any of their words is not
// searched with them. Indexed like the patterns; empty means no such test.
const std::array<std::vector<std::u16string_view>, kPatterns.size()>& requiredWords() {
  // Words must be in folded form, since they are looked up in folded text. They must also cover
  // every alternative of the look-behind, as a missing one silently hides matches: "zaakn" stands
  // for both "zaaknummer" and "zaaknr". The views point at literals, which live as long as the
  // program.
  static const auto words = [] {
    std::array<std::vector<std::u16string_view>, kPatterns.size()> w;
    w[6] = {u"zaakn", u"rolnr", u"rolnummer", u"rekestnummer"};
    w[9] = {u"zaak"};
    w[20] = {u"case", u"docket", u"appeal", u"cause", u"index", u"claim", u"ecf", u"denied,"};
    return w;
  }();
  return words;
}

}  // namespace

// Counts the patterns as written, not as compiled, so a smaller expressions() list shows that some
// failed to compile.
size_t LegalReferences::patternCount() { return kPatterns.size(); }

const std::vector<RegexPtr>& LegalReferences::expressions() {
  static const std::vector<RegexPtr> compiled = [] {
    std::vector<RegexPtr> out;
    for (size_t i = 0; i < kPatterns.size(); ++i) {
      // A pattern that fails costs only itself: it is logged with its number counted from one, and
      // the rest still work. Later expressions then move up one place, which search has to allow
      // for.
      try {
        out.push_back(RegularExpression::asciiBounded(kPatterns[i], UREGEX_CASE_INSENSITIVE));
      } catch (const RegexCompileError& e) {
        log::error("LegalReferences",
                   "reference expression " + std::to_string(i + 1) + " does not compile: " + e.what());
      }
    }
    return out;
  }();
  return compiled;
}

std::vector<Utf16Range> LegalReferences::ranges(const icu::UnicodeString& text) {
  std::vector<Utf16Range> found;
  if (text.isEmpty()) return found;
  return search(text);
}

std::vector<Utf16Range> LegalReferences::search(const icu::UnicodeString& text) {
  std::vector<Utf16Range> found;
  const auto& all = expressions();
  // A pattern that did not compile is left out of the list; the word tests then cannot be paired.
  const bool paired = all.size() == kPatterns.size();
  icu::UnicodeString folded;
  // Folding is put off until an expression with required words comes up, and then done once for
  // the whole call. The folded copy only answers whether a word occurs; its offsets are never
  // used, because folding can change a text's length. Matching runs on the original.
  bool isFolded = false;
  for (size_t k = 0; k < all.size(); ++k) {
    const auto& re = all[k];
    if (paired && !requiredWords()[k].empty()) {
      if (!isFolded) {
        folded = text;
        folded.foldCase();
        isFolded = true;
      }
      const bool any = std::any_of(requiredWords()[k].begin(), requiredWords()[k].end(), [&](std::u16string_view w) {
        return folded.indexOf(w.data(), static_cast<int32_t>(w.size()), 0) >= 0;
      });
      if (!any) continue;
    }
    for (const auto& m : re->allMatches(text)) {
      const Utf16Range r = m.front();
      if (r.location < 0) continue;
      // Skip matches that split a surrogate pair.
      auto splits = [&](int32_t p) {
        return p > 0 && p < text.length() && U16_IS_LEAD(text.charAt(p - 1)) && U16_IS_TRAIL(text.charAt(p));
      };
      // Offsets inside a surrogate pair would cut a character in half when the caller extracts the
      // text, so such a match is dropped whole.
      if (splits(r.location) || splits(r.end())) continue;
      found.push_back(r);
    }
  }
  // Several patterns can match the same citation: "123 F.3d 456" is found as 0 to 12 by one and as
  // 0 to 8 by the next. After sorting by start, comparing with the last merged range is enough.
  // Ranges that merely touch are joined as well, so 10 to 20 and 20 to 25 become 10 to 25, and the
  // larger end is kept when one range lies inside another.
  std::stable_sort(found.begin(), found.end(),
                   [](const Utf16Range& a, const Utf16Range& b) { return a.location < b.location; });
  std::vector<Utf16Range> merged;
  for (const auto& r : found) {
    if (!merged.empty() && r.location <= merged.back().end()) {
      const int32_t end = std::max(merged.back().end(), r.end());
      merged.back().length = end - merged.back().location;
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

}  // namespace calverin::detect
