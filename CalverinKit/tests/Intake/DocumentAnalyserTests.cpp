#include <calverin/kit/Records/CoverageRecord.h>
#include <calverin/kit/Intake/PDFContainerReader.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/PDFInventory.h>
#include <calverin/kit/Intake/InkFit.h>
#include <calverin/kit/Writers/ProductionStamp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace document_analyser_tests {

using namespace calverin::kit;
using calverin::detect::DetectionResult;
using calverin::detect::DetectionTier;
using calverin::detect::OCRTextRegion;
using calverin::detect::PIICategory;
using calverin::detect::Rect;
using calverin::platform::Image;

namespace {
DetectionResult finding(PIICategory c, Rect r, float confidence, std::optional<std::string> text = std::nullopt,
                        std::optional<DetectionTier> tier = std::nullopt, std::string detector = "Test") {
  return DetectionResult(DetectionResult::freshID(), c, r, confidence, std::move(text), std::move(detector), tier);
}
OCRTextRegion region(std::string text, Rect r) { return OCRTextRegion(DetectionResult::freshID(), std::move(text), r); }

// A page reader that hands out a fixed reading.
class FixedReader : public PageImageReader {
public:
  explicit FixedReader(PageReading reading) : reading_(std::move(reading)) {}
  PageReading analyzeWithRegions(const Image&, const calverin::detect::AnalysisOptions&) override { return reading_; }
  std::vector<OCRTextRegion> extractTextRegions(const Image&, const calverin::detect::AnalysisOptions&) override {
    return reading_.regions;
  }

private:
  PageReading reading_;
};

DocumentAnalyser analyser(std::shared_ptr<PageImageReader> reader, RecognitionScheduler& scheduler) {
  auto configuration = calverin::detect::EngineConfiguration::defaultConfiguration();
  configuration.recognitionLanguageOverride = std::vector<std::string>{"en-US", "de-DE", "en-US"};
  return DocumentAnalyser(PDFRasteriser{300, {200, 600}, 80'000'000},
                          calverin::detect::AnalysisOptions::defaultOptions(), 4, configuration, scheduler,
                          std::move(reader));
}
}  // namespace

TEST(BoxFitting, TokensAllowOneEditOnLongWords) {
  EXPECT_EQ(DocumentAnalyser::wordTokens("  «Renée»   O'Brien, "), (std::vector<std::string>{"renee", "o'brien"}));
  EXPECT_TRUE(DocumentAnalyser::tokensMatch("smith", "smlth"));
  EXPECT_TRUE(DocumentAnalyser::tokensMatch("smithson", "smithso"));
  EXPECT_FALSE(DocumentAnalyser::tokensMatch("ann", "anm"));
  EXPECT_FALSE(DocumentAnalyser::tokensMatch("smith", "sxixh"));
}

TEST(BoxFitting, NameOverWideFieldIsNarrowedToItsWords) {
  const auto d = finding(PIICategory::personalName, Rect{0.1, 0.1, 0.8, 0.05}, 0.9f, "Anna Berg");
  const std::vector<OCRTextRegion> regions{region("Anna", Rect{0.12, 0.11, 0.1, 0.03}),
                                           region("Berg", Rect{0.24, 0.11, 0.1, 0.03})};
  const auto out = DocumentAnalyser::fitted(d, regions, 1.0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id(), d.id());
  EXPECT_NEAR(out[0].bounds().x, 0.12 - 0.12 * 0.03, 1e-9);
  EXPECT_NEAR(out[0].bounds().width, 0.22 + 2 * 0.12 * 0.03, 1e-9);
  // A region lying less than half inside the finding does not count.
  const auto outside = DocumentAnalyser::fitted(d, {region("Anna", Rect{0.12, 0.14, 0.1, 0.03})}, 1.0);
  EXPECT_EQ(outside[0].bounds(), d.bounds());
}

TEST(BoxFitting, TwoLineAddressSplitsIntoTwoFindings) {
  const auto d = finding(PIICategory::postalAddress, Rect{0.1, 0.1, 0.6, 0.2}, 1.0f, "1 High Street\nLeeds LS1");
  const std::vector<OCRTextRegion> regions{
      region("1 High", Rect{0.11, 0.12, 0.1, 0.03}), region("Street", Rect{0.22, 0.12, 0.1, 0.03}),
      region("Leeds", Rect{0.11, 0.2, 0.1, 0.03}), region("LS1", Rect{0.22, 0.2, 0.05, 0.03})};
  const auto out = DocumentAnalyser::fitted(d, regions, 1.0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id(), d.id());
  EXPECT_NE(out[1].id(), d.id());
  EXPECT_TRUE(
      DocumentAnalyser::fitted(finding(PIICategory::unreadText, d.bounds(), 1.0f, "x y"), regions, 1.0).size() == 1);
}

namespace {
// Four lines of a narrow table cell in the text layer, 0.02 apart, each 0.016 high, from y = 0.26.
std::vector<TextLayerWord> cellLines(const std::vector<std::vector<std::string>>& lines) {
  std::vector<TextLayerWord> out;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    double x = 0.07;
    for (const auto& w : lines[l]) {
      const double width = 0.008 * static_cast<double>(w.size());
      out.push_back({w, Rect{x, 0.26 + 0.02 * static_cast<double>(l), width, 0.016}});
      x += width + 0.006;
    }
  }
  return out;
}
}  // namespace

// Recognition that reads a cell of several lines as one spreads each word's box over all of them;
// the text layer says on which line the word stands, and the box comes down to it.
TEST(BoxFitting, ABoxSpreadOverLinesComesDownToTheLinesOfItsWords) {
  const auto layer = cellLines({{"Rico", "may", "request"},
                                {"to", "file", "Formularios"},
                                {"Form", "944", "You"},
                                {"must", "receive", "Forms", "941"}});
  const Rect spread{0.068, 0.255, 0.135, 0.085};
  const Rect form = layer[6].bounds;
  struct Case {
    const char* what;
    DetectionResult d;
    std::vector<TextLayerWord> layer;
    std::vector<Rect> expected;  // empty: the finding as it was
  };
  const auto name = [&](const char* text, Rect r = Rect{0.068, 0.255, 0.135, 0.085}) {
    return finding(PIICategory::personalName, r, 0.8f, text);
  };
  const std::vector<Case> cases{
      {"one word on one line of four", name("Form"), layer, {form}},
      {"a word standing twice, once a line",
       name("Form"),
       cellLines({{"Form", "944"}, {"before", "you"}, {"file", "Form", "941"}}),
       {Rect{0.07, 0.26, 0.032, 0.016}, Rect{0.07 + 0.032 + 0.006, 0.30, 0.032, 0.016}}},
      {"two words over two lines of four",
       name("Formularios Form"),
       layer,
       {Rect{0.13, 0.28, 0.088, 0.016}, Rect{0.07, 0.30, 0.032, 0.016}}},
      {"no text layer", name("Form"), {}, {}},
      {"a text the layer does not hold", name("Gerrit"), layer, {}},
      {"a box over one line only", name("Form", Rect{0.068, 0.3, 0.135, 0.018}), layer, {}},
      {"a value over every line it covers",
       name("file Formularios Form"),
       cellLines({{"to", "file", "Formularios"}, {"Form", "944"}}),
       {}},
  };
  for (const auto& c : cases) {
    const auto out = DocumentAnalyser::onTextLayerLines(c.d, c.layer);
    if (c.expected.empty()) {
      ASSERT_EQ(out.size(), 1u) << c.what;
      EXPECT_EQ(out[0].bounds(), c.d.bounds()) << c.what;
      continue;
    }
    ASSERT_EQ(out.size(), c.expected.size()) << c.what;
    EXPECT_EQ(out[0].id(), c.d.id()) << c.what;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_NEAR(out[i].bounds().minY(), c.expected[i].minY(), 1e-9) << c.what;
      EXPECT_NEAR(out[i].bounds().maxY(), c.expected[i].maxY(), 1e-9) << c.what;
      EXPECT_NEAR(out[i].bounds().minX(), c.expected[i].minX(), 1e-9) << c.what;
      EXPECT_EQ(out[i].matchedText(), c.d.matchedText()) << c.what;
      if (i > 0) {
        EXPECT_NE(out[i].id(), c.d.id()) << c.what;
      }
    }
  }

  // And in the analysis of a page: the reading's box for the word, over all four lines, comes down to
  // the word's own line.
  RecognitionScheduler scheduler(1);
  PageReading reading;
  for (const char* w : {"Rico", "may", "request", "to", "file", "Formularios", "Form", "944", "You"})
    reading.regions.push_back(region(w, spread));
  reading.detections = {finding(PIICategory::personalName, spread, 0.8f, "Form")};
  const auto a = analyser(std::make_shared<FixedReader>(reading), scheduler);
  Image image(850, 1100, Image::Format::rgbx8);
  image.fill(255, 255, 255);
  const auto unit = a.analyseUnit(0, image, 100, layer);
  const auto it = std::find_if(unit.detections.begin(), unit.detections.end(),
                               [](const DetectionResult& d) { return d.detectorID() == "Test"; });
  ASSERT_NE(it, unit.detections.end());
  EXPECT_GE(it->bounds().minY(), form.minY() - 0.003);
  EXPECT_LE(it->bounds().maxY(), form.maxY() + 0.003);
  EXPECT_EQ(std::count_if(unit.detections.begin(), unit.detections.end(),
                          [](const DetectionResult& d) { return d.detectorID() == "Test"; }),
            1);
}

