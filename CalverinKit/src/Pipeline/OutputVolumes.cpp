/*
 * Turns a produced document into one or more output files that fit an optional byte limit, and
 * builds the file names and readable sizes that go with them. The whole document is assembled
 * first. If it is over the limit, it is divided into page ranges by average page size, and a range
 * that still comes out too large is halved until it fits or is down to one page, which raises
 * VolumeError. Names are a separate step, since the caller passes the volume count to
 * volumeFileNames.
 */
#include <calverin/kit/Pipeline/DocumentPipeline.h>

#include <cmath>
#include <cstdio>
#include <deque>

#include <calverin/platform/Executor.h>
#include <calverin/platform/Uuid.h>

namespace calverin::kit {

std::string formattedByteCount(std::int64_t bytes) {
  // INT64_MIN has no positive counterpart, so negating it would overflow; INT64_MAX is one byte
  // off, which the rounding hides.
  if (bytes < 0) return "-" + formattedByteCount(bytes == INT64_MIN ? INT64_MAX : -bytes);
  if (bytes == 0) return "Zero KB";
  if (bytes == 1) return "1 byte";
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  static const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes);
  // Sizes under 1000 have returned above, so the loop runs at least once and the index reaches 0
  // before it is used.
  int unit = -1;
  while (value >= 1000 && unit < 5) {
    value /= 1000;
    ++unit;
  }
  // Kilobytes whole, megabytes to one decimal, larger units to two; no trailing zeros.
  const int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
  const double scale = std::pow(10.0, decimals);
  double rounded = std::round(value * scale) / scale;
  // Rounding can reach the next unit: 999,600 bytes is 999.6 KB, rounds to 1000 and is shown as "1
  // MB".
  if (rounded >= 1000 && unit < 5) {
    rounded /= 1000;
    ++unit;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
  std::string number(text);
  // Without a decimal point the zeros are significant: stripping them would turn "100" into "1".
  if (number.find('.') != std::string::npos) {
    while (number.back() == '0') number.pop_back();
    if (number.back() == '.') number.pop_back();
  }
  return number + " " + units[unit];
}

// The page index is zero-based; just the message adds one.
DocumentPipeline::VolumeError DocumentPipeline::VolumeError::pageTooLarge(std::int64_t page, std::int64_t bytes,
                                                                          std::int64_t limit) {
  const std::string message = "Page " + std::to_string(page + 1) + " alone is " + formattedByteCount(bytes) + ", " +
                              "over the " + formattedByteCount(limit) + " " +
                              "limit. Nothing was split or truncated. Choose black and white (1-bit) or a " +
                              "lower resolution, and export again.";
  return VolumeError(page, bytes, limit, message);
}

namespace {

// Counted in bytes, not characters.
constexpr std::size_t longestName = 255;

// Bytes of `text` that fit in `size` without splitting a UTF-8 sequence.
std::string cutTo(std::string text, std::size_t size) {
  // This return also keeps text[size] in range below. That is the first byte dropped: while it
  // continues a sequence the cut moves back, so a two-byte character cut to 1 leaves nothing.
  if (text.size() <= size) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  text.resize(size);
  return text;
}

// Separators, NUL and control characters dropped, leading dots removed.
std::string cleaned(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  // Unsigned, because bytes of 0x80 and up could otherwise be negative, compare below 0x20 and be
  // dropped from UTF-8 names.
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) continue;
    out.push_back(static_cast<char>(c));
  }
  const auto first = out.find_first_not_of('.');
  return first == std::string::npos ? std::string() : out.substr(first);
}

std::pair<std::string, std::string> stemAndExtension(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// stem + suffix within the longest name; the stem gives way so the suffix survives.
std::string fitted(const std::string& stem, const std::string& suffix) {
  // Keeps the unsigned subtraction below from wrapping.
  if (suffix.size() >= longestName) return cutTo(stem + suffix, longestName);
  return cutTo(stem, longestName - suffix.size()) + suffix;
}

}  // namespace

