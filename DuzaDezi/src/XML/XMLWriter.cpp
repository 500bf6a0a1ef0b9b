#include "XMLWriter.h"

#include <cstring>
#include <string_view>

#include "duzadezi/XML/Cancellation.h"

namespace duzadezi::tree {

namespace {

// Measures first, then writes into a buffer of exactly that size: a large
// part is never copied while its buffer grows.
struct Counter {
  std::size_t size = 0;
  void put(char) { ++size; }
  void put(std::string_view s) { size += s.size(); }
};

struct Writer {
  std::uint8_t* at;
  void put(char c) { *at++ = static_cast<std::uint8_t>(c); }
  void put(std::string_view s) {
    if (s.empty()) return;
    std::memcpy(at, s.data(), s.size());
    at += s.size();
  }
};

// The text with each byte `escape` gives a replacement for replaced.
template <typename Out, typename Escape>
void escaped(Out& out, std::string_view text, Escape escape) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view replacement = escape(text[i]);
    if (replacement.empty()) continue;
    out.put(text.substr(run, i - run));
    out.put(replacement);
    run = i + 1;
  }
  out.put(text.substr(run));
}

std::string_view inText(char c) {
  switch (c) {
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '&':
      return "&amp;";
    case '\r':
      return "&#13;";
    default:
      return {};
  }
}

// An attribute value escapes what text does, and also the quote and the white space that
// attribute-value normalisation would otherwise turn into spaces.
std::string_view inAttribute(char c) {
  switch (c) {
    case '"':
      return "&quot;";
    case '\n':
      return "&#10;";
    case '\t':
      return "&#9;";
    default:
      return inText(c);
  }
}

// A namespace name is written as it stands, in double quotes, or in single
// quotes when it holds a double one (both: double quotes, escaped inside);
// its tab, LF and CR as references, which read back as themselves.
template <typename Out>
void quotedURI(Out& out, std::string_view uri) {
  auto whitespace = [](char c) -> std::string_view {
    switch (c) {
      case '\t':
        return "&#9;";
      case '\n':
        return "&#10;";
      case '\r':
        return "&#13;";
      default:
        return {};
    }
  };
  const bool doubles = uri.find('"') != std::string_view::npos;
  const bool singles = uri.find('\'') != std::string_view::npos;
  const char quote = doubles && !singles ? '\'' : '"';
  out.put(quote);
  if (doubles && singles)
    escaped(out, uri, [&](char c) { return c == '"' ? std::string_view("&quot;") : whitespace(c); });
  else
    escaped(out, uri, whitespace);
  out.put(quote);
}

template <typename Out>
void qualified(Out& out, const Store& s, Index name) {
  const Name& n = s.nameAt(name);
  const std::string_view prefix = s.string(n.prefix);
  if (!prefix.empty()) {
    out.put(prefix);
    out.put(':');
  }
  out.put(s.string(n.local));
}

template <typename Out>
void openTag(Out& out, const Store& s, Index element) {
  out.put('<');
  qualified(out, s, s.at(element).name);
  if (const auto* list = s.declarations(element))
    for (const Declaration& d : *list) {
      const std::string_view prefix = s.string(d.prefix);
      if (prefix == "xml") continue;
      out.put(" xmlns");
      if (!prefix.empty()) {
        out.put(':');
        out.put(prefix);
      }
      out.put('=');
      quotedURI(out, s.string(d.uri));
    }
  for (Index a = s.at(element).element.attributes; a != nil; a = s.at(a).next) {
    out.put(' ');
    qualified(out, s, s.at(a).name);
    out.put("=\"");
    escaped(out, s.text(a), inAttribute);
    out.put('"');
  }
}

template <typename Out>
void closeTag(Out& out, const Store& s, Index element) {
  out.put("</");
  qualified(out, s, s.at(element).name);
  out.put('>');
}

template <typename Out>
void cdata(Out& out, std::string_view text) {
  if (text.empty()) {
    out.put("<![CDATA[]]>");
    return;
  }
  // A "]]>" inside is split across two sections.
  std::size_t start = 0;
  for (std::size_t at = text.find("]]>"); at != std::string_view::npos; at = text.find("]]>", at + 1)) {
    out.put("<![CDATA[");
    out.put(text.substr(start, at + 2 - start));
    out.put("]]>");
    start = at + 2;
  }
  if (start < text.size()) {
    out.put("<![CDATA[");
    out.put(text.substr(start));
    out.put("]]>");
  }
}

// Nodes written between two looks at the stop: a large part is millions of them.
constexpr std::size_t kNodesPerStopCheck = 1 << 16;

template <typename Out>
void node(Out& out, const Store& s, Index top, const std::stop_token& stop) {
  Index n = top;
  std::size_t nodes = 0;
  for (;;) {
    if (++nodes % kNodesPerStopCheck == 0) throwIfCancelled(stop);
    const Node& record = s.at(n);
    switch (record.kind) {
      case Kind::element:
        openTag(out, s, n);
        if (record.element.first != nil) {
          out.put('>');
          n = record.element.first;
          continue;
        }
        out.put("/>");
        break;
      case Kind::text:
        escaped(out, s.view(record.text), inText);
        break;
      case Kind::cdata:
        cdata(out, s.view(record.text));
        break;
      case Kind::comment:
        out.put("<!--");
        out.put(s.view(record.text));
        out.put("-->");
        break;
      case Kind::instruction:
        out.put("<?");
        out.put(s.string(s.nameAt(record.name).local));
        if ((record.flags & hasData) != 0) {
          out.put(' ');
          out.put(s.view(record.text));
        }
        out.put("?>");
        break;
      default:
        break;
    }
    while (n != top && s.at(n).next == nil) {
      n = s.at(n).parent;
      closeTag(out, s, n);
    }
    if (n == top) return;
    n = s.at(n).next;
  }
}

template <typename Out>
void document(Out& out, const Store& s, const std::stop_token& stop) {
  if (s.hadDeclaration) {
    out.put("<?xml version=\"");
    out.put(s.version);
    out.put("\" encoding=\"UTF-8\"");
    if (s.standalone == 0) out.put(" standalone=\"no\"");
    if (s.standalone == 1) out.put(" standalone=\"yes\"");
    out.put("?>\n");
  }
  for (Index c = s.at(documentIndex).element.first; c != nil; c = s.at(c).next) {
    node(out, s, c, stop);
    out.put('\n');
  }
}

}  // namespace

std::vector<std::uint8_t> write(const Store& store, const std::stop_token& stop) {
  Counter counter;
  document(counter, store, stop);
  std::vector<std::uint8_t> out(counter.size);
  Writer writer{out.data()};
  document(writer, store, stop);
  return out;
}

}  // namespace duzadezi::tree
