/*
 * Converts between UTF-8 bytes and Unicode scalars. Both repaired and scalars loop over the same
 * strict decodeOne, which advances at least one byte per call, so they terminate and agree on what
 * is invalid; repaired encodes each result again through append.
 */
#include "Utf8.h"

namespace calverin::pdf::utf8 {

// Expects a Unicode scalar and does not check for surrogates or values past U+10FFFF; decodeOne
// returns neither. U+20AC becomes E2 82 AC.
void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

namespace {

// Decodes one scalar at i; on an invalid sequence returns U+FFFD and advances past its
// maximal subpart (at least one byte).
char32_t decodeOne(ByteSpan b, std::size_t& i, bool& bad) {
  const std::uint8_t lead = b[i];
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int need = 0;
  char32_t c = 0;
  // These bounds apply to the first continuation byte only. They shut out overlong forms after E0
  // and F0, surrogates after ED and values above U+10FFFF after F4; the loop then widens them to
  // 80..BF.
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    c = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    c = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    ++i;
    bad = true;
    return 0xFFFD;
  }
  ++i;
  for (int k = 0; k < need; ++k) {
    // The offending byte is not consumed, so it starts the next call: E2 82 41 gives one U+FFFD
    // and then "A".
    if (i >= b.size() || b[i] < lo || b[i] > hi) {
      bad = true;
      return 0xFFFD;
    }
    c = (c << 6) | (b[i] & 0x3F);
    ++i;
    lo = 0x80;
    hi = 0xBF;
  }
  return c;
}

}  // namespace

std::string repaired(ByteSpan bytes, bool* wasRepaired) {
  std::string out;
  out.reserve(bytes.size());
  bool bad = false;
  for (std::size_t i = 0; i < bytes.size();) append(out, decodeOne(bytes, i, bad));
  // Only ever sets the flag, so one variable can collect the result of several calls.
  if (wasRepaired && bad) *wasRepaired = true;
  return out;
}

std::u32string scalars(std::string_view text) {
  ByteSpan b(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::u32string out;
  bool bad = false;
  for (std::size_t i = 0; i < b.size();) out.push_back(decodeOne(b, i, bad));
  return out;
}

}  // namespace calverin::pdf::utf8
