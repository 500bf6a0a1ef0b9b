/*
 * Tests the wrapper around ICU regular expressions and, at the end, the keyword lists. An
 * expression can have its word boundaries rewritten to ASCII rules before it is compiled, and its
 * matches can be put to a validator that accepts or rejects them; a rejected match may be
 * shortened or the search restarted inside it. Several tests compare a faster path with a plain
 * one, since shortcuts must not change the matches. Others record what the validator is asked,
 * because the order and number of questions are part of the behaviour.
 */
#include <gtest/gtest.h>

#include <unicode/uregex.h>

#include <functional>
#include <random>

#include "calverin/detect/Detectors/ContextKeywords.h"
#include "calverin/detect/Normalization/RegularExpression.h"

using namespace calverin::detect;

namespace {

// A boundary spelt out with ASCII word characters: a word character before and none after, or the
// reverse. Expected rewrites are built from it, so it has to equal the rewriter's output character
// for character.
const std::string kB = "(?:(?<=[A-Za-z0-9_])(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])(?=[A-Za-z0-9_]))";

icu::UnicodeString U(const char* s) { return icu::UnicodeString::fromUTF8(s); }

// Ranges count UTF-16 units, so the slices are cut from the ICU string first and converted to
// UTF-8 afterwards; using the offsets on UTF-8 text would cut wrongly after a letter such as é.
std::vector<std::string> texts(const icu::UnicodeString& t, const std::vector<Utf16Range>& ranges) {
  std::vector<std::string> out;
  for (auto r : ranges) {
    std::string s;
    icu::UnicodeString(t, r.location, r.length).toUTF8String(s);
    out.push_back(s);
  }
  return out;
}

TEST(RegularExpression, RewritesBoundaries) {
  EXPECT_EQ(RegularExpression::replacingWordBoundaries("\\b-\\b"), kB + "-" + kB);
  // Inside a character class \b means backspace, so it stays, and \B is left alone too.
  EXPECT_EQ(RegularExpression::replacingWordBoundaries("[\\b]\\B"), "[\\b]\\B");
  // An escaped backslash followed by a plain b is no boundary. The next case ends in a lone
  // backslash, which must be copied without reading past the end.
  EXPECT_EQ(RegularExpression::replacingWordBoundaries("\\\\b"), "\\\\b");
  EXPECT_EQ(RegularExpression::replacingWordBoundaries("a\\"), "a\\");
  // The escaped bracket does not close the class; the next one does, so the \b after it is outside
  // and gets rewritten.
  EXPECT_EQ(RegularExpression::replacingWordBoundaries("[\\]]\\b"), "[\\]]" + kB);
  EXPECT_EQ(kB.size(), 71u);
}

// Where what follows a boundary can only start with an ASCII word character, the boundary is one
// look-behind; the matches stay exactly those of the two-sided boundary.
TEST(RegularExpression, WordStartBoundaryKeepsTheMatches) {
  const std::string w = "(?<![A-Za-z0-9_])";
  struct Case {
    const char* pattern;
    uint32_t flags;
    std::string rewritten;
  };
  // The short form needs certainty about the next character. It is refused where that character
  // may be optional, as in [a-z]?x, may be no word character, as in [^a-z], [0-z] (which takes in
  // the colon) or the branch -c, or is hidden behind a look-ahead. Case-insensitive matching and
  // free spacing also keep the two-sided form, whether set by flag or inside the pattern.
  const std::vector<Case> cases = {
      {"\\b[0-9a-f]{32}\\b", 0, w + "[0-9a-f]{32}" + kB},
      {"\\b(?:postgres(?:ql)?|mysql)://", 0, w + "(?:postgres(?:ql)?|mysql)://"},
      {"\\b[A-Za-z_]{2}\\d", 0, w + "[A-Za-z_]{2}\\d"},
      {"\\bab|x\\bcd", 0, w + "ab|x" + w + "cd"},
      {"\\b\\d{4}\\b", 0, kB + "\\d{4}" + kB},  // \\d admits other scripts' digits
      {"\\b[^a-z]x", 0, kB + "[^a-z]x"},
      {"\\b[a-z]?x", 0, kB + "[a-z]?x"},
      {"\\b[a-z]{0,2}x", 0, kB + "[a-z]{0,2}x"},
      {"\\b[0-z]x", 0, kB + "[0-z]x"},
      {"\\b(?:ab|-c)", 0, kB + "(?:ab|-c)"},
      {"\\b(?=a)ab", 0, kB + "(?=a)ab"},
      {"\\bkey", UREGEX_CASE_INSENSITIVE, kB + "key"},  // K also matches the Kelvin sign
      {"(?i)\\bkey", 0, "(?i)" + kB + "key"},
      {"(?x) \\b key", 0, "(?x) " + kB + " key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(RegularExpression::replacingWordBoundaries(c.pattern, c.flags), c.rewritten);
  }
  // Holds starts that tell the forms apart: a hash after "x_", "ab" after é, after an underscore
  // and after a digit.
  const auto text =
      U("d41d8cd98f00b204e9800998ecf8427e x_d41d8cd98f00b204e9800998ecf8427e \u00e9ab ab_ab 9ab ab cd xcd _ab");
  auto accept = [](const icu::UnicodeString&) { return true; };
  for (const char* pattern : {"\\b[0-9a-f]{32}\\b", "\\bab\\b", "\\bab|x\\bcd", "\\b[a-z_]{2}"}) {
    SCOPED_TRACE(pattern);
    std::string twoSided;
    // Replaces each \b by hand. This simple loop knows nothing of classes or escaped backslashes,
    // so the patterns above must not contain \b in those places.
    for (const char* p = pattern; *p; ++p) {
      if (p[0] == '\\' && p[1] == 'b') {
        twoSided += kB;
        ++p;
      } else {
        twoSided.push_back(*p);
      }
    }
    EXPECT_EQ(RegularExpression::asciiBounded(pattern)->validatedMatches(text, false, accept),
              RegularExpression::compile(twoSided)->validatedMatches(text, false, accept));
  }
}

TEST(RegularExpression, AsciiBoundaryAfterAccentedLetter) {
  auto ascii = RegularExpression::asciiBounded("\\b\\d{4}\\b");
  auto plain = RegularExpression::compile("\\b\\d{4}\\b");
  // To ICU é is a word character, so its own \b sees no boundary between é and 1 and finds
  // nothing; by the ASCII rule the number starts there.
  const auto text = U("\u00e91234");
  auto accept = [](const icu::UnicodeString&) { return true; };
  EXPECT_EQ(texts(text, ascii->validatedMatches(text, false, accept)), std::vector<std::string>{"1234"});
  EXPECT_TRUE(plain->validatedMatches(text, false, accept).empty());
}

TEST(RegularExpression, CacheKeysByOptionsAndFailuresAreNotStored) {
  // The cache is shared by the whole test program, so growth is measured against its size here.
  // The pattern must not be used by another test, or it would already be stored and the count
  // would be short.
  const size_t before = RegularExpression::cacheSize();
  auto a = RegularExpression::asciiBounded("\\bcache-test\\b", 0);
  auto b = RegularExpression::asciiBounded("\\bcache-test\\b", UREGEX_CASE_INSENSITIVE);
  auto c = RegularExpression::asciiBounded("\\bcache-test\\b", 0);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a.get(), c.get());
  // Three calls add two entries: the flags are part of the key, and the third call gets the first
  // one's object back. The failing expression below throws both times and adds none.
  EXPECT_EQ(RegularExpression::cacheSize(), before + 2);
  EXPECT_THROW(RegularExpression::asciiBounded("(unclosed"), RegexCompileError);
  EXPECT_THROW(RegularExpression::asciiBounded("(unclosed"), RegexCompileError);
  EXPECT_EQ(RegularExpression::cacheSize(), before + 2);
}

TEST(RegularExpression, ShrinksRejectedMatch) {
  auto re = RegularExpression::asciiBounded("\\d+(?: \\d+)*");
  auto tenDigits = [](const icu::UnicodeString& s) {
    int digits = 0;
    for (int32_t i = 0; i < s.length(); ++i) digits += (s.charAt(i) >= u'0' && s.charAt(i) <= u'9');
    return digits == 10;
  };
  // The whole text matches first with 12 digits and is rejected; shortening the match reaches the
  // 10 digits that the validator accepts.
  const auto text = U("0123456789 12");
  EXPECT_EQ(texts(text, re->validatedMatches(text, false, tenDigits)), std::vector<std::string>{"0123456789"});
}

TEST(RegularExpression, RestartRules) {
  auto re = RegularExpression::asciiBounded("\\d+(?: \\d+)*");
  std::vector<std::string> seen;
  // Rejects whatever it is asked, so the search goes through its shortening and restarting, and
  // seen keeps the questions in order.
  auto record = [&](const icu::UnicodeString& s) {
    std::string t;
    s.toUTF8String(t);
    seen.push_back(t);
    return false;
  };
  // Groups of different lengths: resume at the second group even without everyGroup.
  seen.clear();
  // The groups have 2 and 6 digits; since they differ in length, the second may be a number of its
  // own and is asked about separately.
  re->validatedMatches(U("12 345678"), false, record);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "12 345678");
  EXPECT_NE(std::find(seen.begin(), seen.end(), "345678"), seen.end());
  // Two four-digit groups: resume after the match unless everyGroup.
  seen.clear();
  // With two groups of 4 digits the second counts as part of one number, so "5678" alone is not
  // asked about until everyGroup is set.
  re->validatedMatches(U("1234 5678"), false, record);
  EXPECT_EQ(std::find(seen.begin(), seen.end(), "5678"), seen.end());
  seen.clear();
  re->validatedMatches(U("1234 5678"), true, record);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "5678"), seen.end());
}