// Two lines set two blank rows apart: a box over one of them that reaches a few pixels into the
// tall letters of the other stops at the blank rows, and still covers its own line's ink whole.
TEST(BoxFitting, ABoxStopsAtTheGapBeforeTheNeighbouringLine) {
  // 1000 × 1000 pixels; the first line's ink in rows 100–130, the second's in rows 133–163.
  const auto page = [](bool descender) {
    Image image(1000, 1000, Image::Format::rgbx8);
    image.fill(255, 255, 255);
    for (int x = 100; x < 300; x += 12) {
      image.fillRect(x, 100, 8, 31, 0, 0, 0);
      image.fillRect(x, 133, 8, 31, 0, 0, 0);
    }
    // A descender of the first line that runs on into the second's ascenders.
    if (descender) image.fillRect(150, 125, 4, 12, 0, 0, 0);
    return image;
  };
  const Rect first{0.1, 0.098, 0.2, 0.038}, second{0.1, 0.131, 0.2, 0.036};
  const std::vector<Rect> words{first, second};
  struct Case {
    const char* what;
    bool descender;
    Rect box;
    Rect expected;
  };
  const std::vector<Case> cases{
      {"a box reaching into the line below", false, first, Rect{0.1, 0.098, 0.2, 0.133 - 0.098}},
      {"a box reaching into the line above", false, Rect{0.1, 0.127, 0.2, 0.04}, Rect{0.1, 0.131, 0.2, 0.036}},
      {"a box off the neighbouring lines", false, Rect{0.1, 0.098, 0.2, 0.033}, Rect{0.1, 0.098, 0.2, 0.033}},
      {"a descender touching the next line", true, first, first},
      {"ink under the gap above where the word below begins", false, first, first},
  };
  for (const auto& c : cases) {
    const auto ink = InkFit::measure(page(c.descender));
    ASSERT_TRUE(ink);
    // In the last case the word below is taken to begin lower than the ink under the gap.
    const std::vector<Rect> near =
        std::string(c.what).starts_with("ink under") ? std::vector<Rect>{first, Rect{0.1, 0.135, 0.2, 0.03}} : words;
    const Rect out = DocumentAnalyser::offNeighbouringInk(c.box, near, *ink);
    EXPECT_NEAR(out.minY(), c.expected.minY(), 1e-9) << c.what;
    EXPECT_NEAR(out.maxY(), c.expected.maxY(), 1e-9) << c.what;
    EXPECT_NEAR(out.minX(), c.expected.minX(), 1e-9) << c.what;
    EXPECT_NEAR(out.maxX(), c.expected.maxX(), 1e-9) << c.what;
  }

  // And in the analysis of a page: the finding and the words it would be found on again elsewhere
  // end at the gap, above the next line's ink.
  RecognitionScheduler scheduler(1);
  PageReading reading;
  reading.regions = {region("See", Rect{0.1, 0.098, 0.09, 0.038}), region("Publication", Rect{0.2, 0.098, 0.1, 0.038}),
                     region("Equivalent", Rect{0.1, 0.131, 0.2, 0.036})};
  reading.detections = {finding(PIICategory::personalName, Rect{0.1, 0.098, 0.2, 0.038}, 0.9f, "See Publication")};
  const auto a = analyser(std::make_shared<FixedReader>(reading), scheduler);
  const auto unit = a.analyseUnit(0, page(false), 100, {});
  const auto it = std::find_if(unit.detections.begin(), unit.detections.end(),
                               [](const DetectionResult& d) { return d.detectorID() == "Test"; });
  ASSERT_NE(it, unit.detections.end());
  EXPECT_LE(it->bounds().minY(), 0.1);
  EXPECT_GE(it->bounds().maxY(), 0.131);
  EXPECT_LE(it->bounds().maxY(), 0.133 + 1e-9);
  for (const auto& r : unit.textRegions) {
    if (r.text != "Equivalent") {
      EXPECT_LE(r.bounds.maxY(), 0.133 + 1e-9) << r.text;
    }
  }
}

// Recognition reads a row of a table as one line: a value it finds over two cells the text layer
// sets a column apart ("Withhold" and "Exempt", figures of neighbouring cells) is no value, and the
// analysis does not propose it; a value within one cell, or beside its label, stays. Nor is a value
// that a second reading made of a dot leader, which the text layer spells as dots, nor a name read
// in the symbols of a formula, nor figures of cells taken right to left where the text layer sets
// them left to right and holds no right-to-left script.
TEST(BoxFitting, AFindingOverCellsOfARowOrOverMarksOfTheTextLayerIsNotProposed) {
  const auto word = [](std::string text, double x, double y) {
    return TextLayerWord{text, Rect{x, y, 0.0085 * static_cast<double>(text.size()), 0.011}};
  };
  const std::vector<TextLayerWord> layer{word("1.", 0.077, 0.154),
                                         word("Interns", 0.114, 0.154),
                                         word("Withhold", 0.371, 0.154),
                                         word("Exempt", 0.567, 0.154),
                                         word("Rose", 0.114, 0.2),
                                         word("Baker", 0.155, 0.2),
                                         word("550", 0.115, 0.25),
                                         word("560", 0.2, 0.25),
                                         word("42", 0.3, 0.25),
                                         word("32", 0.4, 0.25),
                                         word("Name:", 0.114, 0.3),
                                         word("Jan", 0.3, 0.3),
                                         word("Smit", 0.34, 0.3),
                                         word("....................", 0.115, 0.35),
                                         word("....", 0.115, 0.4),
                                         word("10.0.0.1", 0.2, 0.4),
                                         word("\U0001D449", 0.115, 0.45),
                                         word("\U0001D462\u210E,\U0001D457", 0.125, 0.45),
                                         word("Anna", 0.115, 0.5),
                                         word("Berg", 0.155, 0.5),
                                         word("\U0001D449", 0.195, 0.5),
                                         word("860", 0.115, 0.55),
                                         word("880", 0.18, 0.55),
                                         word("101", 0.25, 0.55),
                                         word("78", 0.32, 0.55),
                                         word("56", 0.385, 0.55),
                                         word("\u0631\u0642\u0645", 0.115, 0.6),
                                         word("56", 0.18, 0.6),
                                         word("78", 0.25, 0.6),
                                         word("101", 0.32, 0.6),
                                         word("1760", 0.47, 0.7),
                                         word("1575", 0.47, 0.72),
                                         word("1605", 0.47, 0.74),
                                         word("123456782", 0.6, 0.7)};
  struct Case {
    const char* what;
    DetectionResult d;
    bool proposed;
  };
  const std::vector<Case> cases{
      {"a name over two cells, as a given name and a surname may stand",
       finding(PIICategory::personalName, Rect{0.37, 0.152, 0.25, 0.014}, 0.9f, "Withhold Exempt"), true},
      {"a name within its cell",
       finding(PIICategory::personalName, Rect{0.113, 0.198, 0.09, 0.014}, 0.9f, "Rose Baker"), true},
      {"figures of four cells",
       finding(PIICategory::creditCard, Rect{0.114, 0.248, 0.31, 0.014}, 1.0f, "550 560 42 32"), false},
      {"a value a column after its label",
       finding(PIICategory::personalName, Rect{0.113, 0.298, 0.27, 0.014}, 0.9f, "Name: Jan Smit"), true},
      {"a text the layer does not spell",
       finding(PIICategory::personalName, Rect{0.37, 0.152, 0.25, 0.014}, 0.9f, "Gerrit Jansen"), true},
      {"an address read in a dot leader",
       finding(PIICategory::ipv4Address, Rect{0.11, 0.348, 0.3, 0.014}, 0.95f, "2.0.0.0"), false},
      {"a name read in a formula", finding(PIICategory::personalName, Rect{0.11, 0.448, 0.05, 0.014}, 0.9f, "Vunj"),
       false},
      {"a name beside a formula", finding(PIICategory::personalName, Rect{0.11, 0.498, 0.1, 0.014}, 0.9f, "Anna Berg"),
       true},
      {"an address beside a dot leader",
       finding(PIICategory::ipv4Address, Rect{0.11, 0.398, 0.3, 0.014}, 1.0f, "10.0.0.1"), true},
      {"figures of cells read right to left",
       finding(PIICategory::creditCard, Rect{0.114, 0.548, 0.3, 0.014}, 0.6f, "56 78 101 880 860", std::nullopt,
               "Test.assumedOrder"),
       false},
      {"figures read right to left beside right-to-left script",
       finding(PIICategory::creditCard, Rect{0.114, 0.598, 0.3, 0.014}, 0.6f, "101 78 56", std::nullopt,
               "Test.assumedOrder"),
       true},
      {"figures read right to left where the text layer has none",
       finding(PIICategory::creditCard, Rect{0.114, 0.648, 0.3, 0.014}, 0.6f, "56 78 101 880 860", std::nullopt,
               "Test.assumedOrder"),
       true},

      {"a number read down a column of figures, one under the other",
       finding(PIICategory::auTFN, Rect{0.4985, 0.699, 0.005, 0.053}, 0.9f, "760 575 305"), false},
      {"a number within its row", finding(PIICategory::auTFN, Rect{0.599, 0.698, 0.08, 0.014}, 0.9f, "123 456 782"),
       true},
      {"a number up the margin beside no rows",
       finding(PIICategory::phoneNumber, Rect{0.9, 0.7, 0.01, 0.1}, 0.9f, "0612345678"), true},
      {"a name down a column of rows is no number",
       finding(PIICategory::personalName, Rect{0.4985, 0.699, 0.005, 0.053}, 0.9f, "Rose Baker"), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DocumentAnalyser::joinsCells(c.d, layer) || DocumentAnalyser::readOverMarks(c.d, layer) ||
                  DocumentAnalyser::readInAnotherOrder(c.d, layer) || DocumentAnalyser::readDownRows(c.d, layer),
              !c.proposed)
        << c.what;
    RecognitionScheduler scheduler(1);
    PageReading reading;
    reading.detections = {c.d};
    const auto a = analyser(std::make_shared<FixedReader>(reading), scheduler);
    Image image(850, 1100, Image::Format::rgbx8);
    image.fill(255, 255, 255);
    const auto unit = a.analyseUnit(0, image, 100, layer);
    const bool kept = std::any_of(unit.detections.begin(), unit.detections.end(),
                                  [](const DetectionResult& d) { return d.detectorID().starts_with("Test"); });
    EXPECT_EQ(kept, c.proposed) << c.what;
  }
}

