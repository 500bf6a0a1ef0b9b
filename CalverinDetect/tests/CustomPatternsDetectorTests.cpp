/*
 * Checks the search for patterns that a user supplies: how a pattern's name becomes part of the
 * detector's identifier, which patterns are refused before they run, and what happens when one
 * takes too long. The helpers build a configuration holding the patterns and run the detector on a
 * blank image, so results can come only from the page's text. Unusable patterns must give no
 * results and no error.
 */
#include <gtest/gtest.h>

#include "PageReadingSupport.h"
#include "calverin/detect/Detectors/CustomPatternsDetector.h"

using namespace calverin::detect;
using calverin::detect::testing::lines;

namespace {

EngineConfiguration withPatterns(std::vector<CustomPattern> patterns) {
  return EngineConfiguration({DetectionTier::deterministic, DetectionTier::fuzzy}, {}, std::move(patterns),
                             std::nullopt, {}, 4096, 1500, std::nullopt);
}

std::vector<DetectionResult> run(const OCRResult* ocr, std::vector<CustomPattern> patterns) {
  return CustomPatternsDetector().detect(PageImage::blank(1, 1), ocr, withPatterns(std::move(patterns)));
}

}  // namespace

TEST(CustomPatternsDetector, SlugsAndScreen) {
  EXPECT_EQ(CustomPatternsDetector::slug("Case No. (internal)"), "case_no_internal");
  EXPECT_EQ(CustomPatternsDetector::slug("Case No"), "case_no");
  EXPECT_EQ(CustomPatternsDetector::slug("case-no"), "case_no");
  EXPECT_EQ(CustomPatternsDetector::slug("!!!"), "");
  // A run of other characters becomes a single underscore, so "º" and the space after it leave one
  // between n and 7. None is kept at the end, and a name without letters or digits gives an empty
  // slug.
  EXPECT_EQ(CustomPatternsDetector::slug("Dossier Nº 7"), "dossier_n_7");

  // Refused are groups that repeat something already repeated, as their backtracking can grow
  // explosively. A repeated group with a fixed inside, such as (ab)+, is accepted.
  for (const char* refused : {"(a+)+", R"((\w*)*)", "([a-z]+ )+", "(x+) *"})
    EXPECT_TRUE(CustomPatternsDetector::hasNestedQuantifier(refused)) << refused;
  for (const char* accepted : {"(ab)+", "[a-z]+", "(a|b)*", R"(\d{4}-\d{2})"})
    EXPECT_FALSE(CustomPatternsDetector::hasNestedQuantifier(accepted)) << accepted;
}

TEST(CustomPatternsDetector, FindsEveryOccurrenceWhereItStands) {
  auto ocr = lines({"Matter CASE-2024-001 opened", "see also CASE-2024-001 here"});
  auto results = run(&ocr, {CustomPattern("Case No.", R"(CASE-\d{4}-\d{3})")});
  ASSERT_EQ(results.size(), 2u);
  for (const auto& r : results) {
    EXPECT_EQ(r.category(), PIICategory::customPattern);
    EXPECT_EQ(r.detectorID(), "CustomPatternsDetector.case_no");
    EXPECT_EQ(r.matchedText(), "CASE-2024-001");
    EXPECT_FLOAT_EQ(r.confidence(), 1.0f);
    EXPECT_FALSE(r.tierOverride().has_value());
  }
  // Each copy gets its own box: the second is on the second line, not on top of the first.
  EXPECT_LT(results[0].bounds().y, results[1].bounds().y);
}

TEST(CustomPatternsDetector, LimitsAndBadPatterns) {
  auto ocr = lines({"aaaa 1234 bbbb"});
  EXPECT_TRUE(run(nullptr, {CustomPattern("x", "a")}).empty());
  EXPECT_TRUE(run(&ocr, {}).empty());

  // A source of exactly 500 characters runs; one of 501 is skipped.
  const std::string longest = R"(\d{4}(?:)" + std::string(490, 'x') + ")?";
  // 8 characters before the filler, 490 of filler and 2 after it make 500. The filler is optional,
  // so the pattern still finds 1234.
  ASSERT_EQ(longest.size(), 500u);
  EXPECT_EQ(run(&ocr, {CustomPattern("n", longest)}).size(), 1u);
  // The added space also stands after 1234 on the page, so the pattern would match if it ran; only
  // its length keeps it out.
  EXPECT_TRUE(run(&ocr, {CustomPattern("n", longest + " ")}).empty());

  EXPECT_TRUE(run(&ocr, {CustomPattern("broken", "([a-z")}).empty());
  EXPECT_TRUE(run(&ocr, {CustomPattern("nested", "(a+)+")}).empty());
  // x* matches the empty string at every position, and empty matches are not reported.
  EXPECT_TRUE(run(&ocr, {CustomPattern("empty", "x*")}).empty());  // empty matches only
}

TEST(CustomPatternsDetector, TimeBudgetStopsBacktracking) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexPattern> slow(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8("(a|aa)*c"), 0, status));
  ASSERT_TRUE(U_SUCCESS(status));
  // The text holds no c, so each way of splitting 64 letters into ones and twos would be tried
  // before giving up.
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(std::string(64, 'a'));
  // Running out of time gives no value, which callers can tell apart from an empty list of
  // matches.
  EXPECT_FALSE(CustomPatternsDetector::matches(*slow, text, std::chrono::milliseconds(50)).has_value());

  std::unique_ptr<icu::RegexPattern> quick(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8("a+"), 0, status));
  const auto found =
      CustomPatternsDetector::matches(*quick, icu::UnicodeString::fromUTF8("aa b aaa"), std::chrono::seconds(3));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->size(), 2u);
}

// A pattern that runs out of time is not searched for on the page, and the reading says so: the
// page was not fully searched. A pattern that ends in time leaves nothing to say.
TEST(CustomPatternsDetector, APatternOutOfTimeIsCountedOnTheReading) {
  auto slow = lines({std::string(64, 'a')});
  EXPECT_TRUE(run(&slow, {CustomPattern("slow", "(a|aa)*c"), CustomPattern("quick", "b+")}).empty());
  ASSERT_TRUE(slow.skippedPatterns);
  // Two patterns found nothing, but only the one cut short is counted; the quick one searched to
  // the end.
  EXPECT_EQ(slow.skippedPatterns->load(), 1);
  auto quick = lines({"aaaa 1234 bbbb"});
  EXPECT_EQ(run(&quick, {CustomPattern("quick", "b+")}).size(), 1u);
  EXPECT_EQ(quick.skippedPatterns->load(), 0);
}
