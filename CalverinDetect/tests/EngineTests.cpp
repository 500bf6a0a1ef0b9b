#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <thread>

#include "PageReadingSupport.h"
#include "calverin/detect/Detectors/StructuredPIIDetector.h"
#include "calverin/detect/Engine/MurkveilEngine.h"

namespace engine_tests {

using namespace calverin::detect;
using namespace calverin::detect::testing;

namespace {

// The installed resources folder for the tests run outside ctest as well.
const bool kResources = (setenv("CALVERIN_RESOURCES", CALVERIN_RESOURCES_DIR, 0), true);

std::vector<DetectionResult> of(const std::vector<DetectionResult>& rs, PIICategory c) {
  std::vector<DetectionResult> out;
  for (const auto& r : rs)
    if (r.category() == c) out.push_back(r);
  return out;
}

TEST(Engine, AnalyzeTextEndToEnd) {
  ASSERT_TRUE(kResources);
  MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
  const std::vector<std::string> lines = {
      "Invoice for Maria Gonzalez",
      "E-mail: maria.gonzalez@example.org, phone +44 20 7946 0958",
      "IBAN GB82 WEST 1234 5698 7654 32, card 4111 1111 1111 1111",
      "Server 192.168.1.20 key AKIAIOSFODNN7EXAMPLE",
      "See art. 6:162 BW and Case No. 1:20-cv-01234-ABC",
  };
  auto found = engine.analyzeText(lines, AnalysisOptions::defaultOptions());
  struct Expect {
    PIICategory category;
    std::string text;
    int line;
  };
  const Expect expected[] = {
      {PIICategory::emailAddress, "maria.gonzalez@example.org", 1},
      {PIICategory::phoneNumber, "+44 20 7946 0958", 1},
      {PIICategory::iban, "GB82 WEST 1234 5698 7654 32", 2},
      {PIICategory::creditCard, "4111 1111 1111 1111", 2},
      {PIICategory::ipv4Address, "192.168.1.20", 3},
      {PIICategory::awsAccessKeyID, "AKIAIOSFODNN7EXAMPLE", 3},
  };
  for (const auto& e : expected) {
    std::vector<DetectionResult> hits;
    for (const auto& r : of(found, e.category))
      if (r.matchedText() == e.text) hits.push_back(r);
    ASSERT_EQ(hits.size(), 1u) << rawValue(e.category);
    // The vertical centre times the number of lines names the line.
    EXPECT_EQ(static_cast<int>(hits[0].bounds().midY() * 5), e.line);
    EXPECT_EQ(hits[0].bounds().height, 0.2);
  }
  EXPECT_TRUE(of(found, PIICategory::legalReference).empty());  // informational is off by default
  // The loose phone format sees the label "phone" ending the line above the IBAN and card, so
  // their digit groups are reported as phone numbers too (text lines have no place to tell them apart).
  EXPECT_FALSE(of(found, PIICategory::phoneNumber).empty());
  EXPECT_EQ(engine.lastReadFailures(), 0);
}

TEST(Engine, LineBoundsAndEmptyInput) {
  MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
  EXPECT_TRUE(engine.analyzeText({}, AnalysisOptions::defaultOptions()).empty());
  auto ocr = MurkveilEngine::textReading({"a", "b", "c", "d"});
  EXPECT_EQ(ocr.textBlocks[2].bounds(), (Rect{0, 0.5, 1, 0.25}));
  EXPECT_EQ(ocr.fullText, "a\nb\nc\nd");
  EXPECT_EQ(MurkveilEngine::textReading({"x"}).textBlocks[0].bounds(), (Rect{0, 0, 1, 1}));
  auto one = engine.analyzeText({"mail jan@example.org"}, AnalysisOptions::defaultOptions());
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].bounds(), (Rect{0, 0, 1, 1}));
}

