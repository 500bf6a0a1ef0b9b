// Values the layout breaks over a line end: both parts are found and boxed where they stand,
// in a page's own text and in recognised text alike.
#include <gtest/gtest.h>

#include <cstdlib>

#include "PageReadingSupport.h"
#include "calverin/detect/Models/LanguageModelStage.h"
#include "calverin/detect/Engine/MurkveilEngine.h"

namespace line_break_tests {

using namespace calverin::detect;
using namespace calverin::detect::testing;

namespace {

const bool kResources = (setenv("CALVERIN_RESOURCES", CALVERIN_RESOURCES_DIR, 0), true);

// A text model that finds the given names as written, wherever they stand.
class NamesAsWritten final : public LanguageModelStage {
public:
  explicit NamesAsWritten(std::vector<std::string> names) : names_(std::move(names)) {}
  std::vector<DetectionResult> detect(const PageImage&, const OCRResult& ocr,
                                      const EngineConfiguration&) const override {
    std::vector<DetectionResult> out;
    for (const auto& n : names_)
      if (auto box = ocr.boundingBox(n))
        out.emplace_back(DetectionResult::freshID(), PIICategory::personalName, *box, 0.9f, n, "EntityDetector.person",
                         DetectionTier::fuzzy);
    return out;
  }

private:
  std::vector<std::string> names_;
};

// A text model that reads a name over a line end, placed by its range in the page's text.
class NameOverLines final : public LanguageModelStage {
public:
  explicit NameOverLines(std::string name) : name_(std::move(name)) {}
  std::vector<DetectionResult> detect(const PageImage&, const OCRResult& ocr,
                                      const EngineConfiguration&) const override {
    const auto at = ocr.normalisedText.find(name_);
    if (at == std::string::npos) return {};
    // ASCII page: bytes are characters.
    const CharRange range{static_cast<int32_t>(at), static_cast<int32_t>(at + name_.size())};
    const auto box = ocr.boundingBox(range, ocr.normalisedText, ocr.textBlocks);
    if (!box) return {};
    return {DetectionResult(DetectionResult::freshID(), PIICategory::personalName, *box, 0.9f, name_,
                            "EntityDetector.person", DetectionTier::fuzzy)};
  }

private:
  std::string name_;
};

MurkveilEngine engineFinding(std::vector<std::string> names = {}) {
  const auto configuration = EngineConfiguration::defaultConfiguration();
  return MurkveilEngine(configuration, MurkveilEngine::defaultTier1Detectors(configuration),
                        std::make_shared<NamesAsWritten>(std::move(names)));
}

// The findings of a page read by recognition (each line a block with character boxes).
std::vector<DetectionResult> recognised(const MurkveilEngine& engine, const OCRResult& ocr) {
  return engine.detectInText(ocr, PageImage::blank(1, 1), {}, AnalysisOptions::defaultOptions(), false);
}

// The texts of the findings of a category on the given line (by the line's box).
std::vector<std::string> onLine(const std::vector<DetectionResult>& found, PIICategory category, const Rect& line) {
  std::vector<std::string> out;
  for (const auto& f : found)
    if (f.category() == category && f.matchedText() && f.bounds().midY() > line.minY() &&
        f.bounds().midY() < line.maxY())
      out.push_back(*f.matchedText());
  std::sort(out.begin(), out.end());
  return out;
}

bool holds(const std::vector<std::string>& texts, const std::string& piece) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(piece) != std::string::npos; });
}

struct BrokenValue {
  std::vector<std::string> page;
  PIICategory category;
  std::string above, below;  // a piece of each line's part; empty: nothing found on that line
};

const std::vector<BrokenValue>& brokenValues() {
  static const std::vector<BrokenValue> cases = {
      // Broken inside a group, with and without a hyphen; between groups.
      {{"Maak het over op rekening NL65 RABO 03-", "15 9284 67 t.n.v. de vereniging."},
       PIICategory::iban,
       "03",
       "9284"},
      {{"Maak het over op rekening NL33 ABNA 04", "72 9163 85 t.n.v. de vereniging."}, PIICategory::iban, "04", "9163"},
      {{"Maak het over op rekening NL33 ABNA", "0472 9163 85 t.n.v. de vereniging."},
       PIICategory::iban,
       "ABNA",
       "9163"},
      {{"de kaart 4111 1111 11-", "11 1111 is geblokkeerd"}, PIICategory::creditCard, "4111", "1111"},
      {{"Uw burgerservicenummer (BSN) is 2322-", "62536, vermeld het bij elke vraag."},
       PIICategory::nlBSN,
       "2322",
       "62536"},
      // Check digits decide: one digit changed is no account.
      {{"Maak het over op rekening NL65 RABO 03-", "15 9284 68 t.n.v. de vereniging."}, PIICategory::iban, "", ""},
      // Two numbers on two lines are no number.
      {{"Besteld: 1234", "5678 stuks zijn verzonden"}, PIICategory::phoneNumber, "", ""},
  };
  return cases;
}

}  // namespace

