#include "duzadezi/XML/SafeXML.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>

#include "TreeInternals.h"
#include "XMLWriter.h"
#include "calverin/platform/Text.h"
#include "calverin/platform/AsciiText.h"

namespace duzadezi::SafeXML {

namespace {

namespace text = calverin::platform::text;

inline const char* chars(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// ---------- libxml2 set-up ----------

xmlParserInputPtr refuseEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void silentError(void*, xmlErrorPtr) {}

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // Defence in depth: nothing reaches the parser that names an external
    // entity, and should it, nothing is ever loaded.
    xmlSetExternalEntityLoader(refuseEntity);
  });
}

// Names are interned in the document's dictionary and short texts kept inside
// their nodes: a large sheet's tree is mostly small elements, attributes and
// values, and a separate allocation for each name and value nearly doubles it.
constexpr int parserOptions = XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_HUGE | XML_PARSE_IGNORE_ENC |
                              XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// ---------- marks ----------

// Space, tab, LF and CR stand as U+FDD0..U+FDD3 while a part is parsed.
constexpr std::array<std::uint8_t, 4> markedWhitespace{0x20, 0x09, 0x0A, 0x0D};

int markIndex(std::uint8_t ws) {
  for (int i = 0; i < 4; ++i)
    if (markedWhitespace[static_cast<std::size_t>(i)] == ws) return i;
  return -1;
}

bool holdsMark(ByteView b) {
  std::size_t i = 0;
  while (i + 2 < b.size()) {
    const void* hit = std::memchr(b.data() + i, 0xEF, b.size() - 2 - i);
    if (hit == nullptr) return false;
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - b.data());
    if (b[i + 1] == 0xB7 && b[i + 2] >= 0x90 && b[i + 2] <= 0x93) return true;
    ++i;
  }
  return false;
}

// ---------- UTF-16 ----------

// Decodes UTF-16 (byte-order mark honoured, else LE when the first byte is
// not 0) into UTF-8; absent on an odd length or an unpaired surrogate.
std::optional<Bytes> utf16ToUTF8(ByteView in) {
  bool little = true;
  std::size_t i = 0;
  if (in.size() >= 2 && in[0] == 0xFF && in[1] == 0xFE) {
    i = 2;
  } else if (in.size() >= 2 && in[0] == 0xFE && in[1] == 0xFF) {
    little = false;
    i = 2;
  } else if (!in.empty() && in[0] == 0) {
    little = false;
  }
  if ((in.size() - i) % 2 != 0) return std::nullopt;
  Bytes out;
  out.reserve(in.size());
  auto unit = [&](std::size_t at) -> std::uint32_t {
    return little ? (in[at] | (in[at + 1] << 8)) : ((in[at] << 8) | in[at + 1]);
  };
  while (i < in.size()) {
    std::uint32_t u = unit(i);
    i += 2;
    if (U16_IS_LEAD(u)) {
      if (i >= in.size()) return std::nullopt;
      std::uint32_t low = unit(i);
      if (!U16_IS_TRAIL(low)) return std::nullopt;
      i += 2;
      text::appendUtf8(out, static_cast<char32_t>(U16_GET_SUPPLEMENTARY(u, low)));
    } else if (U16_IS_TRAIL(u)) {
      return std::nullopt;
    } else {
      text::appendUtf8(out, u);
    }
  }
  return out;
}

// Calls f with each code point of strict UTF-8; false when the bytes are ill-formed.
bool forEachCodePoint(ByteView in, const std::function<void(std::uint32_t)>& f) {
  const std::string_view chars(reinterpret_cast<const char*>(in.data()), in.size());
  for (std::size_t i = 0; i < chars.size();) {
    const text::Utf8Unit unit = text::decodeUtf8(chars, i);
    if (!unit.valid()) return false;
    f(static_cast<std::uint32_t>(unit.scalar));
    i += unit.length;
  }
  return true;
}

std::optional<Bytes> utf8ToUTF16LE(ByteView in) {
  Bytes out;
  out.reserve(in.size() * 2 + 2);
  out.push_back(0xFF);
  out.push_back(0xFE);
  auto put = [&](std::uint32_t u) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  bool ok = forEachCodePoint(in, [&](std::uint32_t cp) {
    if (cp >= 0x10000) {
      put(U16_LEAD(cp));
      put(U16_TRAIL(cp));
    } else {
      put(cp);
    }
  });
  if (!ok) return std::nullopt;
  return out;
}

