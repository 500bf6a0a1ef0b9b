/*
 * Judges whether a reader would see a run of text. isHidden follows the vanish toggles, first on
 * the run and then through the styles that hiddenStyles has resolved beforehand; isInvisible
 * checks the font size and compares the text colour with the closest background it can find.
 * RunSurroundings caches the paragraph and cell properties they look up, so code that walks many
 * runs should pass one object along. The overloads without it start with an empty cache on each
 * call.
 */
#include "duzadezi/Formats/OOXML/OOXMLNames.h"
#include "duzadezi/Formats/Word/Word.h"
#include "duzadezi/Model/Whitespace.h"

#include <charconv>
#include <map>
#include <unicode/utf8.h>

#include <calverin/platform/Text.h>

namespace duzadezi::Word {

using ooxml::wordNS;

// Three answers: nothing when the element is absent, so the caller can look further; true when it
// stands without val; otherwise false for 0, false or off in either case, and true for other
// values.
std::optional<bool> toggle(XMLElement element, std::string_view local) {
  auto child = element.child(wordNS, local);
  if (!child) return std::nullopt;
  auto val = child->value(wordNS, "val");
  if (!val) return true;
  std::string v = ooxml::lowercased(*val);
  return !(v == "0" || v == "false" || v == "off");
}

// Returns the ids of styles that hide text, by their own setting or an inherited one.
NameSet hiddenStyles(const std::optional<XMLDocument>& styles) {
  NameSet result;
  if (!styles) return result;
  auto root = styles->rootElement();
  if (!root) return result;
  // An explicit false is stored too. It has to stop the climb, or a style that turns vanish off
  // would inherit it from its parent.
  std::map<std::string, bool> vanish;
  std::map<std::string, std::string> parent;
  for (XMLElement style : root->children(wordNS, "style")) {
    auto id = style.value(wordNS, "styleId");
    if (!id) continue;
    if (auto rPr = style.child(wordNS, "rPr"))
      if (auto v = toggle(*rPr, "vanish")) vanish[*id] = *v;
    if (auto basedOn = style.child(wordNS, "basedOn"))
      if (auto p = basedOn->value(wordNS, "val")) parent[*id] = *p;
  }
  NameSet candidates;
  for (const auto& [id, v] : vanish) candidates.insert(id);
  for (const auto& [id, p] : parent) candidates.insert(id);
  for (const auto& start : candidates) {
    NameSet visited;
    std::string current = start;
    // Climbs basedOn until a style states vanish. If A is based on B and B on C, and only C sets
    // it, all three are hidden; if B sets it to 0, only C is. The visited set ends the loop when
    // styles are based on each other in a circle.
    while (visited.insert(current).second) {
      if (auto v = vanish.find(current); v != vanish.end()) {
        if (v->second) result.insert(start);
        break;
      }
      auto p = parent.find(current);
      if (p == parent.end()) break;
      current = p->second;
    }
  }
  return result;
}

namespace {

std::optional<XMLElement> nearest(XMLElement element, std::string_view local) {
  return element.ancestor([local](const XMLElement& e) { return e.isElement(wordNS, local); });
}

// Six hexadecimal digits (ASCII or full-width), upper-cased; else nothing.
std::optional<std::string> hex(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto* s = reinterpret_cast<const uint8_t*>(text->data());
  const int32_t length = static_cast<int32_t>(text->size());
  int32_t i = 0;
  int count = 0;
  std::string out;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    // U8_NEXT yields a negative value for malformed UTF-8.
    if (c < 0) return std::nullopt;
    // Lower case lies 0x20 above upper case in both ranges: a (0x61) becomes A (0x41), and U+FF41
    // becomes U+FF21.
    if (c >= 'a' && c <= 'f')
      c -= 0x20;
    else if (c >= 0xFF41 && c <= 0xFF46)
      c -= 0x20;
    bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 0xFF10 && c <= 0xFF19) ||
                 (c >= 0xFF21 && c <= 0xFF26);
    // Refuses words as well as long values: auto fails at its second letter, a seven-digit value
    // at its last.
    if (!digit || ++count > 6) return std::nullopt;
    calverin::platform::text::appendUtf8(out, static_cast<char32_t>(c));
  }
  if (count != 6) return std::nullopt;
  return out;
}

std::optional<std::string> highlight(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  if (*name == "white") return std::string("FFFFFF");
  if (*name == "black") return std::string("000000");
  if (*name == "yellow") return std::string("FFFF00");
  // Other colour names give no value, so isInvisible goes on to the paragraph's shading.
  return std::nullopt;
}

