// Parsing and scanning of SVG pictures. The scan keeps what draws the picture
// and reports (or, when applying, removes) what travels with it: editor
// metadata, foreign markup, scripts and references to outside resources.

#include <algorithm>
#include <cstring>
#include <map>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "calverin/platform/Crypto.h"
#include "calverin/platform/Text.h"
#include "calverin/platform/AsciiText.h"
#include "duzadezi/Formats/Images/Images.h"
#include "duzadezi/Formats/Images/SVG.h"
#include "duzadezi/Model/Whitespace.h"
#include "duzadezi/XML/Namespaces.h"
#include "duzadezi/XML/SafeXML.h"
#include "XML/DepthFirst.h"

namespace duzadezi::SVG {

namespace {

// Counted in perceived characters, not bytes. A longer text still counts in the findings but is
// not quoted there.
constexpr std::size_t sampleLimit = 4096;

// Attribute names without a namespace that may stay. The match is exact and case-sensitive, and
// whatever is missing, such as onclick or data-name, is counted as metadata by visit and removed
// when applying. The set is built on first use, and std::less<> lets it be searched with a
// string_view without making a string.
const std::set<std::string, std::less<>>& plainAttributes() {
  static const std::set<std::string, std::less<>> names{"id",
                                                        "class",
                                                        "style",
                                                        "transform",
                                                        "version",
                                                        "baseProfile",
                                                        "x",
                                                        "y",
                                                        "width",
                                                        "height",
                                                        "viewBox",
                                                        "preserveAspectRatio",
                                                        "zoomAndPan",
                                                        "contentScriptType",
                                                        "contentStyleType",
                                                        "externalResourcesRequired",
                                                        "d",
                                                        "points",
                                                        "pathLength",
                                                        "cx",
                                                        "cy",
                                                        "r",
                                                        "rx",
                                                        "ry",
                                                        "x1",
                                                        "y1",
                                                        "x2",
                                                        "y2",
                                                        "href",
                                                        "type",
                                                        "media",
                                                        "requiredExtensions",
                                                        "requiredFeatures",
                                                        "systemLanguage",
                                                        "lang",
                                                        "tabindex",
                                                        "target",
                                                        "offset",
                                                        "gradientUnits",
                                                        "gradientTransform",
                                                        "spreadMethod",
                                                        "fx",
                                                        "fy",
                                                        "fr",
                                                        "patternUnits",
                                                        "patternContentUnits",
                                                        "patternTransform",
                                                        "clipPathUnits",
                                                        "maskUnits",
                                                        "maskContentUnits",
                                                        "markerWidth",
                                                        "markerHeight",
                                                        "markerUnits",
                                                        "orient",
                                                        "refX",
                                                        "refY",
                                                        "filterUnits",
                                                        "primitiveUnits",
                                                        "filterRes",
                                                        "in",
                                                        "in2",
                                                        "result",
                                                        "stdDeviation",
                                                        "mode",
                                                        "operator",
                                                        "k1",
                                                        "k2",
                                                        "k3",
                                                        "k4",
                                                        "values",
                                                        "tableValues",
                                                        "slope",
                                                        "intercept",
                                                        "amplitude",
                                                        "exponent",
                                                        "scale",
                                                        "xChannelSelector",
                                                        "yChannelSelector",
                                                        "radius",
                                                        "order",
                                                        "kernelMatrix",
                                                        "divisor",
                                                        "bias",
                                                        "targetX",
                                                        "targetY",
                                                        "edgeMode",
                                                        "kernelUnitLength",
                                                        "preserveAlpha",
                                                        "surfaceScale",
                                                        "diffuseConstant",
                                                        "specularConstant",
                                                        "specularExponent",
                                                        "limitingConeAngle",
                                                        "pointsAtX",
                                                        "pointsAtY",
                                                        "pointsAtZ",
                                                        "azimuth",
                                                        "elevation",
                                                        "z",
                                                        "baseFrequency",
                                                        "numOctaves",
                                                        "seed",
                                                        "stitchTiles",
                                                        "dx",
                                                        "dy",
                                                        "rotate",
                                                        "textLength",
                                                        "lengthAdjust",
                                                        "startOffset",
                                                        "method",
                                                        "spacing",
                                                        "side",
                                                        "path",
                                                        "attributeName",
                                                        "attributeType",
                                                        "begin",
                                                        "dur",
                                                        "end",
                                                        "min",
                                                        "max",
                                                        "restart",
                                                        "repeatCount",
                                                        "repeatDur",
                                                        "fill",
                                                        "calcMode",
                                                        "keyTimes",
                                                        "keySplines",
                                                        "keyPoints",
                                                        "from",
                                                        "to",
                                                        "by",
                                                        "additive",
                                                        "accumulate",
                                                        "alignment-baseline",
                                                        "baseline-shift",
                                                        "clip",
                                                        "clip-path",
                                                        "clip-rule",
                                                        "color",
                                                        "color-interpolation",
                                                        "color-interpolation-filters",
                                                        "color-profile",
                                                        "color-rendering",
                                                        "cursor",
                                                        "direction",
                                                        "display",
                                                        "dominant-baseline",
                                                        "enable-background",
                                                        "fill-opacity",
                                                        "fill-rule",
                                                        "filter",
                                                        "flood-color",
                                                        "flood-opacity",
                                                        "font-family",
                                                        "font-size",
                                                        "font-size-adjust",
                                                        "font-stretch",
                                                        "font-style",
                                                        "font-variant",
                                                        "font-weight",
                                                        "glyph-orientation-horizontal",
                                                        "glyph-orientation-vertical",
                                                        "image-rendering",
                                                        "kerning",
                                                        "letter-spacing",
                                                        "lighting-color",
                                                        "marker",
                                                        "marker-end",
                                                        "marker-mid",
                                                        "marker-start",
                                                        "mask",
                                                        "opacity",
                                                        "overflow",
                                                        "pointer-events",
                                                        "shape-rendering",
                                                        "stop-color",
                                                        "stop-opacity",
                                                        "stroke",
                                                        "stroke-dasharray",
                                                        "stroke-dashoffset",
                                                        "stroke-linecap",
                                                        "stroke-linejoin",
                                                        "stroke-miterlimit",
                                                        "stroke-opacity",
                                                        "stroke-width",
                                                        "text-anchor",
                                                        "text-decoration",
                                                        "text-rendering",
                                                        "unicode-bidi",
                                                        "visibility",
                                                        "word-spacing",
                                                        "writing-mode",
                                                        "transform-origin",
                                                        "vector-effect",
                                                        "mix-blend-mode",
                                                        "isolation",
                                                        "paint-order",
                                                        "white-space",
                                                        "mask-type"};
  return names;
}

// Decides by namespace and local name, so the prefix used in the picture does not matter.
// xlink:title, for one, is not listed and goes as metadata. A namespace not named here has no
// listed attributes at all.
bool listed(std::string_view ns, std::string_view local) {
  if (ns.empty()) return plainAttributes().count(local) != 0;
  if (ns == NS::xml) return local == "space" || local == "lang";
  if (ns == NS::xlink) return local == "href" || local == "type" || local == "show" || local == "actuate";
  return false;
}

// css and link take offsets found in the lowered copy and use them on the original text, so the
// result must have the same length, byte for byte.
std::string lower(std::string_view s) { return calverin::platform::text::asciiLowercase(s); }

bool startsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Perceived characters, counted up to a cap (enough to decide a sample).
std::size_t graphemes(std::string_view text, std::size_t cap) {
  if (text.size() <= cap) {
    // Fewer bytes than the cap: certainly few enough characters, exact count not needed beyond the cap.
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without a break iterator, code points are counted instead. There are at least as many of them
  // as perceived characters, so the fallback can only overstate the length.
  if (U_FAILURE(status) || !it) return static_cast<std::size_t>(u.countChar32());
  it->setText(u);
  std::size_t n = 0;
  // Each boundary after the start closes one character, so a letter with a combining accent counts
  // once. Counting stops at cap + 1: ten letters with a cap of 4 give 5, which tells callers only
  // that the cap was passed.
  for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next())
    if (++n > cap) break;
  return n;
}

bool containsLetter(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    UChar32 c;
    int32_t pos = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), pos, static_cast<int32_t>(text.size()), c);
    i = static_cast<std::size_t>(pos);
    // U8_NEXT gives a negative value for an ill-formed sequence and still moves on, so broken
    // bytes are skipped and the loop ends. Letters of any script count; "12.5" has none.
    if (c >= 0 && u_isalpha(c)) return true;
  }
  return false;
}

