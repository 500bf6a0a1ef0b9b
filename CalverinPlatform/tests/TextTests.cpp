#include <gtest/gtest.h>

#include <thread>

#include "calverin/platform/Text.h"
#include "calverin/platform/AsciiText.h"

using namespace calverin::platform;
using namespace calverin::platform::text;

TEST(TextConversion, RoundTripsAndReplacesIllFormed) {
  const std::string sample = "Zoë 👩‍👩‍👧 日本 \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
  const icu::UnicodeString u = toUtf16(sample);
  EXPECT_EQ(toUtf8(u), sample);
  EXPECT_TRUE(isValidUtf8(sample));

  // Truncated sequence, lone continuation byte, overlong and surrogate encodings.
  for (const std::string& bad :
       {std::string("a\xE2\x82"), std::string("\x80"), std::string("\xC0\xAF"), std::string("\xED\xA0\x80")}) {
    EXPECT_FALSE(isValidUtf8(bad));
    const std::string repaired = toUtf8(toUtf16(bad));
    EXPECT_TRUE(isValidUtf8(repaired));
    EXPECT_NE(repaired.find("\xEF\xBF\xBD"), std::string::npos);
  }
  icu::UnicodeString lone;
  lone.append(static_cast<char16_t>(0xD800));
  EXPECT_EQ(toUtf8(lone), "\xEF\xBF\xBD");
}

TEST(TextConversion, RepairTakesEachMaximalIllFormedSubpartAsOneReplacement) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string repaired;
  };
  // The subparts are those of the Unicode recommended practice: a lead and the continuation bytes
  // that could still follow it are one unit; a byte that can never start a sequence is its own.
  const Case cases[] = {
      {"plain ascii, longer than eight", "plain ascii, longer than eight"},
      {"a\xE2\x82", "a" + fffd},
      {"\xE2\x82z", fffd + "z"},
      {"\x80\x80", fffd + fffd},
      {"\xC0\xAF", fffd + fffd},
      {"\xED\xA0\x80", fffd + fffd + fffd},
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"\xF0\x9F\x98", fffd},
      {"\xF0\x9F\x98\x80\xFF", "\xF0\x9F\x98\x80" + fffd},
      {"Zo\xC3\xAB", "Zo\xC3\xAB"},
  };
  for (const Case& c : cases) {
    bool repaired = false;
    EXPECT_EQ(repairedUtf8(c.in, &repaired), c.repaired) << c.in;
    EXPECT_EQ(repaired, c.in != c.repaired) << c.in;
    EXPECT_EQ(isValidUtf8(c.in), c.in == c.repaired) << c.in;
    // ICU's own conversion replaces the same subparts.
    EXPECT_EQ(toUtf8(toUtf16(c.in)), c.repaired) << c.in;
  }
  const std::vector<std::uint8_t> bytes{0x61, 0xE2, 0x82};
  EXPECT_FALSE(isValidUtf8(std::span<const std::uint8_t>(bytes)));
  EXPECT_EQ(repairedUtf8(std::span<const std::uint8_t>(bytes)), "a" + fffd);
}