bool isUTF16Family(ByteView b) {
  if (b.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) return true;
  return b.size() >= 2 && (b[0] == 0 || b[1] == 0);
}

// ---------- the byte scanner ----------

bool startsWith(ByteView b, std::size_t at, std::string_view s) {
  if (at + s.size() > b.size()) return false;
  return std::memcmp(b.data() + at, s.data(), s.size()) == 0;
}

std::size_t find(ByteView b, std::size_t from, std::string_view s) {
  if (from >= b.size() || s.size() > b.size() - from) return std::string_view::npos;
  const void* hit = memmem(b.data() + from, b.size() - from, s.data(), s.size());
  if (hit == nullptr) return std::string_view::npos;
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - b.data());
}

void appendMark(Bytes& out, int index) {
  out.push_back(0xEF);
  out.push_back(0xB7);
  out.push_back(static_cast<std::uint8_t>(0x90 + index));
}

void appendReference(Bytes& out, std::uint8_t byte) {
  std::string ref = "&#" + std::to_string(byte) + ";";
  out.insert(out.end(), ref.begin(), ref.end());
}

// The whitespace characters a text run stands for, when it is whitespace only
// (references to space, tab, LF and CR included; CR LF and lone CR read as LF).
std::optional<Bytes> whitespace(ByteView run) {
  if (run.empty()) return std::nullopt;
  Bytes chars;
  std::size_t i = 0;
  while (i < run.size()) {
    std::uint8_t b = run[i];
    if (b == 0x20 || b == 0x09 || b == 0x0A) {
      chars.push_back(b);
      ++i;
    } else if (b == 0x0D) {
      chars.push_back(0x0A);
      ++i;
      if (i < run.size() && run[i] == 0x0A) ++i;
    } else if (b == '&') {
      std::size_t semi = i + 1;
      while (semi < run.size() && run[semi] != ';') ++semi;
      if (semi >= run.size()) return std::nullopt;
      std::string_view body(reinterpret_cast<const char*>(run.data()) + i + 1, semi - i - 1);
      for (char c : body)
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
      if (body.empty() || body[0] != '#') return std::nullopt;
      std::string_view digits = body.substr(1);
      int base = 10;
      if (!digits.empty() && digits[0] == 'x') {
        base = 16;
        digits = digits.substr(1);
      }
      if (digits.empty()) return std::nullopt;
      std::uint32_t v = 0;
      for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
          d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
          d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
          d = c - 'A' + 10;
        else
          return std::nullopt;
        v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
        if (v > 0xFFFF) return std::nullopt;  // far past any whitespace; stops overflow
      }
      if (v != 32 && v != 9 && v != 10 && v != 13) return std::nullopt;
      chars.push_back(static_cast<std::uint8_t>(v));
      i = semi + 1;
    } else {
      return std::nullopt;
    }
  }
  return chars;
}

// One forward scan over UTF-8 markup, a token (a tag, a comment or like, a run
// of text) at a time. With marking on, whitespace-only text inside the root
// becomes marks; with it off, the characters that a later parse would
// normalise are written as references.
class Rewriter {
public:
  Rewriter(ByteView in, bool whitespaceText) : in_(in), whitespaceText_(whitespaceText) {}

  bool done() const noexcept { return i_ >= in_.size(); }
  std::int64_t marks() const noexcept { return marks_; }
  Refusal why() const noexcept { return why_; }