// Empty text fails here because it has no letter. The letter test comes first, so text without one
// never reaches the break iterator.
bool sampleable(std::string_view text) { return containsLetter(text) && graphemes(text, sampleLimit) <= sampleLimit; }

bool xmlSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// CSS also counts the form feed as white space, which XML does not allow.
bool cssSpace(std::uint8_t c) { return xmlSpace(c) || c == '\f'; }

// State of one scan. Findings are gathered whether or not `apply` is set; `apply` decides only if
// the tree is changed too. visit walks the drawing, css reads style text, judged records links,
// and note collects samples from markup that is to go.
struct Scanner {
  Findings findings;
  bool apply = false;

  void keep(const std::string& text) {
    // The text is stored whole and untrimmed, and repeats are stored again.
    if (sampleable(text)) findings.texts.push_back(text);
  }

  // The verdict on a link, counted in the findings: an external link is listed, one that cannot
  // be read marks the findings unread, and a replaced one counts as metadata.
  Link judged(const std::string& target) {
    Link verdict = link(target);
    switch (verdict.kind) {
      case Link::Kind::external:
        // Lists the target as it was passed in, not the trimmed form that link judges.
        findings.links.push_back(target);
        break;
      case Link::Kind::unreadable:
        findings.unread = true;
        break;
      case Link::Kind::replaced:
        // A replacement means that link had embedded picture data to strip or a data: head to
        // rewrite, so something beyond the picture itself was there.
        findings.metadata += 1;
        break;
      case Link::Kind::allowed:
        break;
    }
    return verdict;
  }

