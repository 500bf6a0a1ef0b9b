// Long texts are searched only at the word boundaries where an expression can start, when they
// are few: the matches (and the candidates the validator is asked about) must stay exactly those
// of a search at every position.
#include <gtest/gtest.h>

#include <unicode/uregex.h>

#include <random>
#include <string>
#include <vector>

#include "calverin/detect/DetectorPacks/DetectorPack.h"
#include "calverin/detect/Normalization/RegularExpression.h"

using namespace calverin::detect;

namespace {

using K = WordBoundaries::Kind;

TEST(BoundaryStart, KindsAnExpressionCanStartWith) {
  struct Case {
    const char* pattern;
    uint32_t flags;
    int kinds;
  };
  const Case cases[] = {
      {R"(\b\d{9}\b)", 0, K::digit | K::nonAscii},
      {R"(\b\d{9}\b|\b\d{4}\.\d{2}\.\d{3}\b)", 0, K::digit | K::nonAscii},
      {R"((?<!\d )\b\d{3} ?\d{3}\b)", 0, K::digit | K::nonAscii},
      {R"(\b(?<!-)[A-Z]{3}-\d{3}\b)", 0, K::upper},
      {R"(\b[A-Za-z]{2}\d{2}\b)", 0, K::upper | K::lower},
      {R"(\b[1-9_]\d\b)", 0, K::digit | K::underscore},
      {R"(\b(?:[A-Z]{2}-\d{2}|\d{2}-[a-z]{2})\b)", 0, K::digit | K::nonAscii | K::upper},
      {R"(\b(?:BE ?)?[01]\d{9}\b)", 0, K::any},  // an optional first element: anything may follow
      {R"(\b\p{Lu}\d\b)", 0, K::any},
      {R"(\b[A-Z]?\d\b)", 0, K::any},
      {R"(\d{9}\b)", 0, 0},      // need not start at a boundary
      {R"(\b\d{9}|x\d)", 0, 0},  // one alternative without a boundary
      {R"(\b*\d)", 0, 0},
      {R"(\b[A-Z]{2}\d)", UREGEX_CASE_INSENSITIVE, 0},  // [A-Z] then takes in the Kelvin sign
      {R"((?i)\b[A-Z]{2}\d)", 0, 0},
      {R"(\b\Q12\E)", 0, 0},
      {R"((?:\b\d{9}))", 0, 0},  // not analysed inside a group
  };
  for (const auto& c : cases)
    EXPECT_EQ(RegularExpression::asciiBounded(c.pattern, c.flags)->boundaryStartKinds(), c.kinds) << c.pattern;
  // A plain compile keeps ICU's own boundaries: no start analysis.
  EXPECT_EQ(RegularExpression::compile(R"(\b\d{9}\b)")->boundaryStartKinds(), 0);
}

// A ']' first in a bracket expression, after any '^', is one of its members and does not end it:
// the alternatives behind it are seen as the matcher sees them, and none is searched only at
// boundaries when it need not start at one.
TEST(BoundaryStart, BracketFirstInAClassIsAMember) {
  const char* hidden = R"(\bx[^](]|y[^])])";
  EXPECT_EQ(RegularExpression::asciiBounded(hidden)->boundaryStartKinds(), 0);
  EXPECT_EQ(RegularExpression::asciiBounded(R"(\b(?:a[]|]|b)c)")->boundaryStartKinds(), K::lower);
  EXPECT_EQ(RegularExpression::asciiBounded(R"(\b(?<=[]|)])b)")->boundaryStartKinds(), K::lower);
  // One long word with the second alternative inside it: no boundary stands where it starts.
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(std::string(300, 'a') + "yq" + std::string(300, 'a'));
  const RegularExpression::Validator all = [](const icu::UnicodeString&) { return true; };
  const auto found = RegularExpression::asciiBounded(hidden)->validatedMatches(text, false, all);
  EXPECT_EQ(found, RegularExpression::compile(RegularExpression::replacingWordBoundaries(hidden))
                       ->validatedMatches(text, false, all));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.front().location, 300);
}

