// Entity expansion for SVG pictures that carry a document type declaration.
// Values may hold no references, a reference must close within 65 bytes, and
// growth and total size are capped, so nothing can expand out of bounds.

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "calverin/platform/Text.h"
#include "duzadezi/XML/SVGExpansion.h"

namespace duzadezi::SVG {

namespace {

// A cursor over bytes it does not own, so the buffer must outlive it. `name` and `quoted` leave
// `p` where it was when they find nothing, which lets the caller test the result and give up.
struct Reader {
  ByteView b;
  std::size_t p = 0;

  bool atEnd() const { return p >= b.size(); }
  bool starts(std::string_view s) const {
    return p + s.size() <= b.size() && std::memcmp(b.data() + p, s.data(), s.size()) == 0;
  }
  // False past the end, so `skipSpace` stops there and callers may ask about a position ahead of
  // `p` without a bounds check.
  bool isSpace(std::size_t at) const {
    if (at >= b.size()) return false;
    std::uint8_t c = b[at];
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  }
  void skipSpace() {
    while (isSpace(p)) ++p;
  }
  std::string name() {
    auto first = [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    auto next = [&](std::uint8_t c) { return first(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };
    std::size_t start = p;
    if (p < b.size() && first(b[p])) {
      ++p;
      while (p < b.size() && next(b[p])) ++p;
    }
    return std::string(reinterpret_cast<const char*>(b.data()) + start, p - start);
  }
  std::optional<std::string> quoted() {
    if (atEnd() || (b[p] != '"' && b[p] != '\'')) return std::nullopt;
    std::uint8_t q = b[p];
    std::size_t start = p + 1, end = start;
    while (end < b.size() && b[end] != q) ++end;
    if (end >= b.size()) return std::nullopt;
    p = end + 1;
    return std::string(reinterpret_cast<const char*>(b.data()) + start, end - start);
  }
};

std::size_t findFrom(ByteView b, std::size_t from, std::string_view s) {
  // The first test keeps the subtraction in the second from wrapping below zero.
  if (from >= b.size() || s.size() > b.size() - from) return std::string_view::npos;
  const void* hit = memmem(b.data() + from, b.size() - from, s.data(), s.size());
  if (hit == nullptr) return std::string_view::npos;
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - b.data());
}

using Entities = std::map<std::string, std::string, std::less<>>;

// Counts, and with an output writes, the bytes from `from` on with declared
// references replaced; sections are copied as they are.
std::int64_t substitute(ByteView b, std::size_t from, const Entities& entities, Bytes* out) {
  std::int64_t count = 0;
  auto copy = [&](std::size_t start, std::size_t end) {
    count += static_cast<std::int64_t>(end - start);
    if (out != nullptr)
      out->insert(out->end(), b.begin() + static_cast<std::ptrdiff_t>(start),
                  b.begin() + static_cast<std::ptrdiff_t>(end));
  };
  std::size_t i = from;
  const std::size_t n = b.size();
  // Next "<" and "&" at or after a position, found with memchr and reused until passed.
  std::size_t nextLt = 0, nextAmp = 0;
  bool ltKnown = false, ampKnown = false;
  auto nextOf = [&](std::uint8_t c, std::size_t at, std::size_t& pos, bool& known) {
    // A position found earlier serves until the scan passes it, and `n` records that no such byte
    // is left. The remaining input is thus not searched again at each step.
    if (!known || pos < at) {
      const void* hit = at >= n ? nullptr : std::memchr(b.data() + at, c, n - at);
      pos = hit == nullptr ? n : static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - b.data());
      known = true;
    }
    return pos;
  };
  auto starts = [&](std::string_view s) {
    return i + s.size() <= n && std::memcmp(b.data() + i, s.data(), s.size()) == 0;
  };
  while (i < n) {
    std::string_view close;
    if (starts("<![CDATA["))
      close = "]]>";
    else if (starts("<!--"))
      close = "-->";
    else if (starts("<?"))
      close = "?>";
    if (!close.empty()) {
      std::size_t end = findFrom(b, i + 2, close);
      // A section that is not closed runs to the end of the input and is copied whole.
      end = end == std::string_view::npos ? n : end + close.size();
      copy(i, end);
      i = end;
      continue;
    }
    if (b[i] == '&') {
      // The semicolon may sit at `i + 65` at the latest, which leaves room for a name of 64 bytes.
      std::size_t limit = std::min(n, i + 66);
      std::size_t semi = i + 1;
      while (semi < limit && b[semi] != ';') ++semi;
      if (semi < limit) {
        std::string_view name(reinterpret_cast<const char*>(b.data()) + i + 1, semi - i - 1);
        auto it = entities.find(name);
        if (it != entities.end()) {
          count += static_cast<std::int64_t>(it->second.size());
          if (out != nullptr) out->insert(out->end(), it->second.begin(), it->second.end());
          // The scan goes on after the semicolon, so an inserted value is not itself searched for
          // references.
          i = semi + 1;
          continue;
        }
      }
      // Not a declared reference: only the `&` is copied here and the rest follows as plain text,
      // so `&amp;` comes out unchanged.
      copy(i, i + 1);
      ++i;
      continue;
    }
    // This byte is neither "&" nor the start of a section: copy up to the next candidate.
    std::size_t end = std::min(nextOf('<', i + 1, nextLt, ltKnown), nextOf('&', i + 1, nextAmp, ampKnown));
    copy(i, end);
    i = end;
  }
  return count;
}

}  // namespace

bool readsAsXML(ByteView bytes) noexcept {
  std::size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r')) ++i;
  return i < bytes.size() && bytes[i] == '<';
}

// Returns nothing both when there is no document type declaration and when one is refused. The
// growth is reported either way `build` is set; the expanded bytes are made only with it.
std::optional<Expansion> expanding(ByteView bytes, bool build) {
  if (!calverin::platform::text::isValidUtf8(bytes)) return std::nullopt;
  const std::size_t declaration = findFrom(bytes, 0, "<!DOCTYPE");
  if (declaration == std::string_view::npos) return std::nullopt;
  Reader r{bytes, declaration + 9};
  r.skipSpace();
  if (r.name().empty()) return std::nullopt;
  r.skipSpace();
  // A public identifier needs two quoted strings, a system one needs one. They are read past and
  // dropped; nothing is loaded from them.
  if (r.starts("PUBLIC")) {
    r.p += 6;
    r.skipSpace();
    if (!r.quoted()) return std::nullopt;
    r.skipSpace();
    if (!r.quoted()) return std::nullopt;
  } else if (r.starts("SYSTEM")) {
    r.p += 6;
    r.skipSpace();
    if (!r.quoted()) return std::nullopt;
  }
  r.skipSpace();
  Entities entities;
  if (r.starts("[")) {
    ++r.p;
    for (;;) {
      r.skipSpace();
      if (r.atEnd()) return std::nullopt;
      if (r.starts("]")) {
        ++r.p;
        r.skipSpace();
        break;
      }
      // Any other kind of declaration, or a comment, refuses the whole input. So do parameter
      // entities, whose `%` yields an empty name, and external ones, which have a keyword where
      // the quoted value must be.
      if (!r.starts("<!ENTITY") || !r.isSpace(r.p + 8)) return std::nullopt;
      r.p += 8;
      r.skipSpace();
      std::string name = r.name();
      if (name.empty() || !r.isSpace(r.p)) return std::nullopt;
      r.skipSpace();
      std::optional<std::string> value = r.quoted();
      if (!value) return std::nullopt;
      r.skipSpace();
      if (!r.starts(">")) return std::nullopt;
      ++r.p;
      if (name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot") return std::nullopt;
      // Without `&` and `%` a value cannot refer to another entity, so one pass is enough. Without
      // `<` and quotes it cannot open a tag or end the attribute value it is put into.
      if (value->find_first_of("&%<\"'") != std::string::npos) return std::nullopt;
      entities.emplace(std::move(name), std::move(*value));  // the first declaration stays
    }
  }
  if (!r.starts(">")) return std::nullopt;
  ++r.p;

  // A counting pass comes first, so both caps are checked before memory is set aside for the
  // output.
  const std::int64_t rest = substitute(bytes, r.p, entities, nullptr);
  const std::int64_t expanded = static_cast<std::int64_t>(declaration) + rest;
  // The declaration itself is left out, so growth can be negative. In 200 bytes with the
  // declaration from 40 to 100, one `&a;` worth 30 bytes makes the rest 100 - 3 + 30 = 127, the
  // expanded size 167 and the growth -33.
  const std::int64_t growth = expanded - static_cast<std::int64_t>(bytes.size());
  if (growth > maxGrowth || expanded > maxExpandedSize) return std::nullopt;
  Expansion result{growth, std::nullopt};
  if (build) {
    Bytes data;
    data.reserve(static_cast<std::size_t>(expanded));
    // What stands before the declaration is copied untouched; references are replaced only after
    // it, as in the count.
    data.insert(data.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(declaration));
    substitute(bytes, r.p, entities, &data);
    result.data = std::move(data);
  }
  return result;
}

}  // namespace duzadezi::SVG
