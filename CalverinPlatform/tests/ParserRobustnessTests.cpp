// Parsers of outside text must answer every input with a value or a clean refusal. Random
// inputs drawn from each grammar's own characters reach the odd corners; ASan and UBSan
// watch the run.
#include <gtest/gtest.h>

#include <random>

#include "calverin/platform/Crypto.h"
#include "calverin/platform/IniSettings.h"
#include "calverin/platform/Iso8601.h"
#include "calverin/platform/Text.h"
#include "calverin/platform/Uuid.h"

using namespace calverin::platform;

namespace {

// Draws a length from 0 to maxLength inclusive, then each character independently, so empty text
// turns up too. The alphabet must not be empty: size() - 1 would wrap round to the largest index.
std::string randomText(std::mt19937& rng, std::string_view alphabet, std::size_t maxLength) {
  std::uniform_int_distribution<std::size_t> length(0, maxLength);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string out(length(rng), ' ');
  for (char& c : out) c = alphabet[pick(rng)];
  return out;
}

}  // namespace

TEST(ParserRobustness, RandomInputsNeverCrash) {
  std::mt19937 rng(20260102);
  static constexpr char kIniAlphabet[] = "[]=;\"\\,%@()Uxab0127 \t\r\n\xC3\xA9\xFF";
  // The explicit length leaves out the literal's closing zero byte, which would otherwise be drawn
  // as a character.
  const std::string iniAlphabet(kIniAlphabet, sizeof kIniAlphabet - 1);
  for (int i = 0; i < 3000; ++i) {
    const IniSettings s = IniSettings::parse(randomText(rng, iniAlphabet, 80));
    for (const auto& [key, value] : s.values()) {
      // Keys must come out as valid UTF-8 even though the alphabet holds bytes that are invalid on
      // their own.
      EXPECT_TRUE(text::isValidUtf8(key));
      (void)value;
    }
  }
  for (int i = 0; i < 3000; ++i) {
    const std::string candidate = randomText(rng, "ABCDEFabcz0189+/=- \n", 12);
    // "AB==" shows the rule: its spare bits are not zero, so a lenient decoder would give one zero
    // byte, which encodes back as "AA==" and fails the comparison.
    if (auto decoded = base64Decode(candidate)) {
      EXPECT_EQ(base64Encode(*decoded), candidate);  // strict: one encoding per value
    }
  }
  for (int i = 0; i < 3000; ++i) {
    const std::string candidate = randomText(rng, "0123456789-T:Z.+z ", 30);
    if (auto parsed = iso8601::parse(candidate)) (void)iso8601::format(*parsed);
  }
  for (int i = 0; i < 3000; ++i) {
    // The limit of 37 lets in text one character longer than the 36 of a written UUID.
    const std::string candidate = randomText(rng, "0123456789abcdefABCDEF-g", 37);
    if (auto parsed = Uuid::parse(candidate)) {
      EXPECT_EQ(parsed->toString().size(), 36u);
    }
  }
  static constexpr char kUtf8Alphabet[] = "a\xCC\x81\xE2\x80\x8D\xF0\x9F\x91\xA9\xED\xA0\x80\xC0\xFF";
  const std::string utf8Alphabet(kUtf8Alphabet, sizeof kUtf8Alphabet - 1);
  for (int i = 0; i < 2000; ++i) {
    const std::string candidate = randomText(rng, utf8Alphabet, 24);
    const icu::UnicodeString u = text::toUtf16(candidate);
    const text::GraphemeIndex index(u);
    // Holds for empty text as well: back() needs at least one boundary, which must then be 0.
    EXPECT_EQ(index.boundaries().back(), u.length());
    EXPECT_TRUE(text::isValidUtf8(text::toUtf8(u)));
    // The offsets include the end of the text and places inside a multibyte or broken sequence;
    // each one must get an answer no greater than the UTF-16 length.
    for (std::size_t k = 0; k <= candidate.size(); ++k) {
      auto units = text::utf16OffsetForUtf8(candidate, k);
      ASSERT_TRUE(units.has_value());
      EXPECT_LE(*units, static_cast<std::size_t>(u.length()));
    }
  }
}