TEST(OverlapResolution, Table) {
  const auto e1 = finding(PIICategory::emailAddress, Rect{0, 0, 0.4, 0.1}, 1.0f, "a@b.c");
  const auto e2 = finding(PIICategory::emailAddress, Rect{0.05, 0, 0.3, 0.1}, 1.0f, "a@b.c");
  auto out = DocumentAnalyser::resolveOverlaps({e2, e1});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id(), e1.id());
  const auto n1 = finding(PIICategory::personalName, Rect{0, 0, 0.4, 0.1}, 0.8f, "Ann");
  const auto n2 = finding(PIICategory::personalName, Rect{0, 0, 0.4, 0.1}, 0.7f, "Ann");
  EXPECT_EQ(DocumentAnalyser::resolveOverlaps({n1, n2}).size(), 2u);
  const auto iban = finding(PIICategory::iban, Rect{0, 0, 0.5, 0.1}, 1.0f, "GB82");
  const auto inside = finding(PIICategory::longNumericID, Rect{0.1, 0, 0.3, 0.1}, 1.0f, "1234");
  out = DocumentAnalyser::resolveOverlaps({inside, iban});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].category(), PIICategory::iban);
  const auto partly = finding(PIICategory::longNumericID, Rect{0.4, 0, 0.2, 0.1}, 1.0f, "1234");  // 50 % inside
  EXPECT_EQ(DocumentAnalyser::resolveOverlaps({partly, iban}).size(), 2u);
  const auto manual = finding(PIICategory::manualRedaction, Rect{0, 0, 0.5, 0.1}, 1.0f);
  out = DocumentAnalyser::resolveOverlaps({manual, iban});
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id(), manual.id());
}

TEST(TextLayerFindings, ColumnsSplitAtWideGapsExceptAfterLabels) {
  const std::vector<TextLayerWord> form{{"Name", Rect{0.05, 0.1, 0.04, 0.02}},
                                        {"Ann", Rect{0.10, 0.1, 0.03, 0.02}},
                                        {"Date", Rect{0.6, 0.1, 0.04, 0.02}}};
  EXPECT_EQ(DocumentAnalyser::textLayerLines(form).size(), 2u);
  const std::vector<TextLayerWord> label{{"Name:", Rect{0.05, 0.1, 0.05, 0.02}}, {"Ann", Rect{0.6, 0.1, 0.03, 0.02}}};
  EXPECT_EQ(DocumentAnalyser::textLayerLines(label).size(), 1u);
  const std::vector<TextLayerWord> unordered{{"b", Rect{0.115, 0.1, 0.01, 0.02}}, {"a", Rect{0.1, 0.1, 0.01, 0.02}}};
  EXPECT_EQ(DocumentAnalyser::textLayerLines(unordered).at(0).text, "b a");
}

TEST(TextLayerFindings, MergeKeepsOtherCategoriesSideBySide) {
  const auto raster = finding(PIICategory::emailAddress, Rect{0, 0, 0.3, 0.1}, 0.9f, "a@b.c");
  const auto text = finding(PIICategory::emailAddress, Rect{0.01, 0, 0.3, 0.1}, 0.95f, "a@b.c");
  auto out = DocumentAnalyser::merging({raster}, {text});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id(), text.id());
  const auto equal = finding(PIICategory::emailAddress, Rect{0.01, 0, 0.3, 0.1}, 0.9f, "a@b.c");
  out = DocumentAnalyser::merging({raster}, {equal});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id(), raster.id());
  // Recognition that lost the front of a value (a dot read as a space) does not drop the text
  // layer's whole reading of it, however sure it is: the lost part would stay readable.
  const auto tail = finding(PIICategory::emailAddress, Rect{0.1, 0, 0.2, 0.1}, 1.0f, "mulder@example.com");
  const auto whole = finding(PIICategory::emailAddress, Rect{0.05, 0, 0.25, 0.1}, 1.0f, "lucas.mulder@example.com");
  out = DocumentAnalyser::merging({tail}, {whole});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id(), whole.id());
  // Nor does the text layer's reading of a shorter part displace a sure, longer raster reading.
  out = DocumentAnalyser::merging({whole}, {tail});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id(), whole.id());
  // A touching face of high confidence does not drop a text-layer IBAN.
  const auto face = finding(PIICategory::face, Rect{0, 0, 0.5, 0.5}, 0.99f);
  const auto ibanText = finding(PIICategory::iban, Rect{0.1, 0.1, 0.3, 0.05}, 0.9f, "GB82WEST12345698765432");
  EXPECT_EQ(DocumentAnalyser::merging({face}, {ibanText}).size(), 2u);
  // A surer name of the text layer in the row below, whose box meets this one at its edge, leaves
  // recognition's name of this row in place.
  const auto above = finding(PIICategory::personalName, Rect{0.148, 0.1585, 0.162, 0.014}, 0.79f, "Pieter Hoogeveen");
  const auto below = finding(PIICategory::personalName, Rect{0.147, 0.172, 0.158, 0.018}, 0.98f, "Femke Wildschut");
  EXPECT_EQ(DocumentAnalyser::merging({above}, {below}).size(), 2u);
}

// A born-digital page read by recognition too: where recognition misread a value the text layer
// holds, the finding keeps recognition's box and takes the text layer's spelling.
TEST(TextLayerFindings, AValueRecognitionMisreadTakesTheTextLayersSpelling) {
  struct Case {
    const char* read;
    const char* written;
    const char* kept;
  };
  const std::vector<Case> cases = {
      {"anneke.vrb@posivak.nl", "anneke.vrb@postvak.nl", "anneke.vrb@postvak.nl"},  // one letter
      {"Rijswiik", "Rijswijk", "Rijswijk"},
      {"ANNEKE.VRB@POSTVAK.NL", "anneke.vrb@postvak.nl", "ANNEKE.VRB@POSTVAK.NL"},  // same but for case
      {"jan@voorbeeld.nl", "piet.de.vries@elders.org", "jan@voorbeeld.nl"},         // another value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    const auto raster = finding(PIICategory::emailAddress, Rect{0.1, 0.1, 0.3, 0.02}, 0.95f, c.read);
    const auto text = finding(PIICategory::emailAddress, Rect{0.1, 0.1, 0.31, 0.02}, 0.9f, c.written);
    const auto out = DocumentAnalyser::merging({raster}, {text});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].id(), raster.id());
    EXPECT_EQ(out[0].bounds(), raster.bounds());
    EXPECT_EQ(out[0].matchedText().value_or(""), c.kept);
  }
}

