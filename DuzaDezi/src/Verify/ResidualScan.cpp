#include "Verify/ResidualScan.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/brkiter.h>

#include <memory>
#include <optional>
#include <unordered_map>

#include "duzadezi/Package/OPC.h"
#include "duzadezi/Package/Relationship.h"
#include "duzadezi/XML/Namespaces.h"
#include "duzadezi/XML/XMLDocument.h"
#include "calverin/platform/Text.h"
#include "PartTextStream.h"

namespace duzadezi::ResidualScan {

namespace {

bool endsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string lowered(const std::string& s) { return calverin::platform::text::lowercase(s); }

// The same lowercasing, in place when the text is ASCII.
std::string lowered(std::string&& s) {
  if (!std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return lowered(static_cast<const std::string&>(s));
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return std::move(s);
}

constexpr std::string_view wordStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr std::string_view sheetStrict = "http://purl.oclc.org/ooxml/spreadsheetml/main";
constexpr std::string_view drawingStrict = "http://purl.oclc.org/ooxml/drawingml/main";

bool isFontNamespace(const std::optional<std::string>& uri) {
  return uri && (*uri == NS::wordprocessingML || *uri == wordStrict || *uri == NS::spreadsheetML ||
                 *uri == sheetStrict || *uri == NS::vml);
}

bool isXMLName(const std::string& name) {
  std::string low = lowered(name);
  return endsWith(low, ".xml") || endsWith(low, ".rels") || endsWith(low, ".vml") || endsWith(low, ".rdf");
}

std::string fromUTF8(const Bytes& bytes) { return calverin::platform::text::repairedUtf8(bytes); }

// UTF-16 little-endian over the whole pairs of bytes. Binary parts (printer
// records, pictures) hold UTF-16 names among other fields, so an odd last byte
// or an unpaired surrogate reads as a replacement character instead of
// hiding every name in the part.
std::optional<std::string> fromUTF16LE(const Bytes& bytes) {
  if (bytes.size() < 2) return std::nullopt;
  icu::UnicodeString u;
  std::size_t n = bytes.size() / 2;
  for (std::size_t i = 0; i < n; ++i) u.append(static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
  return calverin::platform::text::toUtf8(u);
}

// Paragraph text: text nodes in order, a space for tabs and breaks.
void paragraphText(const XMLNode& node, std::string& out) {
  for (const XMLNode child : node.eachChild()) {
    switch (child.kind()) {
      case XMLNodeKind::text:
        out += child.stringValue();
        break;
      case XMLNodeKind::element: {
        auto local = child.localName().value_or("");
        if (local == "tab" || local == "br" || local == "cr" || local == "s" || local == "line-break")
          out += ' ';
        else
          paragraphText(child, out);
        break;
      }
      default:
        break;
    }
  }
}

// A shared string's runs joined, phonetic runs left out.
void sharedStringText(const XMLElement& element, std::string& out) {
  for (const XMLElement child : element.eachChildElement()) {
    if (child.isElement(NS::spreadsheetML, "rPh") || child.isElement(sheetStrict, "rPh")) continue;
    if (child.isElement(NS::spreadsheetML, "t") || child.isElement(sheetStrict, "t"))
      out += child.allText();
    else
      sharedStringText(child, out);
  }
}

bool isSharedStringItem(const XMLElement& e) {
  return e.isElement(NS::spreadsheetML, "si") || e.isElement(NS::spreadsheetML, "is") ||
         e.isElement(sheetStrict, "si") || e.isElement(sheetStrict, "is");
}

bool isSheetT(const XMLElement& e) { return e.isElement(NS::spreadsheetML, "t") || e.isElement(sheetStrict, "t"); }

// Hands each reading of a part to `add(text, raw)` as it is made, so that no
// list of a part's texts is held.
using Sink = std::function<void(std::string&& text, bool raw)>;

template <typename F>
void eachTextAndAttribute(const XMLNode& node, const SkipRule& skipping, F&& each);

void xmlReadings(const XMLDocument& doc, bool forMapping, const SkipRule& skipping, const Sink& add) {
  SkipRule rule = [&](const XMLElement& element, const XMLAttribute& attribute) {
    return (forMapping && isVocabulary(element, attribute)) || (skipping && skipping(element, attribute));
  };
  eachTextAndAttribute(doc.node(), rule, [&](std::string&& text) {
    if (!text.empty()) add(lowered(text), false);
  });
  auto root = doc.rootElement();
  if (!root) return;
  // The root, then every element below it, in document order; one walk per pass.
  const auto all = [&root](auto&& visit) {
    visit(*root);
    for (const XMLElement e : root->eachDescendant()) visit(e);
  };
  all([&](const XMLElement& e) {
    if (!isSharedStringItem(e)) return;
    std::size_t runs = 0;
    for (const XMLElement d : e.eachDescendant())
      if (isSheetT(d) && ++runs >= 2) break;
    if (runs < 2) return;
    std::string text;
    sharedStringText(e, text);
    add(lowered(text), false);
  });
  if (forMapping) {
    auto paragraphs = [&](auto test) {
      all([&](const XMLElement& e) {
        if (test(e) && !e.eachChildElement().empty()) {
          std::string text;
          paragraphText(e, text);
          add(lowered(text), false);
        }
      });
    };
    paragraphs(
        [](const XMLElement& e) { return e.isElement(NS::wordprocessingML, "p") || e.isElement(wordStrict, "p"); });
    paragraphs([](const XMLElement& e) { return e.isElement(NS::drawingML, "p") || e.isElement(drawingStrict, "p"); });
    paragraphs([](const XMLElement& e) { return e.isElement(NS::odfText, "p") || e.isElement(NS::odfText, "h"); });
  }
  all([&](const XMLElement& e) {
    if (!e.isElement(NS::odfTable, "table-cell")) return;
    std::vector<XMLElement> ps = e.children(NS::odfText, "p");
    if (ps.size() < 2 && (ps.empty() || ps.front().eachChildElement().empty())) return;
    std::string text;
    for (std::size_t i = 0; i < ps.size(); ++i) {
      if (i > 0) text += '\n';
      paragraphText(ps[i], text);
    }
    add(lowered(text), false);
  });
}

}  // namespace

std::string lowercased(const std::string& text) { return lowered(text); }

namespace {

template <typename F>
void eachTextAndAttribute(const XMLNode& node, const SkipRule& skipping, F&& each) {
  // Depth first in document order over the tree's own links, without a
  // list of children per node.
  const XMLNode top = node;
  for (XMLNode current = top; current;) {
    switch (current.kind()) {
      case XMLNodeKind::text:
      case XMLNodeKind::comment:
        each(current.stringValue());
        break;
      case XMLNodeKind::processingInstruction: {
        std::string target = current.name().value_or("");
        std::string data = current.stringValue();
        each(target.empty() ? data : data.empty() ? target : target + " " + data);
        break;
      }
      case XMLNodeKind::element: {
        const XMLElement element = *current.asElement();
        for (const XMLAttribute a : element.eachAttribute())
          if (!skipping || !skipping(element, a)) each(a.value());
        break;
      }
      default:
        break;
    }
    if (current.kind() != XMLNodeKind::attribute) {
      if (XMLNode child = current.firstChild()) {
        current = child;
        continue;
      }
    }
    while (current != top && !current.nextSibling()) current = *current.parent();
    current = current == top ? XMLNode() : current.nextSibling();
  }
}

}  // namespace

std::vector<std::string> textAndAttributes(const XMLNode& node, const SkipRule& skipping) {
  std::vector<std::string> out;
  eachTextAndAttribute(node, skipping, [&out](std::string&& text) { out.push_back(std::move(text)); });
  return out;
}

bool isVocabulary(const XMLElement& element, const XMLAttribute& attribute) {
  std::string local = element.localName().value_or("");
  std::optional<std::string> ns = element.uri();
  std::string attrLocal = attribute.localName().value_or("");
  std::optional<std::string> attrNS = attribute.uri();
  auto is = [](const std::optional<std::string>& u, std::string_view v) { return u && *u == v; };
  if (attrLocal == "typeface" && is(ns, NS::drawingML)) return true;
  if (local == "rFonts" && (is(ns, NS::wordprocessingML) || is(ns, wordStrict))) return true;
  if (local == "rFont" && (is(ns, NS::spreadsheetML) || is(ns, sheetStrict))) return true;
  if (local == "font-face" && is(ns, NS::odfStyle)) return true;
  if (local == "font") {
    if (isFontNamespace(ns)) return true;
    if (!ns) {
      // Legacy VML drawings without namespaces: root element "xml".
      XMLElement top = element;
      while (auto up = top.parentElement()) top = *up;
      if (top.localName().value_or("") == "xml") return true;
    }
  }
  if (auto parent = element.parentElement())
    if (parent->localName().value_or("") == "font" && isFontNamespace(parent->uri()) && parent->uri() == ns)
      return true;
  if ((attrLocal.rfind("font-family", 0) == 0 || attrLocal.rfind("font-name", 0) == 0) &&
      (is(attrNS, NS::odfFO) || is(attrNS, NS::odfSVG) || is(attrNS, NS::odfStyle)))
    return true;
  if (attrLocal == "family" && is(attrNS, NS::odfStyle)) return true;
  if (attrLocal == "ContentType" && is(ns, NS::contentTypes)) return true;
  if (attrLocal == "Type" && local == "Relationship" && is(ns, NS::packageRelationships)) return true;
  return false;
}

namespace {

// What a reading leaves out: `rule` on trees; a part read from its bytes can
// leave out document statistics only, when `statistics` says the rule is that.
struct Skipping {
  SkipRule rule;
  bool statistics = false;
};

// Every reading of every part, part by part in the package's order, each
// handed to `add(part, text, raw)` as it is made.
// With `xmlOf`, the package's XML parts as xmlParts gives them; with
// `leaveOut`, the parts not to read. A UTF-8 part the trees record as
// accepted is read from its bytes, without a tree, unless for mapping.
void eachReading(const OfficePackage& package, bool forMapping, const Skipping& skipping, PartTrees* trees,
                 const std::function<void(const std::string& part, std::string&& text, bool raw)>& add,
                 const std::set<std::string>* xmlOf = nullptr,
                 const std::function<bool(const std::string&)>& leaveOut = {}) {
  std::set<std::string> found;
  if (xmlOf == nullptr) found = xmlParts(package);
  const std::set<std::string>& xml = xmlOf != nullptr ? *xmlOf : found;
  const bool streams = !forMapping && (!skipping.rule || skipping.statistics);
  for (const std::string& name : package.partNames) {
    if (leaveOut && leaveOut(name)) continue;
    const Bytes* bytes = package.find(name);
    if (bytes == nullptr) continue;
    const Sink sink = [&](std::string&& text, bool raw) { add(name, std::move(text), raw); };
    std::optional<XMLDocument> doc;
    if (xml.count(name) != 0) {
      if (streams && trees != nullptr && PartTextStream::readable(*bytes) && trees->accepted(*bytes, name)) {
        if (!isXMLName(name)) sink(lowered(fromUTF8(*bytes)), true);
        PartTextStream::read(*bytes, skipping.statistics,
                             [&](std::string&& text) { sink(lowered(std::move(text)), false); });
        continue;
      }
      try {
        doc = parseWith(trees, *bytes, name);
      } catch (const std::exception&) {
        // Refused XML is still searched, as raw text.
      }
    }
    if (doc) {
      if (!isXMLName(name)) sink(lowered(fromUTF8(*bytes)), true);
      xmlReadings(*doc, forMapping, skipping.rule, sink);
    } else {
      sink(lowered(fromUTF8(*bytes)), true);
      if (auto wide = fromUTF16LE(*bytes)) sink(lowered(*wide), true);
    }
  }
}

}  // namespace

std::vector<Reading> readings(const OfficePackage& package, bool forMapping, const SkipRule& skipping,
                              PartTrees* trees) {
  std::vector<Reading> out;
  eachReading(package, forMapping, Skipping{skipping}, trees,
              [&out](const std::string& part, std::string&& text, bool raw) {
                out.push_back({part, std::move(text), raw});
              });
  return out;
}

std::vector<std::pair<std::string, std::string>> values(const OfficePackage& package, bool forMapping,
                                                        const SkipRule& skipping) {
  std::vector<std::pair<std::string, std::string>> out;
  for (Reading& r : readings(package, forMapping, skipping)) out.emplace_back(std::move(r.part), std::move(r.text));
  return out;
}

// ---- Counting removed values ----

NeedleCounter::NeedleCounter(const std::vector<std::string>& values) : nodes_(1) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!values[i].empty()) starts_[static_cast<unsigned char>(values[i].front())] = true;
    longest_ = std::max(longest_, values[i].size());
    std::int32_t node = 0;
    for (unsigned char byte : values[i]) {
      std::int32_t next = child(node, byte);
      if (next < 0) {
        next = static_cast<std::int32_t>(nodes_.size());
        auto& kids = nodes_[static_cast<std::size_t>(node)].next;
        kids.insert(std::lower_bound(kids.begin(), kids.end(), std::make_pair(byte, std::int32_t{-1})), {byte, next});
        nodes_.emplace_back();
      }
      node = next;
    }
    nodes_[static_cast<std::size_t>(node)].needle = static_cast<std::int32_t>(i);
  }
}

