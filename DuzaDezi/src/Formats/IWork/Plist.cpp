// A bounded property-list reader. Binary lists are walked by object index with
// the path of open containers kept, so a reference cycle is refused, and the
// number of values visited is capped, so shared objects cannot multiply.

#include <algorithm>
#include <cstring>
#include <map>

#include <unicode/unistr.h>

#include "Formats/IWork/Plist.h"
#include "duzadezi/Formats/Images/SVG.h"
#include "duzadezi/XML/SafeXML.h"

namespace duzadezi::Plist {

namespace {

// Thrown by the readers below to abandon a list; the entry functions turn it into nullopt, so
// strings collected up to then are discarded.
struct Refused {};

using Bytes = std::span<const std::uint8_t>;

// --- binary ---

struct Binary {
  Bytes b;
  std::uint64_t count = 0;
  unsigned offsetSize = 0, refSize = 0;
  std::uint64_t tableOffset = 0;
  std::uint64_t visits = 0;
  // Indexes of the containers open between the top object and the current one.
  std::vector<std::uint64_t> path;
  std::vector<std::string> out;

  // Reads a big-endian number of 1 to 8 bytes, so 01 02 gives 258. The bounds test subtracts
  // rather than adds, so a huge offset cannot wrap past it.
  std::uint64_t be(std::uint64_t at, unsigned size) const {
    if (size == 0 || size > 8 || at > b.size() || size > b.size() - at) throw Refused{};
    std::uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i) v = (v << 8) | b[at + i];
    return v;
  }

  std::uint64_t offsetOf(std::uint64_t object) const {
    if (object >= count) throw Refused{};
    const std::uint64_t off = be(tableOffset + object * offsetSize, offsetSize);
    // Objects lie between the 8-byte header and the offset table; an offset anywhere else is
    // refused.
    if (off < 8 || off >= tableOffset) throw Refused{};
    return off;
  }

  // Length of a container or string, and where its content starts.
  std::pair<std::uint64_t, std::uint64_t> length(std::uint64_t at) const {
    const std::uint8_t marker = static_cast<std::uint8_t>(be(at, 1));
    std::uint64_t n = marker & 0x0F;
    std::uint64_t start = at + 1;
    // A low nibble of 15 means that an integer object with the real length follows. The bytes 5F
    // 10 14 describe a string of 20 characters that starts 3 bytes after the marker.
    if (n == 0x0F) {
      const std::uint8_t intMarker = static_cast<std::uint8_t>(be(start, 1));
      if ((intMarker & 0xF0) != 0x10) throw Refused{};
      const unsigned size = 1u << (intMarker & 0x0F);
      if (size > 8) throw Refused{};
      n = be(start + 1, size);
      start += 1 + size;
    }
    return {n, start};
  }

  // Adds the strings below one object to out, depth first. Numbers, dates and raw data are
  // accepted but add nothing.
  void walk(std::uint64_t object, int depth) {
    if (++visits > maxVisits || depth > maxDepth) throw Refused{};
    // Only an object that contains itself is refused. One shared by two branches is walked twice,
    // and each walk counts towards the cap.
    if (std::find(path.begin(), path.end(), object) != path.end()) throw Refused{};
    const std::uint64_t at = offsetOf(object);
    const std::uint8_t marker = static_cast<std::uint8_t>(be(at, 1));
    switch (marker >> 4) {
      case 0x0:
      case 0x1:
      case 0x2:
      case 0x3:
      case 0x4:
      case 0x8:
        return;    // scalars, data, UIDs
      case 0x5: {  // ASCII
        auto [n, start] = length(at);
        if (start > tableOffset || n > tableOffset - start) throw Refused{};
        out.emplace_back(reinterpret_cast<const char*>(b.data() + start), static_cast<std::size_t>(n));
        return;
      }
      case 0x6: {  // UTF-16BE
        auto [n, start] = length(at);
        // Here n counts 16-bit units, so the room is halved instead of doubling n, which could
        // wrap.
        if (start > tableOffset || n > (tableOffset - start) / 2) throw Refused{};
        icu::UnicodeString u;
        // Surrogate pairs join up in the UnicodeString and come out as one UTF-8 character.
        for (std::uint64_t i = 0; i < n; ++i) u.append(static_cast<char16_t>(be(start + 2 * i, 2)));
        std::string s;
        u.toUTF8String(s);
        out.push_back(std::move(s));
        return;
      }
      case 0xA:
      case 0xC:
      case 0xD: {
        const bool dictionary = (marker >> 4) == 0xD;
        auto [n, start] = length(at);
        // A dictionary stores all its key references first, then all its values. With n = 3 and
        // one-byte references, the first value's reference is 3 bytes after the first key's.
        const std::uint64_t refs = dictionary ? 2 * n : n;
        // The test of n against count comes first, so a doubled value that wrapped is never relied
        // on.
        if (n > count || start > tableOffset || refs > (tableOffset - start) / refSize) throw Refused{};
        path.push_back(object);
        if (!dictionary) {
          for (std::uint64_t i = 0; i < n; ++i) walk(be(start + i * refSize, refSize), depth + 1);
        } else {
          // Values by ascending key; keys must be strings.
          std::vector<std::pair<std::string, std::uint64_t>> entries;
          for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint64_t keyObject = be(start + i * refSize, refSize);
            // A copy reads the key so that its text stays out of the collected strings. Its path
            // starts empty, but the depth carries on and the visits are copied back, so both
            // limits still hold.
            Binary keyReader = *this;
            keyReader.out.clear();
            keyReader.path.clear();
            keyReader.walk(keyObject, depth + 1);
            visits = keyReader.visits;
            if (keyReader.out.size() != 1) throw Refused{};
            entries.emplace_back(keyReader.out[0], be(start + (n + i) * refSize, refSize));
          }
          // Sorting by key makes the result independent of the order in the file; equal keys keep
          // their stored order. The keys themselves are not collected.
          std::stable_sort(entries.begin(), entries.end(),
                           [](const auto& x, const auto& y) { return x.first < y.first; });
          for (const auto& e : entries) walk(e.second, depth + 1);
        }
        path.pop_back();
        return;
      }
      default:
        throw Refused{};
    }
  }
};