  // Appends the next token as rewritten; false when the markup is refused.
  bool step(Bytes& out) {
    const ByteView in = in_;
    const std::size_t n = in.size();
    std::size_t i = i_;
    if (in[i] == '<') {
      std::string_view close;
      if (startsWith(in, i, "<!--"))
        close = "-->";
      else if (startsWith(in, i, "<![CDATA["))
        close = "]]>";
      else if (startsWith(in, i, "<?"))
        close = "?>";
      else if (startsWith(in, i, "<!"))
        close = ">";
      if (!close.empty()) {
        std::size_t end = find(in, i + 2, close);
        if (end == std::string_view::npos) return false;
        end += close.size();
        out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(i),
                   in.begin() + static_cast<std::ptrdiff_t>(end));
        i_ = end;
        return true;
      }
      // A tag, with quoted attribute values tracked.
      std::size_t start = i;
      std::uint8_t quote = 0;
      bool closed = false;
      int attributes = 0;
      for (; i < n; ++i) {
        std::uint8_t b = in[i];
        if (quote == 0 && b == '=' && whitespaceText_ && ++attributes > maxAttributes) {
          why_ = Refusal::tooManyAttributes;
          return false;
        }
        if (quote != 0) {
          if (b == quote) {
            quote = 0;
          } else if (!whitespaceText_ && (b == 0x09 || b == 0x0A || b == 0x0D)) {
            appendReference(out, b);
            continue;
          }
        } else if (b == '"' || b == '\'') {
          quote = b;
        } else if (b == '>') {
          out.push_back(b);
          ++i;
          closed = true;
          break;
        }
        out.push_back(b);
      }
      if (!closed) return false;
      if (in[start + 1] == '/')
        --depth_;
      else if (in[i - 2] != '/')
        ++depth_;
      if (whitespaceText_ && depth_ > maxDepth) {
        why_ = Refusal::tooDeep;
        return false;
      }
      i_ = i;
      return true;
    }
    const void* lt = std::memchr(in.data() + i, '<', n - i);
    std::size_t end = lt == nullptr ? n : static_cast<std::size_t>(static_cast<const std::uint8_t*>(lt) - in.data());
    ByteView run = in.subspan(i, end - i);
    if (whitespaceText_) {
      std::optional<Bytes> ws;
      if (depth_ >= 1) ws = whitespace(run);
      if (ws) {
        for (std::uint8_t c : *ws) appendMark(out, markIndex(c));
        marks_ += static_cast<std::int64_t>(ws->size());
      } else {
        out.insert(out.end(), run.begin(), run.end());
      }
    } else {
      for (std::uint8_t b : run) {
        if (b == 0x0D)
          appendReference(out, b);
        else
          out.push_back(b);
      }
    }
    i_ = end;
    return true;
  }

private:
  ByteView in_;
  bool whitespaceText_;
  std::size_t i_ = 0;
  long depth_ = 0;
  std::int64_t marks_ = 0;
  Refusal why_ = Refusal::malformed;
};

std::optional<Marked> rewrite(ByteView in, bool whitespaceText, Refusal& why) {
  why = Refusal::malformed;
  Marked result;
  result.bytes.reserve(in.size() + in.size() / 16);
  Rewriter scan(in, whitespaceText);
  while (!scan.done()) {
    if (!scan.step(result.bytes)) {
      why = scan.why();
      return std::nullopt;
    }
  }
  result.marks = scan.marks();
  return result;
}

// ---------- messages ----------

// Names come from the file: control and direction-changing characters are
// shown as escapes so that a name cannot drive a terminal.
std::string escaped(const std::string& name) {
  return text::escapedControls(name, {.lineSeparators = true, .bracedCodePoints = false});
}

std::string describe(Failure::Case kind, const std::string& part) {
  std::string p = escaped(part);
  switch (kind) {
    case Failure::Case::documentTypeDeclaration:
      return p + " declares a document type, which office files never do";
    case Failure::Case::foreignEncoding:
      return p + " is not UTF-8 or UTF-16, which office files always are";
    case Failure::Case::malformed:
      return p + " is not well-formed XML";
    case Failure::Case::tooLarge:
      return p + " is larger than any office file's XML";
    case Failure::Case::tooDeep:
      return p + " nests elements more deeply than any office file does";
    case Failure::Case::tooManyAttributes:
      return p + " gives an element more attributes than any office file does";
  }
  return p;
}

}  // namespace

Failure::Failure(Case kind, std::string part)
    : std::runtime_error(describe(kind, part)), kind_(kind), part_(std::move(part)) {}