TEST(TextConversion, EncodesAndDecodesScalars) {
  std::string out;
  for (char32_t c : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600'}) appendUtf8(out, c);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(utf32(out), U"A\u00E9\u20AC\U0001F600");
  // Surrogates and values past the last plane are not text.
  std::vector<std::uint8_t> bytes;
  appendUtf8(bytes, 0xD800);
  appendUtf8(bytes, 0x110000);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\xEF\xBF\xBD\xEF\xBF\xBD");

  const Utf8Unit euro = decodeUtf8("x\xE2\x82\xAC", 1);
  EXPECT_EQ(euro.scalar, 0x20AC);
  EXPECT_EQ(euro.length, 3u);
  const Utf8Unit cut = decodeUtf8("x\xE2\x82", 1);
  EXPECT_FALSE(cut.valid());
  EXPECT_EQ(cut.length, 2u);

  EXPECT_EQ(strictUtf8(u"a\u00E9\U0001F600"), std::optional<std::string>("a\xC3\xA9\xF0\x9F\x98\x80"));
  EXPECT_EQ(strictUtf8(std::u16string(1, char16_t(0xD800))), std::nullopt);
  EXPECT_EQ(strictUtf8(std::u16string{char16_t(0xDC00), u'a'}), std::nullopt);
  EXPECT_EQ(strictUtf8(std::u16string{char16_t(0xD83D), u'a'}), std::nullopt);
}

TEST(TextConversion, OffsetsBetweenUtf8AndUtf16) {
  const std::string s = "aé😀b";  // bytes: 1 + 2 + 4 + 1; UTF-16 units: 1 + 1 + 2 + 1
  struct Case {
    std::size_t utf8;
    std::size_t utf16;
  };
  for (const auto& c : {Case{0, 0}, Case{1, 1}, Case{3, 2}, Case{7, 4}, Case{8, 5}}) {
    EXPECT_EQ(utf16OffsetForUtf8(s, c.utf8), c.utf16);
    EXPECT_EQ(utf8OffsetForUtf16(s, c.utf16), c.utf8);
  }
  EXPECT_EQ(utf16OffsetForUtf8(s, 2), 1u);  // inside é
  EXPECT_EQ(utf8OffsetForUtf16(s, 3), 3u);  // between the surrogates of 😀
  EXPECT_FALSE(utf16OffsetForUtf8(s, 9).has_value());
  EXPECT_FALSE(utf8OffsetForUtf16(s, 6).has_value());
  // Agrees with ICU's own conversion on ill-formed input.
  const std::string bad = "x\xE2\x82y\xF0\x9F\x98\x80";
  EXPECT_EQ(utf16OffsetForUtf8(bad, bad.size()), static_cast<std::size_t>(toUtf16(bad).length()));
}

TEST(TextGraphemes, CountsClustersNotCodeUnits) {
  struct Case {
    const char* text;
    std::size_t graphemes;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"e\xCC\x81", 1},                                                         // e + combining acute
      {"👩‍👩‍👧", 1},                                                // ZWJ family
      {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 2},  // two flags
      {"\r\n", 1},
      {"👍🏽x", 2},  // skin tone modifier
      {"한국어", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(graphemeCount(std::string_view(c.text)), c.graphemes) << c.text;
}

TEST(TextUtf8, CountsCodePointsWithEachIllFormedPartAsOne) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"", 0},
      {"abc", 3},
      {"e\xCC\x81", 2},         // e + combining acute: two code points, one grapheme
      {"\xE2\x82\xAC 5", 3},    // euro sign, space, digit
      {"\xF0\x9F\x98\x80", 1},  // one supplementary code point
      {"a\xE2\x82", 2},         // a cut-off sequence is one unit, as repair makes it
      {"\x80\x80", 2},          // stray continuation bytes are one unit each
      {std::string_view("a\0b", 3), 3},
  };
  for (const auto& [text, count] : cases) {
    EXPECT_EQ(codePointCount(text), count) << text;
    EXPECT_EQ(codePointCount(text), utf32(text).size()) << text;
  }
}

TEST(TextUtf8, PrefixNeverCutsACodePoint) {
  struct Case {
    std::string_view text;
    std::size_t maxBytes;
    std::string_view prefix;
  };
  const Case cases[] = {
      {"short", 10, "short"},
      {"exact", 5, "exact"},
      {"abc", 0, ""},
      {"ab\xE2\x82\xAC", 4, "ab"},  // the euro sign would be cut: it goes whole
      {"ab\xE2\x82\xAC", 5, "ab\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80x", 3, ""},
      {"\xC3\xA9\xC3\xA9", 3, "\xC3\xA9"},
      {"a\x80\x80"
       "b",
       2, "a\x80"},  // a stray continuation byte is a unit of its own
  };
  for (const Case& c : cases) EXPECT_EQ(utf8Prefix(c.text, c.maxBytes), c.prefix) << c.text << " " << c.maxBytes;
}

