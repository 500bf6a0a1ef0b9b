/*
 * Looks for canary strings in a block of bytes, first as it stands and then in the inflated output
 * of the streams in it. patternsOf turns a canary into several byte forms; scan looks for them in
 * the raw data and hands them to a new StreamSearch for each stream, which is fed piece by piece
 * while the stream inflates. A stream that looks compressed but cannot be decoded becomes a
 * finding for each canary, so it does not pass as a stream without hits.
 */
#include <calverin/kit/Audit/CanaryScanner.h>

#include <calverin/pdfsyntax/Inflate.h>
#include <calverin/pdfsyntax/Limits.h>
#include <calverin/platform/Crypto.h>
#include <calverin/platform/Text.h>

#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

namespace calverin::kit::CanaryScanner {

namespace {

struct Pattern {
  std::size_t canary;
  const char* encoding;
  std::string bytes;
};

// Gives each canary five patterns. For "12" they are 31 32 as utf8, 00 31 00 32 as utf16be, 31 00
// 32 00 as utf16le, and the text 3132 for both hex forms, so a hex hit without letters is reported
// twice.
std::vector<Pattern> patternsOf(const std::vector<std::string>& canaries) {
  std::vector<Pattern> patterns;
  for (std::size_t c = 0; c < canaries.size(); ++c) {
    const std::string& utf8 = canaries[c];
    const icu::UnicodeString utf16 = platform::text::toUtf16(utf8);
    std::string be, le;
    for (int32_t i = 0; i < utf16.length(); ++i) {
      const char16_t unit = utf16.charAt(i);
      be += static_cast<char>(unit >> 8);
      be += static_cast<char>(unit & 0xFF);
      le += static_cast<char>(unit & 0xFF);
      le += static_cast<char>(unit >> 8);
    }
    const platform::ByteView utf8Bytes(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
    std::string hex = platform::hexEncode(utf8Bytes);
    std::string hexUpper = platform::hexEncode(utf8Bytes, platform::HexDigits::upper);
    patterns.push_back({c, "utf8", utf8});
    patterns.push_back({c, "utf16be", std::move(be)});
    patterns.push_back({c, "utf16le", std::move(le)});
    patterns.push_back({c, "hex", std::move(hex)});
    patterns.push_back({c, "hexUpper", std::move(hexUpper)});
  }
  return patterns;
}

std::optional<std::size_t> firstOccurrence(std::span<const std::uint8_t> haystack, const std::string& needle) {
  // An empty canary has no bytes to find; it matches nothing rather than everything.
  if (needle.empty() || haystack.size() < needle.size()) return std::nullopt;
  const void* hit = memmem(haystack.data(), haystack.size(), needle.data(), needle.size());
  if (!hit) return std::nullopt;
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - haystack.data());
}

std::size_t findBytes(std::span<const std::uint8_t> data, std::string_view needle, std::size_t from) {
  // Also keeps the subtraction below from wrapping. The result counts from the start of data, not
  // from `from`.
  if (from >= data.size()) return std::string_view::npos;
  const void* hit = memmem(data.data() + from, data.size() - from, needle.data(), needle.size());
  return hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data.data()) : std::string_view::npos;
}

// Searches one stream's output as it arrives: every pattern not yet found is looked for in the
// piece joined to the tail of what came before, so a match across two pieces is not missed.
class StreamSearch {
public:
  explicit StreamSearch(const std::vector<Pattern>& patterns) : patterns_(patterns), found_(patterns.size()) {
    for (const auto& p : patterns) longest_ = std::max(longest_, p.bytes.size());
  }

  // For the canary "AB" the longest pattern has 4 bytes, so 3 are kept. After the piece "xxxxA"
  // the window is "xxA" and windowStart_ is 2; the piece "Bx" makes it "xxABx", the hit lies at 2
  // and is recorded as 4, its place in the whole output.
  void add(std::span<const std::uint8_t> piece) {
    window_.insert(window_.end(), piece.begin(), piece.end());
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
      if (found_[i]) continue;
      if (const auto at = firstOccurrence(window_, patterns_[i].bytes)) found_[i] = windowStart_ + *at;
    }
    // Keep only what a later match could still start in.
    const std::size_t keep = longest_ > 0 ? longest_ - 1 : 0;
    if (window_.size() > keep) {
      const std::size_t drop = window_.size() - keep;
      window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(drop));
      windowStart_ += drop;
    }
  }

  // In canary order, then encoding order (the patterns' order).
  void appendFindings(const std::vector<std::string>& canaries, std::vector<Finding>& out) const {
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
      if (found_[i])
        out.push_back(
            {canaries[patterns_[i].canary], patterns_[i].encoding, static_cast<std::int64_t>(*found_[i]), true});
    }
  }