bool isUTF8orUTF16(ByteView bytes) noexcept {
  ByteView b = bytes;
  if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) b = b.subspan(3);
  if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) b = b.subspan(2);
  if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) b = b.subspan(2);
  if (b.size() < 4) return false;
  enum { utf8, le, be } form;
  if (b[0] == '<' && b[1] != 0)
    form = utf8;
  else if (b[0] == '<' && b[1] == 0 && b[2] != 0 && b[3] == 0)
    form = le;
  else if (b[0] == 0 && b[1] == '<' && b[2] == 0 && b[3] != 0)
    form = be;
  else
    return false;

  std::string view;
  const std::size_t unit = form == utf8 ? 1 : 2;
  for (std::size_t k = 0; k + unit <= b.size() && view.size() < 1025; k += unit) {
    std::uint32_t v = form == utf8 ? b[k] : form == le ? (b[k] | (b[k + 1] << 8)) : ((b[k] << 8) | b[k + 1]);
    view.push_back(v >= 0x80 ? '\x7F' : static_cast<char>(v));
  }
  if (view.rfind("<?xml", 0) != 0) return true;
  if (view.size() == 5) return true;
  char next = view[5];
  if (next != ' ' && next != '\t' && next != '\r' && next != '\n') return true;
  std::size_t close = view.find("?>");
  if (close == std::string::npos) return false;
  std::string_view decl(view.data(), close);

  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  for (std::size_t s = 0; s < decl.size(); ++s) {
    if (!isSpace(decl[s]) || decl.substr(s + 1, 8) != "encoding") continue;
    std::size_t k = s + 9;
    while (k < decl.size() && isSpace(decl[k])) ++k;
    if (k >= decl.size() || decl[k] != '=') continue;
    ++k;
    while (k < decl.size() && isSpace(decl[k])) ++k;
    if (k >= decl.size() || (decl[k] != '"' && decl[k] != '\'')) continue;
    char q = decl[k];
    std::size_t v = k + 1, e = v;
    while (e < decl.size() && decl[e] != '"' && decl[e] != '\'') ++e;
    if (e >= decl.size() || decl[e] != q) continue;
    std::string name = text::asciiLowercase(decl.substr(v, e - v));
    // Trimming of blanks and quotes leaves the inner value as it is.
    auto trim = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '\''; };
    while (!name.empty() && trim(name.front())) name.erase(name.begin());
    while (!name.empty() && trim(name.back())) name.pop_back();
    return name == "utf-8" || name == "utf-16" || name == "utf-16le" || name == "utf-16be";
  }
  return true;
}

bool mayHoldName(ByteView bytes, std::string_view name) noexcept {
  return isUTF16Family(bytes) || find(bytes, 0, name) != std::string_view::npos;
}

bool containsDeclaration(ByteView b) noexcept {
  static constexpr std::array<std::string_view, 4> markers{"<!DOCTYPE", "<!ENTITY", "<!doctype", "<!entity"};
  auto at16 = [&](std::size_t at, std::string_view m, bool little) {
    if (at + 2 * m.size() > b.size()) return false;
    for (std::size_t k = 0; k < m.size(); ++k) {
      std::uint8_t lo = b[at + 2 * k + (little ? 0 : 1)], hi = b[at + 2 * k + (little ? 1 : 0)];
      if (hi != 0 || lo != static_cast<std::uint8_t>(m[k])) return false;
    }
    return true;
  };
  // Every encoding of a marker holds the byte "<": look only there.
  const std::uint8_t* base = b.data();
  std::size_t from = 0;
  while (from < b.size()) {
    const void* hit = std::memchr(base + from, '<', b.size() - from);
    if (hit == nullptr) break;
    std::size_t p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
    for (std::string_view m : markers) {
      if (startsWith(b, p, m) || at16(p, m, true) || (p >= 1 && at16(p - 1, m, false))) return true;
    }
    from = p + 1;
  }
  return false;
}

std::optional<Marked> markingWhitespace(ByteView utf8, Refusal& why) {
  why = Refusal::malformed;
  if (holdsMark(utf8)) return std::nullopt;
  return rewrite(utf8, true, why);
}

std::optional<Marked> recoded(ByteView bytes, const Transform& transform, Refusal* why) {
  Refusal local = Refusal::malformed;
  Refusal& reason = why != nullptr ? *why : local;
  reason = Refusal::malformed;
  if (!isUTF16Family(bytes)) return transform(bytes, reason);
  std::optional<Bytes> text = utf16ToUTF8(bytes);
  if (!text) return std::nullopt;
  std::optional<Marked> done = transform(*text, reason);
  if (!done) return std::nullopt;
  std::optional<Bytes> back = utf8ToUTF16LE(done->bytes);
  if (!back) return std::nullopt;
  done->bytes = std::move(*back);
  return done;
}

