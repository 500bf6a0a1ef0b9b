/*
 * Derives a short report identifier from the digests of the output files. hexPart removes any
 * prefix from a digest, one make overload turns the digest into characters, and the other chooses
 * which digest represents the report. The result depends on nothing but the digests and their
 * order, so the same report gives the same identifier.
 */
#include <calverin/kit/Evidence/ReportID.h>

#include <calverin/platform/AsciiText.h>
#include <calverin/platform/Crypto.h>
#include <calverin/platform/Text.h>

#include <vector>

namespace calverin::kit::ReportID {

// Returns the last non-empty part between colons: "sha256:ab12" gives "ab12" and "sha256:" gives
// "sha256". Text without such a part, like ":", is returned whole.
std::string hexPart(std::string_view digest) {
  std::string_view last;
  bool found = false;
  std::size_t start = 0;
  while (start <= digest.size()) {
    std::size_t colon = digest.find(':', start);
    if (colon == std::string_view::npos) colon = digest.size();
    if (colon > start) {
      last = digest.substr(start, colon - start);
      found = true;
    }
    start = colon + 1;
  }
  return std::string(found ? last : digest);
}

std::string make(std::string_view digest) {
  const std::string h = hexPart(digest);
  std::vector<int> bytes;
  for (std::size_t i = 0; i < 12; i += 2) {
    // Pairs that are missing or not hexadecimal are skipped, so fewer than six bytes leads to the
    // fallback below.
    if (i + 1 >= h.size()) continue;
    const int hi = platform::text::hexDigitValue(static_cast<unsigned char>(h[i]));
    const int lo = platform::text::hexDigitValue(static_cast<unsigned char>(h[i + 1]));
    if (hi < 0 || lo < 0) continue;
    bytes.push_back(hi * 16 + lo);
  }
  std::string id(prefix);
  if (bytes.size() == 6) {
    for (int i = 0; i < 6; ++i) {
      if (i == 4) id.push_back('-');
      // The byte 2a is 42, and 42 % 31 is 11, so it picks alphabet[11]. The hyphen comes after the
      // fourth character.
      id.push_back(alphabet[static_cast<std::size_t>(bytes[static_cast<std::size_t>(i)] % 31)]);
    }
    return id;
  }
  // The fallback takes up to four characters; cut at a character boundary so UTF-8 stays whole.
  std::size_t cut = 0;
  int characters = 0;
  while (cut < h.size() && characters < 4) {
    ++cut;
    while (cut < h.size() && (static_cast<unsigned char>(h[cut]) & 0xC0) == 0x80) ++cut;
    ++characters;
  }
  return id + platform::text::uppercase(std::string_view(h).substr(0, cut));
}

std::optional<std::string> make(const RedactionReportV3& report) {
  if (report.documents.empty()) return std::nullopt;
  // A single document's digest is used directly, without another hash, so the identifier can be
  // derived from that file's digest alone.
  if (report.documents.size() == 1) return make(hexPart(report.documents.front().outputSHA256));
  std::string joined;
  for (std::size_t i = 0; i < report.documents.size(); ++i) {
    // The separator keeps the boundaries between digests in the hashed text.
    if (i > 0) joined.push_back('\n');
    joined += hexPart(report.documents[i].outputSHA256);
  }
  const auto digest =
      platform::crypto::sha256(platform::ByteView(reinterpret_cast<const std::uint8_t*>(joined.data()), joined.size()));
  return make(platform::hexEncode(digest));
}

}  // namespace calverin::kit::ReportID