  // Collects quotable text from a subtree that visit removes when applying. It adds samples only;
  // the caller counts the subtree as one piece of metadata, however large it is.
  void note(const XMLNode& node) {
    // Iterative walk: a deep foreign subtree cannot exhaust the stack.
    auto read = [&](const XMLNode& n) -> std::optional<XMLWalk<XMLNode>> {
      switch (n.kind()) {
        case XMLNodeKind::text:
        case XMLNodeKind::comment:
          keep(n.stringValue());
          break;
        case XMLNodeKind::element:
          for (const auto& a : n.asElement()->attributes()) {
            std::string v = a.value();
            std::string t = trimWhitespaceAndNewlines(v);
            // Attribute values need four characters and a letter to be quoted, which leaves out
            // noise: "abc" is too short and "1234" has no letter, but "draft" is kept. The trimmed
            // copy is only for the test; the value is stored as it stands.
            if (graphemes(t, 4) >= 4 && containsLetter(t)) keep(v);
          }
          // Returning the children sends the walk down into this element; the nullopt below marks
          // a node with nothing to descend into.
          return n.eachChild();
        default:
          break;
      }
      return std::nullopt;
    };
    // The top node is read here first, because the walk is handed only what lies below it.
    if (auto below = read(node)) walkDepthFirst(*below, read);
  }