std::optional<std::vector<std::string>> binary(Bytes b) {
  // The least possible size is the 8-byte header plus the 32-byte trailer, which makes the fixed
  // trailer reads below stay in bounds.
  if (b.size() < 8 + 32 || std::memcmp(b.data(), "bplist0", 7) != 0) return std::nullopt;
  try {
    Binary r;
    r.b = b;
    // The trailer holds the two widths, the object count, the top object and the place of the
    // offset table.
    const std::uint64_t t = b.size() - 32;
    r.offsetSize = b[t + 6];
    r.refSize = b[t + 7];
    r.count = r.be(t + 8, 8);
    const std::uint64_t top = r.be(t + 16, 8);
    r.tableOffset = r.be(t + 24, 8);
    if (r.offsetSize < 1 || r.offsetSize > 8 || r.refSize < 1 || r.refSize > 8) return std::nullopt;
    if (r.count == 0 || r.count > maxObjects || top >= r.count) return std::nullopt;
    // The whole offset table must fit between header and trailer. This divides by offsetSize, so
    // it has to follow the check that the width is at least 1.
    if (r.tableOffset < 8 || r.tableOffset > t || r.count > (t - r.tableOffset) / r.offsetSize) return std::nullopt;
    r.walk(top, 0);
    return r.out;
  } catch (const Refused&) {
    return std::nullopt;
  }
}

// --- XML ---

void collectXML(const XMLElement& e, int depth, std::vector<std::string>& out, std::uint64_t& visits) {
  // visits is shared by the whole recursion, so the cap limits the total number of elements and
  // not one branch.
  if (++visits > maxVisits || depth > maxDepth) throw Refused{};
  const std::string name = e.localName().value_or("");
  if (name == "string") {
    out.push_back(e.allText());
  } else if (name == "array" || name == "plist") {
    for (const auto& c : e.childElements()) collectXML(c, depth + 1, out, visits);
  } else if (name == "dict") {
    std::vector<std::pair<std::string, XMLElement>> entries;
    auto kids = e.childElements();
    for (std::size_t i = 0; i < kids.size(); i += 2) {
      // Children must alternate between key and value; a key left without a value refuses the
      // whole list.
      if (kids[i].localName() != std::optional<std::string>("key") || i + 1 >= kids.size()) throw Refused{};
      entries.emplace_back(kids[i].allText(), kids[i + 1]);
    }
    // Same order as in the binary reader, so both forms of a list give their strings alike.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& entry : entries) collectXML(entry.second, depth + 1, out, visits);
  } else if (name == "integer" || name == "real" || name == "true" || name == "false" || name == "date" ||
             name == "data") {
  } else {
    // An unknown element, or one without a local name, refuses the list instead of being skipped.
    throw Refused{};
  }
}

std::optional<std::vector<std::string>> xml(Bytes b) {
  std::vector<std::uint8_t> owned(b.begin(), b.end());
  // A declaration has to be dealt with before parsing; if the expansion yields no data, the list
  // counts as unreadable.
  if (SafeXML::containsDeclaration(owned)) {
    // The usual DOCTYPE of a property list names an outside DTD: drop it the guarded way.
    auto expansion = SVG::expanding(owned, true);
    if (!expansion || !expansion->data) return std::nullopt;
    owned = std::move(*expansion->data);
  }
  try {
    auto document = SafeXML::parse(owned, "plist");
    auto root = document.rootElement();
    if (!root || root->localName() != std::optional<std::string>("plist")) return std::nullopt;
    std::vector<std::string> out;
    std::uint64_t visits = 0;
    collectXML(*root, 0, out, visits);
    return out;
  } catch (...) {
    // Parser errors end up here as well as Refused, so a damaged document reads as no property
    // list.
    return std::nullopt;
  }
}

// --- the older text form: ( a, b ), { k = v; }, "quoted" or bare words ---

struct Text {
  std::string_view s;
  // Position of the next unread character. It never passes the end of s, and each method leaves it
  // just after what it has read.
  std::size_t p = 0;
  std::uint64_t visits = 0;

