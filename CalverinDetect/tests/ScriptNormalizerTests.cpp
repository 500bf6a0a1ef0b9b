#include <gtest/gtest.h>

#include "calverin/detect/Normalization/ScriptNormalizer.h"

using calverin::detect::ScriptNormalizer;

namespace {

struct Case {
  const char* input;
  const char* output;
};

TEST(ScriptNormalizer, NormalizeTable) {
  const Case cases[] = {
      {"\uFF21\uFF22\uFF23\uFF11\uFF12\uFF13", "ABC123"},
      {"12\u201334", "12-34"},
      {"12\u221234", "12-34"},
      {"\u0660\u0661\u0662\u0663", "0123"},
      {"12\u0660", "12."},
      {"12\u06605", "1205"},
      {"\u066012", "012"},
      {"a\u3000b", "a b"},
      {"plain ascii 123", "plain ascii 123"},
      {"\u0968\u0966\u0968\u0966", "2020"},  // Devanagari digits
      {"e\u0301", "e\u0301"},                // base letter with a combining mark stays
      {"\uFF11\u0301", "\uFF11\u0301"},      // a character of two scalars is never mapped
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptNormalizer::normalize(c.input), c.output) << c.input;
}

TEST(ScriptNormalizer, FoldHomoglyphsTable) {
  const Case cases[] = {
      {"p\u0430ypal", "paypal"},
      {"\u0420\u041E\u0421\u0422", "\u0420\u041E\u0421\u0422"},
      {"\u041D\u041E\u041C\u0415\u0420 12", "\u041D\u041E\u041C\u0415\u0420 12"},
      {"\u041D\u041E\u041C\u0415\u042012", "HOMEP12"},
      {"\u0410\u0412_x", "AB_x"},
      {"C\u043Ede and \u0421ode", "Code and Code"},
      {"\u0417\u0431x", "36x"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptNormalizer::foldHomoglyphs(c.input), c.output) << c.input;
}

TEST(ScriptNormalizer, LengthIsKept) {
  const char* inputs[] = {"\uFF21\uFF22 \u0662\u0660\u0660", "\U0001D7CE\U0001D7CF", "x\u0660"};
  for (const char* in : inputs) {
    auto out = ScriptNormalizer::normalize(in);
    EXPECT_EQ(icu::UnicodeString::fromUTF8(out).countChar32(), icu::UnicodeString::fromUTF8(in).countChar32());
  }
  EXPECT_EQ(ScriptNormalizer::normalize("\U0001D7CE\U0001D7CF"), "01");
}

TEST(ScriptNormalizer, RightToLeftReadings) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ScriptNormalizer::rightToLeftDigitReadings("1234 5678", false), V{});
  EXPECT_EQ(ScriptNormalizer::rightToLeftDigitReadings("1234567", true), V{});
  EXPECT_EQ(ScriptNormalizer::rightToLeftDigitReadings("1234 5678", true), (V{"5678 1234", "5678 1234"}));
  EXPECT_EQ(ScriptNormalizer::rightToLeftDigitReadings("1234 1234", true), V{});
  EXPECT_EQ(ScriptNormalizer::rightToLeftDigitReadings("1234567890", true), V{});
  EXPECT_EQ(ScriptNormalizer::rightToLeftDigitReadings("56781234", true), V{"12345678"});
  EXPECT_EQ(ScriptNormalizer::rightToLeftDigitReadings("12 345678", true), (V{"345678 12", "56 781234"}));
  // Hebrew text switches the readings on by itself.
  EXPECT_EQ(ScriptNormalizer::rightToLeftDigitReadings("\u05D8\u05DC 5678 1234", false).size(), 2u);
  // Two spaces end a run.
  EXPECT_EQ(ScriptNormalizer::rightToLeftDigitReadings("1234  5678", true), V{});
}

}  // namespace