  // Rewrites one style text; on giving up, the findings are as before and the text stays.
  std::string css(const std::string& text) {
    // Links and comments are recorded while the text is being read, so a failure halfway would
    // leave counts for a rewrite that is then thrown away. giveUp puts this copy back, sets
    // `unread` and returns the original text.
    const Findings saved = findings;
    auto giveUp = [&]() {
      findings = saved;
      findings.unread = true;
      return text;
    };
    // A CSS escape can spell a keyword in other ways, as \75 rl( does for url(. The plain
    // comparisons below would miss that, so a style with any backslash is not read.
    if (text.find('\\') != std::string::npos) return giveUp();
    const std::string low = lower(text);
    const std::size_t n = text.size();
    std::string out;
    // Tracks an @import from its target to its semicolon: `none` outside one, `stays` for one that
    // is kept, `goes` for one whose target is external.
    enum class Import { none, stays, goes } import = Import::none;
    std::size_t mark = 0;
    std::size_t i = 0;
    // Compares in the lowered copy, so keywords match in any letter case. It also matches inside a
    // longer word: the tail of -webkit-image-set( counts as image-set(.
    auto at = [&](std::string_view word) { return low.compare(i, word.size(), word) == 0; };
    // A quoted string from i; its end (one past the closing quote) or npos.
    auto string = [&](std::size_t from) -> std::size_t {
      const char q = text[from];
      for (std::size_t j = from + 1; j < n; ++j) {
        // The first matching quote closes the string, as backslashes were refused earlier. The
        // other kind of quote is plain content: for "a'b" starting at 0 the result is 5.
        if (text[j] == q) return j + 1;
        // CSS does not let a line end inside a string, so an unclosed quote is caught here instead
        // of swallowing the rules after it.
        if (text[j] == '\n' || text[j] == '\f' || text[j] == '\r') return std::string::npos;
      }
      return std::string::npos;
    };
    auto skipSpace = [&](std::size_t j) {
      while (j < n && cssSpace(static_cast<std::uint8_t>(text[j]))) ++j;
      return j;
    };
    // `quote` is empty for an unquoted url, so the writer can put back the form it found.
    struct Url {
      std::size_t end;  // past ")"
      std::string value;
      std::string quote;
    };
    // Reads a url body from just after "url(".
    auto url = [&](std::size_t from) -> std::optional<Url> {
      std::size_t j = skipSpace(from);
      if (j < n && (text[j] == '"' || text[j] == '\'')) {
        std::size_t e = string(j);
        if (e == std::string::npos) return std::nullopt;
        std::size_t k = skipSpace(e);
        if (k >= n || text[k] != ')') return std::nullopt;
        // `e` is past the closing quote, so e - j - 2 leaves out both quotes. For url("a.png")
        // read from 4, j is 4 and e is 11: the value is 5 bytes from 5, and `end` is 12.
        return Url{k + 1, text.substr(j + 1, e - j - 2), std::string(1, text[j])};
      }
      std::size_t k = j;
      while (k < n && text[k] != ')') {
        // CSS does not allow quotes or an opening parenthesis in an unquoted url, so where it ends
        // would be a guess.
        if (text[k] == '"' || text[k] == '\'' || text[k] == '(') return std::nullopt;
        ++k;
      }
      if (k >= n) return std::nullopt;
      return Url{k + 1, trimWhitespaceAndNewlines(text.substr(j, k - j)), ""};
    };
    while (i < n) {
      const char c = low[i];
      if (c == '"' || c == '\'') {
        std::size_t e = string(i);
        if (e == std::string::npos) return giveUp();
        out.append(text, i, e - i);
        i = e;
      } else if (at("/*")) {
        std::size_t e = text.find("*/", i + 2);
        if (e == std::string::npos) return giveUp();
        findings.metadata += 1;
        keep(calverin::platform::text::repairedUtf8(std::string_view(text).substr(i + 2, e - i - 2)));
        i = e + 2;
      } else if (at("@import")) {
        // A second @import before the semicolon of the first leaves the statement without a clear
        // end.
        if (import != Import::none) return giveUp();
        // 7 is the length of "@import". The target may be a quoted string or url(...); anything
        // else gives up.
        std::size_t j = skipSpace(i + 7);
        std::string target;
        std::size_t end;
        if (j < n && (text[j] == '"' || text[j] == '\'')) {
          end = string(j);
          if (end == std::string::npos) return giveUp();
          target = text.substr(j + 1, end - j - 2);
        } else if (low.compare(j, 4, "url(") == 0) {
          auto u = url(j + 4);
          if (!u) return giveUp();
          end = u->end;
          target = u->value;
        } else {
          return giveUp();
        }
        // Remembers where the import begins in `out`, so one that goes can be cut with its media
        // list. In @import "a.css" screen;p{} the target is external and `mark` is 0; at the
        // semicolon `out` shrinks to nothing, the semicolon is skipped, and the result is p{}.
        mark = out.size();
        import = judged(target).kind == Link::Kind::external ? Import::goes : Import::stays;
        out.append(text, i, end - i);
        i = end;
      } else if (at("cross-fade(") || at("image(") || at("image-set(") || at("src(")) {
        // These functions can name pictures in forms that the url( branch does not read, such as
        // plain strings in image-set(, so the whole text is left alone and marked unread.
        return giveUp();
      } else if (at("url(")) {
        auto u = url(i + 4);
        if (!u) return giveUp();
        const Link verdict = judged(u->value);
        if (verdict.kind == Link::Kind::external) {
          // The external reference gives way to a keyword, so the declaration keeps a value:
          // fill:url(a.svg#p) becomes fill:none, and a.svg#p is already listed by judged.
          out += "none";
          i = u->end;
          continue;
        }
        // An unreadable link keeps its own value here, and judged has already set `unread`. The
        // url is written in one form, so URL( #g ) comes out as url(#g) and counts as a change
        // when applying.
        const std::string& value = verdict.kind == Link::Kind::replaced ? verdict.replacement : u->value;
        out += "url(" + u->quote + value + u->quote + ")";
        i = u->end;
      } else {
        if (import != Import::none) {
          // While an import is open, its media list is copied byte by byte until the semicolon
          // settles whether the statement stays or is cut back to `mark`.
          if (c == ';') {
            if (import == Import::stays)
              out += ';';
            else
              out.resize(mark);
            import = Import::none;
            ++i;
            continue;
          }
          // A brace before the semicolon means the import was never closed; cutting on to a later
          // semicolon would take rules with it.
          if (c == '{' || c == '}') return giveUp();
        }
        // Copies from the original text, not the lowered copy, so names keep their letter case.
        out += text[i];
        ++i;
      }
    }
    // An import still open at the end of the text has not been settled, so the whole style is
    // given up.
    if (import != Import::none) return giveUp();
    return calverin::platform::text::repairedUtf8(out);
  }