TEST(TextLayerFindings, EngineFindsValuesOnWordBoxes) {
  RecognitionScheduler scheduler(1);
  const auto a = analyser(nullptr, scheduler);
  EXPECT_TRUE(a.textLayerDetections({}).empty());
  const std::vector<TextLayerWord> words{{"Mail", Rect{0.1, 0.1, 0.05, 0.02}},
                                         {"alice.smith@example.com", Rect{0.16, 0.1, 0.25, 0.02}},
                                         {"today", Rect{0.42, 0.1, 0.05, 0.02}}};
  const auto found = a.textLayerDetections(words);
  const auto email = std::find_if(found.begin(), found.end(),
                                  [](const DetectionResult& d) { return d.category() == PIICategory::emailAddress; });
  ASSERT_NE(email, found.end());
  EXPECT_EQ(email->bounds(), words[1].bounds);
  EXPECT_EQ(email->detectorID().rfind("CalverinKit.TextLayer/", 0), 0u);
}

// The thumbnail is the area average of each target pixel's footprint, read from the page as it
// is: grey pages count their one channel for red, green and blue; alpha is never read.
TEST(UnitAnalysis, ThumbnailIsTheAreaAverageOfEveryFormat) {
  struct Case {
    int width, height;
    Image::Format format;
  };
  for (const Case& c : {Case{1001, 733, Image::Format::gray8}, Case{733, 1001, Image::Format::rgbx8},
                        Case{2481, 3508, Image::Format::gray8}, Case{977, 641, Image::Format::rgba8},
                        Case{10000, 20, Image::Format::rgbx8}}) {
    Image page(c.width, c.height, c.format);
    const int channels = Image::bytesPerPixel(c.format);
    for (int y = 0; y < c.height; ++y) {
      std::uint8_t* row = page.row(y);
      for (int x = 0; x < c.width * channels; ++x) row[x] = static_cast<std::uint8_t>((x * 7 + y * 13 + x * y) % 251);
    }
    const Image thumb = DocumentAnalyser::thumbnail(page);
    const int m = std::max(c.width, c.height);
    const int tw = std::max(1, static_cast<int>(320.0 / m * c.width));
    const int th = std::max(1, static_cast<int>(320.0 / m * c.height));
    ASSERT_EQ(thumb.width(), tw);
    ASSERT_EQ(thumb.height(), th);
    ASSERT_EQ(thumb.format(), Image::Format::rgbx8);
    int wrong = 0;
    for (int y = 0; y < th; ++y) {
      const int y0 = static_cast<int>(static_cast<double>(y) * c.height / th);
      const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<double>(y + 1) * c.height / th));
      for (int x = 0; x < tw; ++x) {
        const int x0 = static_cast<int>(static_cast<double>(x) * c.width / tw);
        const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<double>(x + 1) * c.width / tw));
        for (int k = 0; k < 4; ++k) {
          std::uint64_t sum = 0;
          for (int yy = y0; yy < y1; ++yy)
            for (int xx = x0; xx < x1; ++xx) sum += page.row(yy)[channels * xx + (channels == 1 ? 0 : k)];
          const auto n = static_cast<std::uint64_t>((y1 - y0) * (x1 - x0));
          const int expected = k == 3 ? 255 : static_cast<int>(sum / n);
          if (thumb.row(y)[4 * x + k] != expected) ++wrong;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << c.width << " x " << c.height;
  }
}

TEST(UnitAnalysis, StepsWithAReaderThumbnailAndCoverage) {
  RecognitionScheduler scheduler(1);
  PageReading reading;
  reading.regions = {region("Contact alice@example.com", Rect{0.1, 0.1, 0.5, 0.05}),
                     region("", Rect{0.1, 0.3, 0.2, 0.05})};
  reading.detections = {finding(PIICategory::emailAddress, Rect{0.1, 0.1, 0.5, 0.05}, 1.0f, "alice@example.com"),
                        finding(PIICategory::face, Rect{0.6, 0.6, 0.2, 0.2}, 0.9f)};
  reading.unreadLines = {Rect{0.1, 0.5, 0.3, 0.03}, Rect{0.1, 0.6, 0.3, 0.03}, Rect{0.1, 0.7, 0.3, 0.03}};
  const auto a = analyser(std::make_shared<FixedReader>(reading), scheduler);
  Image image(4000, 3000, Image::Format::rgbx8);
  image.fill(255, 255, 255);
  const std::vector<TextLayerWord> layer{{"covered", Rect{0.15, 0.505, 0.05, 0.02}}};
  const auto unit = a.analyseUnit(2, image, 300, layer);
  EXPECT_EQ(unit.thumbnail.width(), 320);
  EXPECT_EQ(unit.thumbnail.height(), 240);
  EXPECT_EQ(unit.coverage.unreadLineCount, 2);
  EXPECT_EQ(unit.coverage.linesCarriedByTextLayer, 1);
  const auto& languages = unit.coverage.recognitionLanguages;
  EXPECT_TRUE(std::is_sorted(languages.begin(), languages.end()));
  EXPECT_EQ(std::adjacent_find(languages.begin(), languages.end()), languages.end());
  EXPECT_EQ(languages, a.recognitionLanguages());
  const auto face = std::find_if(unit.detections.begin(), unit.detections.end(),
                                 [](const DetectionResult& d) { return d.category() == PIICategory::face; });
  ASSERT_NE(face, unit.detections.end());
  EXPECT_EQ(face->bounds(), (Rect{0.6, 0.6, 0.2, 0.2}));
  EXPECT_EQ(unit.readRegions().size(), 3u);
  EXPECT_EQ(scheduler.activeCount(), 0);
  Image thin(10000, 20, Image::Format::rgbx8);
  EXPECT_EQ(DocumentAnalyser::thumbnail(thin).height(), 1);
  Image small(300, 200, Image::Format::rgbx8);
  EXPECT_EQ(DocumentAnalyser::thumbnail(small).width(), 300);
  // A failing page reading ends the unit and gives its slot back.
  class Failing : public FixedReader {
  public:
    Failing() : FixedReader({}) {}
    PageReading analyzeWithRegions(const Image&, const calverin::detect::AnalysisOptions&) override {
      throw std::runtime_error("engine");
    }
  };
  const auto failing = analyser(std::make_shared<Failing>(), scheduler);
  EXPECT_THROW(failing.analyseUnit(0, image, 300, {}), std::runtime_error);
  EXPECT_EQ(scheduler.activeCount(), 0);
}

// A page held as the engine's image type is read where it lies: the same words in the same boxes
// as the read that copies the page first.
TEST(UnitAnalysis, WordsReadInPlaceAreTheWordsOfACopiedRead) {
  RecognitionScheduler scheduler(2);
  const auto a = analyser(nullptr, scheduler);
  Image blank(1200, 900, Image::Format::rgbx8);
  blank.fill(255, 255, 255);
  const calverin::detect::PageImage page(ProductionStamp{}.draw("NL91ABNA0417164300", blank));
  const auto copied = a.textRegions(static_cast<const Image&>(page));
  const auto inPlace = a.textRegions(page);
  ASSERT_FALSE(copied.empty());
  ASSERT_EQ(inPlace.size(), copied.size());
  for (std::size_t i = 0; i < copied.size(); ++i) {
    EXPECT_EQ(inPlace[i].text, copied[i].text);
    EXPECT_EQ(inPlace[i].bounds, copied[i].bounds);
  }
  EXPECT_EQ(scheduler.activeCount(), 0);
}

TEST(UnitAnalysis, NotReadMarkersAreThinned) {
  UnitAnalysis unit;
  const std::string id = "CalverinKit.TextLayer/TextModel.unread_text";
  unit.detections = {finding(PIICategory::unreadText, Rect{0, 0, 1, 1}, 1, std::nullopt, std::nullopt, id),
                     finding(PIICategory::unreadText, Rect{0.1, 0.1, 0.2, 0.1}, 1, std::nullopt, std::nullopt, id),
                     finding(PIICategory::unreadText, Rect{0.1, 0.1, 0.2, 0.1}, 1, std::nullopt, std::nullopt, id),
                     finding(PIICategory::personalName, Rect{0.1, 0.1, 0.2, 0.1}, 1, std::nullopt, std::nullopt, id)};
  EXPECT_EQ(unit.notReadByTextModel().size(), 2u);
}