TEST(LineBreaks, ValueBrokenOverALineEndIsFoundOnBothLinesOfRecognisedText) {
  ASSERT_TRUE(kResources);
  const auto engine = engineFinding();
  for (const auto& c : brokenValues()) {
    const OCRResult ocr = lines(c.page);
    const auto found = recognised(engine, ocr);
    const auto above = onLine(found, c.category, ocr.textBlocks[0].bounds());
    const auto below = onLine(found, c.category, ocr.textBlocks[1].bounds());
    SCOPED_TRACE(c.page[0] + " / " + c.page[1]);
    if (c.above.empty()) {
      EXPECT_TRUE(above.empty() && below.empty());
      continue;
    }
    EXPECT_TRUE(holds(above, c.above));
    EXPECT_TRUE(holds(below, c.below));
    // Each part is boxed where it stands: the end of the line above, the start of the line below.
    for (const auto& f : found) {
      if (f.category() != c.category) continue;
      const bool upper = f.bounds().midY() < ocr.textBlocks[0].bounds().maxY();
      if (upper)
        EXPECT_GT(f.bounds().minX(), 0.4) << *f.matchedText();
      else
        EXPECT_LT(f.bounds().maxX(), 0.6) << *f.matchedText();
    }
  }
}

TEST(LineBreaks, ValueBrokenOverALineEndIsFoundInAPagesOwnText) {
  ASSERT_TRUE(kResources);
  MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
  for (const auto& c : brokenValues()) {
    const auto found = engine.analyzeText(c.page, AnalysisOptions::defaultOptions());
    SCOPED_TRACE(c.page[0] + " / " + c.page[1]);
    const auto above = onLine(found, c.category, Rect{0, 0, 1, 0.5});
    const auto below = onLine(found, c.category, Rect{0, 0.5, 1, 0.5});
    if (c.above.empty()) {
      EXPECT_TRUE(above.empty() && below.empty());
      continue;
    }
    EXPECT_TRUE(holds(above, c.above));
    EXPECT_TRUE(holds(below, c.below));
  }
}

TEST(LineBreaks, AnAccountOverThreeLinesOfANarrowColumnIsFoundOnEach) {
  ASSERT_TRUE(kResources);
  const std::vector<std::string> page = {"over te maken op rekening NL65", "RABO 03-", "15 9284 67 van de club."};
  const auto engine = engineFinding();
  const OCRResult ocr = lines(page);
  const auto raster = recognised(engine, ocr);
  const auto text = engine.analyzeText(page, AnalysisOptions::defaultOptions());
  const std::vector<std::string> pieces = {"NL65", "RABO", "9284"};
  for (size_t i = 0; i < page.size(); ++i) {
    EXPECT_TRUE(holds(onLine(raster, PIICategory::iban, ocr.textBlocks[i].bounds()), pieces[i])) << page[i];
    const Rect line{0, static_cast<double>(i) / 3, 1, 1.0 / 3};
    EXPECT_TRUE(holds(onLine(text, PIICategory::iban, line), pieces[i])) << page[i];
  }
}