  void styleAttribute(const XMLElement& element, const XMLAttribute& attribute) {
    std::string value = attribute.value();
    std::string result = css(value);
    // Writes only a real change. When css gives up it returns the same text, so the attribute
    // stays as it was.
    if (apply && result != value) attribute.setValue(result);
    (void)element;
  }

  // Depth first in document order; the hardened parser bounds the depth.
  void visit(const XMLElement& element) {
    // Handles the attributes of this element, then its children. Whether the element itself may
    // stay is decided before the call: by the loop below in its parent, or by parse for the root.
    for (const auto& attribute : element.attributes()) {
      const std::string ns = attribute.uri().value_or("");
      const std::string local = attribute.localName().value_or("");
      const std::string value = attribute.value();
      if (!listed(ns, local)) {
        findings.metadata += 1;
        std::string t = trimWhitespaceAndNewlines(value);
        // The attribute is counted above in any case; short values and values without letters are
        // only left out of the samples.
        if (graphemes(t, 4) >= 4 && containsLetter(t)) keep(value);
        if (apply) element.removeAttribute(attribute);
        // An unlisted attribute goes as a whole, so a link inside it is neither judged nor listed.
        continue;
      }
      // Matches both the plain and the xlink form, since only listed names get this far. The whole
      // value is one link, so it goes to judged and not through css.
      if (local == "href") {
        const Link verdict = judged(value);
        // Only the attribute is removed; the element stays in the tree without its target.
        if (apply && verdict.kind == Link::Kind::external) element.removeAttribute(attribute);
        if (apply && verdict.kind == Link::Kind::replaced && verdict.replacement != value)
          attribute.setValue(verdict.replacement);
      } else if (local == "style" || lower(value).find("url(") != std::string::npos) {
        // Presentation attributes such as fill="url(#g)" hold CSS values, so they take the same
        // path as style. The search is done in lower case because CSS function names ignore case.
        styleAttribute(element, attribute);
      }
    }
    for (const auto& child : element.childElements()) {
      const std::string ns = child.uri().value_or("");
      // Elements without a namespace count as SVG, matching parse, which accepts a root without
      // one.
      if (!ns.empty() && ns != NS::svg) {
        findings.metadata += 1;
        // Samples are taken before the subtree is detached. The walk does not go on into it, so
        // links inside foreign markup are not listed.
        note(child);
        if (apply) child.detach();
        continue;
      }
      const std::string local = child.localName().value_or("");
      if (local == "script") {
        findings.scripts += 1;
        std::string t = child.stringValue();
        // Script text goes to a list of its own, under the same limit of 4096 characters. An empty
        // script still counts in `scripts`.
        if (sampleable(t)) findings.scriptTexts.push_back(t);
        if (apply) child.detach();
      } else if (local == "metadata" || local == "title" || local == "desc") {
        // These elements describe the picture and are not painted as part of it, so they go with
        // everything they contain.
        findings.metadata += 1;
        note(child);
        if (apply) child.detach();
      } else if (local == "style") {
        std::string value = child.stringValue();
        std::string result = css(value);
        // Written only on a change, so a style that css gave up on keeps its content.
        if (apply && result != value) child.setStringValue(result);
        // css has dealt with the text; this visit covers the attributes of the style element
        // itself.
        visit(child);
      } else {
        visit(child);
      }
    }
  }
};