TEST(RegularExpression, LongRejectedMatchIsNotShrunk) {
  auto re = RegularExpression::asciiBounded("[a-z ]+");
  int calls = 0;
  auto count = [&](const icu::UnicodeString&) {
    ++calls;
    return false;
  };
  // The match takes in all 73 characters, 70 letters plus " bb". One call shows that a long
  // rejected match is given up at once, which keeps the validator from being asked about dozens of
  // shorter versions.
  const std::string longText(70, 'a');
  re->validatedMatches(U((longText + " bb").c_str()), false, count);
  EXPECT_EQ(calls, 1);
}

TEST(RegularExpression, InsideLastKeptIsDropped) {
  auto re = RegularExpression::asciiBounded("[a-z]+(?:-[a-z]+)?");
  auto accept = [](const icu::UnicodeString&) { return true; };
  const auto text = U("abc-def xyz");
  // "def" also fits the expression but lies inside the kept "abc-def", so it is not reported
  // again.
  EXPECT_EQ(texts(text, re->validatedMatches(text, false, accept)), (std::vector<std::string>{"abc-def", "xyz"}));
  EXPECT_TRUE(re->validatedMatches(U(""), false, accept).empty());
  EXPECT_TRUE(re->validatedMatches(U("123"), false, accept).empty());
}