namespace {

// Replaces the marks in a text by the whitespace they stand for; how many.
std::int64_t restoreMarks(std::string& text) {
  if (!holdsMark(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))) return 0;
  std::int64_t count = 0;
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (c == 0xEF && i + 2 < text.size() && static_cast<std::uint8_t>(text[i + 1]) == 0xB7 &&
        static_cast<std::uint8_t>(text[i + 2]) >= 0x90 && static_cast<std::uint8_t>(text[i + 2]) <= 0x93) {
      text[out++] = static_cast<char>(markedWhitespace[static_cast<std::uint8_t>(text[i + 2]) - 0x90]);
      ++count;
      i += 3;
    } else {
      text[out++] = text[i++];
    }
  }
  text.resize(out);
  return count;
}

// Builds the tree from libxml2's parse events. Text arrives in pieces: the
// pieces of one run of character data (or of adjacent CDATA sections) make
// one node, as libxml2's own tree builder makes them.
struct Builder {
  using Index = tree::Index;
  tree::Store& s;
  bool restore = false;  // put back the whitespace the marks stand for
  std::int64_t marks = 0;
  std::vector<Index> open;
  std::string pending;
  tree::Kind pendingKind = tree::Kind::unused;

  struct Key {
    const xmlChar* prefix;
    const xmlChar* local;
    const xmlChar* uri;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return std::hash<const void*>()(k.prefix) ^ (std::hash<const void*>()(k.local) * 31) ^
             (std::hash<const void*>()(k.uri) * 131);
    }
  };
  // libxml2 hands out each name once from its dictionary: a name seen before
  // is found by its pointers.
  std::unordered_map<Key, Index, KeyHash> names;

  explicit Builder(tree::Store& store) : s(store) {}

  Index parent() const { return open.empty() ? tree::documentIndex : open.back(); }

  Index name(const xmlChar* prefix, const xmlChar* local, const xmlChar* uri) {
    const Key key{prefix, local, uri};
    auto it = names.find(key);
    if (it != names.end()) return it->second;
    const Index made = s.name(prefix != nullptr ? chars(prefix) : "", chars(local),
                              uri != nullptr ? s.intern(chars(uri)) : tree::noNamespace);
    names.emplace(key, made);
    return made;
  }

  void flush() {
    if (pendingKind == tree::Kind::unused) return;
    if (restore) marks += restoreMarks(pending);
    const Index made = s.make(pendingKind);
    s.at(made).text = s.store(pending);
    tree::linkBefore(s, parent(), made, tree::nil);
    pending.clear();
    pendingKind = tree::Kind::unused;
  }

  void text(tree::Kind kind, const xmlChar* piece, int len) {
    // Character data outside the root is not the document's (libxml2 reports
    // none that a well-formed document holds).
    if (open.empty() || len < 0) return;
    if (pendingKind != kind) {
      flush();
      pendingKind = kind;
    }
    pending.append(chars(piece), static_cast<std::size_t>(len));
  }

  void leaf(tree::Kind kind, const xmlChar* target, const xmlChar* data) {
    flush();
    const Index made = s.make(kind);
    if (kind == tree::Kind::instruction) {
      s.at(made).name = s.name("", chars(target), tree::noNamespace);
      if (data != nullptr) s.at(made).flags |= tree::hasData;
    }
    if (data != nullptr) s.at(made).text = s.store(chars(data));
    tree::linkBefore(s, parent(), made, tree::nil);
  }

  static Builder& of(void* context) { return *static_cast<Builder*>(context); }

  static void startElement(void* context, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri,
                           int namespaceCount, const xmlChar** namespaces, int attributeCount, int,
                           const xmlChar** attributes) {
    Builder& b = of(context);
    b.flush();
    tree::Store& s = b.s;
    const Index element = s.make(tree::Kind::element);
    s.at(element).name = b.name(prefix, local, uri);
    for (int i = 0; i < namespaceCount; ++i) {
      const xmlChar* p = namespaces[2 * i];
      const xmlChar* u = namespaces[2 * i + 1];
      // The xml prefix is bound from the start; a declaration of it is not kept.
      if (p != nullptr && std::string_view(chars(p)) == "xml") continue;
      s.declarationsOf(element).push_back(
          tree::Declaration{s.intern(p != nullptr ? chars(p) : ""), s.intern(u != nullptr ? chars(u) : "")});
    }
    Index last = tree::nil;
    for (int i = 0; i < attributeCount; ++i) {
      const xmlChar** a = attributes + 5 * i;
      const Index attribute = s.make(tree::Kind::attribute);
      s.at(attribute).name = b.name(a[1], a[0], a[2]);
      std::string_view value(chars(a[3]), static_cast<std::size_t>(a[4] - a[3]));
      // The parser leaves an ampersand of the value as the reference "&#38;"
      // for the tree builder to read; nothing else in it is a reference.
      if (value.find('&') != std::string_view::npos) {
        std::string decoded;
        decoded.reserve(value.size());
        for (std::size_t k = 0; k < value.size(); ++k) {
          decoded += value[k];
          if (value[k] == '&' && value.substr(k, 5) == "&#38;") k += 4;
        }
        s.at(attribute).text = s.store(decoded);
      } else {
        s.at(attribute).text = s.store(value);
      }
      s.at(attribute).parent = element;
      s.at(attribute).prev = last;
      if (last == tree::nil)
        s.at(element).element.attributes = attribute;
      else
        s.at(last).next = attribute;
      last = attribute;
    }
    tree::linkBefore(s, b.parent(), element, tree::nil);
    b.open.push_back(element);
  }

  static void endElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    Builder& b = of(context);
    b.flush();
    if (!b.open.empty()) b.open.pop_back();
  }

  static void characters(void* context, const xmlChar* piece, int len) {
    of(context).text(tree::Kind::text, piece, len);
  }

  static void cdata(void* context, const xmlChar* piece, int len) { of(context).text(tree::Kind::cdata, piece, len); }

  static void comment(void* context, const xmlChar* value) { of(context).leaf(tree::Kind::comment, nullptr, value); }

  static void instruction(void* context, const xmlChar* target, const xmlChar* data) {
    of(context).leaf(tree::Kind::instruction, target, data);
  }
};

