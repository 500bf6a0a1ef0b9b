/*
 * Checks phrase and pattern search over words that carry boxes on a page. Words come from page(),
 * and a match's first and last are indices into that flat list, counted on across line breaks.
 * Phrases go through find, built-in and typed patterns through expression and then matches.
 * PhraseSet searches for many phrases at once and has to return exactly what find returns for them
 * one by one; both can work on the same folded words.
 */
#include <calverin/kit/Intake/PhraseSearch.h>

#include <gtest/gtest.h>

#include "../../src/Intake/PhraseSet.h"

using namespace calverin::kit;
using namespace calverin::kit::PhraseSearch;
using calverin::detect::Rect;

namespace {
// Words laid out left to right on lines of height 0.02, one line per inner list.
std::vector<Word> page(const std::vector<std::vector<std::string>>& lines) {
  std::vector<Word> out;
  double y = 0.1;
  for (const auto& line : lines) {
    double x = 0.05;
    for (const auto& t : line) {
      // A character is 0.01 wide and so is the gap, so "Meet" covers x 0.05 to 0.09 and the next
      // word starts at 0.10.
      out.push_back({t, Rect{x, y, 0.01 * static_cast<double>(t.size()), 0.02}});
      x += 0.01 * static_cast<double>(t.size()) + 0.01;
    }
    y += 0.04;
  }
  return out;
}
}  // namespace

TEST(PhraseSearch, FoldsCaseAndAccentsAndTrimsThePhrase) {
  const auto words = page({{"Meet", "rené", "Dupont", "today"}});
  // A one-letter phrase finds nothing even inside words, although "today" holds an "a".
  EXPECT_TRUE(find("a", words, false).empty());
  // Outer spaces are dropped and the run of three inner ones matches a single step from word to
  // word.
  EXPECT_EQ(find("  RENÉ   dupont ", words, true).size(), 1u);
  EXPECT_EQ(find("Rene", words, true).front().first, 1);
  EXPECT_EQ(find("ee", words, false).size(), 1u);  // two characters are searched
  EXPECT_TRUE(find("ee", words, true).empty());    // inside a longer word
}

TEST(PhraseSearch, WholeWordsAllowPunctuationAndPhrasesAcrossLines) {
  const auto words = page({{"Call", "Ann,", "then"}, {"Ann", "Lee", "again"}});
  const auto ann = find("ann", words, true);
  // The comma does not count as part of the word, so "Ann," (word 1) matches as well as "Ann"
  // (word 3).
  ASSERT_EQ(ann.size(), 2u);
  EXPECT_EQ(ann[0].first, 1);
  const auto across = find("then ann", words, true);
  ASSERT_EQ(across.size(), 1u);
  // "then" ends the first line as word 2 and "Ann" starts the second as word 3, hence one match
  // with a box for each line.
  EXPECT_EQ(across[0].first, 2);
  EXPECT_EQ(across[0].last, 3);
  EXPECT_EQ(across[0].boxes.size(), 2u);
  // Matches do not overlap: words 0 and 1 are used up, and word 2 alone is too short for the
  // phrase.
  EXPECT_EQ(find("ab ab", page({{"ab", "ab", "ab"}}), true).size(), 1u);
  EXPECT_EQ(find(",", words, true).size(), 0u);
  EXPECT_EQ(find(", then", words, true).size(), 1u);  // begins with punctuation: no check before
}

TEST(PhraseSearch, BuiltInPatterns) {
  const auto words = page({{"Tel", "020", "7946", "0958", "or", "12345"}, {"born", "3", "March", "1980", "x@y.org"}});
  const auto numbers = matches(expression(Pattern::numbers), words);
  // Three words make one number; neither the five digits of "12345" nor the day and year of the
  // date count as another.
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_EQ(numbers[0].first, 1);
  EXPECT_EQ(numbers[0].last, 3);
  const auto dates = matches(expression(Pattern::dates), words);
  ASSERT_EQ(dates.size(), 1u);
  EXPECT_EQ(dates[0].first, 7);
  EXPECT_EQ(matches(expression(Pattern::emailAddresses), words).size(), 1u);
  EXPECT_EQ(patternFromRaw("emailAddresses"), Pattern::emailAddresses);
  EXPECT_EQ(patternFromRaw("email"), std::nullopt);
}

TEST(PhraseSearch, PersonalPatternsAreCheckedAndBounded) {
  // The result holds either an Expression or a PatternProblem, and std::get throws on the wrong
  // one, which fails the test. 201 characters is the first length refused.
  EXPECT_EQ(std::get<PatternProblem>(expression(std::string(201, 'a'))).description,
            "Patterns are limited to 200 characters.");
  EXPECT_TRUE(std::holds_alternative<Expression>(expression(std::string(200, 'a'))));
  EXPECT_EQ(std::get<PatternProblem>(expression("(abc")).description, "That is not a pattern Calverin can read.");
  const auto words = page({{"a", "b"}});
  // "x*" can match the empty string anywhere in "a b"; such empty matches are not reported.
  EXPECT_TRUE(matches(std::get<Expression>(expression("x*")), words).empty());
  // Catastrophic backtracking stops at the time limit instead of hanging.
  const auto slow = page({{std::string(40, 'a') + "!"}});
  // The "!" keeps "$" from ever matching, while forty letters can be divided among the groups in
  // 2^39 ways.
  EXPECT_TRUE(matches(std::get<Expression>(expression("(a+)+$")), slow).empty());
}