TEST(Engine, DisabledCategoriesAndTiers) {
  auto config = EngineConfiguration::defaultConfiguration();
  config.disabledCategories.insert(PIICategory::emailAddress);
  MurkveilEngine engine(config);
  auto found = engine.analyzeText({"jan@example.org 192.168.1.20"}, AnalysisOptions::defaultOptions());
  EXPECT_TRUE(of(found, PIICategory::emailAddress).empty());
  EXPECT_EQ(of(found, PIICategory::ipv4Address).size(), 1u);
  auto aggressive = EngineConfiguration::aggressive();
  aggressive.enabledTiers.insert(DetectionTier::informational);
  MurkveilEngine informational(aggressive);
  auto refs = informational.analyzeText({"See ECLI:NL:HR:2020:1234."}, AnalysisOptions::defaultOptions());
  EXPECT_EQ(of(refs, PIICategory::legalReference).size(), 1u);
}

TEST(Engine, LegalSuppressionGoesByPlace) {
  MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
  // Page image: the number inside the reference goes, the same number elsewhere stays.
  auto ocr = lines({"Rolnummer: 0612345679", "Call 0612345679 or mail jan@example.org"});
  auto found = engine.detectInText(ocr, PageImage::blank(1, 1), {}, AnalysisOptions::defaultOptions(), false);
  auto phones = of(found, PIICategory::phoneNumber);
  ASSERT_FALSE(phones.empty());
  // The detectors' own findings of the number stand on the second line only; value propagation
  // may still copy the number found there onto the reference, which it runs after.
  for (const auto& p : phones)
    if (!p.detectorID().ends_with(".propagated")) {
      EXPECT_NEAR(p.bounds().y, ocr.textBlocks[1].bounds().y, 1e-9);
    }
  // Text lines: one finding stands for both places, so it stays.
  auto text = engine.analyzeText({"Rolnummer: 0612345679", "Call 0612345679"}, AnalysisOptions::defaultOptions());
  EXPECT_EQ(of(text, PIICategory::phoneNumber).size(), 1u);
  // Only inside the reference: removed; an e-mail address inside one is not subject to it.
  auto only = engine.analyzeText({"Rolnummer: 0612345679 jan@example.org"}, AnalysisOptions::defaultOptions());
  EXPECT_TRUE(of(only, PIICategory::phoneNumber).empty());
  EXPECT_EQ(of(only, PIICategory::emailAddress).size(), 1u);
}

class Throwing final : public Detector {
public:
  const std::string& id() const noexcept override { return id_; }
  std::vector<DetectionResult> detect(const PageImage&, const OCRResult*, const EngineConfiguration&,
                                      std::stop_token) const override {
    throw DetectorError::invalidPatternJSON("broken");
  }

private:
  std::string id_ = "Throwing";
};

class Emitting final : public Detector {
public:
  explicit Emitting(DetectionResult r) : result_(std::move(r)) {}
  const std::string& id() const noexcept override { return id_; }
  std::vector<DetectionResult> detect(const PageImage&, const OCRResult*, const EngineConfiguration&,
                                      std::stop_token) const override {
    return {result_};
  }

private:
  std::string id_ = "Emitting";
  DetectionResult result_;
};

TEST(Engine, FirstFailureFailsThePage) {
  auto config = EngineConfiguration::defaultConfiguration();
  MurkveilEngine engine(config, {std::make_shared<StructuredPIIDetector>(), std::make_shared<Throwing>()});
  try {
    engine.analyzeText({"jan@example.org"}, AnalysisOptions::defaultOptions());
    FAIL() << "expected the detector's error";
  } catch (const DetectorError& e) {
    EXPECT_EQ(e.kind(), DetectorError::Kind::invalidPatternJSON);
  }
}