std::int32_t NeedleCounter::child(std::int32_t node, std::uint8_t byte) const {
  const auto& kids = nodes_[static_cast<std::size_t>(node)].next;
  auto it =
      std::lower_bound(kids.begin(), kids.end(), byte,
                       [](const std::pair<std::uint8_t, std::int32_t>& p, std::uint8_t b) { return p.first < b; });
  return it != kids.end() && it->first == byte ? it->second : -1;
}

void NeedleCounter::scan(const std::string& text, const std::function<void(int)>& found) const {
  std::unordered_map<std::int32_t, std::size_t> lastEnd;
  count(text, text.size(), 0, lastEnd, found);
}

void NeedleCounter::count(std::string_view text, std::size_t end, std::size_t offset,
                          std::unordered_map<std::int32_t, std::size_t>& lastEnd,
                          const std::function<void(int)>& found) const {
  const std::size_t size = text.size();
  for (std::size_t s = 0; s < end; ++s) {
    if (!starts_[static_cast<unsigned char>(text[s])]) continue;
    std::int32_t node = 0;
    for (std::size_t e = s; e < size; ++e) {
      node = child(node, static_cast<std::uint8_t>(text[e]));
      if (node < 0) break;
      std::int32_t needle = nodes_[static_cast<std::size_t>(node)].needle;
      if (needle < 0) continue;
      auto it = lastEnd.find(needle);
      if (it == lastEnd.end() || offset + s >= it->second) {
        lastEnd[needle] = offset + e + 1;
        found(needle);
      }
    }
  }
}