TEST(TextGraphemes, ConvertsBetweenGraphemeAndUtf16Offsets) {
  const icu::UnicodeString s = toUtf16("ae\xCC\x81😀b");  // a | e+◌́ | 😀 | b  → units 0,1,3,5,6
  const GraphemeIndex index(s);
  ASSERT_EQ(index.count(), 4u);
  EXPECT_EQ(index.boundaries(), (std::vector<std::int32_t>{0, 1, 3, 5, 6}));
  EXPECT_EQ(index.utf16Offset(2), 3);
  EXPECT_EQ(index.utf16Offset(4), 6);
  EXPECT_FALSE(index.utf16Offset(5).has_value());
  EXPECT_EQ(index.graphemeIndex(0), 0u);
  EXPECT_EQ(index.graphemeIndex(2), 1u);  // inside the accented e
  EXPECT_EQ(index.graphemeIndex(4), 2u);  // between surrogates
  EXPECT_EQ(index.graphemeIndex(6), 4u);
  EXPECT_FALSE(index.graphemeIndex(7).has_value());
  EXPECT_FALSE(index.graphemeIndex(-1).has_value());
  EXPECT_TRUE(index.isBoundary(3));
  EXPECT_FALSE(index.isBoundary(4));
  EXPECT_EQ(GraphemeIndex(icu::UnicodeString()).count(), 0u);
}

TEST(TextGraphemes, UsableFromManyThreads) {
  std::vector<std::thread> threads;
  std::vector<std::size_t> counts(8);
  for (std::size_t t = 0; t < counts.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) counts[t] = graphemeCount(std::string_view("e\xCC\x81👩‍👩‍👧x"));
    });
  }
  for (auto& th : threads) th.join();
  for (std::size_t c : counts) EXPECT_EQ(c, 3u);
}

TEST(TextNormalization, AllFourForms) {
  const std::string composed = "\xC3\xA9";      // é
  const std::string decomposed = "e\xCC\x81";   // e + U+0301
  const std::string ligature = "\xEF\xAC\x81";  // ﬁ
  EXPECT_EQ(normalize(decomposed, NormalizationForm::nfc), composed);
  EXPECT_EQ(normalize(composed, NormalizationForm::nfd), decomposed);
  EXPECT_EQ(normalize(ligature, NormalizationForm::nfc), ligature);
  EXPECT_EQ(normalize(ligature, NormalizationForm::nfkc), "fi");
  EXPECT_EQ(normalize("\xE2\x91\xA0" + composed, NormalizationForm::nfkd), "1" + decomposed);  // ① é
  EXPECT_TRUE(isNormalized(toUtf16(composed), NormalizationForm::nfc));
  EXPECT_FALSE(isNormalized(toUtf16(decomposed), NormalizationForm::nfc));
}

TEST(TextFolding, CaseDiacriticAndWidth) {
  struct Case {
    const char* input;
    FoldOptions options;
    const char* expected;
  };
  const Case cases[] = {
      {"Straße", {true, false, false}, "strasse"},
      {"ΣΊΣΥΦΟΣ", {true, false, false}, "σίσυφοσ"},
      {"Crème Brûlée", {false, true, false}, "Creme Brulee"},
      {"Crème Brûlée", {true, true, false}, "creme brulee"},
      {"Cre\xCC\x80me", {true, true, false}, "creme"},  // decomposed input
      {"Ｍüｌｌｅｒ\xE3\x80\x80１２", {true, true, true}, "muller 12"},
      {"Ｍüｌｌｅｒ", {true, false, false}, "ｍüｌｌｅｒ"},
      {"İstanbul", {true, false, false}, "i\xCC\x87stanbul"},
  };
  for (const auto& c : cases) EXPECT_EQ(fold(std::string_view(c.input), c.options), c.expected) << c.input;
  EXPECT_EQ(toUtf8(removeDiacritics(toUtf16("Łódź Ñandú"))), "Łodz Nandu");
}

TEST(TextFolding, LowerAndUpperCaseInTheRootLocale) {
  EXPECT_EQ(lowercase(std::string_view("ÄRGER İI")), "ärger i\xCC\x87i");
  EXPECT_EQ(uppercase(std::string_view("straße ǆ")), "STRASSE Ǆ");
  EXPECT_EQ(lowercase(std::string_view("[Content_Types].XML")), "[content_types].xml");
}

