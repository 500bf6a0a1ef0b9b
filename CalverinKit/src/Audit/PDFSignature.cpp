/*
 * Signs a PDF by appending an incremental update, and reads a signature back out of a signed file.
 * sign finds the catalog and first page by text search, appends changed copies of both plus a
 * widget and a signature object, and then fills two fixed-width placeholders in place. The order
 * matters: the byte range is written first because the signature covers it, and the signature goes
 * last into the gap the range leaves out. byteRange and signatureContents take the opposite path,
 * from the range to the gap to the decoded DER. Files whose structure the text search cannot
 * follow are refused with Failure::unreadable.
 */
#include <calverin/kit/Audit/PDFSignature.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <string_view>

#include <calverin/platform/AsciiText.h>
#include <calverin/platform/Crypto.h>

namespace calverin::kit::PDFSignature {

namespace {

constexpr std::size_t npos = std::string_view::npos;
// Two hex digits hold one byte, so this is the largest signature in bytes that the placeholder can
// take.
constexpr std::size_t maxSignature = contentsDigits / 2;
// Page trees deeper than this are not descended: no first page.
constexpr int maxTreeDepth = 64;

bool isSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

std::optional<std::int64_t> decimal(std::string_view digits) {
  // Eighteen digits stay below the limit of a signed 64-bit integer, so the multiplication below
  // cannot overflow. Longer runs give no value.
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  std::int64_t v = 0;
  for (char c : digits) {
    if (!isDigit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The number after the first `key` that is followed by white space and digits.
std::optional<std::int64_t> numberAfter(std::string_view text, std::string_view key) {
  for (auto at = text.find(key); at != npos; at = text.find(key, at + 1)) {
    std::size_t i = at + key.size();
    const std::size_t spaces = i;
    while (i < text.size() && isSpace(text[i])) ++i;
    // White space is required after the key, so a longer key that merely begins with it is passed
    // over and the search goes on.
    if (i == spaces) continue;
    const std::size_t digits = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i == digits) continue;
    // In "/Root 1 0 R" this reads the object number 1 and leaves the generation unread. A run too
    // long for decimal ends the search with no value.
    return decimal(text.substr(digits, i - digits));
  }
  return std::nullopt;
}

// The first object number of "/Kids [ n …".
std::optional<std::int64_t> firstKid(std::string_view dict) {
  for (auto at = dict.find("/Kids"); at != npos; at = dict.find("/Kids", at + 1)) {
    std::size_t i = at + 5;
    while (i < dict.size() && isSpace(dict[i])) ++i;
    // White space before and after the bracket is optional here, so "/Kids[3 0 R 7 0 R]" and
    // "/Kids [ 3 0 R ]" both give 3.
    if (i >= dict.size() || dict[i] != '[') continue;
    ++i;
    while (i < dict.size() && isSpace(dict[i])) ++i;
    const std::size_t digits = i;
    while (i < dict.size() && isDigit(dict[i])) ++i;
    if (i == digits) continue;
    return decimal(dict.substr(digits, i - digits));
  }
  return std::nullopt;
}

// Returns the name without its slash: "/Type /Page" and "/Type/Page" both give "Page", and a tree
// node gives "Pages". The result is empty when there is no /Type.
std::string typeOf(std::string_view dict) {
  const auto at = dict.find("/Type");
  if (at == npos) return {};
  std::size_t i = at + 5;
  while (i < dict.size() && (isSpace(dict[i]) || dict[i] == '/')) ++i;
  const std::size_t start = i;
  while (i < dict.size() && (std::isalnum(static_cast<unsigned char>(dict[i])))) ++i;
  return std::string(dict.substr(start, i - start));
}

std::string trimmed(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && isSpace(s[a])) ++a;
  while (b > a && isSpace(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

// The newest definition of object n: a plain dictionary, no stream.
std::string objectDictionary(std::string_view text, std::int64_t n) {
  // The leading line feed keeps a search for object 3 from matching inside "13 0 obj". Only
  // generation 0 is looked for.
  const std::string header = "\n" + std::to_string(n) + " 0 obj";
  // Incremental updates are appended, so the last match is the current definition.
  const auto at = text.rfind(header);
  if (at == npos) throw Failure::unreadable("object " + std::to_string(n));
  const std::size_t body = at + header.size();
  const auto end = text.find("endobj", body);
  if (end == npos) throw Failure::unreadable("object " + std::to_string(n));
  std::string dict = trimmed(text.substr(body, end - body));
  // sign adds keys by cutting off the closing ">>", so the body must really end in it.
  if (!dict.starts_with("<<") || !dict.ends_with(">>") || dict.find("stream") != std::string::npos)
    throw Failure::unreadable("object " + std::to_string(n) + " is not a plain dictionary");
  return dict;
}

std::string signingDigits(std::chrono::system_clock::time_point at) {
  // Rounding down before the conversion settles fractions of a second the same way for times
  // before the epoch. The digits are in UTC, and the caller adds the "D:" prefix and the "Z".
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(at));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  std::snprintf(out, sizeof out, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return out;
}

std::string_view view(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The length of the DER element at `at`, or nothing when it is malformed or runs past the end.
std::optional<std::size_t> derLength(std::span<const std::uint8_t> d, std::size_t at, int depth) {
  // The depth limit bounds the recursion that nested indefinite lengths cause. Two bytes, a tag
  // and a first length byte, must be present.
  if (depth > 64 || at + 2 > d.size()) return std::nullopt;
  std::size_t i = at + 1;
  const std::uint8_t first = d[i++];
  if (first < 0x80) {
    if (first > d.size() - i) return std::nullopt;
    // Short form: the byte is the content length. For 30 03 followed by three bytes the result is
    // 5, header included.
    return i + first - at;
  }
  if (first >= 0x81 && first <= 0x84) {
    // Long form: the low bits say how many length bytes follow. For 30 82 01 00 the content is 256
    // bytes and the result is 260.
    const std::size_t bytes = first - 0x80;
    if (bytes > d.size() - i) return std::nullopt;
    std::uint64_t length = 0;
    for (std::size_t k = 0; k < bytes; ++k) length = length << 8 | d[i++];
    // Comparing with what remains, instead of adding to i first, avoids an overflow on a huge
    // length.
    if (length > d.size() - i) return std::nullopt;
    return i + static_cast<std::size_t>(length) - at;
  }
  if (first == 0x80) {
    // Indefinite length: nested elements until the two zero bytes that end it.
    for (;;) {
      if (i + 2 > d.size()) return std::nullopt;
      // The result includes the two end bytes, so an enclosing element can step over this one
      // exactly.
      if (d[i] == 0 && d[i + 1] == 0) return i + 2 - at;
      const auto inner = derLength(d, i, depth + 1);
      if (!inner) return std::nullopt;
      i += *inner;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> sign(std::span<const std::uint8_t> pdf, const CertificateSignature::SigningIdentity& identity,
                               std::chrono::system_clock::time_point at) {
  const std::string_view text = view(pdf);
  // The last trailer describes the newest revision. A file without the word "trailer" is refused,
  // because the update below continues a classic cross-reference table.
  const auto trailerAt = text.rfind("trailer");
  if (trailerAt == npos) throw Failure::unreadable("no trailer");
  const std::string_view trailer = text.substr(trailerAt + 7);
  const auto root = numberAfter(trailer, "/Root");
  const auto size = numberAfter(trailer, "/Size");
  if (!root || !size) throw Failure::unreadable("no trailer");
  const auto startxrefAt = text.rfind("startxref");
  if (startxrefAt == npos) throw Failure::unreadable("no trailer");
  std::size_t i = startxrefAt + 9;
  while (i < text.size() && isSpace(text[i])) ++i;
  const std::size_t digits = i;
  while (i < text.size() && !isSpace(text[i])) ++i;
  // The whole run up to white space must be digits, so "123abc" is refused. The value becomes
  // /Prev, which links the new table to the old one.
  const auto previous = decimal(text.substr(digits, i - digits));
  if (!previous) throw Failure::unreadable("no trailer");

  std::string identifier;
  for (auto id = trailer.find("/ID"); id != npos; id = trailer.find("/ID", id + 1)) {
    std::size_t j = id + 3;
    while (j < trailer.size() && isSpace(trailer[j])) ++j;
    if (j >= trailer.size() || trailer[j] != '[') continue;
    const auto close = trailer.find(']', j);
    if (close == npos) break;
    // The text from "/ID" to the closing bracket is copied unchanged into the new trailer. Without
    // an /ID array the string stays empty and the new trailer has none either.
    identifier = std::string(trailer.substr(id, close + 1 - id));
    break;
  }

  const std::string catalog = objectDictionary(text, *root);
  const auto pagesNumber = numberAfter(catalog, "/Pages");
  if (!pagesNumber) throw Failure::unreadable("no pages");
  // The signature's widget goes on the first page leaf, however deep the tree nests.
  std::string node = objectDictionary(text, *pagesNumber);
  std::int64_t pageNumber = -1;
  std::string page;
  // Each round follows the first child, so the first leaf reached is the first page. A node
  // without a readable child, or a tree that is too deep, ends in a failure.
  for (int depth = 0; depth < maxTreeDepth; ++depth) {
    const auto kid = firstKid(node);
    if (!kid) throw Failure::unreadable("no first page");
    std::string dict = objectDictionary(text, *kid);
    if (typeOf(dict) == "Page") {
      pageNumber = *kid;
      page = std::move(dict);
      break;
    }
    node = std::move(dict);
  }
  if (pageNumber < 0) throw Failure::unreadable("no first page");
  // Both keys are about to be added to these dictionaries. If they were already present, the
  // additions would produce duplicate keys.
  if (page.find("/Annots") != std::string::npos || catalog.find("/AcroForm") != std::string::npos)
    throw Failure::unreadable("the file already has forms or annotations");

  // /Size is one more than the highest object number, so S is the first free one. With /Size 12
  // the widget is object 12, the signature is 13 and the new /Size is 14.
  const std::int64_t S = *size, R = *root, P = pageNumber;
  const auto str = [](std::int64_t v) { return std::to_string(v); };
  // The line feed separates the update from a file that may not end in one, and lets
  // objectDictionary find the first object added here.
  std::string update = "\n";
  std::vector<std::pair<std::int64_t, std::size_t>> offsets;
  const auto object = [&](std::int64_t n, const std::string& body) {
    // The offset is taken before the header is added, so it points at the object number, counted
    // from the start of the finished file.
    offsets.emplace_back(n, pdf.size() + update.size());
    update += str(n) + " 0 obj\n" + body + "\nendobj\n";
  };
  // Dropping the last two characters removes ">>", so the new key lands inside the dictionary.
  // Catalog and page keep their object numbers, and these later definitions replace the earlier
  // ones.
  object(R, catalog.substr(0, catalog.size() - 2) + " /AcroForm << /Fields [" + str(S) + " 0 R] /SigFlags 3 >> >>");
  object(P, page.substr(0, page.size() - 2) + " /Annots [" + str(S) + " 0 R] >>");
  object(S, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature) /V " + str(S + 1) +
                " 0 R /Rect [0 0 0 0] /F 132 /P " + str(P) + " 0 R >>");
  // Both placeholders already have their final width. The offsets recorded here stay right only
  // because filling them in moves no byte.
  object(S + 1, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /M (D:" + signingDigits(at) +
                    "Z) /ByteRange [0 " + std::string(32, ' ') + "] /Contents <" + std::string(contentsDigits, '0') +
                    "> >>");
  const std::size_t X = pdf.size() + update.size();
  update += "xref\n";
  // Sorting by object number puts the table in ascending order. Each object gets a subsection of
  // its own, so gaps between the numbers do not matter.
  std::sort(offsets.begin(), offsets.end());
  char entry[32];
  for (const auto& [n, offset] : offsets) {
    // A cross-reference entry must be exactly 20 bytes, which is why there is a space before the
    // line feed.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    update += str(n) + " 1\n" + entry;
  }
  update += "trailer\n<< /Size " + str(S + 2) + " /Root " + str(R) + " 0 R /Prev " + str(*previous) + " " + identifier +
            " >>\nstartxref\n" + std::to_string(X) + "\n%%EOF\n";

  std::vector<std::uint8_t> out(pdf.begin(), pdf.end());
  out.insert(out.end(), update.begin(), update.end());
  const std::string_view signedText = view(out);
  // Searching backwards finds the objects just appended, even when the original contains the same
  // text.
  const auto contentsAt = signedText.rfind("/Contents <");
  const std::string placeholder = "/ByteRange [0 " + std::string(32, ' ') + "]";
  const auto rangeAt = signedText.rfind(placeholder);
  if (contentsAt == npos || rangeAt == npos) throw Failure::unreadable("placeholder");
  // "/Contents " is ten characters long, so p is the offset of "<". after is the offset just past
  // ">". If the placeholder had 8 digits and p were 1000, after would be 1010.
  const std::size_t p = contentsAt + 10;
  const std::size_t L = out.size();
  const std::size_t after = p + contentsDigits + 2;
  std::string range =
      "/ByteRange [0 " + std::to_string(p) + " " + std::to_string(after) + " " + std::to_string(L - after);
  // One character is reserved for the bracket. The test also keeps the subtraction in the padding
  // below from wrapping around.
  if (range.size() + 1 > byteRangeWidth) throw Failure::unreadable("placeholder");
  range += std::string(byteRangeWidth - 1 - range.size(), ' ') + "]";
  std::copy(range.begin(), range.end(), out.begin() + static_cast<std::ptrdiff_t>(rangeAt));

  // The signed content is everything except the bracketed hex string, the brackets included, which
  // is what the two ranges describe.
  std::vector<std::uint8_t> content(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(p));
  content.insert(content.end(), out.begin() + static_cast<std::ptrdiff_t>(after), out.end());
  const auto signature = CertificateSignature::sign(content, identity);
  if (signature.size() > maxSignature) throw Failure::signatureTooLarge(static_cast<std::int64_t>(signature.size()));
  const std::string hex = platform::hexEncode(signature, platform::HexDigits::upper);
  // A signature shorter than the placeholder leaves its trailing zeros in place; signatureContents
  // cuts them off again.
  std::copy(hex.begin(), hex.end(), out.begin() + static_cast<std::ptrdiff_t>(p + 1));
  return out;
}

std::optional<std::vector<std::int64_t>> byteRange(std::span<const std::uint8_t> pdf) {
  const std::string_view text = view(pdf);
  const std::string_view key = "/ByteRange [";
  // The newest range is tried first. Position 0 needs its own case, because at - 1 would wrap to
  // npos and restart the search from the end.
  for (auto at = text.rfind(key); at != npos; at = at == 0 ? npos : text.rfind(key, at - 1)) {
    std::size_t i = at + key.size();
    const std::size_t start = i;
    while (i < text.size() && (isDigit(text[i]) || text[i] == ' ')) ++i;
    // Anything but digits and spaces before the bracket rules out this match, and the search
    // continues further back.
    if (i == start || i >= text.size() || text[i] != ']') continue;
    std::vector<std::int64_t> numbers;
    const std::string_view inside = text.substr(start, i - start);
    for (std::size_t k = 0; k < inside.size();) {
      if (!isDigit(inside[k])) {
        ++k;
        continue;
      }
      const std::size_t run = k;
      while (k < inside.size() && isDigit(inside[k])) ++k;
      if (const auto v = decimal(inside.substr(run, k - run))) numbers.push_back(*v);
    }
    return numbers;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> signatureContents(std::span<const std::uint8_t> pdf) {
  const auto range = byteRange(pdf);
  // An unfilled placeholder yields the single number 0, so asking for four numbers rejects it.
  if (!range || range->size() != 4 || (*range)[0] != 0) return std::nullopt;
  const std::int64_t a = (*range)[1], b = (*range)[2];
  if (a < 0 || b < 0 || a + 1 > b - 1 || static_cast<std::uint64_t>(b - 1) > pdf.size()) return std::nullopt;
  // The brackets are left out at both ends. For a gap from 1000 to 1010 this reads the 8 digits
  // from 1001 up to 1009.
  const std::string_view hexText =
      view(pdf).substr(static_cast<std::size_t>(a + 1), static_cast<std::size_t>(b - 1 - (a + 1)));
  std::vector<std::uint8_t> decoded;
  decoded.reserve(hexText.size() / 2);
  for (std::size_t k = 0; k + 1 < hexText.size(); k += 2) {
    const int hi = platform::text::hexDigitValue(static_cast<unsigned char>(hexText[k]));
    const int lo = platform::text::hexDigitValue(static_cast<unsigned char>(hexText[k + 1]));
    if (hi < 0 || lo < 0) break;
    decoded.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  // The DER header tells where the signature ends, so the zero padding is removed without guessing
  // from the zeros themselves. derLength does not report more than the data holds, so resize only
  // shortens.
  const auto length = derLength(decoded, 0, 0);
  if (!length) return std::nullopt;
  decoded.resize(*length);
  return decoded;
}

}  // namespace calverin::kit::PDFSignature