NeedleCounter::Stream::Stream(const NeedleCounter& counter, std::function<void(int)> found)
    : counter_(counter), found_(std::move(found)) {}

void NeedleCounter::Stream::add(std::string_view piece) {
  pending_.append(piece);
  // A value beginning this far from the end may run on into the next piece.
  const std::size_t kept = counter_.longest_ > 0 ? counter_.longest_ - 1 : 0;
  if (pending_.size() <= kept) return;
  const std::size_t end = pending_.size() - kept;
  counter_.count(pending_, end, offset_, lastEnd_, found_);
  pending_.erase(0, end);
  offset_ += end;
}

void NeedleCounter::Stream::finish() {
  counter_.count(pending_, pending_.size(), offset_, lastEnd_, found_);
  offset_ += pending_.size();
  pending_.clear();
}

namespace {

bool isTrimmed(UChar32 c) { return (c >= 0x09 && c <= 0x0D) || c == 0x85 || u_charType(c) == U_SPACE_SEPARATOR; }

std::string trimmed(const std::string& text) {
  // ASCII text trims the same characters without a conversion: tab to carriage
  // return and the space.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    const auto blank = [](char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; };
    std::size_t start = 0, end = text.size();
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.substr(start, end - start);
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  std::int32_t start = 0, end = u.length();
  while (start < end && isTrimmed(u.char32At(start))) start = u.moveIndex32(start, 1);
  while (end > start) {
    std::int32_t prev = u.moveIndex32(end, -1);
    if (!isTrimmed(u.char32At(prev))) break;
    end = prev;
  }
  std::string out;
  u.tempSubStringBetween(start, end).toUTF8String(out);
  return out;
}

bool isLetter(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0; }
bool isNumber(UChar32 c) { return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE; }

struct Shape {
  std::size_t characters = 0;
  bool hasLetter = false;
};

// Characters as extended grapheme clusters, judged by their first scalar.
Shape shapeOf(const std::string& value) {
  Shape shape;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(value);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return shape;
  it->setText(u);
  for (std::int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE;
       start = end, end = it->next()) {
    ++shape.characters;
    if (isLetter(u.char32At(start))) shape.hasLetter = true;
  }
  return shape;
}

// Maximal runs of letters and numbers; marks stay with the character they follow.
template <typename F>
void wordRuns(const std::string& text, F&& each) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  std::int32_t runStart = -1;
  for (std::int32_t i = 0; i < u.length();) {
    UChar32 c = u.char32At(i);
    std::int32_t next = u.moveIndex32(i, 1);
    bool mark = (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
    bool inRun = isLetter(c) || isNumber(c) || (mark && runStart >= 0);
    if (inRun && runStart < 0) runStart = i;
    if (!inRun && runStart >= 0) {
      std::string run;
      u.tempSubStringBetween(runStart, i).toUTF8String(run);
      each(run);
      runStart = -1;
    }
    i = next;
  }
  if (runStart >= 0) {
    std::string run;
    u.tempSubStringBetween(runStart, u.length()).toUTF8String(run);
    each(run);
  }
}

using Counts = std::map<std::string, std::map<std::string, long>>;

// Whether a document-statistic element can be in some part: its name written
// in the bytes, or a part in another encoding than UTF-8 that hides it.
bool mayHoldStatistics(const OfficePackage& package) {
  constexpr std::string_view name = "document-statistic";
  for (const auto& [part, bytes] : package.parts) {
    const std::size_t head = std::min<std::size_t>(bytes.size(), 4);
    if (std::find(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head), 0) !=
            bytes.begin() + static_cast<std::ptrdiff_t>(head) ||
        (head >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE))))
      return true;
    if (std::search(bytes.begin(), bytes.end(), name.begin(), name.end()) != bytes.end()) return true;
  }
  return false;
}