// Parses what libxml2 reads from `open`'s buffer into a new tree; absent when
// libxml2 finds the document not well-formed (namespace errors included) or
// without a root element.
std::optional<XMLDocument> buildTree(const std::function<xmlParserInputBufferPtr()>& open, bool hadDeclaration,
                                     bool restore, std::int64_t* restored) {
  initialiseOnce();
  auto store = std::make_shared<tree::Store>();
  store->hadDeclaration = hadDeclaration;
  Builder builder(*store);
  builder.restore = restore;

  std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(xmlNewParserCtxt(), xmlFreeParserCtxt);
  if (!ctxt) throw std::bad_alloc();
  xmlSAXHandler& sax = *ctxt->sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = Builder::startElement;
  sax.endElementNs = Builder::endElement;
  sax.characters = Builder::characters;
  sax.ignorableWhitespace = Builder::characters;
  sax.cdataBlock = Builder::cdata;
  sax.comment = Builder::comment;
  sax.processingInstruction = Builder::instruction;
  // Errors stay with this parse: nothing of the document reaches stderr.
  sax.serror = silentError;
  ctxt->userData = &builder;
  xmlCtxtUseOptions(ctxt.get(), parserOptions);

  xmlParserInputBufferPtr buffer = open();
  if (buffer == nullptr) throw std::bad_alloc();
  xmlParserInputPtr input = xmlNewIOInputStream(ctxt.get(), buffer, XML_CHAR_ENCODING_NONE);
  if (input == nullptr) {
    xmlFreeParserInputBuffer(buffer);
    throw std::bad_alloc();
  }
  if (inputPush(ctxt.get(), input) < 0) throw std::bad_alloc();  // the stream is freed by then
  xmlParseDocument(ctxt.get());
  // An unbound prefix is a namespace error, which libxml2 does not count as fatal.
  if (!ctxt->wellFormed || !ctxt->nsWellFormed) return std::nullopt;
  builder.flush();
  XMLDocument document(store);
  if (!document.rootElement()) return std::nullopt;
  if (ctxt->version != nullptr) store->version = chars(ctxt->version);
  store->standalone = ctxt->standalone;
  if (restored != nullptr) *restored = builder.marks;
  return document;
}

// As above, from UTF-8 bytes held whole.
std::optional<XMLDocument> buildTree(ByteView text, bool hadDeclaration, bool restore, std::int64_t* restored) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  return buildTree(
      [text] {
        return xmlParserInputBufferCreateMem(reinterpret_cast<const char*>(text.data()), static_cast<int>(text.size()),
                                             XML_CHAR_ENCODING_NONE);
      },
      hadDeclaration, restore, restored);
}

