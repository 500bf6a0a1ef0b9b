/*
 * Checks the detectors that turn page text into findings, and the benchmark and model card that
 * measure and describe them. Two fakes replace the language tools: a tagger that marks listed
 * strings, and a language model that answers with fixed text. A test fills the fake and hands it
 * over by shared pointer; some then change its answer or read its session count between calls, so
 * the order of those steps matters.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../PageReadingSupport.h"
#include "calverin/detect/Calibration/BenchmarkSuite.h"
#include "calverin/detect/Calibration/ModelCard.h"
#include "calverin/detect/Detectors/EntityDetector.h"
#include "calverin/detect/Detectors/FoundationModelsDetector.h"
#include "TempFolder.h"

using namespace calverin::detect;
using namespace calverin::detect::testing;
namespace fs = std::filesystem;

namespace {

// Tags every occurrence of the listed values.
struct ListTagger : NameTagger {
  std::vector<std::pair<std::string, Tag>> names;
  std::vector<Tagged> tag(const std::string& text) const noexcept override {
    std::vector<Tagged> out;
    const auto u = icu::UnicodeString::fromUTF8(text);
    for (const auto& [name, tag] : names) {
      const auto n = icu::UnicodeString::fromUTF8(name);
      // Restarting one unit after a match, not behind it, also finds overlapping occurrences.
      // Ranges are UTF-16 units, as both strings are converted first. Tags come out in the order
      // of the list, not of the text.
      for (int32_t at = u.indexOf(n); at >= 0; at = u.indexOf(n, at + 1)) out.push_back({tag, {at, at + n.length()}});
    }
    return out;
  }
};

std::vector<std::string> texts(const std::vector<DetectionResult>& found) {
  std::vector<std::string> out;
  for (const auto& f : found) out.push_back(f.matchedText().value_or(""));
  return out;
}

}  // namespace

TEST(EntityDetector, FiltersTaggedNames) {
  auto tagger = std::make_shared<ListTagger>();
  using T = NameTagger::Tag;
  for (const char* n :
       {"Al", "Ann", "report.pdf", "user_name", "A12", "monday", "june 2024", "settings", "ACME", "ACME Corp", "Acme"})
    tagger->names.push_back({n, T::organizationName});
  // Sixty-one letters without a space are too long for a name, even one tagged as a person; the
  // third line of the page is expected to give nothing.
  tagger->names.push_back({std::string(61, 'x'), T::personalName});
  tagger->names.push_back({"Utrecht", T::placeName});
  const EntityDetector detector(tagger);
  const auto ocr = lines(
      {"Al Ann report.pdf user_name A12 monday june 2024 settings", "ACME Corp Acme Utrecht", std::string(61, 'x')});
  const auto found = detector.detectNamedEntities(ocr);
  // "ACME" is tagged too, inside "ACME Corp", but one word in capitals is dropped while the two
  // words and "Acme" stay. "Al" has two letters and goes, where "Ann" with three passes.
  EXPECT_EQ(texts(found), (std::vector<std::string>{"Ann", "ACME Corp", "Acme", "Utrecht"}));
  EXPECT_FLOAT_EQ(found[0].confidence(), 0.75f);
  EXPECT_FLOAT_EQ(found[3].confidence(), 0.65f);
  EXPECT_EQ(found[3].detectorID(), "EntityDetector.location_name");
  EXPECT_FALSE(found[3].tierOverride());
}

TEST(EntityDetector, NameBoundsUniteTheBlocksTheyCross) {
  auto tagger = std::make_shared<ListTagger>();
  // The line break in the name makes it run over two blocks. Their union spans y from 0.1 to 0.25,
  // hence the height of 0.15, and the wider block gives the width of 0.3. "Piet" lies in a block
  // without size, so there is no place to report and the finding is left out.
  tagger->names.push_back({"Anna\nSmith", NameTagger::Tag::personalName});
  tagger->names.push_back({"Piet", NameTagger::Tag::personalName});
  const EntityDetector detector(tagger);
  const auto ocr = reading({block("Anna", Rect{0.1, 0.1, 0.2, 0.05}), block("Smith", Rect{0.1, 0.2, 0.3, 0.05}),
                            block("Piet", Rect{0.5, 0.5, 0, 0})});
  const auto found = detector.detectNamedEntities(ocr);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_DOUBLE_EQ(found[0].bounds().height, 0.15);
  EXPECT_DOUBLE_EQ(found[0].bounds().width, 0.3);
  EXPECT_TRUE(EntityDetector(nullptr).detectNamedEntities(ocr).empty());
}

TEST(EntityDetector, DatesOfBirthNeedABirthKeyword) {
  const EntityDetector detector;
  const auto withKeyword =
      lines({"Date of birth: 1980-04-17", "geboren 17 mei 1980, né le 3 février 1975", "born March 5th, 1990"});
  EXPECT_EQ(texts(detector.detectDatesOfBirth(withKeyword)),
            (std::vector<std::string>{"1980-04-17", "17 mei 1980", "3 février 1975", "March 5th, 1990"}));
  EXPECT_TRUE(detector.detectDatesOfBirth(lines({"Invoice dated 1980-04-17"})).empty());
}

// A birth word near a date made any date within reach a date of birth: a decision date beside
// the birth date of a letter was proposed as one. Only the date the cue speaks of is.
TEST(EntityDetector, ADateIsADateOfBirthOnlyWithItsOwnCue) {
  const EntityDetector detector;
  // The date must belong to the cue. After "Geboortedatum:" alone on a line, a next line with a
  // label of its own is not taken, while a bare "17/04/1980" is. The cue may also follow the date
  // in brackets, and one "born" covers two dates joined by "and".
  const struct {
    std::vector<std::string> lines;
    std::vector<std::string> births;
  } cases[] = {
      {{"Geboortedatum: 01-02-1980   Datum besluit: 12-03-2016"}, {"01-02-1980"}},
      {{"Geboortedatum: 01-02-1980", "Datum besluit: 12-03-2016"}, {"01-02-1980"}},
      {{"Geboortedatum:", "Datum besluit: 12-03-2016"}, {}},
      {{"Decision of 12 March 2016 concerning your date of birth."}, {}},
      {{"Date of birth", "17/04/1980"}, {"17/04/1980"}},
      {{"1980-04-17 (date of birth)"}, {"1980-04-17"}},
      {{"geboren te Amsterdam op 17 mei 1980, verhuisd op 3 juni 2016"}, {"17 mei 1980"}},
      {{"Children born 01/05/2010 and 03/06/2012."}, {"01/05/2010", "03/06/2012"}},
  };
  for (const auto& c : cases) {
    auto found = texts(detector.detectDatesOfBirth(lines(c.lines)));
    // Sorted as plain text so that the order of finding does not matter; the expected dates must
    // therefore be listed in text order, as "01/05/2010" before "03/06/2012".
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.births) << c.lines.front();
  }
}

TEST(EntityDetector, Signatures) {
  const EntityDetector detector;
  const auto page = [](float confidence, const std::string& text, bool unread) {
    TextBlock b(text, text, {}, false, {}, Rect{0.1, 0.7, 0.4, 0.1}, confidence);
    std::vector<UnreadLine> lines;
    // The unread line lies inside the block's box, from 0.2 to 0.3 across and 0.72 to 0.74 down.
    // With it, even a block read at a confidence of 0.1 gives no signature.
    if (unread) lines.push_back(UnreadLine{{Rect{0.2, 0.72, 0.1, 0.02}}, {}});
    return OCRResult({b}, text, text, {}, "", nullptr, lines, 0);
  };
  // Poorly read text counts as a signature, and the worse it was read the surer the finding: 0.1
  // reports 0.65, 0.2 reports 0.55 and 0.4 nothing. The text must still look like a name: "J. Smth
  // 123" passes, "J 12345" does not.
  struct Case {
    float confidence;
    std::string text;
    bool unread;
    std::optional<float> reported;
  } cases[] = {{0.1f, "J. Smth 123", false, 0.65f},
               {0.2f, "J. Smth", false, 0.55f},
               {0.4f, "J. Smth", false, {}},
               {0.1f, "J 12345", false, {}},
               {0.1f, "J. Smth", true, {}}};
  for (const auto& c : cases) {
    const auto found = detector.detectHandwrittenSignatures(page(c.confidence, c.text, c.unread));
    if (!c.reported) {
      EXPECT_TRUE(found.empty()) << c.text;
      continue;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FLOAT_EQ(found[0].confidence(), *c.reported);
    EXPECT_EQ(found[0].detectorID(), "EntityDetector.handwritten_signature");
  }
  EXPECT_TRUE(detector.detectHandwrittenSignatures(lines({})).empty());
}

namespace {

struct FakeSession : LanguageModelSession {
  std::string answer;
  // Points into the FakeModel that made the session, so that model must outlive its sessions.
  std::string* prompt;
  std::string respond(const std::string& instructions, const std::string& p, const std::string&) override {
    // Pins the length of the instruction text in bytes, so an edit that changes its length fails
    // here until the number is changed with it.
    EXPECT_EQ(instructions.size(), 457u);
    *prompt = p;
    if (answer == "fail") throw std::runtime_error("generation failed");
    return answer;
  }
};

struct FakeModel : SystemLanguageModel {
  bool available = true;
  std::string answer;
  mutable std::string prompt;
  // Mutable because makeSession is const. The count tells a test whether the model was asked at
  // all, which an empty result alone cannot.
  mutable int sessions = 0;
  bool isAvailable() const override { return available; }
  std::unique_ptr<LanguageModelSession> makeSession() const override {
    ++sessions;
    auto s = std::make_unique<FakeSession>();
    s->answer = answer;
    s->prompt = &prompt;
    return s;
  }
};

}  // namespace

TEST(FoundationModelsDetector, PromptNeedsTwentyCharacters) {
  EXPECT_FALSE(FoundationModelsDetector::prompt(lines({"nineteen characters"})));
  // Twenty is the lowest length that passes. Further down, a corrected text takes the place of the
  // full text in the prompt.
  EXPECT_EQ(FoundationModelsDetector::prompt(lines({"twenty characters!!!"})),
            "Find all PII in this OCR-extracted text:\n\ntwenty characters!!!");
  auto ocr = lines({"the full text is longer than this"});
  ocr.correctedFullText = "corrected text, twenty+";
  EXPECT_EQ(FoundationModelsDetector::prompt(ocr),
            "Find all PII in this OCR-extracted text:\n\ncorrected text, twenty+");
}

TEST(FoundationModelsDetector, MapsFiltersAndPlacesEntities) {
  auto model = std::make_shared<FakeModel>();
  model->answer =
      R"({"entities":[{"surface":" Anna Smith ","kind":"personalName"},{"surface":" J ","kind":"personalName"},
    {"surface":"Al","kind":"personalName"},{"surface":"nowhere","kind":"locationName"},
    {"surface":"12-34-56","kind":"bankDetails"},{"surface":"Anna Smith","kind":"personalName"},
    {"surface":"anna@example.org","kind":"emailAddress"}]})";
  const FoundationModelsDetector detector("FoundationModelsDetector", model);
  const auto ocr = lines({"Anna Smith and Al, anna@example.org, sort code 12-34-56"});
  auto found = detector.detect(PageImage::blank(1, 1), &ocr, EngineConfiguration::defaultConfiguration());
  // Seven entries come in and five stay: surfaces are trimmed, the single letter "J" is dropped,
  // and "nowhere" is not in the page text. The repeated "Anna Smith" is not merged; it gets an id
  // of its own at the same bounds.
  EXPECT_EQ(texts(found), (std::vector<std::string>{"Anna Smith", "Al", "12-34-56", "Anna Smith", "anna@example.org"}));
  EXPECT_EQ(found[2].category(), PIICategory::sortCode);
  EXPECT_EQ(found[2].detectorID(), "FoundationModelsDetector.sort_code");
  EXPECT_FLOAT_EQ(found[0].confidence(), 0.82f);
  EXPECT_NE(found[0].id(), found[3].id());
  EXPECT_EQ(found[0].bounds(), found[3].bounds());

  EngineConfiguration fuzzyOnly = EngineConfiguration::defaultConfiguration();
  // Names alone remain, as the sort code and the e-mail address are not of the fuzzy tier.
  fuzzyOnly.enabledTiers = {DetectionTier::fuzzy};
  EXPECT_EQ(texts(detector.detect(PageImage::blank(1, 1), &ocr, fuzzyOnly)),
            (std::vector<std::string>{"Anna Smith", "Al", "Anna Smith"}));
  const int before = model->sessions;
  // With tier 1 alone enabled the detector returns before it opens a session, so the model is not
  // asked for findings that would be thrown away.
  EXPECT_TRUE(detector.detect(PageImage::blank(1, 1), &ocr, EngineConfiguration::tier1Only()).empty());
  EXPECT_EQ(model->sessions, before);
}

TEST(FoundationModelsDetector, EveryFailureGivesNothing) {
  auto model = std::make_shared<FakeModel>();
  const auto ocr = lines({"Anna Smith lives in Utrecht, Netherlands"});
  const FoundationModelsDetector detector("FoundationModelsDetector", model);
  // One unknown kind makes the parser throw, so the answer is lost as a whole. The detector turns
  // this, like a failed generation or text that is no JSON, into an empty result instead of an
  // error.
  for (const std::string& answer :
       {std::string("fail"), std::string(R"({"entities":[{"surface":"Anna Smith","kind":"nickname"}]})"),
        std::string("not json")}) {
    model->answer = answer;
    EXPECT_TRUE(detector.detect(PageImage::blank(1, 1), &ocr, EngineConfiguration::defaultConfiguration()).empty());
  }
  model->available = false;
  model->answer = R"({"entities":[{"surface":"Anna Smith","kind":"personalName"}]})";
  EXPECT_TRUE(detector.detect(PageImage::blank(1, 1), &ocr, EngineConfiguration::defaultConfiguration()).empty());
  // The platform's own model is unavailable here.
  EXPECT_FALSE(SystemLanguageModel::platformDefault()->isAvailable());
  EXPECT_TRUE(FoundationModelsDetector()
                  .detect(PageImage::blank(1, 1), &ocr, EngineConfiguration::defaultConfiguration())
                  .empty());
  EXPECT_THROW(PIIExtractionOutput::fromGeneratedContent(R"({"entities":[{"surface":"x","kind":"nickname"}]})"),
               std::runtime_error);
}

TEST(BenchmarkSuite, MatchesByIntersectionOverUnion) {
  EXPECT_TRUE(BenchmarkSuite::matches({0.1, 0.1, 0.2, 0.2}, {0.1, 0.1, 0.2, 0.2}));
  EXPECT_TRUE(BenchmarkSuite::matches({0.1, 0.1, 0.1, 0.2}, {0.1, 0.1, 0.2, 0.2}));   // exactly one half
  EXPECT_FALSE(BenchmarkSuite::matches({0.3, 0.1, 0.2, 0.2}, {0.1, 0.1, 0.2, 0.2}));  // touching edges
  EXPECT_FALSE(BenchmarkSuite::matches({0.1, 0.1, 0.2, 0.2}, {0.1, 0.1, 0.0, 0.2}));
}

TEST(BenchmarkSuite, CountsPerCategory) {
  const calverin::platform::testing::TempFolder folder;
  const fs::path& dir = folder.path();
  std::ofstream(dir / "gt.json") << R"([
    {"imageName":"a.png","annotations":[
      {"category":"email_address","bounds":{"x":0.1,"y":0.1,"width":0.4,"height":0.1}},
      {"category":"personal_name","bounds":{"x":0.1,"y":0.5,"width":0.2,"height":0.1}},
      {"category":"shoe_size","bounds":{"x":0,"y":0,"width":1,"height":1}}]},
    {"imageName":"missing.png","annotations":[{"category":"personal_name","bounds":{"x":0,"y":0,"width":1,"height":1}}]},
    {"imageName":"broken.png","annotations":[{"category":"personal_name","bounds":{"x":0,"y":0,"width":1,"height":1}}]}])";
  const auto finding = [](PIICategory c, Rect r) {
    return DetectionResult(DetectionResult::freshID(), c, r, 1.0f, std::nullopt, "t", std::nullopt);
  };
  BenchmarkSuite::Engine engine;
  engine.openImage = [](const fs::path& p) { return p.filename() != "missing.png"; };
  engine.analyze = [&](const fs::path& p) -> std::vector<DetectionResult> {
    if (p.filename() == "broken.png") throw std::runtime_error("engine down");
    return {finding(PIICategory::emailAddress, {0.1, 0.1, 0.196, 0.1}),  // ratio 0.49
            finding(PIICategory::personalName, {0.1, 0.5, 0.2, 0.1}),
            finding(PIICategory::personalName, {0.1, 0.5, 0.2, 0.1}),
            finding(PIICategory::phoneNumber, {0.5, 0.5, 0.1, 0.1})};
  };
  std::ostringstream progress;
  const auto results = BenchmarkSuite(progress).run(engine, dir / "gt.json", dir);
  // Two rows: the phone number is found but annotated nowhere, so it gets none, and "shoe_size" is
  // skipped as unknown.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].category, PIICategory::emailAddress);
  // The widths 0.196 and 0.4 give a ratio of 0.49, just under one half, so the address counts
  // twice against the engine: as missed and as a false finding.
  EXPECT_EQ(results[0].falseNegatives, 1);
  EXPECT_EQ(results[0].falsePositives, 1);
  EXPECT_EQ(results[0].sampleCount, 1);
  EXPECT_EQ(results[1].truePositives, 1);
  // The second finding of the same name is not counted as false. The names in the image that
  // cannot be opened and in the one whose analysis throws are not counted as missed either, which
  // keeps the recall at 1.
  EXPECT_EQ(results[1].falsePositives, 0);
  EXPECT_DOUBLE_EQ(results[1].recall(), 1.0);
  const std::string log = progress.str();
  EXPECT_NE(log.find("[BenchmarkSuite] [1/3] Analysing a.png\u2026\n"), std::string::npos);
  EXPECT_NE(log.find("[BenchmarkSuite] [2/3] Warning: could not load missing.png \u2014 skipping\n"),
            std::string::npos);
  EXPECT_NE(log.find("[BenchmarkSuite]   Analysis failed: engine down \u2014 skipping\n"), std::string::npos);
  EXPECT_NE(log.find("[BenchmarkSuite]   Unknown category 'shoe_size' \u2014 skipping annotation\n"),
            std::string::npos);
  EXPECT_NE(log.find("[BenchmarkSuite]   FN: missed email_address at "), std::string::npos);
  EXPECT_THROW(BenchmarkSuite(progress).run(engine, dir / "none.json", dir), std::exception);
  // Without true positives at least one of the two ratios has a zero denominator; both must give 0
  // rather than not-a-number.
  BenchmarkResult onlyFalse{PIICategory::phoneNumber, 0, 3, 0, 0};
  EXPECT_EQ(onlyFalse.recall(), 0.0);
  EXPECT_EQ(onlyFalse.precision(), 0.0);
}

TEST(ModelCard, DecodesStrictly) {
  // Strict is the shape, not the content: a recall of 1.5, a date that is none and an unknown key
  // are accepted, while a missing stats list or a sample count of 12.5 refuses the whole card.
  const std::string stats =
      R"({"category":"personal_name","recall":1.5,"precision":0.9,"sampleCount":12,"testedAt":"x","notes":1})";
  const auto card = ModelCard::fromJSON(R"({"engineVersion":"1","benchmarkDate":"not a date","methodology":"m",
      "knownLimitations":["a","b"],"notes":"n","stats":[)" +
                                        stats + "]}");
  ASSERT_TRUE(card);
  EXPECT_DOUBLE_EQ(card->stats[0].recall, 1.5);
  EXPECT_EQ(ModelCard::fromJSON(card->toJSON()), card);
  EXPECT_FALSE(
      ModelCard::fromJSON(R"({"engineVersion":"1","benchmarkDate":"d","methodology":"m","knownLimitations":[]})"));
  EXPECT_TRUE(ModelCard::fromJSON(
      R"({"engineVersion":"1","benchmarkDate":"d","methodology":"m","knownLimitations":[],"stats":[]})"));
  EXPECT_FALSE(ModelCard::fromJSON(R"({"engineVersion":"1","benchmarkDate":"d","methodology":"m","knownLimitations":[],
      "stats":[{"category":"c","recall":1,"precision":1,"sampleCount":12.5,"testedAt":"t"}]})"));
  EXPECT_FALSE(ModelCard::load("/nonexistent/ModelCard.json"));
}