// Spaced digit groups are searched natively; the same expression spelt so that it is not
// recognised runs through the matcher. Both must give the same matches and ask the validator the
// same questions, on spaced, dashed, glued and lettered digits and on texts with other scripts.
TEST(RegularExpression, NativeDigitGroupsMatchTheMatcher) {
  // In each pair (?!\d) and (?![\d]) mean the same; the brackets are what keep the second away
  // from the native search. Tidying them up would compare the native search with itself. The long
  // form takes 13 to 19 digits, the short one 3 to 5.
  const auto native = RegularExpression::asciiBounded(R"(\b\d(?:[ \-]{0,2}\d){12,18}(?!\d))");
  const auto matcher = RegularExpression::asciiBounded(R"(\b\d(?:[ \-]{0,2}\d){12,18}(?![\d]))");
  const auto shortNative = RegularExpression::asciiBounded(R"(\b\d(?:[ \-]{0,2}\d){2,4}(?!\d))");
  const auto shortMatcher = RegularExpression::asciiBounded(R"(\b\d(?:[ \-]{0,2}\d){2,4}(?![\d]))");
  std::vector<std::string> asked;
  // Not a real checksum, just a rule that accepts some candidates and rejects others: the digits
  // of 4111 1111 1111 1111 add up to 19, and 19 % 7 is 5, so that one is rejected. Mixed answers
  // exercise keeping, shortening and restarting in one text.
  auto luhnish = [&](const icu::UnicodeString& m) {
    std::string s;
    m.toUTF8String(s);
    asked.push_back(s);
    int sum = 0;
    for (int32_t i = 0; i < m.length(); ++i)
      if (m.charAt(i) >= u'0' && m.charAt(i) <= u'9') sum += m.charAt(i) - u'0';
    return sum % 7 == 3;
  };
  auto none = [&](const icu::UnicodeString& m) {
    std::string s;
    m.toUTF8String(s);
    asked.push_back(s);
    return false;
  };
  auto all = [&](const icu::UnicodeString&) { return true; };
  std::vector<std::string> cases = {"4111 1111 1111 1111",
                                    "4111-1111-1111-1111 and 5500 0000 0000 0004",
                                    "a4111111111111111",
                                    "_4111111111111111",
                                    "4111111111111111111111111",
                                    "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1",
                                    "1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1",
                                    "12  34  56  78  90  12  34",
                                    "12   34   56",
                                    "9\u0663 1234 5678 9012 3456",
                                    "\u00e94111 1111 1111 1111",
                                    "x 4111 1111 1111 1111x",
                                    "4111 1111 1111 1111 2",
                                    "Karte: 4111 1111 1111 1111, G\u00fcltig 12/27",
                                    "\U0001D7CF 1111 1111 1111 1111",
                                    "--1 2 3 4 5 6 7 8 9 0 1 2 3 4 5--",
                                    ""};
  // The fixed seed gives the same texts on each run, and taking the remainder instead of a library
  // distribution keeps them the same across standard libraries.
  std::mt19937 rng(11);
  // Ten of the 16 characters are digits, and space and dash appear twice to make separators more
  // frequent. The - 1 below leaves out the closing zero byte.
  const char alphabet[] = "0123456789 - -a_";
  for (int i = 0; i < 300; ++i) {
    std::string t;
    const int n = 1 + static_cast<int>(rng() % 80);
    for (int k = 0; k < n; ++k) t.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    cases.push_back(t);
  }
  for (const auto& c : cases) {
    const auto text = icu::UnicodeString::fromUTF8(c).unescape();
    for (bool everyGroup : {false, true}) {
      const std::vector<std::function<bool(const icu::UnicodeString&)>> validators = {luhnish, none, all};
      for (const auto& validate : validators) {
        for (const auto& [a, b] : {std::pair{native, matcher}, std::pair{shortNative, shortMatcher}}) {
          // Both runs write to the same list, so it is emptied before each, and the first run's
          // questions are copied out before the second starts.
          asked.clear();
          const auto fast = a->validatedMatches(text, everyGroup, validate);
          const auto fastAsked = asked;
          asked.clear();
          const auto slow = b->validatedMatches(text, everyGroup, validate);
          EXPECT_EQ(fast, slow) << c;
          EXPECT_EQ(fastAsked, asked) << c;
        }
      }
    }
  }
}