TEST(Engine, PropagatedFindingsNeedTheirTier) {
  auto ocr = lines({"Name: Maria Gonzalez", "Maria Gonzalez signed"});
  auto name =
      DetectionResult(DetectionResult::freshID(), PIICategory::personalName, *ocr.boundingBox("Maria Gonzalez"), 0.9f,
                      std::string("Maria Gonzalez"), "DocumentLayoutDetector.personal_name", std::nullopt);
  MurkveilEngine deterministicOnly(EngineConfiguration::tier1Only(), {std::make_shared<Emitting>(name)});
  auto found =
      deterministicOnly.detectInText(ocr, PageImage::blank(1, 1), {}, AnalysisOptions::defaultOptions(), false);
  ASSERT_EQ(found.size(), 1u);  // the original stays, its fuzzy copy does not
  MurkveilEngine withFuzzy(EngineConfiguration::defaultConfiguration(), {std::make_shared<Emitting>(name)});
  auto spread = withFuzzy.detectInText(ocr, PageImage::blank(1, 1), {}, AnalysisOptions::defaultOptions(), false);
  ASSERT_EQ(spread.size(), 2u);
  EXPECT_EQ(spread[1].detectorID(), "DocumentLayoutDetector.personal_name.propagated");
}

TEST(Engine, PictureFindingsOfDisabledCategoriesDrop) {
  auto config = EngineConfiguration::defaultConfiguration();
  config.disabledCategories.insert(PIICategory::face);
  MurkveilEngine engine(config, {});
  auto face = DetectionResult(DetectionResult::freshID(), PIICategory::face, Rect{0.1, 0.1, 0.2, 0.2}, 0.9f,
                              std::nullopt, "VisionDetector.face", std::nullopt);
  auto qr = DetectionResult(DetectionResult::freshID(), PIICategory::qrCode, Rect{0.5, 0.5, 0.2, 0.2}, 1.0f,
                            std::nullopt, "VisionDetector.qr_code", std::nullopt);
  auto ocr = lines({});
  auto found = engine.detectInText(ocr, PageImage::blank(1, 1), {face, qr}, AnalysisOptions::defaultOptions(), false);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].category(), PIICategory::qrCode);
}

TEST(EngineDeathTest, MissingPatternListIsAnErrorTheCallerSees) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("CALVERIN_RESOURCES", "/nonexistent-calverin-resources", 1);
        MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
        try {
          engine.analyzeText({"nothing"}, AnalysisOptions::defaultOptions());
        } catch (const DetectorError& e) {
          std::_Exit(e.kind() == DetectorError::Kind::patternFileNotFound ? 3 : 4);
        }
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace

namespace {

TEST(Engine, ArbitraryBytesNeverFault) {
  // Invalid UTF-8, lone surrogates written as bytes, combining marks, right-to-left text and
  // long digit runs: every page gives a list, never a fault.
  std::mt19937 rng(7);
  const std::vector<std::string> pieces = {"\xff\xfe",
                                           "\xed\xa0\x80",
                                           "e\xcc\x81",
                                           "\xd7\x98\xd7\x9c",
                                           " 0612345679 ",
                                           "\xef\xbc\x91\xef\xbc\x92",
                                           "@",
                                           "::",
                                           "4111 1111 1111 1111",
                                           "\r\n",
                                           "\t",
                                           "\xd9\xa0",
                                           "ECLI:NL:HR:",
                                           "sk-ant-api03-",
                                           "\xf0\x9d\x9f\x8e",
                                           "Telefon:"};
  MurkveilEngine engine(EngineConfiguration::aggressive());
  for (int page = 0; page < 40; ++page) {
    std::vector<std::string> lines;
    for (int l = 0; l < 6; ++l) {
      std::string line;
      for (int k = 0; k < 12; ++k) line += pieces[rng() % pieces.size()];
      lines.push_back(line);
    }
    EXPECT_NO_THROW(engine.analyzeText(lines, AnalysisOptions::defaultOptions()));
  }
}

}  // namespace

