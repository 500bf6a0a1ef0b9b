/*
 * Checks the steps around the text model without loading a network: words are cut from text, the
 * label prompt and input arrays are built, raw logits are decoded to entities, and long word lists
 * are split into windows whose results are merged. A small table replaces the tokenizer, so token
 * ids and counts can be worked out by hand. Two decoding tests write single logits into an
 * otherwise very low score array.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "calverin/detect/TextModel/GLiNER.h"
#include "calverin/detect/TextModel/Windows.h"

using namespace calverin::detect;
using GLiNER::Label;

namespace {

// Words encode to fixed ids; unknown words cost one token per byte.
struct TableEncoder : WordEncoder {
  std::map<std::string, std::vector<int32_t>> table;
  std::vector<int32_t> encode(std::string_view word) const override {
    const auto it = table.find(std::string(word));
    if (it != table.end()) return it->second;
    // No test here compares the id 7; the count is what matters. With an empty table "person"
    // costs six ids and "ab" two, which InputLimits relies on.
    return std::vector<int32_t>(word.size(), 7);
  }
};

std::vector<std::string> texts(const std::vector<GLiNER::Word>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(w.text);
  return out;
}

// The inverse of the sigmoid, so a test can write the probability it wants back: 0.5 becomes 0 and
// 0.9 about 2.2. The argument must lie strictly between 0 and 1.
float logit(float p) { return std::log(p / (1 - p)); }

}  // namespace

TEST(GLiNER, LabelsRoundTripTheirRawValues) {
  for (auto l : GLiNER::allLabels) EXPECT_EQ(GLiNER::labelFromRaw(GLiNER::rawValue(l)), l);
  EXPECT_EQ(GLiNER::rawValue(Label::reference), "reference number");
  EXPECT_EQ(GLiNER::rawValue(Label::money), "amount of money");
  EXPECT_FALSE(GLiNER::labelFromRaw("Person"));
}

TEST(GLiNER, SplitsWords) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  } cases[] = {
      {"Jean-Luc O'Neil, 12-B", {"Jean-Luc", "O", "'", "Neil", ",", "12-B"}},
      {"   ", {}},
      {"", {}},
      {"ref_12 a--b", {"ref_12", "a", "-", "-", "b"}},
      {"Mr. Smith-Jones, 42", {"Mr", ".", "Smith-Jones", ",", "42"}},
      {"a\u00A0b\u3000c", {"a", "b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(GLiNER::words(c.text)), c.words) << c.text;
}

TEST(GLiNER, WordRangesAreUtf16) {
  const auto words = GLiNER::words("\U0001F600 Anna");
  ASSERT_EQ(words.size(), 2u);
  // The emoji is one code point but two UTF-16 units, so it takes 0 to 2, the space is unit 2 and
  // "Anna" takes 3 to 7. Counting code points or bytes would shift the second range.
  EXPECT_EQ(words[0].range, (TextRange{0, 2}));
  EXPECT_EQ(words[1].range, (TextRange{3, 7}));
}

TEST(GLiNER, PromptEncodesEachLabelPiece) {
  TableEncoder enc;
  enc.table = {{"person", {10}}, {"reference", {11, 12}}, {"number", {13}}};
  EXPECT_EQ(GLiNER::prompt(enc, {}), (std::vector<int32_t>{1, 250104}));
  const std::vector<Label> labels{Label::person, Label::reference};
  // The raw value "reference number" is encoded word by word, giving 11, 12 and then 13, and
  // 250103 stands before each label, not before each of its words.
  EXPECT_EQ(GLiNER::prompt(enc, labels), (std::vector<int32_t>{1, 250103, 10, 250103, 11, 12, 13, 250104}));
}

TEST(GLiNER, InputLaysOutTokensWordsAndSpans) {
  TableEncoder enc;
  enc.table = {{"person", {10}}, {"Anna", {21, 22}}};
  const std::vector<Label> labels{Label::person};
  const auto words = GLiNER::words("Anna");
  const auto in = GLiNER::input(words, enc, labels);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->tokenCount, 7);
  EXPECT_EQ(std::vector<int32_t>(in->inputIDs.begin(), in->inputIDs.begin() + 7),
            (std::vector<int32_t>{1, 250103, 10, 250104, 21, 22, 2}));
  EXPECT_EQ(in->wordsMask[4], 1);
  EXPECT_EQ(in->wordsMask[5], 0);
  EXPECT_EQ(in->attentionMask[6], 1);
  EXPECT_EQ(in->attentionMask[7], 0);
  EXPECT_EQ(in->inputIDs[7], 0);
  EXPECT_EQ(in->textLength, 1);
  EXPECT_EQ(in->spanMask[0], 1);
  EXPECT_EQ(in->spanMask[1], 0);  // reaches past the last word
  // Spans come as pairs of first and last word, twelve widths to a word. Entries 2 and 3 are the
  // second pair, words 0 to 1, written although its mask is 0; entry 24 = 12 * 2 opens the pairs
  // of word 1, which does not exist.
  EXPECT_EQ(in->spanIndex[2], 0);
  EXPECT_EQ(in->spanIndex[3], 1);
  EXPECT_EQ(in->spanIndex[24], 0);  // pairs of absent words stay zero
  EXPECT_EQ(in->spanIndex[25], 0);
}

TEST(GLiNER, InputLimits) {
  TableEncoder enc;
  const std::vector<Label> labels{Label::person};
  const auto words = [](int n, const std::string& w) {
    std::vector<GLiNER::Word> out;
    for (int i = 0; i < n; ++i) out.push_back({w, {i * 2, i * 2 + 1}});
    return out;
  };
  EXPECT_FALSE(GLiNER::input(words(0, "a"), enc, labels));
  EXPECT_FALSE(GLiNER::input(words(129, "a"), enc, labels));
  EXPECT_TRUE(GLiNER::input(words(128, "a"), enc, labels));
  // prompt of 3 + 6 ids for "person" = 9; 128 words of 2 tokens = 256 > 256 - 10
  EXPECT_FALSE(GLiNER::input(words(128, "ab"), enc, labels));
}

TEST(GLiNER, DecodesFlatSpansByScore) {
  const auto words = GLiNER::words("Anna de Vries met Piet");
  const std::vector<Label> labels{Label::person, Label::location};
  std::vector<float> logits(GLiNER::spanCount * 2, -10.0f);
  // The label counts fastest, then the width, then the first word; k is the width less one. So
  // at(2, 0, 1) is (2 * 12 + 0) * 2 + 1 = 49, the one-word span "Vries" as a location.
  const auto at = [&](int w, int k, int c) -> float& { return logits[static_cast<size_t>((w * 12 + k) * 2 + c)]; };
  at(0, 2, 0) = logit(0.9f);   // Anna de Vries, person
  at(0, 0, 0) = logit(0.8f);   // Anna, suppressed by the longer span
  at(2, 0, 1) = logit(0.85f);  // Vries as location, suppressed
  at(4, 0, 0) = logit(0.5f);   // exactly the threshold: not kept
  at(4, 1, 0) = logit(0.99f);  // past the last word: never decoded
  const auto entities = GLiNER::decode(logits, words, 0.5f, labels);
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(entities[0].label, Label::person);
  EXPECT_EQ(entities[0].range, (TextRange{0, 13}));
  EXPECT_NEAR(entities[0].score, 0.9f, 1e-5);
}

TEST(GLiNER, EqualScoresPreferEarlierStartThenShorterThenEarlierLabel) {
  const auto words = GLiNER::words("a b c");
  const std::vector<Label> labels{Label::person, Label::location};
  std::vector<float> logits(GLiNER::spanCount * 2, -10.0f);
  const auto at = [&](int w, int k, int c) -> float& { return logits[static_cast<size_t>((w * 12 + k) * 2 + c)]; };
  at(1, 1, 0) = 2.0f;  // b c
  at(0, 1, 1) = 2.0f;  // a b, earlier start wins
  at(0, 1, 0) = 2.0f;  // a b person, earlier label wins
  const auto entities = GLiNER::decode(logits, words, 0.5f, labels);
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(entities[0].label, Label::person);
  EXPECT_EQ(entities[0].range, (TextRange{0, 3}));
}

TEST(GLiNER, ShortLogitsAreNeverReadPastTheirEnd) {
  const auto words = GLiNER::words("a b");
  const std::vector<Label> labels{Label::person};
  // One logit for two words reaches just the first span, word 0 alone; spans without a logit yield
  // nothing.
  const std::vector<float> logits{5.0f};
  const auto entities = GLiNER::decode(logits, words, 0.5f, labels);
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(entities[0].range, (TextRange{0, 1}));
}

TEST(Windows, Split) {
  struct Case {
    std::vector<int> costs;
    int budget;
    int maxWords;
    int overlap;
    std::vector<TextRange> windows;
    std::vector<int> unread;
  } cases[] = {
      {{3, 3, 3}, 10, 128, 11, {{0, 3}}, {}},           {{4, 4, 4, 4}, 10, 128, 11, {{0, 2}, {1, 3}, {2, 4}}, {}},
      {{2, 50, 2}, 10, 128, 11, {{0, 1}, {2, 3}}, {1}}, {{1, 1}, -1, 128, 11, {}, {0, 1}},
      {{1, 1, 1, 1}, 2, 128, 0, {{0, 2}, {2, 4}}, {}},  {{}, 10, 128, 11, {}, {}},
  };
  // Four words of cost 4 fit two to a window of 10. An overlap of 11 would go back before the
  // window's own start, so the next one begins one word further on instead. A word dearer than the
  // whole budget is unread, and the windows stop on either side of it.
  for (const auto& c : cases) {
    const auto s = Windows::split(c.costs, c.budget, c.maxWords, c.overlap);
    EXPECT_EQ(s.windows, c.windows);
    EXPECT_EQ(s.unread, c.unread);
  }
  const auto long_ = Windows::split(std::vector<int>(300, 1), 200, 128, 11);
  // The next window starts eleven words before the last one ended: 128 - 11 = 117, then 245 - 11 =
  // 234.
  EXPECT_EQ(long_.windows, (std::vector<TextRange>{{0, 128}, {117, 245}, {234, 300}}));
  EXPECT_THROW(Windows::split({1}, 10, 0, 0), std::invalid_argument);
}

TEST(Windows, MergeKeepsTheBestOfEachLabelAndRange) {
  const std::vector<GLiNER::Entity> in{{Label::person, {0, 5}, 0.6f},
                                       {Label::person, {0, 5}, 0.9f},
                                       {Label::location, {0, 5}, 0.7f},
                                       {Label::person, {0, 3}, 0.5f}};
  // The 0.6 duplicate gives way to 0.9, while the location over the same range stays. The result
  // is ordered by range, not by score.
  const std::vector<GLiNER::Entity> expected{
      {Label::person, {0, 3}, 0.5f}, {Label::location, {0, 5}, 0.7f}, {Label::person, {0, 5}, 0.9f}};
  EXPECT_EQ(Windows::merge(in), expected);
  const std::vector<GLiNER::Entity> ties{{Label::date, {1, 2}, 0.5f}, {Label::date, {1, 2}, 0.5f}};
  EXPECT_EQ(Windows::merge(ties).size(), 1u);
}