// A base-10 whole number with an optional sign, the whole text.
std::optional<std::int64_t> wholeNumber(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // A second sign is refused here because from_chars accepts a minus itself and would read +-5 as
  // -5.
  if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Overflow sets ec, and trailing characters leave p short of the end, so 4pt is not a number.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return negative ? -v : v;
}

std::optional<std::string> shadingFill(std::optional<XMLElement> properties) {
  if (!properties) return std::nullopt;
  auto shd = properties->child(wordNS, "shd");
  if (!shd) return std::nullopt;
  return hex(shd->value(wordNS, "fill"));
}

}  // namespace

std::optional<XMLElement> RunSurroundings::paragraphProperties(const XMLElement& run) {
  auto p = nearest(run, "p");
  if (!p) return std::nullopt;
  // An absent pPr is cached as an empty value, so it too is looked up only once.
  auto [at, added] = paragraphs_.try_emplace(*p);
  if (added) at->second = p->child(wordNS, "pPr");
  return at->second;
}

std::optional<XMLElement> RunSurroundings::cellProperties(const XMLElement& run) {
  auto tc = nearest(run, "tc");
  if (!tc) return std::nullopt;
  auto [at, added] = cells_.try_emplace(*tc);
  if (added) at->second = tc->child(wordNS, "tcPr");
  return at->second;
}

bool isHidden(XMLElement run, const NameSet& hidden) {
  RunSurroundings around;
  return isHidden(run, hidden, around);
}

// The nearest statement wins. A vanish on the run decides either way, so val 0 shows the text even
// in a hidden paragraph style; only without it are the run style and then the paragraph style
// consulted.
bool isHidden(XMLElement run, const NameSet& hidden, RunSurroundings& around) {
  if (auto rPr = run.child(wordNS, "rPr")) {
    if (toggle(*rPr, "specVanish") == std::optional<bool>(true)) return true;
    if (auto v = toggle(*rPr, "vanish")) return *v;
    if (auto rStyle = rPr->child(wordNS, "rStyle"))
      if (auto id = rStyle->value(wordNS, "val"); id && hidden.count(*id)) return true;
  }
  auto pPr = around.paragraphProperties(run);
  if (!pPr) return false;
  auto pStyle = pPr->child(wordNS, "pStyle");
  if (!pStyle) return false;
  auto id = pStyle->value(wordNS, "val");
  return id && hidden.count(*id) > 0;
}

std::string runText(XMLElement run) {
  std::string text;
  for (XMLElement t : run.children(wordNS, "t")) text += t.stringValue();
  return text;
}

bool isInvisible(XMLElement run, const std::optional<std::string>& pageColour) {
  RunSurroundings around;
  return isInvisible(run, pageColour, around);
}

bool isInvisible(XMLElement run, const std::optional<std::string>& pageColour, RunSurroundings& around) {
  auto rPr = run.child(wordNS, "rPr");
  if (!rPr) return false;
  // Sizes are in half-points, so values below 5 mean less than 2.5 points: 4 is invisible whatever
  // its colour, 5 goes on to the colour test.
  if (auto sz = rPr->child(wordNS, "sz"))
    if (auto val = sz->value(wordNS, "val"))
      if (auto n = wholeNumber(*val); n && *n < 5) return true;
  auto color = rPr->child(wordNS, "color");
  auto text = hex(color ? color->value(wordNS, "val") : std::nullopt);
  // A missing or automatic colour cannot be compared, so the run counts as visible.
  if (!text) return false;

  // Backgrounds are tried from the inside out: run shading, highlight, paragraph, cell, page, then
  // white. FFFFFF text with none of these set is invisible, but inside a cell filled with 000000
  // it is not.
  std::optional<std::string> background = shadingFill(rPr);
  if (!background) {
    auto hl = rPr->child(wordNS, "highlight");
    background = highlight(hl ? hl->value(wordNS, "val") : std::nullopt);
  }
  if (!background) background = shadingFill(around.paragraphProperties(run));
  if (!background) background = shadingFill(around.cellProperties(run));
  if (!background) background = hex(pageColour);
  if (!background) background = "FFFFFF";
  return *text == *background;
}

// Drawings and pictures count although allText finds no words in them, so a header with only a
// logo has content.
bool hasContent(XMLElement element) {
  if (!trimWhitespaceAndNewlines(element.allText()).empty()) return true;
  for (const XMLElement& e : element.descendants())
    if (e.isElement(wordNS, "drawing") || e.isElement(wordNS, "pict")) return true;
  return false;
}

}  // namespace duzadezi::Word