TEST(TextFolding, AsciiLowercaseLeavesEveryOtherByte) {
  // Names compared in ASCII alone: letters outside A-Z, and any byte, stay as they are.
  EXPECT_EQ(asciiLowercase("ÄRGER İ.XML"), "Ärger İ.xml");
  EXPECT_EQ(asciiLowercase(std::string_view("A\0\xFF\xC3Z", 5)), std::string("a\0\xFF\xC3z", 5));
  EXPECT_EQ(asciiLowercase("UTF-16LE"), "utf-16le");
  EXPECT_EQ(asciiLowercase(""), "");
}

TEST(TextEscaping, ControlEscapesNameFiveControlsOnly) {
  const std::pair<char, char> named[] = {{'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}};
  for (const auto& [letter, control] : named) EXPECT_EQ(controlEscape(letter), control) << letter;
  // Every other byte is the syntax's own business: octal digits, quotes, u, v, capitals.
  for (const char other : {'0', '7', '"', '\\', '/', 'u', 'v', 'a', 'N', '\n', '\0'})
    EXPECT_EQ(controlEscape(other), std::nullopt) << int(other);
}

TEST(TextEscaping, HexDigitsOfEitherCaseAndNothingElse) {
  const std::pair<char32_t, int> digits[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}};
  for (const auto& [c, value] : digits) EXPECT_EQ(hexDigitValue(c), value) << int(c);
  // Neighbours of the ranges, a byte above ASCII and a full-width digit are no digits.
  for (const char32_t c : {U'/', U':', U'@', U'G', U'`', U'g', U'\xE9', U'\xFF10', char32_t(0xFFFFFF30)})
    EXPECT_EQ(hexDigitValue(c), -1) << int(c);
  EXPECT_EQ(hexDigitValue(static_cast<unsigned char>('\xB0')), -1);
}

TEST(TextEscaping, PercentEscapesDecodeToBytesOrNothing) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a%2Fb%2fc", "a/b/c"},
      {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      {"%FF", "\xFF"},  // bytes are bytes; whether they are UTF-8 is the caller's question
      {"100%", std::nullopt},
      {"%4", std::nullopt},
      {"%4G", std::nullopt},
      {"%%41", std::nullopt},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(percentDecoded(text), decoded) << text;
}

TEST(TextEscaping, JoinedPutsTheSeparatorBetweenParts) {
  EXPECT_EQ(joined({}, ", "), "");
  EXPECT_EQ(joined({"a"}, ", "), "a");
  EXPECT_EQ(joined({"a", "b", "c"}, "; "), "a; b; c");
  EXPECT_EQ(joined({"", "b", ""}, "/"), "/b/");
}

TEST(TextEscaping, ControlsDirectionMarksAndBadBytesBecomeEscapes) {
  struct Case {
    std::string text;
    std::string braced;    // the default style
    std::string unbraced;  // line separators too, code points without braces
  };
  const Case cases[] = {
      {"plain name.docx", "plain name.docx", "plain name.docx"},
      {"Überprüfung — 报告 👩", "Überprüfung — 报告 👩", "Überprüfung — 报告 👩"},
      {"a\tb\x1B[31m\x7F", "a\\x09b\\x1B[31m\\x7F", "a\\x09b\\x1B[31m\\x7F"},
      {"\xC2\x85 \xE2\x80\xAE txt.exe", "\\u{0085} \\u{202E} txt.exe", "\\u0085 \\u202E txt.exe"},
      {"\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x81\xA6\xE2\x81\xA9", "\\u{061C}\\u{200E}\\u{200F}\\u{2066}\\u{2069}",
       "\\u061C\\u200E\\u200F\\u2066\\u2069"},
      {"\xE2\x80\xA8|\xE2\x80\xA9", "\xE2\x80\xA8|\xE2\x80\xA9", "\\u2028|\\u2029"},
      // Each byte of an ill-formed sequence is escaped on its own; what follows is read afresh.
      {"\xFF\xC0\xAF"
       "a\xE2\x82",
       "\\xFF\\xC0\\xAFa\\xE2\\x82", "\\xFF\\xC0\\xAFa\\xE2\\x82"},
      {std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapedControls(c.text), c.braced) << c.text;
    EXPECT_EQ(escapedControls(c.text, {.lineSeparators = true, .bracedCodePoints = false}), c.unbraced) << c.text;
  }
}