// Counts per part, kept apart for a part's texts and for its raw bytes; a key
// counts as often as the more finding of the two finds it.
template <typename Key>
struct Tally {
  std::map<std::string, std::map<Key, long>> text, raw;
  std::map<Key, long>& at(const std::string& part, bool isRaw) { return (isRaw ? raw : text)[part]; }
  std::map<std::string, std::map<Key, long>> merged() && {
    for (auto& [part, counts] : raw) {
      auto& into = text[part];
      for (auto& [key, count] : counts) into[key] = std::max(into[key], count);
    }
    return std::move(text);
  }
};

long countIn(const Counts& table, const std::string& part, const std::string& value) {
  auto p = table.find(part);
  if (p == table.end()) return 0;
  auto v = p->second.find(value);
  return v == p->second.end() ? 0 : v->second;
}

}  // namespace

namespace {

Outcome scan(const std::map<std::string, std::vector<std::string>>& needles, const OfficePackage& source,
             const OfficePackage& output, const std::function<std::optional<VisibleLines>()>& visibleTexts,
             const std::optional<std::map<std::string, std::vector<std::string>>>& ruleParts, PartTrees* trees,
             const KeptText& kept) {
  // Per group: distinct normalised values with their multiplicity, in first-seen order.
  std::map<std::string, std::vector<std::pair<std::string, long>>> groups;
  std::vector<std::string> searchable;
  std::map<std::string, std::int32_t> indexOf;
  std::set<std::string> shortSet;
  std::map<std::string, bool> tiny;
  for (const auto& [group, list] : needles) {
    auto& distinct = groups[group];
    // Where each value stands in the group: a group of many values is not searched for each.
    std::unordered_map<std::string, std::size_t> position;
    for (const std::string& raw : list) {
      std::string value = lowered(trimmed(raw));
      if (value.empty()) continue;
      if (auto it = position.find(value); it != position.end()) {
        ++distinct[it->second].second;
        continue;
      }
      position.emplace(value, distinct.size());
      distinct.emplace_back(value, 1);
      if (indexOf.count(value) != 0 || shortSet.count(value) != 0) continue;
      Shape shape = shapeOf(value);
      if (shape.characters >= 4 && shape.hasLetter) {
        indexOf[value] = static_cast<std::int32_t>(searchable.size());
        searchable.push_back(value);
      } else {
        shortSet.insert(value);
        tiny[value] = shape.characters < 4 && !shape.hasLetter;
      }
    }
  }

  Outcome outcome;
  if (searchable.empty() && shortSet.empty()) return outcome;

  NeedleCounter counter(searchable);
  std::vector<long> sourceTotal(searchable.size(), 0), outputTotal(searchable.size(), 0),
      visibleDifference(searchable.size(), 0), visibleInOutput(searchable.size(), 0);
  std::vector<std::vector<std::string>> outputParts(searchable.size());
  std::map<std::string, std::map<int, long>> sourceCounts;
  // Short values are counted whole, with document statistics left out; each
  // package's readings serve both counts when leaving those out cannot change
  // them, and go before the next package is read.
  Counts sourceWhole, outputWhole;
  const SkipRule statistics = [](const XMLElement& element, const XMLAttribute&) {
    return element.isElement(NS::odfMeta, "document-statistic");
  };
  const auto countShortIn = [&shortSet](const std::string& text, bool raw, std::map<std::string, long>& counts) {
    if (!raw) {
      std::string candidate = trimmed(text);
      if (shortSet.count(candidate) != 0) ++counts[candidate];
      return;
    }
    wordRuns(text, [&](const std::string& run) {
      if (shortSet.count(run) != 0) ++counts[run];
    });
  };
  // One package read as a stream: each reading is counted as it is made and
  // then let go, so no package's texts are held whole.
  // A source part with the bytes of the output's part of that name, read as
  // XML in both or in neither, reads the same: its counts are the output's.
  // (Leaving document statistics out cannot tell them apart either: a part
  // holding them makes both packages count short values that way.)
  const std::set<std::string> outputXMLParts = xmlParts(output), sourceXMLParts = xmlParts(source);
  const auto sameAsOutput = [&](const std::string& name) {
    const Bytes* in = source.find(name);
    const Bytes* out = output.find(name);
    return in != nullptr && out != nullptr && *in == *out &&
           (sourceXMLParts.count(name) != 0) == (outputXMLParts.count(name) != 0);
  };
  const auto readPackage = [&](const OfficePackage& package, bool longs, Tally<int>& longCounts, Counts& whole,
                               const std::function<bool(const std::string&)>& leaveOut) {
    const std::set<std::string>& xml = &package == &output ? outputXMLParts : sourceXMLParts;
    Tally<std::string> shorts;
    const bool shortsToo = longs && !shortSet.empty() && !mayHoldStatistics(package);
    // A part's readings come in a row: its counts are looked up once per part.
    const std::string* lastPart = nullptr;
    bool lastRaw = false;
    std::map<int, long>* longsOfPart = nullptr;
    std::map<std::string, long>* shortsOfPart = nullptr;
    if (longs)
      eachReading(
          package, false, Skipping{}, trees,
          [&](const std::string& part, std::string&& text, bool raw) {
            if (&part != lastPart || raw != lastRaw) {
              lastPart = &part;
              lastRaw = raw;
              longsOfPart = &longCounts.at(part, raw);
              shortsOfPart = shortsToo ? &shorts.at(part, raw) : nullptr;
            }
            auto& counts = *longsOfPart;
            counter.scan(text, [&counts](int i) { ++counts[i]; });
            if (shortsOfPart != nullptr) countShortIn(text, raw, *shortsOfPart);
          },
          &xml, leaveOut);
    if (!shortSet.empty() && !shortsToo)
      eachReading(
          package, false, Skipping{statistics, true}, trees,
          [&](const std::string& part, std::string&& text, bool raw) { countShortIn(text, raw, shorts.at(part, raw)); },
          &xml, leaveOut);
    if (!shortSet.empty()) whole = std::move(shorts).merged();
  };
  // The source's parts left unread take the output's counts.
  const auto takeOutputs = [&](const Counts& from, Counts& into) {
    for (const auto& [part, counts] : from)
      if (sameAsOutput(part)) into[part] = counts;
  };
  // The output is read first: its trees are the ones the verifier read last.
  std::map<std::string, std::map<int, long>> outputCounts;
  if (!searchable.empty()) {
    {
      Tally<int> counts;
      readPackage(output, true, counts, outputWhole, {});
      outputCounts = std::move(counts).merged();
      // Part names come out of the tally in ascending order.
      for (const auto& [part, found] : outputCounts)
        for (const auto& [i, count] : found) {
          outputTotal[static_cast<std::size_t>(i)] += count;
          if (count > 0) outputParts[static_cast<std::size_t>(i)].push_back(part);
        }
    }
    {
      Tally<int> counts;
      readPackage(source, true, counts, sourceWhole, sameAsOutput);
      sourceCounts = std::move(counts).merged();
      for (const auto& [part, found] : outputCounts)
        if (sameAsOutput(part)) sourceCounts[part] = found;
      takeOutputs(outputWhole, sourceWhole);
    }
    for (const auto& [part, counts] : sourceCounts)
      for (const auto& [i, count] : counts) sourceTotal[static_cast<std::size_t>(i)] += count;
    if (const std::optional<VisibleLines> visible = visibleTexts()) {
      // Line by line, lowercased one line at a time: a line end neither
      // changes case nor lets a case mapping look past it.
      const auto countLines = [&](const Lines& lines, std::function<void(int)> found) {
        NeedleCounter::Stream stream(counter, std::move(found));
        bool first = true;
        if (lines)
          lines([&](const std::string& line) {
            if (!first) stream.add("\n");
            first = false;
            stream.add(lowered(std::string(line)));
          });
        stream.finish();
      };
      countLines(visible->expected, [&](int i) { ++visibleDifference[static_cast<std::size_t>(i)]; });
      countLines(visible->actual, [&](int i) {
        --visibleDifference[static_cast<std::size_t>(i)];
        ++visibleInOutput[static_cast<std::size_t>(i)];
      });
    }
  } else if (!shortSet.empty()) {
    Tally<int> unused;
    readPackage(output, false, unused, outputWhole, {});
    readPackage(source, false, unused, sourceWhole, sameAsOutput);
    takeOutputs(outputWhole, sourceWhole);
  }
  const std::set<std::string>& outputXML = outputXMLParts;

  // Which parts relate to which: a finding's values also stand in the parts
  // that point at its parts (a hidden sheet's name in the workbook part).
  std::map<std::string, std::set<std::string>> referrers;
  if (ruleParts && !ruleParts->empty())
    for (const std::string& rels : source.partNames) {
      auto from = OPC::source(rels);
      const Bytes* bytes = source.find(rels);
      if (!from || from->empty() || bytes == nullptr) continue;
      try {
        for (const Relationship& r : Relationship::parse(parseWith(trees, *bytes, rels), *from))
          if (!r.external && r.resolved) referrers[lowered(*r.resolved)].insert(*from);
      } catch (const std::exception&) {
        // an unreadable relationships part relates nothing
      }
    }
  // Values whose count the source does not explain, judged once the kept
  // text is read.
  struct Pending {
    std::string group;
    std::string value;
    int index = -1;                 // searchable: its index; short: -1
    std::set<std::string> failing;  // short: the parts it fails in
    bool tooCommon = false;
  };
  std::vector<Pending> pending;
  for (const auto& [group, distinct] : groups) {
    // Where the group's values were removed from: its finding's parts, the
    // parts that point at them, and the shared strings that hold the text of
    // a workbook's cells.
    std::optional<std::set<std::string>> removedFrom;
    if (ruleParts && !ruleParts->empty())
      if (auto it = ruleParts->find(group); it != ruleParts->end()) {
        removedFrom.emplace(it->second.begin(), it->second.end());
        for (const std::string& part : it->second)
          if (auto r = referrers.find(lowered(part)); r != referrers.end())
            removedFrom->insert(r->second.begin(), r->second.end());
        for (const std::string& part : source.partNames)
          if (endsWith(lowered(part), "sharedstrings.xml")) removedFrom->insert(part);
      }
    for (const auto& [value, m] : distinct) {
      if (auto idx = indexOf.find(value); idx != indexOf.end()) {
        auto i = static_cast<std::size_t>(idx->second);
        ++outcome.searched;
        // A clean removes only occurrences that stand where the value was
        // found: a value listed more often than it stands there (evidence
        // decoded from Base64, or joined from several elements) does not make
        // its other occurrences leftovers.
        long there = 0;
        for (const auto& [part, counts] : sourceCounts)
          if (!removedFrom || removedFrom->count(part) != 0)
            if (auto c = counts.find(static_cast<int>(i)); c != counts.end()) there += c->second;
        long allowed = sourceTotal[i] - std::min(m, there) - std::max(0L, visibleDifference[i]);
        // What the output shows its reader is not left over, however few
        // times it is stored (one shared string shown by two cells).
        allowed = std::max(allowed, visibleInOutput[i]);
        if (outputTotal[i] > std::max(allowed, 0L)) pending.push_back({group, value, static_cast<int>(i), {}});
        continue;
      }
      std::set<std::string> rules;
      const std::vector<std::string>* listed = nullptr;
      if (ruleParts && !ruleParts->empty())
        if (auto it = ruleParts->find(group); it != ruleParts->end()) listed = &it->second;
      if (listed != nullptr)
        rules.insert(listed->begin(), listed->end());
      else
        rules.insert(source.partNames.begin(), source.partNames.end());
      long inRules = 0;
      for (const std::string& part : rules) inRules += countIn(sourceWhole, part, value);
      if (inRules != m) {
        ++outcome.skipped;
        continue;
      }
      ++outcome.searched;
      std::set<std::string> failing;
      for (const auto& [part, counts] : outputWhole) {
        auto c = counts.find(value);
        if (c == counts.end() || c->second < 1) continue;
        if (rules.count(part) != 0) {
          failing.insert(part);
        } else if (!tiny[value] && outputXML.count(part) != 0 && c->second > countIn(sourceWhole, part, value)) {
          failing.insert(part);
        }
      }
      if (!failing.empty()) pending.push_back({group, value, -1, std::move(failing)});
    }
  }

  // A value left in more places than the source explains may stand only in
  // what the output keeps on purpose: the text its reader sees, its charts,
  // the names of its styles and fonts, its settings. Such a value is as
  // common as the kept text it stands in, and cannot tell a residue from a
  // kept occurrence: it is counted with the values too short to search. A
  // part explains the value when all of its occurrences there stand in kept
  // text and the part holds no more of them than the source's part did; any
  // other part holding it leaves it a residue.
  if (!pending.empty() && kept) {
    std::vector<std::string> pendingSearchable;
    std::map<int, std::int32_t> localIndex;
    std::set<std::string> pendingShort;
    for (const Pending& p : pending) {
      if (p.index < 0) {
        pendingShort.insert(p.value);
      } else if (localIndex.count(p.index) == 0) {
        localIndex[p.index] = static_cast<std::int32_t>(pendingSearchable.size());
        pendingSearchable.push_back(p.value);
      }
    }
    const NeedleCounter keptCounter(pendingSearchable);
    std::map<std::string, std::map<std::int32_t, long>> keptSearchable;
    Counts keptShort;
    kept([&](const std::string& part, const std::string& raw) {
      const std::string text = lowered(raw);
      if (!pendingSearchable.empty()) {
        auto& counts = keptSearchable[part];
        keptCounter.scan(text, [&counts](int i) { ++counts[i]; });
      }
      if (!pendingShort.empty())
        if (std::string candidate = trimmed(text); pendingShort.count(candidate) != 0) ++keptShort[part][candidate];
    });
    const auto countOf = [](const auto& table, const std::string& part, const auto& key) -> long {
      auto p = table.find(part);
      if (p == table.end()) return 0;
      auto v = p->second.find(key);
      return v == p->second.end() ? 0 : v->second;
    };
    for (Pending& p : pending) {
      bool explained = true;
      if (p.index >= 0) {
        const std::int32_t local = localIndex[p.index];
        for (const std::string& part : outputParts[static_cast<std::size_t>(p.index)]) {
          const long out = countOf(outputCounts, part, p.index);
          explained =
              explained && out <= countOf(keptSearchable, part, local) && out <= countOf(sourceCounts, part, p.index);
        }
      } else {
        for (const std::string& part : p.failing) {
          const long out = countIn(outputWhole, part, p.value);
          explained =
              explained && out <= countIn(keptShort, part, p.value) && out <= countIn(sourceWhole, part, p.value);
        }
      }
      p.tooCommon = explained;
    }
  }
  for (const Pending& p : pending) {
    if (p.tooCommon) {
      --outcome.searched;
      ++outcome.skipped;
      continue;
    }
    if (p.index >= 0)
      for (const std::string& part : outputParts[static_cast<std::size_t>(p.index)])
        outcome.residues.push_back(p.group + " in " + part);
    else
      for (const std::string& part : p.failing) outcome.residues.push_back(p.group + " in " + part);
  }
  return outcome;
}

}  // namespace

Outcome run(const std::map<std::string, std::vector<std::string>>& needles, const OfficePackage& source,
            const OfficePackage& output, const std::optional<Visible>& visible,
            const std::optional<std::map<std::string, std::vector<std::string>>>& ruleParts, PartTrees* trees,
            const KeptText& kept) {
  const auto whole = [](const std::string& text) -> Lines {
    return [&text](const std::function<void(const std::string&)>& each) { each(text); };
  };
  return scan(
      needles, source, output,
      [&]() -> std::optional<VisibleLines> {
        if (!visible) return std::nullopt;
        return VisibleLines{whole(visible->expected), whole(visible->actual)};
      },
      ruleParts, trees, kept);
}

Outcome run(const std::map<std::string, std::vector<std::string>>& needles, const OfficePackage& source,
            const OfficePackage& output, const std::function<VisibleLines()>& visible,
            const std::optional<std::map<std::string, std::vector<std::string>>>& ruleParts, PartTrees* trees,
            const KeptText& kept) {
  return scan(
      needles, source, output, [&visible] { return std::optional<VisibleLines>(visible()); }, ruleParts, trees, kept);
}

}  // namespace duzadezi::ResidualScan