TEST(PhraseSearch, SnippetsWordsInRectangleAndReadingLines) {
  const auto words = page({{"w0", "w1", "w2", "w3", "w4", "w5", "w6"}});
  // Only two words stand before index 2 and two after index 4, so the context ends with the list
  // although 4 is passed.
  EXPECT_EQ(snippet(2, 4, words, 4), (Snippet{"w0 w1", "w2 w3 w4", "w5 w6"}));
  const Rect third = words[2].bounds, fifth = words[4].bounds;
  Rect cover = third.united(fifth);
  // Moved up by a twentieth of the line height, the rectangle no longer holds the words entirely,
  // yet they still count as covered.
  cover.y -= 0.001;
  auto s = PhraseSearch::words(cover, words, 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->covered, "w2 w3 w4");
  // Covering 40% of one word's width is not enough, so nothing is returned.
  EXPECT_FALSE(PhraseSearch::words(Rect{third.x, third.y, third.width * 0.4, third.height}, words, 1));
  // "Ann" starts at 0.05 + 0.04 + 0.01 = 0.10, where the rectangle does too; the word is kept and
  // the marker goes before it.
  EXPECT_EQ(lineTexts(page({{"Dear", "Ann"}, {"Bye"}}), {Rect{0.1, 0.1, 0.01, 0.01}}),
            (std::vector<std::string>{"Dear redacted Ann", "Bye"}));
}

TEST(PhraseSet, GivesEachPhraseWhatFindGivesIt) {
  const auto words = page({{"Meet", "René", "Dupont,", "rene", "dupont", "and", "x.rene@ex.org"},
                           {"aaaa", "aaaaa", "Rene", "Dupont-Smith", "ann", "Ann,", "annex"},
                           {"ab", "ab", "ab", "2020-01-01", "12", "ÉCOLE", "école"}});
  // Includes phrases that overlap, are too short, empty or absent, or fold to the same text, as
  // "ann" and "  ANN  " do.
  const std::vector<std::string> phrases{"rené dupont",
                                         "Rene",
                                         "aaa",
                                         "aa",
                                         "ann",
                                         "ab ab",
                                         "ee",
                                         "a",
                                         "",
                                         "  ANN  ",
                                         "rene@ex.org",
                                         "école",
                                         "dupont",
                                         "2020-01-01 12",
                                         "missing",
                                         "x.rene@ex.org",
                                         "Dupont-Smith ann"};
  const auto folded = fold(words);
  for (const bool whole : {true, false}) {
    const PhraseSet set(phrases, whole);
    std::vector<std::pair<std::size_t, std::vector<Match>>> expected;
    // A result pairs the phrase's index with its matches, in rising index order; phrases without a
    // match are left out, so indices can skip.
    for (std::size_t k = 0; k < phrases.size(); ++k)
      if (auto m = find(phrases[k], folded, whole); !m.empty()) expected.emplace_back(k, std::move(m));
    EXPECT_EQ(set.find(folded), expected) << "whole words " << whole;
    EXPECT_TRUE(set.find(fold({})).empty());
  }
}

TEST(PhraseSet, ThousandsOfPhrasesOnLongPages) {
  // Ten thousand values, each written on one of a few long pages: one pass a page for all of them.
  std::vector<std::string> phrases;
  std::vector<std::vector<std::string>> lines;
  for (int i = 0; i < 10'000; ++i) {
    phrases.push_back("clerk" + std::to_string(i) + "@example.org");
    if (i % 10 == 0) lines.emplace_back();
    // Phrase i is also word i of the flattened page, which is why phrase 1234 is expected at word
    // 1234.
    lines.back().push_back("clerk" + std::to_string(i) + "@example.org");
  }
  const PhraseSet set(phrases, true);
  const auto folded = fold(page(lines));
  const auto found = set.find(folded);
  // With a result for every phrase, position and phrase index coincide, so found can be indexed by
  // phrase below.
  ASSERT_EQ(found.size(), phrases.size());
  EXPECT_EQ(found[1234].first, 1234u);
  ASSERT_EQ(found[1234].second.size(), 1u);
  EXPECT_EQ(found[1234].second[0].first, 1234);
  // "clerk1@example.org" does not stand inside "clerk11@example.org".
  EXPECT_EQ(find(phrases[1], folded, true), found[1].second);
}