TEST(Propagation, SurnameSpreadsToAnotherUnit) {
  UnitAnalysis first, fourth, plain;
  first.index = 0;
  first.detections = {
      finding(PIICategory::personalName, Rect{0.1, 0.1, 0.3, 0.05}, 0.6f, "Anna de Vries", DetectionTier::fuzzy)};
  fourth.index = 3;
  fourth.textRegions = {region("Vries", Rect{0.5, 0.5, 0.1, 0.03}), region("de", Rect{0.2, 0.2, 0.05, 0.03})};
  const auto out = DocumentAnalyser::propagate({first, fourth});
  ASSERT_EQ(out[1].detections.size(), 1u);
  const auto& d = out[1].detections[0];
  EXPECT_EQ(d.category(), PIICategory::personalName);
  EXPECT_FLOAT_EQ(d.confidence(), 0.6f);
  EXPECT_EQ(d.tierOverride(), DetectionTier::fuzzy);
  EXPECT_EQ(d.detectorID(), "CalverinKit.CrossUnitPropagator");
  EXPECT_EQ(d.bounds(), (Rect{0.5, 0.5, 0.1, 0.03}));
  plain.textRegions = fourth.textRegions;
  const auto unchanged = DocumentAnalyser::propagate({plain});
  EXPECT_TRUE(unchanged[0].detections.empty());
  EXPECT_TRUE(DocumentAnalyser::propagate({}).empty());
}

// Over the other pages of a document a name spreads whole: the whole name as one value, the
// particles with the surname they stand before as one value (without the punctuation after it); a
// short surname that ends it ("Do", "Ma"); never a particle alone, never onto the same word in small
// letters.
TEST(Propagation, NameFormsSpreadToOtherUnits) {
  struct Case {
    std::string name;
    std::vector<std::string> words;   // the other page's words, on one line
    std::vector<std::string> hidden;  // the words boxed there
  };
  const std::vector<Case> cases = {
      {"Pieter de Wit", {"Pieter", "de", "Wit"}, {"Pieter de Wit"}},
      {"Pieter de Wit", {"Pieter", "en", "de", "Wit,"}, {"Pieter", "de Wit"}},
      {"Anna van der Berg", {"mevrouw", "van", "der", "Berg"}, {"van der Berg"}},
      {"Anna van der Berg", {"de", "brief", "van", "vandaag"}, {}},
      {"Thi Linh Do", {"Volgens", "Do", "staat", "het", "do"}, {"Do"}},
      {"Wei Ma", {"Ma", "heeft", "gebeld"}, {"Ma"}},
      {"Ma Wei", {"Ma", "heeft", "gebeld"}, {}},
      {"Klaus von Bergen", {"Bank", "von", "Bergen"}, {"von Bergen"}},
      // The initials before the particles are that person's too; "M." only after a title, where it
      // is no title itself.
      {"Eva Maria van der Linden", {"Kopie:", "E.M.", "van", "der", "Linden"}, {"E.M. van der Linden"}},
      {"Jean-Baptiste Du Pont", {"identité.", "M.", "Du", "Pont"}, {"Du Pont"}},
      {"Minh Le", {"Copie", "Monsieur", "M.", "Le"}, {"M. Le"}},
      // A whole name stands as one value, without the punctuation after it.
      {"Thanh Vu", {"Koper", "Thanh", "Vu,"}, {"Thanh Vu"}},
  };
  for (const auto& c : cases) {
    UnitAnalysis first, other;
    first.index = 0;
    first.detections = {
        finding(PIICategory::personalName, Rect{0.1, 0.1, 0.3, 0.05}, 0.9f, c.name, DetectionTier::fuzzy)};
    other.index = 1;
    for (std::size_t i = 0; i < c.words.size(); ++i)
      other.textRegions.push_back(region(c.words[i], Rect{0.05 + 0.1 * static_cast<double>(i), 0.5, 0.08, 0.03}));
    const auto out = DocumentAnalyser::propagate({first, other});
    std::vector<std::string> hidden;
    for (const auto& d : out[1].detections) hidden.push_back(d.matchedText().value_or(""));
    std::sort(hidden.begin(), hidden.end());
    auto expected = c.hidden;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(hidden, expected) << c.name;
  }
}

// An author found on the first page is hidden on every later page that names them: the initial
// before the surname with it as one value, after brackets, before a comma, with a note's mark
// glued to the name where it was found or where it stands again.
TEST(Propagation, AnInitialAndSurnameAreHiddenOnEveryPage) {
  struct Case {
    std::string found;                             // the name on the first page
    std::vector<std::vector<std::string>> pages;   // the later pages' words, each on one line
    std::vector<std::vector<std::string>> hidden;  // the values boxed on each of them
  };
  const std::vector<Case> cases = {
      {"Ratul Majumdar",
       {{"[11]", "R.", "Majumdar,", "V.", "Foroutan,", "and"}, {"see", "Majumdar", "et", "al."}},
       {{"R. Majumdar"}, {"Majumdar"}}},
      {"Ratul Majumdar1",
       {{"[11]", "R.", "Majumdar,", "V.", "Foroutan,", "and"},
        {"[12]", "B.R.", "Donald", "and", "R.", "Majumdar"},
        {"by", "Majumdar1*", "(2019)"},
        {"(R.", "Majumdar)"}},
       {{"R. Majumdar"}, {"R. Majumdar"}, {"Majumdar"}, {"R. Majumdar"}}},
      {"Vahid Foroutan1*", {{"R.", "Majumdar,", "V.", "Foroutan,", "and"}}, {{"V. Foroutan"}}},
  };
  for (const auto& c : cases) {
    std::vector<UnitAnalysis> units(1 + c.pages.size());
    units[0].detections = {
        finding(PIICategory::personalName, Rect{0.1, 0.1, 0.3, 0.05}, 0.9f, c.found, DetectionTier::fuzzy)};
    for (std::size_t p = 0; p < c.pages.size(); ++p) {
      units[p + 1].index = static_cast<std::int64_t>(p + 1);
      for (std::size_t i = 0; i < c.pages[p].size(); ++i)
        units[p + 1].textRegions.push_back(
            region(c.pages[p][i], Rect{0.05 + 0.1 * static_cast<double>(i), 0.5, 0.08, 0.03}));
    }
    const auto out = DocumentAnalyser::propagate(units);
    for (std::size_t p = 0; p < c.pages.size(); ++p) {
      std::vector<std::string> hidden;
      for (const auto& d : out[p + 1].detections) hidden.push_back(d.matchedText().value_or(""));
      std::sort(hidden.begin(), hidden.end());
      EXPECT_EQ(hidden, c.hidden[p]) << c.found << ", page " << p + 2;
    }
  }
}