TEST(BoundaryStart, BoundariesOfAText) {
  const WordBoundaries b(icu::UnicodeString::fromUTF8("ab 1_ \xd9\xa3x-"));
  std::vector<std::pair<int32_t, int>> got;
  for (const auto& x : b.all()) got.emplace_back(x.position, x.kind);
  const std::vector<std::pair<int32_t, int>> want = {{0, K::lower}, {2, K::other}, {3, K::digit},
                                                     {5, K::other}, {7, K::lower}, {8, K::other}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(b.textLength(), 9);
  EXPECT_TRUE(WordBoundaries(icu::UnicodeString()).all().empty());
  EXPECT_EQ(WordBoundaries(icu::UnicodeString(u"x")).all().size(), 2u);
}

// Pieces a random text is made of: what every region's patterns see in real pages, and what
// trips boundaries (digits of other scripts after a letter, underscores, a character outside
// the basic plane, separators).
const std::vector<std::string> kCommon = {"1",
                                          "12",
                                          "123",
                                          "1234",
                                          "12345",
                                          "123456",
                                          "1234567",
                                          "12345678",
                                          "123456789",
                                          "1234567890",
                                          "12345678901",
                                          " ",
                                          " ",
                                          " ",
                                          "-",
                                          ".",
                                          "/",
                                          "  ",
                                          " - ",
                                          "(",
                                          ")",
                                          "a",
                                          "Z",
                                          "AB",
                                          "x",
                                          "_",
                                          "\xc3\xa9",
                                          "\xd9\xa3\xd9\xa3",
                                          "\xd9\xa3",
                                          "\xef\xbc\x91",
                                          "\xf0\x9d\x9f\x8f",
                                          "BE ",
                                          "NL",
                                          "DE47",
                                          "\n"};

struct Region {
  const char* code;
  std::vector<std::string> samples;
};

const std::vector<Region> kRegions = {
    {"NL", {"111222333", "1234.56.789", "XX-99-99", "12-BBB-3", "NL91 ABNA 0417 1643 00"}},
    {"BE", {"85.07.30-033.61", "85073003361", "BE 0123.456.789", "0123456749", "1-ABC-123", "ABC-123"}},
    {"DE", {"12 345 678 901", "86095742719", "65974"}},
    {"FR", {"1 84 12 76 451 089 46", "184127645108946", "AB-123-CD"}},
    {"ES", {"12345678Z", "X-1234567-L", "Y1234567X"}},
    {"IT", {"RSSMRA85T10A562S", "rssmra85t10a562s"}},
    {"GB", {"943 476 5919", "9434765919", "943-476-5919"}},
    {"IE", {"1234567T", "1234567TW"}},
    {"US", {"1EG4-TE5-MK73", "1EG4TE5MK73", "011000015"}},
    {"CA", {"046 454 286", "046-454-286", "ABCD 1234 5678", "1234-567-890-AB"}},
    {"AU", {"123 456 782", "2123 45670 1", "51 824 753 556", "000 000 019"}},
    {"NZ", {"49-091-850", "49091850", "ZZZ0016", "ZAC5361"}},
    {"SE", {"811228-9874", "19811228-9874", "811228+9874"}},
    {"DK", {"010203-1234", "311299-9999"}},
    {"NO", {"01010112345", "010101 12345"}},
    {"PL", {"44051401359", "02070803628"}},
    {"CZ", {"736028/5163", "010101/1234"}},
    {"RU", {"112-233-445 95", "7707083893", "500100732259"}},
    {"KR", {"800101-1234567", "900101-2345678"}},
    {"JP", {"1234 5678 9012", "123456789012"}},
    {"TH", {"1-1037-00012-34-5", "1103700012345"}},
    {"SA", {"1000000008", "2000000006"}},
    {"ID", {"3201010101010001", "3171234567890123"}},
    {"VN", {"001099012345", "079123456789"}},
    {"IN", {"2345 6789 0123", "234567890123"}},
    {"IL", {"123456782", "000000018"}},
    {"BR", {"123.456.789-09", "12345678909"}},
    {"TR", {"10000000146", "12345678950"}},
    {"RO", {"1800101221144", "2990101123456"}},
    {"LU", {"1983 08 12 012 34", "19830812012"}},
    {"TW", {"A123456789", "AB81234567", "A812345678"}},
    {"HK", {"A123456(3)", "AB987654(A)", "A1234563"}},
    {"MY", {"880101-14-5566", "880101145566"}},
    {"EG", {"29001011234567", "30001011234567"}},
    {"CN", {"11010519491231002X", "110105491231002"}},
};

// Dense texts (pieces between spaces) and sparse ones (long words with a piece now and then), so
// both the boundary-by-boundary search and the search at every position are taken.
std::string randomText(std::mt19937& rng, const Region& region, bool sparse) {
  std::string text;
  while (text.size() < 600) {
    const unsigned pick = rng() % 10;
    if (sparse && pick < 7) {
      static const char* words[] = {"abcdef", "0123456789abcdef", "ABCDEF", "xyzzy", "a1b2c3"};
      const int repeat = 4 + static_cast<int>(rng() % 30);
      for (int r = 0; r < repeat; ++r) text += words[rng() % 5];
      continue;
    }
    if (pick < 4)
      text += region.samples[rng() % region.samples.size()];
    else
      text += kCommon[rng() % kCommon.size()];
  }
  return text;
}

TEST(BoundaryStart, RegionalPatternsFindTheSameAsASearchEverywhere) {
  std::mt19937 rng(20261214);
  size_t compared = 0, filtered = 0, matched = 0;
  for (const auto& region : kRegions) {
    std::vector<const PatternSpec*> specs;
    for (const auto& pack : PackRegistry::allPacks())
      for (const auto& code : pack.regionCodes)
        if (code == region.code)
          for (const auto& spec : pack.patterns) specs.push_back(&spec);
    ASSERT_FALSE(specs.empty()) << region.code;
    for (int n = 0; n < 24; ++n) {
      const icu::UnicodeString text = icu::UnicodeString::fromUTF8(randomText(rng, region, n % 2 == 1));
      ASSERT_GE(text.length(), WordBoundaries::worthFrom);
      const WordBoundaries boundaries(text);
      for (const PatternSpec* spec : specs) {
        const auto prefiltered = RegularExpression::asciiBounded(spec->rawPattern);
        const auto everywhere =
            RegularExpression::compile(RegularExpression::replacingWordBoundaries(spec->rawPattern));
        if (prefiltered->boundaryStartKinds() != 0) ++filtered;
        std::vector<std::string> asked;
        const RegularExpression::Validator own = [&](const icu::UnicodeString& m) {
          std::string s;
          m.toUTF8String(s);
          asked.push_back(s);
          return spec->accepts(s);
        };
        const RegularExpression::Validator all = [](const icu::UnicodeString&) { return true; };
        for (const auto* validate : {&own, &all}) {
          for (bool given : {true, false}) {
            asked.clear();
            const auto fast =
                prefiltered->validatedMatches(text, false, *validate, nullptr, given ? &boundaries : nullptr);
            const auto fastAsked = asked;
            asked.clear();
            const auto slow = everywhere->validatedMatches(text, false, *validate);
            ASSERT_EQ(fast, slow) << region.code << " " << spec->id << " text " << n;
            ASSERT_EQ(fastAsked, asked) << region.code << " " << spec->id << " text " << n;
            matched += slow.size();
            ++compared;
          }
        }
      }
    }
  }
  // The table reaches the prefilter and finds things.
  EXPECT_GT(filtered, compared / 8);
  EXPECT_GT(matched, 100u);
}

}  // namespace