bool containsMarker(ByteView bytes) { return SafeXML::containsDeclaration(bytes); }

}  // namespace

bool isXMLPicture(std::string_view part, const std::set<std::string>& xmlParts) {
  if (!startsWith(part, "Pictures/")) return false;
  // A part named in `xmlParts` counts whatever its extension. Otherwise the extension decides, in
  // any letter case: Pictures/a.SVG is one, while media/a.svg already failed the folder test.
  if (xmlParts.count(std::string(part)) != 0) return true;
  const std::string low = lower(part);
  return endsWith(low, ".svg") || endsWith(low, ".svgz");
}

std::optional<XMLDocument> parse(ByteView input, std::string_view /*part*/, std::stop_token stop) {
  // An XML declaration is legal only at the very start, so leading white space would make the
  // parser refuse an otherwise readable picture.
  std::size_t start = 0;
  while (start < input.size() && xmlSpace(input[start])) ++start;
  ByteView bytes = input.subspan(start);
  Bytes expanded;
  if (containsMarker(bytes)) {
    auto expansion = expanding(bytes, true);
    if (!expansion || !expansion->data) return std::nullopt;
    expanded = std::move(*expansion->data);
    // `bytes` is only a view, so `expanded` must live, unchanged, for as long as the view is read.
    bytes = expanded;
  }
  if (stop.stop_requested()) return std::nullopt;
  // Measured after the expansion, so the limit applies to what will really be parsed and not to
  // the shorter stored form.
  if (bytes.size() > SafeXML::maxPartSize) return std::nullopt;
  if (!SafeXML::isUTF8orUTF16(bytes)) return std::nullopt;
  // The second check looks at the bytes after the expansion: a declaration that is still there
  // ends the parse.
  if (containsMarker(bytes)) return std::nullopt;
  auto marked = SafeXML::recoded(bytes, SafeXML::markingWhitespace);
  if (!marked) return std::nullopt;
  auto document = SafeXML::build(marked->bytes);
  if (!document) return std::nullopt;
  // White space was marked before the build and is put back here. If the marks restored do not
  // match those made, the picture is refused instead of passed on with altered text.
  if (SafeXML::restoreWhitespace(*document) != marked->marks) return std::nullopt;
  auto root = document->rootElement();
  if (!root || root->localName().value_or("") != "svg") return std::nullopt;
  const std::string ns = root->uri().value_or("");
  // The local name alone is not enough: an svg element from another vocabulary is refused, while
  // one without any namespace is accepted.
  if (!ns.empty() && ns != NS::svg) return std::nullopt;
  return document;
}