// Texts without the run of decimal digits an expression needs are not searched with it;
// expressions whose digits are optional, alternative, quoted or hidden in comments still are.
TEST(RegularExpression, TextsWithoutTheNeededDigitsAreSkippedExactly) {
  struct Case {
    const char* pattern;
    uint32_t flags;
    const char* text;
    size_t matches;
  };
  // A row with 0 matches may be skipped or searched in vain; a row with 1 would fail if the skip
  // were too eager. For \d{4}|\d{2}x the needed run is the smaller one, 2, so "1 12x" must be
  // searched, whereas twelve single digits hold no run of 9. In the last row each digit takes two
  // UTF-16 units, so a run has to be counted in characters.
  const Case cases[] = {
      {R"(\d{3})", 0, "abc", 0},
      {R"(\d{3})", 0, "ab\u0663\u0663\u0663", 1},  // Arabic-Indic digits are decimal digits
      {R"(\d?[a-z]+)", 0, "abc", 1},
      {R"(\d*x)", 0, "x", 1},
      {R"(\d{0,2}x)", 0, "x", 1},
      {R"(a\d|b)", 0, "b", 1},
      {R"((?:\d)?x)", 0, "x", 1},
      {R"([\d]?y)", 0, "y", 1},
      {R"(\\d)", 0, "\\d", 1},
      {R"((?x) y \d?)", 0, "y", 1},
      {R"(y # \d)", UREGEX_COMMENTS, "y", 1},
      {R"(\Qy\E|\d)", 0, "y", 1},
      {R"(\bKey: \d+)", UREGEX_CASE_INSENSITIVE, "key: x", 0},
      {R"([a\]]\d)", 0, "]1", 1},
      // Runs: the longest certain run of each alternative, the shortest over the alternatives.
      {R"(\d{3}-\d{2})", 0, "12-345 1-2", 0},
      {R"(\d{3}-\d{2})", 0, "1 123-45", 1},
      {R"(\d{4}|\d{2}x)", 0, "1 12x", 1},
      {R"(\d{2,3}y)", 0, "1y 12y", 1},
      {R"(\b\d{9}\b)", 0, "1 1 1 1 1 1 1 1 1 1 1 1", 0},
      {R"(\b\d{9}\b)", 0, "\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669", 1},
      {R"(\d{9})", 0, "\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669", 1},
      {R"(\d{9})", 0, "\U0001D7CE\U0001D7CF\U0001D7D0\U0001D7D1\U0001D7D2\U0001D7D3\U0001D7D4\U0001D7D5\U0001D7D6", 1},
  };
  for (const auto& c : cases) {
    const auto re = RegularExpression::compile(c.pattern, c.flags);
    const auto text = icu::UnicodeString::fromUTF8(c.text);
    // The three ways to search must agree, so a skip that is wrong in just one of them shows up
    // here.
    EXPECT_EQ(re->allMatches(text).size(), c.matches) << c.pattern;
    EXPECT_EQ(re->search(text), c.matches > 0) << c.pattern;
    EXPECT_EQ(re->validatedMatches(text, false, [](const icu::UnicodeString&) { return true; }).size(), c.matches)
        << c.pattern;
  }
}

TEST(ContextKeywords, Lists) {
  using C = ContextKeywords::Category;
  // The counts pin the lists: adding or removing a keyword means changing the number here.
  EXPECT_EQ(ContextKeywords::keywords().size(), 3u);
  EXPECT_EQ(ContextKeywords::keywords(C::sortCode).size(), 11u);
  EXPECT_EQ(ContextKeywords::keywords(C::idNumber).size(), 38u);
  EXPECT_EQ(ContextKeywords::keywords(C::dateOfBirth).size(), 14u);
  auto has = [](C c, const std::string& w) {
    const auto& l = ContextKeywords::keywords(c);
    return std::find(l.begin(), l.end(), w) != l.end();
  };
  // The same word may stand in more than one list.
  EXPECT_TRUE(has(C::sortCode, "account"));
  EXPECT_TRUE(has(C::idNumber, "account"));
  // The comparison is byte by byte, so an e followed by a separate accent would not be found.
  EXPECT_TRUE(has(C::dateOfBirth, "n\xC3\xA9 le"));  // composed é
}

}  // namespace
