/*
 * Counts how often a byte pattern occurs in a buffer, without copying the buffer.
 */
#include <calverin/kit/Audit/PDFContainerReader.h>

#include <algorithm>
#include <functional>

namespace calverin::kit::PDFContainerReader {

std::size_t occurrences(std::string_view of, std::span<const std::uint8_t> in) noexcept {
  // An empty pattern counts as zero occurrences.
  if (of.empty() || in.size() < of.size()) return 0;
  const std::boyer_moore_horspool_searcher searcher(of.begin(), of.end());
  const char* begin = reinterpret_cast<const char*>(in.data());
  const char* end = begin + in.size();
  std::size_t count = 0;
  for (const char* at = begin;;) {
    const auto [first, last] = searcher(at, end);
    if (first == end) break;
    ++count;
    // The search resumes after the whole match, so matches do not overlap: "aa" occurs once in
    // "aaa".
    at = last;
  }
  return count;
}

}  // namespace calverin::kit::PDFContainerReader