Findings scan(const XMLDocument& document, bool apply) {
  // Each call starts with empty findings. With `apply` the tree behind the const document is
  // edited, so a caller that needs the original must scan without it. A document without a root
  // gives empty findings.
  Scanner scanner;
  scanner.apply = apply;
  if (auto root = document.rootElement()) scanner.visit(*root);
  return scanner.findings;
}

Link link(std::string_view raw) {
  const std::string value = trimWhitespaceAndNewlines(raw);
  // An empty target or a fragment such as #g stays within the same picture, so nothing outside is
  // reached.
  if (value.empty() || value[0] == '#') return Link::allowed();
  const std::string low = lower(value);
  if (startsWith(low, "data:")) {
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos) return Link::unreadable();
    // Taken from the lowered copy, so ;BASE64 is accepted too. It then differs from the canonical
    // head below, and the link comes back as replaced.
    const std::string head = low.substr(0, comma);
    if (!endsWith(head, ";base64")) return Link::unreadable();
    auto decoded = calverin::platform::base64Decode(std::string_view(value).substr(comma + 1),
                                                    calverin::platform::Base64Reading::lenient);
    if (!decoded) return Link::unreadable();
    // Embedded pictures are stripped like stored ones. If the data cannot be read, the link is
    // unreadable and is not passed as it stands.
    auto stripped = Images::strip(*decoded);
    if (!stripped) return Link::unreadable();
    std::string media;
    {
      // 5 skips "data:". The loop takes the first non-empty piece as the media type:
      // image/png;charset=x;base64 gives image/png. With no type, as in data:;base64, the first
      // such piece is base64, which fails the image/ test below.
      std::string_view between = std::string_view(value).substr(5, comma - 5);
      std::size_t p = 0;
      while (p <= between.size()) {
        std::size_t q = between.find(';', p);
        if (q == std::string_view::npos) q = between.size();
        if (q > p) {
          media = std::string(between.substr(p, q - p));
          break;
        }
        p = q + 1;
      }
    }
    if (!startsWith(lower(media), "image/")) return Link::unreadable();
    const std::string canonical = "data:" + media + ";base64,";
    // Stays as it is only when stripping changed no byte and the head is already in the plain
    // form. Otherwise the link is rebuilt, which also drops extra parameters such as charset=x.
    if (stripped->data == *decoded && value.compare(0, comma + 1, canonical) == 0) return Link::allowed();
    return Link::replaced(canonical + calverin::platform::base64Encode(stripped->data));
  }
  const std::size_t colon = value.find(':');
  // No colon means a relative name, which points to a file beside the picture and so counts as
  // external.
  if (colon == std::string::npos) return Link::external();
  const std::string scheme = low.substr(0, colon);
  // Web and mail addresses stay. Any other scheme, such as file:, is external, and so is a drive
  // path like C:\a.png, whose scheme reads as "c".
  if (scheme == "http" || scheme == "https" || scheme == "mailto") return Link::allowed();
  return Link::external();
}

bool isUnread(std::string_view part, const std::optional<Bytes>& bytes, const std::set<std::string>& xmlParts) {
  // Parts outside the picture folder are not judged here, so they are never reported as unread.
  if (!startsWith(part, "Pictures/")) return false;
  if (isXMLPicture(part, xmlParts)) {
    // Absent bytes count as unread, here and for the other formats below, so a picture that could
    // not be fetched is reported.
    if (!bytes) return true;
    auto document = parse(*bytes, part);
    if (!document) return true;
    // Scanning without applying leaves the tree alone; one style or link that could not be read is
    // enough to mark the whole picture.
    return scan(*document, false).unread;
  }
  if (!bytes) return true;
  // For other formats the test is whether strip can process the bytes; the stripped result is
  // thrown away.
  return !Images::strip(*bytes).has_value();
}

}  // namespace duzadezi::SVG