std::string DocumentPipeline::safeFileName(const std::string& name) {
  std::string out = cleaned(name);
  if (out.empty()) return "output";
  if (out.size() <= longestName) return out;
  const auto [stem, extension] = stemAndExtension(out);
  // An ending of more than 16 bytes is cut like the rest of the name instead of being preserved.
  return extension.empty() || extension.size() > 16 ? cutTo(out, longestName) : fitted(stem, "." + extension);
}

std::vector<std::string> DocumentPipeline::volumeFileNames(const std::string& name, std::int64_t count) {
  if (count < 2) return {safeFileName(name)};
  std::string safe = cleaned(name);
  if (safe.empty()) safe = "output";
  const auto [stem, extension] = stemAndExtension(safe);
  std::vector<std::string> names;
  for (std::int64_t i = 1; i <= count; ++i) {
    std::string suffix = " part " + std::to_string(i) + " of " + std::to_string(count);
    if (!extension.empty()) suffix += "." + extension;
    names.push_back(fitted(stem, suffix));
  }
  return names;
}

std::vector<DocumentPipeline::Output> DocumentPipeline::volumes(Production production,
                                                                std::optional<std::int64_t> limit,
                                                                const std::string& documentID,
                                                                std::stop_token stop) const {
  const std::size_t n = production.pages.size();
  const PageRange all{0, n};
  // With no limit the pages are needed only once, so assembleOnce may consume the builder. The
  // limited path uses assemble, which leaves the production intact for slicing again.
  if (!limit) {
    AssembledFile whole = assembleOnce(production);
    return {finish(production, std::move(whole), all, documentID)};
  }
  AssembledFile whole = assemble(production, all);
  const auto wholeSize = static_cast<std::int64_t>(whole.data.size());
  if (*limit >= wholeSize) {
    // The file holds every page now: their encodings go before the file is read back.
    production.builder.encoded = {};
    return {finish(production, std::move(whole), all, documentID)};
  }
  whole = {};

  // Aims at 90% of the limit, as pages differ in size: 10 pages totalling 100 MB under a 30 MB
  // limit give 2.7, so 2 pages per volume.
  const double average = static_cast<double>(wholeSize) / static_cast<double>(std::max<std::size_t>(n, 1));
  const double perVolume = std::trunc(static_cast<double>(*limit) * 0.9 / average);
  const std::size_t pagesPerVolume =
      perVolume >= 1 ? static_cast<std::size_t>(std::min(perVolume, static_cast<double>(n))) : 1;
  std::deque<PageRange> work;
  for (std::size_t lo = 0; lo < n; lo += pagesPerVolume) work.push_back({lo, std::min(n, lo + pagesPerVolume)});

  std::vector<Output> outputs;
  while (!work.empty()) {
    if (stop.stop_requested()) throw platform::CancellationError();
    const PageRange range = work.front();
    work.pop_front();
    AssembledFile file = assemble(production, range);
    const auto size = static_cast<std::int64_t>(file.data.size());
    if (*limit >= size) {
      // Each volume gets its own random ID; the caller's documentID is used only for an undivided
      // file.
      outputs.push_back(finish(production, std::move(file), range, platform::Uuid::random().toString()));
    } else if (range.count() > 1) {
      // The upper half is pushed first so the lower is taken next, keeping outputs in page order:
      // pages 4 to 6 become 4, then 5 to 6.
      const std::size_t mid = range.lower + (range.upper - range.lower) / 2;
      work.push_front({mid, range.upper});
      work.push_front({range.lower, mid});
    } else {
      // Throwing discards the volumes already finished, so the caller gets the full set or none.
      throw VolumeError::pageTooLarge(static_cast<std::int64_t>(range.lower), size, *limit);
    }
  }
  return outputs;
}

}  // namespace calverin::kit