namespace {

TEST(Engine, ConcurrentCallsAgreeWithSerialOnes) {
  MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
  const std::vector<std::string> page = {"Mail jan@example.org, IBAN NL91 ABNA 0417 1643 00",
                                         "Phone 020 7946 0958, server 10.1.2.3, key AKIAIOSFODNN7EXAMPLE"};
  auto summary = [](const std::vector<DetectionResult>& rs) {
    std::multiset<std::string> out;
    for (const auto& r : rs) out.insert(std::string(rawValue(r.category())) + "|" + r.matchedText().value_or(""));
    return out;
  };
  const auto expected = summary(engine.analyzeText(page, AnalysisOptions::defaultOptions()));
  std::vector<std::multiset<std::string>> got(4);
  {
    std::vector<std::jthread> threads;
    for (size_t t = 0; t < got.size(); ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < 5; ++i) got[t] = summary(engine.analyzeText(page, AnalysisOptions::defaultOptions()));
      });
  }
  for (const auto& g : got) EXPECT_EQ(g, expected);
}

}  // namespace

}  // namespace engine_tests

namespace engine_tests {

// A table of figures read down its column (a turned reading through the rows) gives figures of
// several rows one after another: no identifier, telephone or card number of its own. A number
// printed up the margin, a number on its own line, and a name read down a column stay.
TEST(Engine, NumbersReadDownAColumnOfRowsAreNoValues) {
  const auto block = [](const std::string& text, Rect box, int quarterTurns) {
    return TextBlock(text, text, {}, false, {}, box, 0.9f, quarterTurns);
  };
  // Three rows of a table, each with its figure at the right; readings down the figures' column,
  // up the page's margin, and beside a single row.
  const std::vector<TextBlock> blocks{
      block("(1) Pentoxal tablets .......... 4120", Rect{0.1, 0.30, 0.40, 0.012}, 0),
      block("(2) Moravine syrup ............ 3760", Rect{0.1, 0.315, 0.40, 0.012}, 0),
      block("(3) Tesserol drops ............ 5575", Rect{0.1, 0.33, 0.40, 0.012}, 0),
      block("123 456 782", Rect{0.47, 0.30, 0.006, 0.042}, 1),
      block("+31 20 555 0199", Rect{0.47, 0.30, 0.006, 0.042}, 3),
      block("Hanna Moravec", Rect{0.47, 0.30, 0.006, 0.042}, 1),
      block("123 456 782", Rect{0.02, 0.50, 0.01, 0.2}, 1),
      block("4111 1111 1111 1111", Rect{0.47, 0.328, 0.006, 0.03}, 1),
      block("Call +31 20 555 0199 today", Rect{0.1, 0.60, 0.40, 0.012}, 0),
  };
  std::string text;
  for (const auto& b : blocks) text += b.text() + "\n";
  const OCRResult ocr(blocks, text, text, {}, "", nullptr, {}, 0);
  struct Case {
    const char* what;
    PIICategory category;
    const char* value;
    Rect bounds;
    bool kept;
  };
  const std::vector<Case> cases{
      {"a tax number down the column", PIICategory::auTFN, "123 456 782", Rect{0.47, 0.30, 0.006, 0.042}, false},
      {"a phone down the column", PIICategory::phoneNumber, "+31 20 555 0199", Rect{0.47, 0.30, 0.006, 0.042}, false},
      {"a name down the column", PIICategory::personalName, "Hanna Moravec", Rect{0.47, 0.30, 0.006, 0.042}, true},
      {"a tax number up the margin", PIICategory::auTFN, "123 456 782", Rect{0.02, 0.50, 0.01, 0.2}, true},
      {"a card beside one row", PIICategory::creditCard, "4111 1111 1111 1111", Rect{0.47, 0.328, 0.006, 0.03}, true},
      {"a phone on its line", PIICategory::phoneNumber, "+31 20 555 0199", Rect{0.14, 0.60, 0.12, 0.012}, true},
  };
  for (const auto& c : cases) {
    const DetectionResult finding(DetectionResult::freshID(), c.category, c.bounds, 0.9f, std::string(c.value),
                                  "Test.finding", std::nullopt);
    const auto kept = MurkveilEngine::withoutNumbersReadDownColumns({finding}, ocr);
    EXPECT_EQ(kept.size(), c.kept ? 1u : 0u) << c.what;
  }
}

}  // namespace engine_tests