  // Skips white space and both comment styles, looping because they may follow each other in any
  // order.
  void space() {
    for (;;) {
      while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r')) ++p;
      if (s.compare(p, 2, "//") == 0) {
        while (p < s.size() && s[p] != '\n') ++p;
      } else if (s.compare(p, 2, "/*") == 0) {
        auto e = s.find("*/", p + 2);
        if (e == std::string_view::npos) throw Refused{};
        p = e + 2;
      } else {
        return;
      }
    }
  }
  static bool bare(char c) {
    // A slash belongs to bare words, so // inside a word is part of it; comments are seen only
    // where space is called.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '/' || c == ':' || c == '.' || c == '-';
  }
  std::string word() {
    if (p < s.size() && s[p] == '"') {
      std::string out;
      ++p;
      while (p < s.size() && s[p] != '"') {
        if (s[p] == '\\' && p + 1 < s.size()) {
          ++p;
          char c = s[p];
          // \n and \t become a line break and a tab; any other escaped character stands for
          // itself, such as \" for a quote.
          out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
          out += s[p];
        }
        ++p;
      }
      if (p >= s.size()) throw Refused{};
      ++p;
      return out;
    }
    std::size_t start = p;
    while (p < s.size() && bare(s[p])) ++p;
    // An empty bare word is refused; without this, stray punctuation would read as an empty
    // string.
    if (p == start) throw Refused{};
    return std::string(s.substr(start, p - start));
  }
  // Strings of one value, in the collecting order.
  void value(int depth, std::vector<std::string>& out) {
    if (++visits > maxVisits || depth > maxDepth) throw Refused{};
    space();
    if (p >= s.size()) throw Refused{};
    if (s[p] == '(') {
      ++p;
      space();
      // The empty list is handled apart because the loop below expects a value first.
      if (p < s.size() && s[p] == ')') {
        ++p;
        return;
      }
      for (;;) {
        value(depth + 1, out);
        space();
        if (p < s.size() && s[p] == ',') {
          ++p;
          space();
          // A comma before the closing bracket is allowed: ( a, b, ) gives a and b.
          if (p < s.size() && s[p] == ')') {
            ++p;
            return;
          }
          continue;
        }
        if (p < s.size() && s[p] == ')') {
          ++p;
          return;
        }
        throw Refused{};
      }
    }
    if (s[p] == '{') {
      ++p;
      // Each entry keeps its strings beside its key, because they can be put in key order only
      // once the dictionary has been read to its end.
      std::vector<std::pair<std::string, std::vector<std::string>>> entries;
      for (;;) {
        space();
        if (p < s.size() && s[p] == '}') {
          ++p;
          break;
        }
        std::string key = word();
        space();
        if (p >= s.size() || s[p] != '=') throw Refused{};
        ++p;
        std::vector<std::string> inner;
        value(depth + 1, inner);
        space();
        // The semicolon is required after every entry, the last one included.
        if (p >= s.size() || s[p] != ';') throw Refused{};
        ++p;
        entries.emplace_back(std::move(key), std::move(inner));
      }
      std::stable_sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
      for (auto& e : entries)
        for (auto& t : e.second) out.push_back(std::move(t));
      return;
    }
    if (s[p] == '<') {  // data
      // Data is skipped up to the closing mark without checking its content, and adds no string.
      auto e = s.find('>', p);
      if (e == std::string_view::npos) throw Refused{};
      p = e + 1;
      return;
    }
    out.push_back(word());
  }
};

std::optional<std::vector<std::string>> text(Bytes b) {
  std::string_view s(reinterpret_cast<const char*>(b.data()), b.size());
  // Only lists and dictionaries count: a bare line of prose is not a property list.
  std::size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || (s[first] != '(' && s[first] != '{')) return std::nullopt;
  try {
    Text t{s};
    std::vector<std::string> out;
    t.value(0, out);
    t.space();
    // The single value must fill the input apart from trailing space and comments, so "(a) b" is
    // not a property list.
    if (t.p != s.size()) return std::nullopt;
    return out;
  } catch (const Refused&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::vector<std::string>> strings(std::span<const std::uint8_t> bytes) {
  // The opening bytes choose the reader, and its answer is final: a broken binary list is not
  // tried as text.
  if (bytes.size() >= 7 && std::memcmp(bytes.data(), "bplist0", 7) == 0) return binary(bytes);
  // Leading white space is skipped only to recognise XML; the readers get all the bytes. Whatever
  // matches no mark goes to text, which returns nullopt for empty input.
  std::size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r')) ++i;
  if (i + 5 <= bytes.size() && std::memcmp(bytes.data() + i, "<?xml", 5) == 0) return xml(bytes);
  if (i + 6 <= bytes.size() && std::memcmp(bytes.data() + i, "<plist", 6) == 0) return xml(bytes);
  if (i + 9 <= bytes.size() && std::memcmp(bytes.data() + i, "<!DOCTYPE", 9) == 0) return xml(bytes);
  return text(bytes);
}

}  // namespace duzadezi::Plist
