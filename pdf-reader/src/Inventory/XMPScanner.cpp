/*
 * Reads an XMP packet and reports which PDF/A and PDF/UA parts it claims. The bytes are first
 * brought to UTF-8, then a small strict XML tokenizer walks them and gathers the properties found
 * on RDF Description elements, as child elements or as attributes. The claims step picks the
 * identification properties out of that list by namespace and local name, so the prefixes used in
 * the packet do not matter. Malformed input surfaces as an XMPUnscannable reason instead of an
 * exception, and work is charged to the caller's fuel along the way.
 */
#include "calverin/pdfreader/Inventory/XMPScanner.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "calverin/platform/Text.h"
#include "Source/Follow.h"

namespace calverin::pdfreader::XMPScanner {

using pdf::Bytes;

namespace {

constexpr std::string_view rdfNS = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view pdfaNS = "http://www.aiim.org/pdfa/ns/id/";
constexpr std::string_view pdfuaNS = "http://www.aiim.org/pdfua/ns/id/";
constexpr std::string_view xmlNS = "http://www.w3.org/XML/1998/namespace";

// Both are internal signals: properties catches them and turns them into XMPUnscannable values.
struct EncodingError {};
struct Syntax {};

bool eq(const Bytes& b, std::string_view s) {
  return b.size() == s.size() && std::equal(b.begin(), b.end(), s.begin());
}
bool startsWith(const Bytes& b, std::string_view s) {
  return b.size() >= s.size() && std::equal(s.begin(), s.end(), b.begin());
}

// Chooses the encoding from the first bytes, either a byte order mark or the pattern that an
// opening angle bracket makes in each encoding, and falls back to UTF-8. Invalid input throws
// EncodingError and is not repaired, so the tokenizer can rely on well-formed UTF-8.
Bytes transcode(pdf::ByteSpan packet) {
  auto at = [&](std::initializer_list<int> prefix) {
    if (packet.size() < prefix.size()) return false;
    std::size_t i = 0;
    for (int v : prefix) {
      if (packet[i++] != v) return false;
    }
    return true;
  };
  // The order of the tests matters: FF FE 00 00 also begins with the UTF-16 mark FF FE, so the
  // four-byte marks have to be tried first. A mark is skipped, but a match on the bracket pattern
  // leaves skip at 0 because those bytes are content.
  enum class Enc { utf8, utf16be, utf16le, utf32be, utf32le } enc = Enc::utf8;
  std::size_t skip = 0;
  if (at({0xEF, 0xBB, 0xBF}))
    enc = Enc::utf8, skip = 3;
  else if (at({0x00, 0x00, 0xFE, 0xFF}))
    enc = Enc::utf32be, skip = 4;
  else if (at({0xFF, 0xFE, 0x00, 0x00}))
    enc = Enc::utf32le, skip = 4;
  else if (at({0xFE, 0xFF}))
    enc = Enc::utf16be, skip = 2;
  else if (at({0xFF, 0xFE}))
    enc = Enc::utf16le, skip = 2;
  else if (at({0x3C, 0x00, 0x00, 0x00}))
    enc = Enc::utf32le;
  else if (at({0x00, 0x00, 0x00, 0x3C}))
    enc = Enc::utf32be;
  else if (at({0x3C, 0x00, 0x3F, 0x00}))
    enc = Enc::utf16le;
  else if (at({0x00, 0x3C, 0x00, 0x3F}))
    enc = Enc::utf16be;
  const pdf::ByteSpan rest = packet.subspan(skip);
  Bytes out;
  if (enc == Enc::utf8) {
    if (!platform::text::isValidUtf8(rest)) throw EncodingError{};
    return Bytes(rest.begin(), rest.end());
  }
  if (enc == Enc::utf32be || enc == Enc::utf32le) {
    if (rest.size() % 4 != 0) throw EncodingError{};
    // Four input bytes become at most four UTF-8 bytes, so this reservation is enough.
    out.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); i += 4) {
      std::uint32_t u = enc == Enc::utf32be ? (std::uint32_t(rest[i]) << 24) | (std::uint32_t(rest[i + 1]) << 16) |
                                                  (std::uint32_t(rest[i + 2]) << 8) | rest[i + 3]
                                            : (std::uint32_t(rest[i + 3]) << 24) | (std::uint32_t(rest[i + 2]) << 16) |
                                                  (std::uint32_t(rest[i + 1]) << 8) | rest[i];
      if (!platform::text::isScalarValue(u)) throw EncodingError{};
      platform::text::appendUtf8(out, u);
    }
    return out;
  }
  if (rest.size() % 2 != 0) throw EncodingError{};
  std::u16string units(rest.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    // Bytes 3C 00 in little-endian order give hi 00 and lo 3C, hence the unit 0x003C.
    const std::uint8_t hi = enc == Enc::utf16be ? rest[2 * i] : rest[2 * i + 1];
    const std::uint8_t lo = enc == Enc::utf16be ? rest[2 * i + 1] : rest[2 * i];
    units[i] = static_cast<char16_t>((hi << 8) | lo);
  }
  const std::optional<std::string> text = platform::text::strictUtf8(units);
  if (!text) throw EncodingError{};
  return Bytes(text->begin(), text->end());
}

