#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/ValueOccurrence.h>
#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Pipeline/VerificationPass.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace calverin::kit;
using calverin::detect::DetectionResult;
using calverin::detect::DetectionTier;
using calverin::detect::OCRTextRegion;
using calverin::detect::PIICategory;
using calverin::detect::Rect;

namespace {

std::vector<std::string> wordsOf(const std::string& spaced) {
  std::istringstream in(spaced);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

}  // namespace

// Which places spelling a decided word are that word: every capital form, the dotless and dotted
// i folded, accents folded; a small form only where names are written small (after a greeting, on
// a page that greets the name small, in an address); the value that is no word in any case.
TEST(ValueOccurrence, WhichPlacesAreTheDecidedValue) {
  struct Case {
    const char* what;
    std::string decided;
    std::string page;  // words, spaced
    std::size_t at;    // the word that spells the value
    bool isTheValue;
  };
  const std::vector<Case> cases{
      {"as decided", "Rose", "Dear Mrs Rose Baker ,", 2, true},
      {"in capitals", "Rose", "Cc: ROSE BAKER", 1, true},
      {"surname first", "Baker", "BAKER, Rose", 0, true},
      {"given name after the surname", "Rose", "BAKER, Rose", 1, true},
      {"the flower", "Rose", "a red rose in the garden", 2, false},
      {"a small salutation", "Rose", "hoi rose, hoe gaat het", 1, true},
      {"greeted on the line before", "Rose", "Groeten, rose", 1, true},
      {"the body of a mail that greets her small", "Rose", "hi rose , as rose said", 4, true},
      {"a sign-off", "Rose", "thanks rose", 1, true},
      {"dotless i in capitals", "Y\u0131lmaz", "Sn. YILMAZ", 1, true},
      {"dotless i written with a dot", "Y\u0131lmaz", "Yilmaz", 0, true},
      {"dotted capital I", "\u0130lker", "ILKER", 0, true},
      {"dotless i in running text", "Kap\u0131", "the kapi", 1, false},
      {"accents folded", "M\u00fcller", "MULLER", 0, true},
      {"a small word that was decided small", "rose", "a red rose", 2, true},
      {"an e-mail address in any case", "Ann@Example.org", "ANN@EXAMPLE.ORG", 0, true},
      {"an account in any case", "NL91ABNA0417164300", "nl91abna0417164300", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> words = wordsOf(c.page);
    ASSERT_LT(c.at, words.size());
    EXPECT_EQ(ValueOccurrence::wordKey(words[c.at]), ValueOccurrence::wordKey(c.decided));
    const ValueOccurrence::Page page(words);
    EXPECT_EQ(page.isTheValue(ValueOccurrence::isCapitalisedWords(c.decided), c.at), c.isTheValue);
  }
  EXPECT_TRUE(ValueOccurrence::Page({"rose.baker@example.com"})
                  .isTheValue(true, 0, "rose", /*inAddress=*/true));  // an address spells names small
  // The person's own terms are the value however spelled.
  EXPECT_FALSE(ValueOccurrence::isCapitalisedWords("Project Falcon", PIICategory::customPattern));
  EXPECT_TRUE(ValueOccurrence::isCapitalisedWords("Project Falcon", PIICategory::personalName));
}

// The spread boxes exactly the places the check looks for: a decided "Rose Baker" and "Ayşe
// Yılmaz" box "ROSE BAKER" of a copy line, "rose" after "hoi", "BAKER, Rose" and "YILMAZ", and
// leave the flower; the check then fails no page on the flower and fails a page where any of the
// others stands unboxed.
TEST(ValueOccurrence, TheSpreadBoxesWhatTheCheckLooksFor) {
  const std::vector<std::vector<std::string>> pages{
      {"Rose Baker", "Ay\u015fe Y\u0131lmaz"},
      {"Cc: ROSE BAKER", "hoi rose, zoals besproken", "BAKER, Rose", "Sn. AY\u015eE YILMAZ"},
      {"the rose in the garden is red", "ask a baker"},
  };
  std::vector<UnitAnalysis> units(pages.size());
  std::vector<std::vector<VerificationPass::Recognised>> read(pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    units[p].index = static_cast<std::int64_t>(p);
    for (std::size_t line = 0; line < pages[p].size(); ++line) {
      const auto words = wordsOf(pages[p][line]);
      for (std::size_t i = 0; i < words.size(); ++i) {
        const Rect box{0.05 + 0.15 * static_cast<double>(i), 0.05 + 0.05 * static_cast<double>(line), 0.12, 0.03};
        units[p].textRegions.push_back(OCRTextRegion(DetectionResult::freshID(), words[i], box));
        read[p].push_back({words[i], box});
      }
    }
  }
  std::vector<ApprovedRegion> decided;
  for (std::size_t i = 0; i < pages[0].size(); ++i) {
    const Rect box = units[0].textRegions[2 * i].bounds.united(units[0].textRegions[2 * i + 1].bounds);
    units[0].detections.emplace_back(DetectionResult::freshID(), PIICategory::personalName, box, 0.8f, pages[0][i],
                                     "TextModelDetector.person", DetectionTier::fuzzy);
    const auto& d = units[0].detections.back();
    decided.emplace_back(d.id().toString(), "personal_name", box, std::nullopt, RegionSource::detector, std::nullopt,
                         DecisionOrigin::value, d.matchedText());
  }
  const auto spread = DocumentAnalyser::propagate(units);
  const auto values = DocumentPipeline::decidedValues(decided, units[0].detections);
  const std::vector<std::set<std::string>> expected{
      {}, {"ROSE", "BAKER", "rose,", "BAKER,", "Rose", "AY\u015eE", "YILMAZ"}, {}};
  for (std::size_t p = 1; p < pages.size(); ++p) {
    SCOPED_TRACE(p);
    std::set<std::string> boxed, looked;
    for (const auto& d : spread[p].detections)
      for (const auto& w : read[p])
        if (const auto shared = w.bounds.intersection(d.bounds()); shared && shared->width * shared->height > 0)
          boxed.insert(w.text);
    for (const auto& place : VerificationPass::valuePlaces(read[p], values))
      for (const std::size_t k : place.words) looked.insert(read[p][k].text);
    EXPECT_EQ(boxed, expected[p]);
    EXPECT_EQ(looked, expected[p]);
    EXPECT_EQ(VerificationPass::valuesReadOn(read[p], values, {}).empty(), expected[p].empty());
  }
}

// A word the model read into a name that the document writes small again and again is its own
// word: the spread leaves it standing alone, and the check does not look for it there either,
// while the name whole is still looked for and boxed.
TEST(ValueOccurrence, TheDocumentsOwnWordReadIntoANameIsLookedForByNeither) {
  const std::vector<std::string> pages{"Form W-4 tells the form to use", "give the form , keep the form , other forms",
                                       "Form 944 and Form W-4 again"};
  std::vector<UnitAnalysis> units(pages.size());
  std::vector<std::vector<VerificationPass::Recognised>> read(pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    units[p].index = static_cast<std::int64_t>(p);
    const auto words = wordsOf(pages[p]);
    for (std::size_t i = 0; i < words.size(); ++i) {
      const Rect box{0.05 + 0.09 * static_cast<double>(i), 0.05, 0.08, 0.03};
      units[p].textRegions.push_back(OCRTextRegion(DetectionResult::freshID(), words[i], box));
      read[p].push_back({words[i], box});
    }
  }
  const Rect box = units[0].textRegions[0].bounds.united(units[0].textRegions[1].bounds);
  units[0].detections.emplace_back(DetectionResult::freshID(), PIICategory::personalName, box, 0.8f, "Form W-4",
                                   "TextModelDetector.person", DetectionTier::fuzzy);
  const auto& d = units[0].detections.back();
  const std::vector<ApprovedRegion> decided{ApprovedRegion(d.id().toString(), "personal_name", box, std::nullopt,
                                                           RegionSource::detector, std::nullopt, DecisionOrigin::value,
                                                           d.matchedText())};
  const auto spread = DocumentAnalyser::propagate(units);
  ASSERT_FALSE(spread[2].ordinaryWords.empty());
  const auto values = DocumentPipeline::decidedValues(decided, spread[0].detections, spread[2].ordinaryWords);
  // By the words' places: "Form" of "Form 944" stays, "Form W-4" is the name.
  std::set<std::size_t> boxed, looked;
  for (const auto& found : spread[2].detections)
    for (std::size_t k = 0; k < read[2].size(); ++k)
      if (const auto shared = read[2][k].bounds.intersection(found.bounds());
          shared && shared->width * shared->height > 0)
        boxed.insert(k);
  for (const auto& place : VerificationPass::valuePlaces(read[2], values))
    for (const std::size_t k : place.words) looked.insert(k);
  EXPECT_EQ(boxed, (std::set<std::size_t>{3, 4}));
  EXPECT_EQ(looked, boxed);
}

// The engine's spread over one page copies a labelled name onto every spelling; the small copy
// stays only where ValueOccurrence says names are written small.
TEST(ValueOccurrence, ThePagesOwnSpreadKeepsOnlyTheSmallCopiesThatAreTheName) {
  UnitAnalysis unit;
  const std::vector<std::string> words{"Naam", "Rose", "Baker", "the", "rose", "is", "red", "groeten,", "baker"};
  for (std::size_t i = 0; i < words.size(); ++i)
    unit.textRegions.push_back(OCRTextRegion(DetectionResult::freshID(), words[i],
                                             Rect{0.05 + 0.1 * static_cast<double>(i), 0.05, 0.08, 0.03}));
  const auto at = [&](std::size_t i) { return unit.textRegions[i].bounds; };
  unit.detections.emplace_back(DetectionResult::freshID(), PIICategory::personalName, at(1).united(at(2)), 1.0f,
                               "Rose Baker", "TableFieldDetector.personalName", DetectionTier::deterministic);
  for (const std::size_t i : {4u, 8u})
    unit.detections.emplace_back(DetectionResult::freshID(), PIICategory::personalName, at(i), 0.6f, words[i],
                                 "TableFieldDetector.personalName.namePart", DetectionTier::fuzzy);
  std::vector<std::string> kept;
  const auto out = DocumentAnalyser::propagate({unit});
  for (const auto& d : out[0].detections) kept.push_back(d.matchedText().value_or(""));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"Rose Baker", "baker"}));
}