private:
  const std::vector<Pattern>& patterns_;
  std::vector<std::optional<std::uint64_t>> found_;
  std::vector<std::uint8_t> window_;
  std::uint64_t windowStart_ = 0;
  std::size_t longest_ = 0;
};

// Streams that are not compressed need no finding of their own, as the raw search has read their
// bytes already.
enum class Outcome { inflated, notCompressed, undecodable };

}  // namespace

// A zlib header names method 8 in its low four bits, a window of at most 32 KB, and is a multiple
// of 31 when read as a 16-bit number: 78 9C is 30876, or 31 × 996.
bool hasZlibHeader(std::span<const std::uint8_t> data) noexcept {
  if (data.size() < 2) return false;
  const unsigned first = data[0], second = data[1];
  return (first & 0x80) == 0 && (first & 0x0F) == 8 && (first * 256 + second) % 31 == 0;
}

// Offsets count from the start of the data, except for a hit inside a stream, where they count in
// the inflated output.
std::string Finding::description() const {
  if (isUndecodableStream())
    return canary + " cannot be ruled out: the stream at " + std::to_string(offset) + " is an " + encoding;
  return canary + " found as " + encoding + " at " + std::to_string(offset) + (insideStream ? " inside a stream" : "");
}

std::vector<Finding> scan(const std::vector<std::string>& canaries, std::span<const std::uint8_t> data) {
  // Without canaries every finding would be per canary: there is nothing to report.
  if (canaries.empty()) return {};
  const auto patterns = patternsOf(canaries);
  std::vector<Finding> raw, inStreams;
  std::vector<std::pair<std::int64_t, std::string>> undecodable;  // data offset, failure

  for (const auto& p : patterns) {
    if (const auto at = firstOccurrence(data, p.bytes))
      raw.push_back({canaries[p.canary], p.encoding, static_cast<std::int64_t>(*at), false});
  }

  const std::uint64_t limit = pdf::Limits::standard().contentDecoded;
  std::size_t position = 0;
  for (;;) {
    const std::size_t keyword = findBytes(data, "stream", position);
    if (keyword == std::string_view::npos) break;
    std::size_t start = keyword + 6;
    const std::size_t end = findBytes(data, "endstream", start);
    if (end == std::string_view::npos) break;
    // Steps over the whole of endstream, whose own last six letters would otherwise be taken for
    // the next stream.
    position = end + 9;
    // The line end after the keyword is no part of the stream; the bounds keep an empty stream
    // from running past its end.
    if (start < end && data[start] == '\r') ++start;
    if (start < end && data[start] == '\n') ++start;
    const auto stream = data.subspan(start, end - start);

    StreamSearch search(patterns);
    pdf::Fuel fuel(stream.size() + limit);
    Outcome outcome = Outcome::inflated;
    std::string failure;
    try {
      pdf::Inflate::inflateInPieces(stream, limit, fuel, [&](pdf::ByteSpan piece) { search.add(piece); });
    } catch (const pdf::InflateError& e) {
      using Case = pdf::InflateError::Case;
      // No output at all, or corrupt data without a zlib header, counts as plain content. A
      // corrupt stream with the header, or one that breaks off after some output, is undecodable.
      if (e.kind() == Case::truncated && e.after() == 0)
        outcome = Outcome::notCompressed;
      else if (e.kind() == Case::corrupt && !hasZlibHeader(stream))
        outcome = Outcome::notCompressed;
      else
        outcome = Outcome::undecodable;
      failure = e.what();
      if (e.kind() == Case::truncated) failure = "truncated after " + std::to_string(e.after()) + " bytes";
    } catch (const std::bad_alloc&) {
      outcome = Outcome::undecodable;
      failure = "out of memory";
    }
    if (outcome == Outcome::inflated)
      search.appendFindings(canaries, inStreams);
    else if (outcome == Outcome::undecodable)
      undecodable.emplace_back(static_cast<std::int64_t>(start), failure);
  }

  std::vector<Finding> findings = std::move(raw);
  findings.insert(findings.end(), inStreams.begin(), inStreams.end());
  for (const auto& [offset, failure] : undecodable) {
    // Two canaries and three undecodable streams give six findings.
    for (const auto& canary : canaries)
      findings.push_back({canary, std::string(undecodableStream) + " (" + failure + ")", offset, true});
  }
  return findings;
}

}  // namespace calverin::kit::CanaryScanner