bool contains(const Bytes& text, std::string_view needle) {
  return std::search(text.begin(), text.end(), needle.begin(), needle.end()) != text.end();
}

// A single-use parser: run consumes the text once and moves the properties out. The text is held
// by reference and must outlive the tokenizer. Open elements sit on stack_, and pending_ tracks
// the property whose text is being gathered.
class Tokenizer {
public:
  Tokenizer(const Bytes& text, std::uint64_t depthLimit, pdf::Fuel& fuel)
      : text_(text), depthLimit_(depthLimit), fuel_(fuel) {
    // The xml prefix is bound from the start, since XML lets documents use it without declaring
    // it.
    bindings_[Bytes{'x', 'm', 'l'}].push_back(Bytes(xmlNS.begin(), xmlNS.end()));
  }

  std::vector<Property> run() {
    while (i_ < text_.size()) {
      if (text_[i_] != '<') {
        std::size_t end = i_;
        while (end < text_.size() && text_[end] != '<') ++end;
        Bytes run(text_.begin() + static_cast<std::ptrdiff_t>(i_), text_.begin() + static_cast<std::ptrdiff_t>(end));
        fuel_.charge(run.size());
        collect(references(run));
        i_ = end;
        continue;
      }
      // The longer openers are tested before the bare declaration opener, which would otherwise
      // claim comments and CDATA sections as well.
      if (at("<!--")) {
        skipTo(4, "-->");
      } else if (at("<![CDATA[")) {
        const std::size_t start = i_ + 9;
        skipTo(9, "]]>");
        // skipTo leaves i_ just past the three-byte terminator, hence the 3 taken off. The content
        // skips references because an ampersand in CDATA is literal.
        collect(Bytes(text_.begin() + static_cast<std::ptrdiff_t>(start),
                      text_.begin() + static_cast<std::ptrdiff_t>(i_ - 3)));
      } else if (at("<!")) {
        throw Syntax{};
      } else if (at("<?")) {
        skipTo(2, "?>");
      } else if (at("</")) {
        i_ += 2;
        endTag();
      } else {
        ++i_;
        startTag();
      }
    }
    // Elements still open at the end fail the packet. Text without any element passes and gives an
    // empty list.
    if (!stack_.empty()) throw Syntax{};
    return std::move(properties_);
  }

private:
  struct Element {
    Bytes name;
    // Prefixes this element bound, one entry per declaration, so that close can undo exactly
    // those.
    std::vector<Bytes> declared;
    bool isDescription = false;
    std::optional<std::size_t> property;
  };
  // Names its property by index, because properties_ may reallocate while the element is open.
  // Once simple is false, the property is listed without a value.
  struct Pending {
    std::size_t index = 0;
    Bytes value;
    bool simple = true;
  };