// A UTF-8 part marked as libxml2 reads it, a few tokens ahead, so that no
// marked copy of a whole part (nor libxml2's own copy of one held in memory)
// stands beside the tree being built from it: a large part's peak is its tree.
class MarkedStream {
public:
  MarkedStream(ByteView utf8, std::stop_token stop) : scan_(utf8, true), stop_(std::move(stop)) {}

  std::optional<XMLDocument> build(bool hadDeclaration, bool restore, std::int64_t* restored) {
    auto document =
        buildTree([this] { return xmlParserInputBufferCreateIO(read, nullptr, this, XML_CHAR_ENCODING_NONE); },
                  hadDeclaration, restore, restored);
    if (error_) std::rethrow_exception(error_);
    if (refused_) return std::nullopt;
    return document;
  }

private:
  static int read(void* context, char* buffer, int len) {
    auto& s = *static_cast<MarkedStream*>(context);
    if (len <= 0) return 0;
    const auto wanted = static_cast<std::size_t>(len);
    try {
      // A large part is read in many such pieces: a stop ends it here.
      throwIfCancelled(s.stop_);
      if (s.pending_.size() - s.taken_ < wanted && !s.scan_.done()) {
        // Only the unread tail, shorter than one read, moves to the front.
        s.pending_.erase(s.pending_.begin(), s.pending_.begin() + static_cast<std::ptrdiff_t>(s.taken_));
        s.taken_ = 0;
        while (s.pending_.size() < wanted && !s.scan_.done()) {
          if (!s.scan_.step(s.pending_)) {
            s.refused_ = true;
            return -1;
          }
        }
      }
    } catch (...) {
      // Nothing may unwind through libxml2; the error is thrown again once it returns.
      s.error_ = std::current_exception();
      return -1;
    }
    const std::size_t n = std::min(wanted, s.pending_.size() - s.taken_);
    std::memcpy(buffer, s.pending_.data() + s.taken_, n);
    s.taken_ += n;
    return static_cast<int>(n);
  }

  Rewriter scan_;
  std::stop_token stop_;
  Bytes pending_;
  std::size_t taken_ = 0;
  bool refused_ = false;
  std::exception_ptr error_;
};

// UTF-8 bytes of a prepared part (UTF-16 with a byte-order mark converted),
// and whether it began with an XML declaration.
std::optional<std::pair<ByteView, bool>> prepared(ByteView bytes, Bytes& converted) {
  // libxml2 always gets UTF-8: the encoding was settled from the bytes, and a
  // declaration that disagrees with them must not switch decoders.
  ByteView text = bytes;
  if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    std::optional<Bytes> u = utf16ToUTF8(bytes);
    if (!u) return std::nullopt;
    converted = std::move(*u);
    text = converted;
  }
  ByteView body = text;
  if (body.size() >= 3 && body[0] == 0xEF && body[1] == 0xBB && body[2] == 0xBF) body = body.subspan(3);
  const bool hadDeclaration = body.size() >= 6 && startsWith(body, 0, "<?xml") &&
                              (body[5] == ' ' || body[5] == '\t' || body[5] == '\r' || body[5] == '\n');
  return std::pair(text, hadDeclaration);
}

// Whether UTF-8 markup may stand for a mark through a character reference
// (U+FDD0..U+FDD3 written as &#...;). Anything it cannot read counts as yes.
bool mayReferenceMark(ByteView b) {
  std::size_t i = 0;
  while (i < b.size()) {
    const void* hit = std::memchr(b.data() + i, '&', b.size() - i);
    if (hit == nullptr) return false;
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - b.data()) + 1;
    if (i >= b.size() || b[i] != '#') continue;
    std::size_t k = i + 1;
    const bool hex = k < b.size() && b[k] == 'x';
    if (hex) ++k;
    std::uint32_t v = 0;
    std::size_t digits = 0;
    for (; k < b.size() && b[k] != ';'; ++k, ++digits) {
      std::uint8_t c = b[k];
      std::uint32_t d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        d = c - 'a' + 10u;
      else if (hex && c >= 'A' && c <= 'F')
        d = c - 'A' + 10u;
      else
        return true;
      v = v * (hex ? 16u : 10u) + d;
      if (v > 0x10FFFF) v = 0x110000;  // held past any character; no overflow
    }
    if (k >= b.size() || digits == 0) return true;
    if (v >= 0xFDD0 && v <= 0xFDD3) return true;
    i = k + 1;
  }
  return false;
}

}  // namespace

