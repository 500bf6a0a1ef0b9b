#include <calverin/detect/Utilities/SignedJSON.h>

#include <algorithm>
#include <cstddef>

namespace calverin::detect {
namespace {

using Bytes = std::span<const std::uint8_t>;

struct Cut {
  std::size_t begin;  // first byte removed
  std::size_t end;    // first byte kept after the cut
};

// Position just after the closing quote of the string whose opening quote is at `quote`.
std::optional<std::size_t> endOfString(Bytes d, std::size_t quote) {
  std::size_t i = quote + 1;
  while (i < d.size()) {
    if (d[i] == '\\') {
      i += 2;
    } else if (d[i] == '"') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return std::nullopt;
}

// Where the value that starts at `start` ends: just after a string or a closed container, or at
// the comma or closing bracket that follows a scalar.
std::optional<std::size_t> endOfValue(Bytes d, std::size_t start) {
  if (start >= d.size()) return std::nullopt;
  if (d[start] == '"') return endOfString(d, start);
  std::size_t depth = 0;
  std::size_t i = start;
  while (i < d.size()) {
    const std::uint8_t c = d[i];
    if (c == '"') {
      auto after = endOfString(d, i);
      if (!after) return std::nullopt;
      i = *after;
      continue;
    }
    if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (depth == 0) return i;
      if (depth == 1) return i + 1;
      --depth;
    } else if (c == ',' && depth == 0) {
      return i;
    }
    ++i;
  }
  return std::nullopt;
}

std::optional<Cut> findCut(std::string_view name, Bytes d) {
  const std::size_t n = d.size();
  if (n < 2 || d[0] != '{' || d[n - 1] != '}' || n == 2) return std::nullopt;

  std::size_t pos = 1;
  while (true) {
    if (pos >= n || d[pos] != '"') return std::nullopt;
    // The key, escapes left as written.
    std::size_t k = pos + 1;
    while (k < n && d[k] != '"') k += (d[k] == '\\') ? 2 : 1;
    if (k >= n) return std::nullopt;
    const std::size_t colon = k + 1;
    if (colon >= n || d[colon] != ':') return std::nullopt;
    auto valueEnd = endOfValue(d, colon + 1);
    // A value that ends with the data's last byte leaves the object unclosed.
    if (!valueEnd || *valueEnd >= n) return std::nullopt;
    const std::size_t end = *valueEnd;

    const Bytes key = d.subspan(pos + 1, k - pos - 1);
    const bool same = key.size() == name.size() &&
                      std::equal(key.begin(), key.end(), name.begin(), name.end(),
                                 [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    if (same) {
      if (d[end] == ',') return Cut{pos, end + 1};
      if (d[pos - 1] == ',') return Cut{pos - 1, end};
      return Cut{pos, end};
    }
    if (d[end] != ',' || end + 1 >= n - 1) return std::nullopt;
    pos = end + 1;
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> SignedJSON::withoutMember(std::string_view name,
                                                                   std::span<const std::uint8_t> json) {
  auto cut = findCut(name, json);
  if (!cut) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(json.size() - (cut->end - cut->begin));
  out.insert(out.end(), json.begin(), json.begin() + static_cast<std::ptrdiff_t>(cut->begin));
  out.insert(out.end(), json.begin() + static_cast<std::ptrdiff_t>(cut->end), json.end());
  return out;
}

std::optional<std::string> SignedJSON::withoutMember(std::string_view name, std::string_view json) {
  const Bytes bytes(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
  auto cut = findCut(name, bytes);
  if (!cut) return std::nullopt;
  std::string out;
  out.reserve(json.size() - (cut->end - cut->begin));
  out.append(json.substr(0, cut->begin));
  out.append(json.substr(cut->end));
  return out;
}

}  // namespace calverin::detect