  bool at(std::string_view s) const {
    return text_.size() - i_ >= s.size() &&
           std::equal(s.begin(), s.end(), text_.begin() + static_cast<std::ptrdiff_t>(i_));
  }
  static bool white(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool delimiter(std::uint8_t c) {
    return white(c) || c == '/' || c == '>' || c == '<' || c == '=' || c == '"' || c == '\'' || c == '&';
  }
  bool skipWhite() {
    const std::size_t start = i_;
    while (i_ < text_.size() && white(text_[i_])) ++i_;
    return i_ != start;
  }

  void skipTo(std::size_t opener, std::string_view terminator) {
    // The search begins after the opener, so the dashes that open a comment cannot also serve as
    // its end.
    const auto from = text_.begin() + static_cast<std::ptrdiff_t>(i_ + opener);
    auto found = std::search(from, text_.end(), terminator.begin(), terminator.end());
    if (found == text_.end()) throw Syntax{};
    const auto end = static_cast<std::size_t>(found - text_.begin()) + terminator.size();
    fuel_.charge(end - (i_ + opener));
    i_ = end;
  }

  Bytes name() {
    const std::size_t start = i_;
    while (i_ < text_.size() && !delimiter(text_[i_])) ++i_;
    if (i_ == start) throw Syntax{};
    fuel_.charge(i_ - start);
    return Bytes(text_.begin() + static_cast<std::ptrdiff_t>(start), text_.begin() + static_cast<std::ptrdiff_t>(i_));
  }

  // Replaces references in one pass, so an escaped ampersand followed by lt; yields the text of a
  // reference and not a bracket. The five predefined names and numeric forms are known; another
  // name, or an ampersand without a semicolon, throws Syntax.
  Bytes references(const Bytes& run) {
    if (std::find(run.begin(), run.end(), '&') == run.end()) return run;
    fuel_.charge(run.size());
    Bytes out;
    for (std::size_t k = 0; k < run.size();) {
      if (run[k] != '&') {
        out.push_back(run[k++]);
        continue;
      }
      auto semi = std::find(run.begin() + static_cast<std::ptrdiff_t>(k), run.end(), ';');
      if (semi == run.end()) throw Syntax{};
      const std::size_t end = static_cast<std::size_t>(semi - run.begin());
      const std::string ref(run.begin() + static_cast<std::ptrdiff_t>(k + 1), semi);
      if (ref == "amp")
        out.push_back('&');
      else if (ref == "lt")
        out.push_back('<');
      else if (ref == "gt")
        out.push_back('>');
      else if (ref == "quot")
        out.push_back('"');
      else if (ref == "apos")
        out.push_back('\'');
      else if (ref.size() >= 2 && ref.size() <= 9 && ref[0] == '#') {
        // For #x41 the digits are 41, and 4 * 16 + 1 gives 65, the letter A.
        const bool hex = ref[1] == 'x';
        const std::string digits = ref.substr(hex ? 2 : 1);
        if (digits.empty()) throw Syntax{};
        std::uint32_t value = 0;
        for (char d : digits) {
          int v = -1;
          if (d >= '0' && d <= '9')
            v = d - '0';
          else if (hex && d >= 'a' && d <= 'f')
            v = d - 'a' + 10;
          else if (hex && d >= 'A' && d <= 'F')
            v = d - 'A' + 10;
          if (v < 0) throw Syntax{};
          value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
          // Checking after each digit keeps the value small enough that the next multiplication
          // cannot overflow 32 bits.
          if (value > 0x10FFFF) throw Syntax{};
        }
        // A number may be in range and still not be a character XML allows, such as 0 or a
        // surrogate.
        const bool xmlChar = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
                             (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
        if (!xmlChar) throw Syntax{};
        platform::text::appendUtf8(out, value);
      } else {
        throw Syntax{};
      }
      k = end + 1;
    }
    return out;
  }

  // (namespace, local) of a qualified name.
  std::pair<Bytes, Bytes> resolve(const Bytes& qname, bool element) {
    auto colon = std::find(qname.begin(), qname.end(), ':');
    if (colon == qname.end()) {
      // In XML namespaces the default namespace applies to elements but not to attributes, so an
      // unprefixed attribute has none.
      if (!element) return {Bytes{}, qname};
      fuel_.charge(qname.size());
      auto it = bindings_.find(Bytes{});
      if (it == bindings_.end() || it->second.empty()) return {Bytes{}, qname};
      return {it->second.back(), qname};
    }
    fuel_.charge(qname.size());
    Bytes prefix(qname.begin(), colon);
    Bytes local(colon + 1, qname.end());
    if (local.empty()) throw Syntax{};
    auto it = bindings_.find(prefix);
    if (it == bindings_.end() || it->second.empty()) {
      // An undeclared prefix is an error, while a name that starts with a colon falls back to no
      // namespace.
      if (!prefix.empty()) throw Syntax{};
      return {Bytes{}, local};
    }
    return {it->second.back(), local};
  }

  // Keeps text only when the innermost open element is the pending property itself. Text inside
  // its children is dropped, as is text outside properties. Repeated calls append, so text split
  // by a comment or CDATA section is joined.
  void collect(const Bytes& content) {
    if (!pending_ || stack_.empty() || !pending_->simple) return;
    if (stack_.back().property != pending_->index) return;
    pending_->value.insert(pending_->value.end(), content.begin(), content.end());
  }

  // Reads the whole tag before resolving a name, because a namespace declaration may stand after
  // the attributes that use it and also applies to the tag's own name.
  void startTag() {
    Bytes qname = name();
    std::vector<std::pair<Bytes, Bytes>> attributes;
    bool empty = false;
    while (true) {
      const bool spaced = skipWhite();
      if (i_ >= text_.size()) throw Syntax{};
      if (text_[i_] == '>') {
        ++i_;
        break;
      }
      if (at("/>")) {
        i_ += 2;
        empty = true;
        break;
      }
      if (!spaced) throw Syntax{};
      Bytes attr = name();
      skipWhite();
      if (i_ >= text_.size() || text_[i_] != '=') throw Syntax{};
      ++i_;
      skipWhite();
      if (i_ >= text_.size() || (text_[i_] != '"' && text_[i_] != '\'')) throw Syntax{};
      const std::uint8_t quote = text_[i_++];
      const std::size_t start = i_;
      while (i_ < text_.size() && text_[i_] != quote) {
        if (text_[i_] == '<') throw Syntax{};
        ++i_;
      }
      if (i_ >= text_.size()) throw Syntax{};
      Bytes value(text_.begin() + static_cast<std::ptrdiff_t>(start), text_.begin() + static_cast<std::ptrdiff_t>(i_));
      ++i_;
      fuel_.charge(value.size());
      // References are replaced after the closing quote is found, so an escaped quote cannot end
      // the value early.
      attributes.emplace_back(std::move(attr), references(value));
    }
    // A child element means the pending property is structured and has no plain text value.
    if (pending_ && !stack_.empty() && stack_.back().property == pending_->index) pending_->simple = false;
    if (stack_.size() >= depthLimit_) throw Syntax{};
    Element element;
    element.name = qname;
    auto isDeclaration = [](const Bytes& n) { return eq(n, "xmlns") || startsWith(n, "xmlns:"); };
    for (const auto& [n, v] : attributes) {
      if (!isDeclaration(n)) continue;
      // The 6 is the length of the xmlns: prefix. A plain xmlns binds the empty prefix, which
      // stands for the default namespace.
      Bytes prefix = eq(n, "xmlns") ? Bytes{} : Bytes(n.begin() + 6, n.end());
      element.declared.push_back(prefix);
      bindings_[prefix].push_back(v);
    }
    auto [ns, local] = resolve(qname, true);
    element.isDescription = eq(ns, rdfNS) && eq(local, "Description");
    const bool parentIsDescription = !stack_.empty() && stack_.back().isDescription;
    // A direct child of a Description is a property: a part element holding the text 2 is listed
    // now without a value and receives 2 when it closes. A parseType or resource attribute from
    // the RDF namespace marks it as not plain text.
    if (parentIsDescription) {
      properties_.push_back(Property{ns, local, std::nullopt});
      element.property = properties_.size() - 1;
      Pending p;
      p.index = properties_.size() - 1;
      for (const auto& [n, v] : attributes) {
        if (isDeclaration(n)) continue;
        auto [ans, alocal] = resolve(n, false);
        if (eq(ans, rdfNS) && (eq(alocal, "parseType") || eq(alocal, "resource"))) {
          p.simple = false;
          break;
        }
      }
      // This may replace the entry of an outer property that contains a nested Description.
      // Nothing is lost, as that entry stopped being simple when its child opened.
      pending_ = std::move(p);
    }
    if (element.isDescription) {
      // Attributes on a Description are the short form of properties, so they are listed with
      // their value at once. RDF and xml: attributes are skipped.
      for (const auto& [n, v] : attributes) {
        if (isDeclaration(n) || startsWith(n, "xml:")) continue;
        auto [ans, alocal] = resolve(n, false);
        if (eq(ans, rdfNS)) continue;
        properties_.push_back(Property{ans, alocal, v});
      }
    }
    stack_.push_back(std::move(element));
    // A self-closing tag takes the same path as an open and a close, so an empty property ends
    // with an empty value, which differs from having none.
    if (empty) close();
  }

  void endTag() {
    Bytes qname = name();
    skipWhite();
    if (i_ >= text_.size() || text_[i_] != '>') throw Syntax{};
    // Names are compared as written, prefix included, even if two prefixes stand for the same
    // namespace.
    if (stack_.empty() || stack_.back().name != qname) throw Syntax{};
    ++i_;
    fuel_.charge(qname.size());
    close();
  }

  // Needs a non-empty stack, which both callers ensure. Removes the element's bindings, bringing
  // back any outer ones they hid, and completes the pending property if it belongs to this
  // element.
  void close() {
    Element element = std::move(stack_.back());
    stack_.pop_back();
    for (const Bytes& prefix : element.declared) {
      auto& list = bindings_[prefix];
      if (!list.empty()) list.pop_back();
    }
    if (element.property && pending_ && pending_->index == *element.property) {
      if (pending_->simple) properties_[pending_->index].value = std::move(pending_->value);
      pending_.reset();
    }
  }

  const Bytes& text_;
  std::uint64_t depthLimit_;
  pdf::Fuel& fuel_;
  std::size_t i_ = 0;
  std::vector<Element> stack_;
  // For each prefix, the namespaces bound by the open elements, with the innermost last.
  std::map<Bytes, std::vector<Bytes>> bindings_;
  std::vector<Property> properties_;
  std::optional<Pending> pending_;
};

Bytes trimmed(const Bytes& b) {
  auto white = [](std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t s = 0, e = b.size();
  while (s < e && white(b[s])) ++s;
  while (e > s && white(b[e - 1])) --e;
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(s), b.begin() + static_cast<std::ptrdiff_t>(e));
}

// Accepts one to nine decimal digits after trimming, which fits the result without an overflow
// check. A 2 with spaces around it gives 2; a sign, a letter or empty text gives nothing.
std::optional<std::int64_t> partNumber(const Bytes& value) {
  Bytes t = trimmed(value);
  if (t.empty() || t.size() > 9) return std::nullopt;
  std::int64_t n = 0;
  for (std::uint8_t c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

Properties properties(pdf::ByteSpan packet, const pdf::Limits& limits, pdf::Fuel& fuel) {
  if (packet.size() > limits.xmpPacket) return XMPUnscannable::tooLarge;
  fuel.charge(packet.size());
  Bytes text;
  try {
    text = transcode(packet);
  } catch (const EncodingError&) {
    return XMPUnscannable::encoding;
  }
  fuel.charge(text.size());
  fuel.charge(text.size());
  fuel.charge(text.size());
  // Searched after transcoding, so the markers are found whatever the packet's encoding was. The
  // search covers the whole text, so a marker inside a comment or CDATA section also refuses the
  // packet.
  if (contains(text, "<!DOCTYPE") || contains(text, "<!ENTITY")) return XMPUnscannable::doctype;
  try {
    Tokenizer tokenizer(text, limits.nesting, fuel);
    return tokenizer.run();
  } catch (const Syntax&) {
    return XMPUnscannable::syntax;
  }
}

// Passes on a failure from properties unchanged. Otherwise an empty set means the packet was
// readable but made no usable claim.
Claims claims(pdf::ByteSpan packet, const pdf::Limits& limits, pdf::Fuel& fuel) {
  Properties found = properties(packet, limits, fuel);
  if (auto* failure = std::get_if<XMPUnscannable>(&found)) return *failure;
  const auto& list = std::get<std::vector<Property>>(found);
  // The first match in list order wins, and later duplicates are ignored.
  auto first = [&](std::string_view ns, std::string_view local) -> const Property* {
    for (const auto& p : list) {
      if (eq(p.namespaceName, ns) && eq(p.local, local)) return &p;
    }
    return nullptr;
  };
  const Property* aPart = first(pdfaNS, "part");
  const Property* aConformance = first(pdfaNS, "conformance");
  const Property* uaPart = first(pdfuaNS, "part");
  // Checked before a claim is built, so one structured value among the three refuses the whole
  // result, even if the other standard's part is plain.
  for (const Property* p : {aPart, aConformance, uaPart}) {
    if (p && !p->value) return XMPUnscannable::unsupportedForm;
  }
  std::set<Claim> out;
  if (aPart) {
    // A part that is not a number yields no claim and no failure. A conformance without a part is
    // ignored.
    if (auto part = partNumber(*aPart->value)) {
      std::optional<std::string> conformance;
      if (aConformance) {
        Bytes c = trimmed(*aConformance->value);
        conformance = platform::text::repairedUtf8(c);
      }
      out.insert(Claim::pdfA(*part, conformance));
    }
  }
  if (uaPart) {
    if (auto part = partNumber(*uaPart->value)) out.insert(Claim::pdfUA(*part));
  }
  return out;
}

}  // namespace calverin::pdfreader::XMPScanner