// A capitalised word the model read alone as a name, a place or an organisation, that the same
// document writes small again and again and never as a name is written, is the document's own word:
// it goes, and spreads from no name. A word the document names someone by (after a title, beside a
// given name, under a label) stays and spreads, as does one it seldom writes small.
TEST(Propagation, OrdinaryWordsOfTheDocumentReadAsNamesGo) {
  struct Found {
    std::string text;
    PIICategory category = PIICategory::personalName;
    DetectionTier tier = DetectionTier::fuzzy;
    std::size_t page = 0;
  };
  struct Case {
    std::string what;
    std::vector<std::string> pages;  // each page's words, spaced
    std::vector<Found> found;
    std::vector<std::string> kept;  // the names, places and organisations after the spread, every page
  };
  const std::vector<Case> cases = {
      {"a form's headings",
       {"Form W-4 Federal Tax Guide . Give the form to your employer . Keep the form and other forms .",
        "Reconcile Form W-3 .",
        "Tax Guide . The tax is due . Federal income tax and federal rules . Pay the tax by form , federally .",
        "Form W-4 and Federal forms . Tax tables . federal and federal"},
       {{"Form"},
        {"Tax"},
        {"Federal", PIICategory::organisationName},
        {"Form W-4"},
        // A heading's word beside it is no given name.
        {"Reconcile Form W-3", PIICategory::personalName, DetectionTier::fuzzy, 1}},
       {"Form W-4", "Form W-4", "Reconcile Form W-3"}},
      {"a surname beside a given name",
       {"Fanny Price came . The price was high . What price ? No price , said Fanny .", "Price said nothing ."},
       {{"Fanny Price"}, {"Price", PIICategory::personalName, DetectionTier::fuzzy, 1}},
       {"Fanny Price", "Fanny", "Price"}},
      {"after a title", {"Mrs. Brown wore brown , brown and brown .", "Brown left ."}, {{"Brown"}}, {"Brown", "Brown"}},
      {"seldom small", {"Rose came . The rose and a rose .", "Rose left ."}, {{"Rose"}}, {"Rose", "Rose"}},
      {"under a label",
       {"Name Will . It will rain , will it ? It will .", "Will left ."},
       {{"Will", PIICategory::personalName, DetectionTier::deterministic}},
       {"Will", "Will"}},
  };
  for (const auto& c : cases) {
    std::vector<UnitAnalysis> units(c.pages.size());
    for (std::size_t p = 0; p < c.pages.size(); ++p) {
      units[p].index = static_cast<std::int64_t>(p);
      std::istringstream in(c.pages[p]);
      std::size_t i = 0;
      for (std::string word; in >> word; ++i)
        units[p].textRegions.push_back(region(word, Rect{0.05 + 0.09 * static_cast<double>(i % 10),
                                                         0.05 + 0.05 * static_cast<double>(i / 10), 0.08, 0.03}));
    }
    // Each finding on its page over the words it holds.
    std::size_t placed = 0;
    for (const auto& f : c.found) {
      std::istringstream in(f.text);
      std::vector<std::string> want;
      for (std::string w; in >> w;) want.push_back(w);
      const auto& words = units[f.page].textRegions;
      for (std::size_t k = 0; k + want.size() <= words.size(); ++k) {
        bool same = true;
        for (std::size_t j = 0; j < want.size() && same; ++j) same = words[k + j].text == want[j];
        if (!same) continue;
        Rect box = words[k].bounds;
        for (std::size_t j = 1; j < want.size(); ++j) box = box.united(words[k + j].bounds);
        units[f.page].detections.push_back(finding(f.category, box, 0.9f, f.text, f.tier));
        ++placed;
        break;
      }
    }
    ASSERT_EQ(placed, c.found.size()) << c.what;
    std::vector<std::string> kept;
    for (const auto& unit : DocumentAnalyser::propagate(units))
      for (const auto& d : unit.detections)
        // A label's name spreads onto the word written small too; that is not this filter's to judge.
        if (d.matchedText() && !d.matchedText()->empty() &&
            !std::islower(static_cast<unsigned char>(d.matchedText()->front())))
          kept.push_back(*d.matchedText());
    std::sort(kept.begin(), kept.end());
    auto expected = c.kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected) << c.what;
  }
}

// A value the model found spreads to other pages as itself, not onto the common word it is
// spelled like; a value found by pattern spreads whatever its case.
TEST(Propagation, ModelValuesSkipCommonWordsOnOtherUnits) {
  UnitAnalysis first, second;
  first.detections = {
      finding(PIICategory::personalName, Rect{0.1, 0.1, 0.3, 0.05}, 0.6f, "Building", DetectionTier::fuzzy),
      finding(PIICategory::postalAddress, Rect{0.1, 0.3, 0.3, 0.05}, 0.8f, "For", DetectionTier::fuzzy),
      finding(PIICategory::emailAddress, Rect{0.1, 0.5, 0.3, 0.05}, 1.0f, "Ann@Example.org")};
  second.index = 1;
  second.textRegions = {region("building", Rect{0.1, 0.1, 0.1, 0.03}), region("Building", Rect{0.3, 0.1, 0.1, 0.03}),
                        region("for", Rect{0.1, 0.2, 0.1, 0.03}), region("ann@example.org", Rect{0.1, 0.3, 0.2, 0.03})};
  const auto out = DocumentAnalyser::propagate({first, second});
  std::vector<std::string> spread;
  for (const auto& d : out[1].detections) spread.push_back(d.matchedText().value_or(""));
  std::sort(spread.begin(), spread.end());
  EXPECT_EQ(spread, (std::vector<std::string>{"Building", "ann@example.org"}));
}

// A name word that is one piece of a longer word (an e-mail address, a link, a double name) boxes
// that whole word; in an address the name is spelled small. A name inside a piece is not the name.
// The word is found as what it is: an e-mail address, a link as an organisation's (a firm's site),
// a double name as the name; never a link as a person.
TEST(Propagation, ANameSpreadsOverTheLongerWordsItIsAPieceOf) {
  UnitAnalysis first, second;
  first.detections = {
      finding(PIICategory::personalName, Rect{0.1, 0.1, 0.3, 0.05}, 0.7f, "Maria Jansen", DetectionTier::fuzzy),
      finding(PIICategory::personalName, Rect{0.1, 0.2, 0.1, 0.05}, 0.6f, "Tika", DetectionTier::fuzzy),
      finding(PIICategory::personalName, Rect{0.1, 0.3, 0.1, 0.05}, 0.8f, "Berg", DetectionTier::fuzzy)};
  second.index = 1;
  struct Word {
    std::string text;
    std::optional<PIICategory> found;
  };
  const std::vector<Word> words{{"maria.jansen@example.com", PIICategory::emailAddress},
                                {"http://incubator.apache.org/tika/", PIICategory::organisationName},
                                {"www.berg-advies.nl", PIICategory::organisationName},
                                {"berg-advies.nl.", PIICategory::organisationName},
                                {"Jansen-Smit", PIICategory::personalName},
                                {"jansen-smit", std::nullopt},
                                {"Jansenweg", std::nullopt},
                                {"www.mariafilm.com", std::nullopt}};
  for (std::size_t i = 0; i < words.size(); ++i)
    second.textRegions.push_back(region(words[i].text, Rect{0.1, 0.1 + 0.05 * static_cast<double>(i), 0.3, 0.03}));
  const auto out = DocumentAnalyser::propagate({first, second});
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& [text, found] = words[i];
    const auto hit = std::find_if(out[1].detections.begin(), out[1].detections.end(),
                                  [&](const DetectionResult& d) { return d.matchedText() == text; });
    EXPECT_EQ(hit != out[1].detections.end(), found.has_value()) << text;
    if (hit == out[1].detections.end()) continue;
    EXPECT_EQ(hit->category(), *found) << text;
    EXPECT_EQ(hit->bounds(), second.textRegions[i].bounds) << text;  // the whole word
  }
}

TEST(Propagation, AWordIsAnAddressByItsForm) {
  const std::vector<std::pair<std::string, std::optional<PIICategory>>> cases{
      {"maria.jansen@example.com", PIICategory::emailAddress},
      {"(jansen@example.org),", PIICategory::emailAddress},
      {"www.berg-advies.nl", PIICategory::organisationName},
      {"WWW.Berg-Advies.NL", PIICategory::organisationName},
      {"https://example.com/~berg", PIICategory::organisationName},
      {"berg-advies.nl.", PIICategory::organisationName},
      {"berg-advies.nl/contact", PIICategory::organisationName},
      {"J.P.", std::nullopt},
      {"Mr.Jansen", std::nullopt},
      {"Jansen-Smit", std::nullopt},
      {"TW/HdV/2291", std::nullopt},
      {"jansen@", std::nullopt},
  };
  for (const auto& [word, kind] : cases) EXPECT_EQ(DocumentAnalyser::addressKind(word), kind) << word;
}

// In a file reference the client's initials are one piece ("TW/HdV/2291"): the whole word is boxed,
// but the value is the initials, so that the review shows them as the one value they are.
TEST(Propagation, InitialsInAFileReferenceAreTheValueTheyStandFor) {
  UnitAnalysis first, second;
  first.detections = {
      finding(PIICategory::personalName, Rect{0.1, 0.1, 0.3, 0.05}, 0.9f, "Helen de Vere", DetectionTier::fuzzy),
      finding(PIICategory::personalName, Rect{0.1, 0.2, 0.1, 0.05}, 0.6f, "HdV", DetectionTier::fuzzy)};
  second.index = 1;
  const std::vector<std::string> words{"TW/HdV/2291", "2024.0311/HdV", "HdV-2291"};
  for (std::size_t i = 0; i < words.size(); ++i)
    second.textRegions.push_back(region(words[i], Rect{0.1, 0.1 + 0.05 * static_cast<double>(i), 0.3, 0.03}));
  const auto out = DocumentAnalyser::propagate({first, second});
  ASSERT_EQ(out[1].detections.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto hit = std::find_if(out[1].detections.begin(), out[1].detections.end(), [&](const DetectionResult& d) {
      return d.bounds() == second.textRegions[i].bounds;  // the whole word
    });
    ASSERT_NE(hit, out[1].detections.end()) << words[i];
    EXPECT_EQ(hit->matchedText(), "HdV") << words[i];
  }
}