TEST(LineBreaks, NameHyphenatedOverALineEndIsBoxedOnTheNextLineAndSpreadWhole) {
  ASSERT_TRUE(kResources);
  struct Case {
    std::vector<std::string> page;
    std::string found;
    std::string continued;
    std::string elsewhere;  // the whole form written on one line further down
  };
  const std::vector<Case> cases = {
      {{"Op de vergadering sprak mevrouw Ilse Achter-", "berg over de begroting.", "", "Met groet, P. Achterberg"},
       "Ilse Achter-",
       "berg",
       "Achterberg"},
      {{"Uchwa\u0142\u0119 podpisa\u0142a pani Anna W\u00f3j-", "cik w imieniu zarz\u0105du.", "",
        "Anna W\u00f3jcik, sekretarz"},
       "Anna W\u00f3j",
       "cik",
       "W\u00f3jcik"},
      {{"Namens het bestuur, Marieke de Vries-", "Oosterhout (voorzitter)", "", "Vries-Oosterhout tekent."},
       "Marieke de Vries-",
       "Oosterhout",
       "Vries-Oosterhout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.found);
    const auto engine = engineFinding({c.found});
    const OCRResult ocr = lines(c.page);
    for (const auto& found : {recognised(engine, ocr), engine.analyzeText(c.page, AnalysisOptions::defaultOptions())}) {
      const double n = static_cast<double>(c.page.size());
      const bool fromText = found.empty() || found.front().bounds().width == 1.0;
      const auto line = [&](size_t i) {
        return fromText ? Rect{0, static_cast<double>(i) / n, 1, 1 / n} : ocr.textBlocks[i].bounds();
      };
      EXPECT_TRUE(holds(onLine(found, PIICategory::personalName, line(1)), c.continued));
      EXPECT_TRUE(holds(onLine(found, PIICategory::personalName, line(3)), c.elsewhere));
    }
  }
}

TEST(LineBreaks, TheNextLineIsTheOneBelowInTheSameColumn) {
  ASSERT_TRUE(kResources);
  // Two columns read line by line across the page: the left column's next line is two blocks on.
  const OCRResult ocr = reading({
      block("de penningmeester, mevrouw Achter-", {0.05, 0.10, 0.40, 0.03}),
      block("Leden betalen hun bijdrage op", {0.55, 0.10, 0.40, 0.03}),
      block("berg, heeft de cijfers.", {0.05, 0.14, 0.40, 0.03}),
      block("rekening NL65 RABO 03-", {0.55, 0.14, 0.40, 0.03}),
      block("Ook de kascommissie", {0.05, 0.18, 0.40, 0.03}),
      block("15 9284 67 van de club.", {0.55, 0.18, 0.40, 0.03}),
  });
  const auto engine = engineFinding({"mevrouw Achter-"});
  const auto found = recognised(engine, ocr);
  EXPECT_TRUE(holds(onLine(found, PIICategory::personalName, ocr.textBlocks[2].bounds()), "berg"));
  const auto ibanBelow = onLine(found, PIICategory::iban, ocr.textBlocks[5].bounds());
  EXPECT_TRUE(holds(ibanBelow, "9284"));
  // Nothing of either value lands in the other column.
  for (const auto& f : found) {
    if (f.category() == PIICategory::personalName) {
      EXPECT_LT(f.bounds().maxX(), 0.5) << *f.matchedText();
    }
    if (f.category() == PIICategory::iban) {
      EXPECT_GT(f.bounds().minX(), 0.5) << *f.matchedText();
    }
  }
}

TEST(LineBreaks, ANameReadOverALineEndIsBoxedOnEachLineNotOverBoth) {
  ASSERT_TRUE(kResources);
  const auto configuration = EngineConfiguration::defaultConfiguration();
  const MurkveilEngine engine(configuration, MurkveilEngine::defaultTier1Detectors(configuration),
                              std::make_shared<NameOverLines>("Marieke de\nVries"));
  const OCRResult ocr = reading({
      block("Namens het bestuur groet u Marieke de", {0.05, 0.10, 0.60, 0.03}),
      block("Vries, voorzitter van de club sinds 2019.", {0.05, 0.14, 0.65, 0.03}),
  });
  const auto found = recognised(engine, ocr);
  ASSERT_FALSE(found.empty());
  for (const auto& f : found) {
    if (f.category() != PIICategory::personalName) continue;
    // On one line each: the end of the first, the start of the second.
    EXPECT_LT(f.bounds().height, 0.05) << *f.matchedText();
    EXPECT_LT(f.bounds().width, 0.3) << *f.matchedText();
  }
  EXPECT_TRUE(holds(onLine(found, PIICategory::personalName, ocr.textBlocks[1].bounds()), "Vries"));
}

TEST(LineBreaks, ANameThatStopsInsideAWordIsTakenToTheWordsEnd) {
  ASSERT_TRUE(kResources);
  // Recognition lost the dotless letters of the surname, or read them as marks ("Y:Id-r-m" of a
  // 100 dpi fax); the model found the name up to them. The word of ink is one all the same.
  struct Case {
    std::string line, found, whole;
  };
  for (const auto& [line, name, whole] :
       {Case{"Aan de heer Emre YId-r-m", "Emre Y", "Emre YId-r-m"}, Case{"Geachte heer Y:Id-r-m,", "Y", "Y:Id-r-m"},
        Case{"Aan de heer Emre Y:ld-r-m", "Emre Y", "Emre Y:ld-r-m"}}) {
    SCOPED_TRACE(line);
    const std::vector<std::string> page = {line, "Lindelaan 14"};
    const auto engine = engineFinding({name});
    const OCRResult ocr = lines(page);
    // The first line: as recognition placed it, and as line 1 of 2 of a page's own text.
    for (const auto& [found, onFirst] :
         {std::pair{recognised(engine, ocr), ocr.textBlocks[0].bounds()},
          std::pair{engine.analyzeText(page, AnalysisOptions::defaultOptions()), Rect{0, 0, 1, 0.5}}}) {
      const auto names = onLine(found, PIICategory::personalName, onFirst);
      EXPECT_TRUE(holds(names, whole));
      EXPECT_FALSE(holds(names, "heer"));
    }
    // The box reaches the end of the word's last letter (the line's characters stand evenly).
    const double end = 0.05 + 0.9 * static_cast<double>(line.find(whole) + whole.size()) / line.size();
    for (const auto& f : recognised(engine, ocr)) {
      if (f.category() == PIICategory::personalName) {
        EXPECT_GT(f.bounds().maxX(), end - 0.005) << *f.matchedText();
      }
    }
  }
}

}  // namespace line_break_tests