std::optional<XMLDocument> build(ByteView bytes) {
  Bytes converted;
  auto text = prepared(bytes, converted);
  if (!text) return std::nullopt;
  return buildTree(text->first, text->second, false, nullptr);
}

std::int64_t restoreWhitespace(const XMLDocument& document) {
  tree::Store& s = document.store();
  std::int64_t count = 0;
  for (tree::Index n = tree::documentIndex; n != tree::nil; n = tree::following(s, n, tree::documentIndex)) {
    const tree::Kind k = s.kind(n);
    if (k != tree::Kind::text && k != tree::Kind::cdata) continue;
    std::string value(s.text(n));
    const std::int64_t restored = restoreMarks(value);
    if (restored == 0) continue;
    count += restored;
    s.at(n).text = s.store(value);
  }
  return count;
}

// Tokens scanned between two looks at the stop while a part is checked.
constexpr std::size_t kTokensPerStopCheck = 1 << 14;

XMLDocument parse(ByteView bytes, const std::string& part, std::stop_token stop) {
  throwIfCancelled(stop);
  if (bytes.size() > maxPartSize) throw Failure(Failure::Case::tooLarge, part);
  if (!isUTF8orUTF16(bytes)) throw Failure(Failure::Case::foreignEncoding, part);
  if (containsDeclaration(bytes)) throw Failure(Failure::Case::documentTypeDeclaration, part);
  const auto refused = [&part](Refusal why) {
    return Failure(why == Refusal::tooDeep             ? Failure::Case::tooDeep
                   : why == Refusal::tooManyAttributes ? Failure::Case::tooManyAttributes
                                                       : Failure::Case::malformed,
                   part);
  };
  std::int64_t restored = 0;
  if (!isUTF16Family(bytes)) {
    // The whole part is scanned first, so that it is refused for the same reason
    // wherever in it the reason stands, and its marks are counted; libxml2 then
    // reads it marked again, token by token.
    if (holdsMark(bytes)) throw Failure(Failure::Case::malformed, part);
    Rewriter check(bytes, true);
    Bytes token;
    for (std::size_t tokens = 1; !check.done(); ++tokens) {
      if (tokens % kTokensPerStopCheck == 0) throwIfCancelled(stop);
      token.clear();
      if (!check.step(token)) throw refused(check.why());
    }
    ByteView body = bytes;
    if (body.size() >= 3 && body[0] == 0xEF && body[1] == 0xBB && body[2] == 0xBF) body = body.subspan(3);
    const bool hadDeclaration = body.size() >= 6 && startsWith(body, 0, "<?xml") &&
                                (body[5] == ' ' || body[5] == '\t' || body[5] == '\r' || body[5] == '\n');
    // Marking turns only references to whitespace into marks, so the part may
    // reference a mark exactly when its marked bytes may.
    const bool restore = check.marks() != 0 || mayReferenceMark(bytes);
    MarkedStream stream(bytes, stop);
    std::optional<XMLDocument> document = stream.build(hadDeclaration, restore, &restored);
    if (!document) throw Failure(Failure::Case::malformed, part);
    if (restore && restored != check.marks()) throw Failure(Failure::Case::malformed, part);
    return *document;
  }
  Refusal why = Refusal::malformed;
  std::optional<Marked> marked = recoded(bytes, markingWhitespace, &why);
  if (!marked) throw refused(why);
  throwIfCancelled(stop);
  Bytes converted;
  auto text = prepared(marked->bytes, converted);
  if (!text) throw Failure(Failure::Case::malformed, part);
  marked->bytes = Bytes();  // what libxml2 reads is the converted copy
  std::optional<XMLDocument> document = buildTree(text->first, text->second, true, &restored);
  if (!document) throw Failure(Failure::Case::malformed, part);
  if (restored != marked->marks) throw Failure(Failure::Case::malformed, part);
  return *document;
}

Bytes serialise(const XMLDocument& document, const std::stop_token& stop) { return write(document.store(), stop); }

}  // namespace duzadezi::SafeXML