TEST(Propagation, DeterministicSourceWinsAndWeakCoverDoesNot) {
  using Source = DocumentAnalyser::Source;
  const Source det{PIICategory::personalName, DetectionTier::deterministic, 0.7f};
  const Source fuzzy{PIICategory::personalName, DetectionTier::fuzzy, 0.95f};
  EXPECT_EQ(Source::preferred(fuzzy, det), det);
  EXPECT_EQ(Source::preferred(det, fuzzy), det);
  UnitAnalysis a, b;
  a.detections = {finding(PIICategory::emailAddress, Rect{0, 0, 0.2, 0.1}, 1.0f, "ann@example.org")};
  b.textRegions = {region("mail", Rect{0.1, 0.1, 0.1, 0.03}), region("ann@example.org", Rect{0.3, 0.1, 0.2, 0.03})};
  b.detections = {finding(PIICategory::personalName, Rect{0.3, 0.1, 0.2, 0.03}, 0.2f, "x", DetectionTier::fuzzy)};
  auto propagated = [](const UnitAnalysis& u) {
    return std::count_if(u.detections.begin(), u.detections.end(), [](const DetectionResult& d) {
      return d.category() == PIICategory::emailAddress && d.tierOverride() == DetectionTier::deterministic &&
             d.confidence() == 1.0f;
    });
  };
  auto out = DocumentAnalyser::propagate({a, b});
  EXPECT_EQ(propagated(out[1]), 1);  // added under a 0.2 finding (which it then absorbs)
  b.detections = {finding(PIICategory::personalName, Rect{0.3, 0.1, 0.2, 0.03}, 0.3f, "x", DetectionTier::fuzzy)};
  out = DocumentAnalyser::propagate({a, b});
  EXPECT_EQ(propagated(out[1]), 0);
  EXPECT_EQ(out[1].detections.size(), 1u);
}

// A value is the same value however it is spaced, as the review groups values: an IBAN found
// written in one piece is boxed where it is written in groups, a name found with its parts apart
// where they are written together, and the other way round; a longer number that merely starts
// with the value's digits is not boxed.
TEST(Propagation, ValuesSpreadWhateverTheirSpacing) {
  UnitAnalysis found, other;
  found.detections = {
      finding(PIICategory::iban, Rect{0.1, 0.1, 0.3, 0.03}, 1.0f, "NL91ABNA0417164300"),
      finding(PIICategory::phoneNumber, Rect{0.1, 0.2, 0.3, 0.03}, 1.0f, "+31 20 794 6012"),
      finding(PIICategory::personalName, Rect{0.1, 0.3, 0.3, 0.03}, 0.8f, "Anna Maria Li", DetectionTier::fuzzy)};
  other.index = 1;
  const std::vector<std::pair<std::string, Rect>> words{{"IBAN", {0.05, 0.1, 0.05, 0.03}},
                                                        {"NL91", {0.12, 0.1, 0.05, 0.03}},
                                                        {"ABNA", {0.18, 0.1, 0.05, 0.03}},
                                                        {"0417", {0.24, 0.1, 0.05, 0.03}},
                                                        {"1643", {0.30, 0.1, 0.05, 0.03}},
                                                        {"00", {0.36, 0.1, 0.03, 0.03}},
                                                        {"Phone", {0.05, 0.2, 0.06, 0.03}},
                                                        {"+31207946012", {0.12, 0.2, 0.2, 0.03}},
                                                        {"Signed:", {0.05, 0.3, 0.08, 0.03}},
                                                        {"AnnaMaria", {0.14, 0.3, 0.12, 0.03}},
                                                        {"Li", {0.27, 0.3, 0.03, 0.03}},
                                                        {"Account", {0.05, 0.4, 0.08, 0.03}},
                                                        {"NL91ABNA04171643001", {0.14, 0.4, 0.3, 0.03}}};
  for (const auto& [text, box] : words) other.textLayer.push_back({text, box});
  const auto out = DocumentAnalyser::propagate({found, other});
  std::vector<std::pair<std::string, PIICategory>> spread;
  for (const auto& d : out[1].detections) spread.emplace_back(d.matchedText().value_or(""), d.category());
  std::sort(spread.begin(), spread.end());
  EXPECT_EQ(spread, (std::vector<std::pair<std::string, PIICategory>>{{"+31207946012", PIICategory::phoneNumber},
                                                                      {"AnnaMaria Li", PIICategory::personalName},
                                                                      {"NL91 ABNA 0417 1643 00", PIICategory::iban}}));
  for (const auto& d : out[1].detections) {
    if (d.category() != PIICategory::iban) continue;
    EXPECT_NEAR(d.bounds().minX(), 0.12, 1e-9);  // from the first group to the last
    EXPECT_NEAR(d.bounds().maxX(), 0.39, 1e-9);
  }
}

TEST(Propagation, ThousandsOfValuesOnFewPagesSpreadInOnePass) {
  // Four pages of 1,500 addresses each, every address found on its own page and written again on
  // the next one: each reappearance is boxed, and nothing found is boxed twice.
  constexpr int pages = 4, perPage = 1'500;
  auto address = [](int n) { return "clerk" + std::to_string(n) + "@example.org"; };
  auto box = [](int line, int column) { return Rect{0.05 + 0.3 * column, 0.0006 * line, 0.25, 0.0005}; };
  std::vector<UnitAnalysis> units(pages);
  for (int p = 0; p < pages; ++p) {
    units[p].index = p;
    for (int i = 0; i < perPage; ++i) {
      const int own = p * perPage + i;
      units[p].textLayer.push_back(TextLayerWord{address(own), box(i, 0)});
      units[p].detections.push_back(finding(PIICategory::emailAddress, box(i, 0), 1.0f, address(own)));
      if (p > 0) units[p].textLayer.push_back(TextLayerWord{address(own - perPage), box(i, 1)});
    }
  }
  const auto out = DocumentAnalyser::propagate(units);
  ASSERT_EQ(out.size(), units.size());
  EXPECT_EQ(out[0].detections.size(), static_cast<std::size_t>(perPage));
  for (int p = 1; p < pages; ++p) {
    ASSERT_EQ(out[p].detections.size(), static_cast<std::size_t>(2 * perPage)) << p;
    const auto& spread = out[p].detections.back();
    EXPECT_EQ(spread.detectorID(), DocumentAnalyser::propagatorDetectorID);
    EXPECT_EQ(spread.matchedText(), address(p * perPage - 1));
    EXPECT_EQ(spread.bounds(), box(perPage - 1, 1));
  }
}

TEST(InkFit, MovesBoxOntoInkOnly) {
  Image image(200, 100, Image::Format::gray8);
  image.fill(255, 255, 255);
  image.fillRect(20, 40, 100, 12, 0, 0, 0);  // a line of ink from row 40 to 51
  const auto ink = InkFit::measure(image);
  ASSERT_TRUE(ink);
  const Rect box{0.1, 0.35, 0.5, 0.25};
  const auto rows = ink->rows({box});
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_TRUE(rows[0].ink);
  const Rect fitted = ink->fit(box, rows);
  EXPECT_EQ(fitted.x, box.x);
  EXPECT_EQ(fitted.width, box.width);
  EXPECT_LT(fitted.height, box.height);
  EXPECT_FALSE(InkFit::measure(Image()));
  const auto thin = ink->rows({Rect{0.1, 0.4, 0.5, 0.03}});  // 3 rows high: not measured
  EXPECT_FALSE(thin[0].ink);
}

namespace {
// Three 20-pixel "digits" at columns 100, 125 and 150 and a full stop at 175, ink rows 40 to 60,
// on a 400 × 100 page.
Image digitsAndStop() {
  Image image(400, 100, Image::Format::gray8);
  image.fill(250, 250, 250);
  for (int x : {100, 125, 150}) image.fillRect(x, 40, 20, 21, 20, 20, 20);
  image.fillRect(175, 55, 4, 6, 20, 20, 20);
  return image;
}
double px(double normalised, int size) { return normalised * size; }
}  // namespace

TEST(InkFit, SidesThatCutAGlyphTakeItIn) {
  const auto ink = InkFit::measure(digitsAndStop());
  ASSERT_TRUE(ink);
  struct Case {
    const char* what;
    double left, right;          // box sides in pixels
    double wantLeft, wantRight;  // after widening
  };
  const Case cases[] = {
      {"right side cuts the last digit", 100, 160, 100, 170},
      {"left side cuts the first digit", 110, 170, 100, 170},
      {"both sides cut", 105, 131, 100, 145},
      {"sides in the gaps stay", 98, 122, 98, 122},
      {"a side on the digit's edge stays", 100, 170, 100, 170},
  };
  for (const auto& c : cases) {
    const Rect box{c.left / 400, 0.38, (c.right - c.left) / 400, 0.25};
    const Rect out = ink->coveringCutGlyphs(box);
    EXPECT_NEAR(px(out.minX(), 400), c.wantLeft, 1e-6) << c.what;
    EXPECT_NEAR(px(out.maxX(), 400), c.wantRight, 1e-6) << c.what;
    EXPECT_EQ(out.y, box.y) << c.what;
    EXPECT_EQ(out.height, box.height) << c.what;
  }
  // A rule running on along the line widens a box by at most its own height.
  Image ruled(400, 100, Image::Format::gray8);
  ruled.fill(250, 250, 250);
  ruled.fillRect(0, 48, 400, 4, 0, 0, 0);
  const auto rule = InkFit::measure(ruled);
  const Rect box{0.25, 0.375, 0.1, 0.25};  // rows 37 to 63: 26 pixels
  const Rect out = rule->coveringCutGlyphs(box);
  EXPECT_NEAR(px(out.minX(), 400), 100 - 26, 1e-6);
  EXPECT_NEAR(px(out.maxX(), 400), 140 + 26, 1e-6);
}

TEST(UnitAnalysis, ValueBoxShortOfItsLastDigitCoversIt) {
  // The recogniser's character boxes end inside the last digit (as they can before a full stop):
  // the finding and the word it came from must still cover every digit.
  RecognitionScheduler scheduler(1);
  const Rect shortBox{100.0 / 400, 0.38, 60.0 / 400, 0.25};
  PageReading reading;
  reading.regions = {region("123", shortBox), region(".", Rect{160.0 / 400, 0.38, 20.0 / 400, 0.25})};
  reading.detections = {finding(PIICategory::longNumericID, shortBox, 1.0f, "123")};
  const auto a = analyser(std::make_shared<FixedReader>(reading), scheduler);
  const auto unit = a.analyseUnit(0, digitsAndStop(), 300, {});
  ASSERT_EQ(unit.detections.size(), 1u);
  EXPECT_GE(px(unit.detections[0].bounds().maxX(), 400), 170 - 1e-6);
  EXPECT_LE(px(unit.detections[0].bounds().maxX(), 400), 175);  // the full stop is not a digit
  EXPECT_GE(px(unit.textRegions[0].bounds.maxX(), 400), 170 - 1e-6);
}

TEST(InkFit, BoxesShortOfAWholeGlyphTakeInWhatTheWordIsMissing) {
  const auto ink = InkFit::measure(digitsAndStop());
  ASSERT_TRUE(ink);
  struct Case {
    const char* what;
    double left, right;            // box sides in pixels
    std::int64_t characters;       // of the word read there
    double leftLimit, rightLimit;  // neighbouring words, in pixels
    double wantLeft, wantRight;
  };
  const Case cases[] = {
      {"the last digit outside the box", 100, 146, 3, 0, 175, 100, 170},
      {"the first digit outside the box", 123, 172, 3, 0, 175, 100, 172},
      {"two digits outside: one is taken, within the box's height", 100, 121, 3, 0, 175, 100, 145},
      {"as many runs as characters: unchanged", 100, 146, 2, 0, 175, 100, 146},
      {"the next word starts before the digit", 100, 146, 3, 0, 148, 100, 146},
      {"the digit runs into the next word", 100, 146, 3, 0, 160, 100, 146},
  };
  for (const auto& c : cases) {
    const Rect box{c.left / 400, 0.38, (c.right - c.left) / 400, 0.25};
    const Rect out = ink->coveringUncountedGlyphs(box, c.characters, c.leftLimit / 400, c.rightLimit / 400);
    EXPECT_NEAR(px(out.minX(), 400), c.wantLeft, 1e-6) << c.what;
    EXPECT_NEAR(px(out.maxX(), 400), c.wantRight, 1e-6) << c.what;
    EXPECT_EQ(out.y, box.y) << c.what;
  }
  // A hollow "0" is one glyph, not its two sides: "07" boxed over the 0 alone still takes the 7.
  Image hollow(400, 100, Image::Format::gray8);
  hollow.fill(250, 250, 250);
  hollow.fillRect(100, 38, 20, 3, 20, 20, 20);
  hollow.fillRect(100, 58, 20, 3, 20, 20, 20);
  hollow.fillRect(100, 38, 3, 23, 20, 20, 20);
  hollow.fillRect(117, 38, 3, 23, 20, 20, 20);
  hollow.fillRect(125, 38, 16, 23, 20, 20, 20);
  const auto ring = InkFit::measure(hollow);
  const Rect box{100.0 / 400, 0.38, 22.0 / 400, 0.23};
  EXPECT_NEAR(px(ring->coveringUncountedGlyphs(box, 2, 0, 1).maxX(), 400), 141, 1e-6);
}

TEST(UnitAnalysis, WordBoxShortOfAWholeDigitCoversItAndSoDoesItsValue) {
  // The recogniser's box for "123" ends in the gap before the last digit: the finding ending with
  // the word must cover that digit too, and stop short of the full stop read as its own word.
  RecognitionScheduler scheduler(1);
  const Rect shortBox{100.0 / 400, 0.38, 46.0 / 400, 0.25};
  PageReading reading;
  reading.regions = {region("123", shortBox), region(".", Rect{175.0 / 400, 0.38, 6.0 / 400, 0.25})};
  reading.detections = {finding(PIICategory::longNumericID, shortBox, 1.0f, "123")};
  const auto a = analyser(std::make_shared<FixedReader>(reading), scheduler);
  const auto unit = a.analyseUnit(0, digitsAndStop(), 300, {});
  ASSERT_EQ(unit.detections.size(), 1u);
  EXPECT_GE(px(unit.detections[0].bounds().maxX(), 400), 170 - 1e-6);
  EXPECT_LE(px(unit.detections[0].bounds().maxX(), 400), 175);
  EXPECT_GE(px(unit.textRegions[0].bounds.maxX(), 400), 170 - 1e-6);
}

// User patterns whose time ran out leave the page not fully searched: its coverage record says
// how many, and is not complete; a record without any writes nothing new.
TEST(Records, PatternsNotSearchedLeaveThePageIncomplete) {
  RecognitionScheduler scheduler(1);
  PageReading reading;
  reading.skippedPatterns = 2;
  const auto a = analyser(std::make_shared<FixedReader>(reading), scheduler);
  const auto unit = a.analyseUnit(0, digitsAndStop(), 300, {});
  EXPECT_EQ(unit.coverage.patternsSkipped, 2);
  EXPECT_FALSE(unit.coverage.complete());
  EXPECT_EQ(unit.coverage.explanation(),
            "Every line of text found on this page was read. 2 user patterns ran out of time and were not searched "
            "for on this page.");
  const auto json = toJSON(unit.coverage);
  EXPECT_EQ(json.at("patternsSkipped"), 2);
  EXPECT_EQ(coverageRecordFromJSON(nlohmann::json::parse(json.dump())), unit.coverage);
  const CoverageRecord whole{0, {}, {}, 0};
  EXPECT_TRUE(whole.complete());
  EXPECT_FALSE(toJSON(whole).contains("patternsSkipped"));
}

TEST(Records, CoverageExplanationAndInventoryRules) {
  EXPECT_EQ((CoverageRecord{0, {}, {}, 3}).explanation(),
            "Every line of text found on this page was read and checked by the detectors.");
  EXPECT_EQ((CoverageRecord{1, {{0, 0, 1, 1}}, {}, 0}).explanation(),
            "1 line could not be read and was not checked by any detector.");
  EXPECT_EQ((CoverageRecord{2, {}, {}, 1}).explanation(),
            "2 lines could not be read and were not checked by any detector. The file's own text covers 1 more, which "
            "the detectors read in place of the pixels.");
  const std::string content = "BT 0 Tr 3 Tr (a) Tj 3\nTr 3Tr ET";
  EXPECT_EQ(PDFInventory::invisibleTextOperators(
                std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size())),
            2);
  const std::string eofs = "%%EOF%%EOF x %%EO";
  EXPECT_EQ(PDFContainerReader::occurrences("%%EOF",
                                            std::span(reinterpret_cast<const std::uint8_t*>(eofs.data()), eofs.size())),
            2u);
  EXPECT_EQ(PDFContainerReader::occurrences("%%EOF", {}), 0u);
  InventoryRecord r;
  r.hasTextLayer = true;
  r.formFieldsWithValues = 1;
  EXPECT_FALSE(r.hasHiddenContent());
  EXPECT_EQ(toJSON(InventoryRecord{}).dump().find("invisibleTextRuns"), std::string::npos);
  r.annotationsBySubtype = {{"Link", 2}, {"Widget", 1}};
  EXPECT_TRUE(r.hasHiddenContent());
  EXPECT_EQ(inventoryRecordFromJSON(toJSON(r)), r);
}

}  // namespace document_analyser_tests
