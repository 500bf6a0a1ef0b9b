// Page production, assembly and read-back on small rasters: labels that cannot be drawn, the one
// retry for pseudonymised boxes, image outputs, records and guarantees, damaged written bytes
// caught by the checks, and volumes under a size limit checked with qpdf.
#include <map>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <random>

#include <sys/wait.h>
#include <unistd.h>

#include <calverin/kit/Audit/OutputFolder.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Pipeline/ReviewedDocument.h>
#include <calverin/kit/Writers/ImageWriter.h>
#include <calverin/kit/Writers/RedactionRenderer.h>
#include <calverin/platform/vision/TextRecognizer.h>

#include "../../src/Writers/RasterText.h"
#include "../Support/Shell.h"
#include "ProductionSteps.h"
#include "TempFolder.h"
#include "UnnamedFiles.h"

namespace page_production_tests {

using namespace calverin;
using namespace calverin::kit;
using detect::Rect;
using DP = DocumentPipeline;

namespace {

PDFRasteriser rasteriser() {
  PDFRasteriser r;
  r.maximumPixelsPerUnit = 80'000'000;
  return r;
}

// A recogniser whose reading is given (unit boxes), so tests of the production steps need no OCR;
// `calls` counts the readings of whole pages (not of boxes read again alone).
class GivenReading : public platform::TextRecognizer {
public:
  GivenReading(std::vector<VerificationPass::Recognised> words, std::atomic<int>* calls)
      : words_(std::move(words)), calls_(calls) {}
  platform::RecognitionResult recognize(const platform::Image& image,
                                        const platform::RecognitionRequest& request) const override {
    if (calls_ && !request.singleBlock) ++*calls_;
    platform::RecognitionResult result;
    for (const auto& w : words_) {
      platform::RecognizedLine line;
      line.text = w.text;
      line.candidates = {w.text};
      line.box = {w.bounds.x * image.width(), w.bounds.y * image.height(), w.bounds.width * image.width(),
                  w.bounds.height * image.height()};
      line.confidence = 0.9f;
      result.lines.push_back(std::move(line));
    }
    return result;
  }
  std::vector<std::string> supportedLanguages() const override { return {"en-US"}; }

private:
  std::vector<VerificationPass::Recognised> words_;
  std::atomic<int>* calls_;
};

VerificationPass reading(std::vector<VerificationPass::Recognised> words, std::atomic<int>* calls = nullptr) {
  return VerificationPass(RecognitionScheduler::shared(), 2, 0.35, 0.2, 0.004,
                          std::make_shared<GivenReading>(std::move(words), calls));
}

// Boxes are drawn exactly as approved (a width step of 0 fits nothing), so geometry is predictable.
DP pipeline(VerificationPass verification, PDFImageCompression compression = PDFImageCompression::lossless) {
  return DP({.rasteriser = rasteriser(),
             .verification = std::move(verification),
             .compression = compression,
             .recognitionLanguages = {"en-US"},
             .recordInputHash = true,
             .boxWidthStep = 0.0});
}

// The same, writing the words `analyser` reads on each produced page as its searchable text.
DP searchable(VerificationPass verification, std::shared_ptr<const DocumentAnalyser> analyser) {
  DP p = pipeline(std::move(verification));
  p.searchableOutput = true;
  p.analyser = std::move(analyser);
  return p;
}

platform::Image blankPage(int w = 400, int h = 500) {
  platform::Image image(w, h, platform::Image::Format::rgbx8);
  image.fill(255, 255, 255);
  return image;
}

ApprovedRegion region(const std::string& id, Rect bounds, std::optional<std::string> label = std::nullopt,
                      std::optional<std::string> placeholder = std::nullopt) {
  ApprovedRegion r(id, "iban", bounds, std::nullopt, RegionSource::detector, std::move(label), DecisionOrigin::reviewer,
                   "NL91ABNA0417164300");
  if (placeholder) {
    r.handling = Handling::pseudonymise;
    r.placeholder = std::move(placeholder);
  }
  return r;
}

DP::Unit unit(std::int64_t index, std::vector<ApprovedRegion> approvals, platform::Image image = blankPage()) {
  return DP::Unit(index, std::move(image), 300, std::move(approvals), {}, 0, std::nullopt, {});
}

std::shared_ptr<const DP::Bytes> input() { return std::make_shared<const DP::Bytes>(DP::Bytes{'i', 'n'}); }

DP::Production produce(const DP& p, std::vector<DP::Unit> units, DocumentFormat format = DocumentFormat::pdf) {
  return ProductionSteps::producePages(p, std::move(units), input(), {}, UnitKind::pdfPage, format, {0}, std::nullopt,
                                       0, nullptr);
}

// The whole run over built units: their pages produced, then the file assembled and read back.
DP::Output producedOutput(const DP& p, std::vector<DP::Unit> units, std::shared_ptr<const DP::Bytes> inputData,
                          InventoryRecord inventory, UnitKind kind, DocumentFormat format, const std::string& id,
                          std::set<std::int64_t> viewed, const std::optional<ProductionStamp>& stamp,
                          std::int64_t stampOffset, const DP::Progress& progress) {
  auto production = ProductionSteps::producePages(p, std::move(units), std::move(inputData), std::move(inventory), kind,
                                                  format, std::move(viewed), stamp, stampOffset, progress);
  auto outputs = ProductionSteps::volumes(p, std::move(production), std::nullopt, id);
  return std::move(outputs.front());
}

// A file in the program's private folder, removed when it ends.
std::filesystem::path scratch(const std::string& name) {
  static const platform::testing::TempFolder folder;
  return folder / name;
}

void save(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Exit status and combined output of a real tool.
std::pair<int, std::string> run(const std::string& command) { return testshell::run(command, testshell::errorsKept); }

// Hands out no words and keeps what it was told of each page it read.
class LayoutRecorder : public PageImageReader {
public:
  std::mutex lock;
  std::vector<detect::KnownLayout> layouts;
  PageReading analyzeWithRegions(const platform::Image&, const detect::AnalysisOptions&) override { return {}; }
  std::vector<detect::OCRTextRegion> extractTextRegions(const platform::Image&,
                                                        const detect::AnalysisOptions&) override {
    return {};
  }
  std::vector<detect::OCRTextRegion> extractPrintedWords(const platform::Image&, const detect::AnalysisOptions&,
                                                         const detect::KnownLayout& layout) override {
    std::lock_guard guard(lock);
    layouts.push_back(layout);
    return {};
  }
};

}  // namespace

// The words of a searchable copy are read knowing the fills drawn on the page, which are no sign
// of text that runs another way, and the directions the page's text was found to run in.
TEST(PageProduction, SearchableWordsAreReadKnowingTheFillsAndDirections) {
  auto recorder = std::make_shared<LayoutRecorder>();
  const auto analyser = std::make_shared<const DocumentAnalyser>(
      rasteriser(), detect::AnalysisOptions::defaultOptions(), 4, detect::EngineConfiguration::defaultConfiguration(),
      RecognitionScheduler::shared(), recorder);
  const DP p = searchable(reading({}), analyser);
  DP::Unit turned = unit(0, {region("R", {0.1, 0.1, 0.3, 0.1}), region("S", {0.5, 0.6, 0.2, 0.05})});
  turned.textTurns = {1, 3};
  const auto production = produce(p, {std::move(turned), unit(1, {})});
  ASSERT_EQ(production.pages.size(), 2u);
  ASSERT_EQ(recorder->layouts.size(), 2u);
  std::vector<Rect> drawn;
  for (const auto& region : production.pages[0].regions) drawn.push_back(region.bounds);
  EXPECT_EQ(drawn.size(), 2u);
  EXPECT_EQ(recorder->layouts[0].fills, drawn);
  EXPECT_EQ(recorder->layouts[0].textTurns, (std::vector<int>{1, 3}));
  EXPECT_TRUE(recorder->layouts[1].fills.empty());
  EXPECT_TRUE(recorder->layouts[1].textTurns.empty());
}

namespace {

// Where a page's check and the reading of its words meet: each reading of a round waits for the
// other of its round to start, and notes how many slots of the scheduler are held meanwhile.
struct Meeting {
  explicit Meeting(const RecognitionScheduler& s) : scheduler(s) {}
  const RecognitionScheduler& scheduler;
  std::mutex lock;
  std::condition_variable changed;
  int checks = 0, words = 0;
  std::vector<std::int64_t> slotsHeld;
  std::vector<bool> met;

  void arrive(bool check) {
    std::unique_lock guard(lock);
    slotsHeld.push_back(scheduler.activeCount());
    const int round = check ? ++checks : ++words;
    changed.notify_all();
    // A guard against a hang only: two readings of one round start at once, or never.
    met.push_back(changed.wait_for(guard, std::chrono::seconds(60), [&] { return (check ? words : checks) >= round; }));
  }
};

class MeetingRecognizer : public platform::TextRecognizer {
public:
  MeetingRecognizer(Meeting& meeting, std::vector<VerificationPass::Recognised> words)
      : meeting_(meeting), given_(std::move(words), nullptr) {}
  platform::RecognitionResult recognize(const platform::Image& image,
                                        const platform::RecognitionRequest& request) const override {
    // A box read again alone is no reading of the page.
    if (!request.singleBlock) meeting_.arrive(true);
    return given_.recognize(image, request);
  }
  std::vector<std::string> supportedLanguages() const override { return {"en-US"}; }

private:
  Meeting& meeting_;
  GivenReading given_;
};

class MeetingReader : public LayoutRecorder {
public:
  explicit MeetingReader(Meeting& meeting) : meeting_(meeting) {}
  std::vector<detect::OCRTextRegion> extractPrintedWords(const platform::Image&, const detect::AnalysisOptions&,
                                                         const detect::KnownLayout&) override {
    meeting_.arrive(false);
    return {};
  }

private:
  Meeting& meeting_;
};

}  // namespace

// A page's check and the reading of its words for the text layer run side by side in one slot of
// the recognition scheduler, also when a misread placeholder has the page drawn and checked
// again: the raw reading they share is made once, and the other slot stays free for another
// document's page.
TEST(PageProduction, APageIsCheckedAndItsWordsReadSideBySideInOneSlot) {
  RecognitionScheduler scheduler(2);
  Meeting meeting(scheduler);
  auto reader = std::make_shared<MeetingReader>(meeting);
  const auto analyser =
      std::make_shared<const DocumentAnalyser>(rasteriser(), detect::AnalysisOptions::defaultOptions(), 4,
                                               detect::EngineConfiguration::defaultConfiguration(), scheduler, reader);
  VerificationPass verification(
      scheduler, 2, 0.35, 0.2, 0.004,
      std::make_shared<MeetingRecognizer>(
          meeting, std::vector<VerificationPass::Recognised>{{"Persen-1", {0.11, 0.11, 0.1, 0.05}}}));
  const DP p = searchable(std::move(verification), analyser);
  const auto production = produce(p, {unit(0, {region("P", {0.1, 0.1, 0.3, 0.1}, "Person-1", "Person-1")})});
  ASSERT_EQ(production.pages.size(), 1u);
  EXPECT_EQ(production.pages[0].beforeWrite.outcome.kind, VerificationOutcome::Kind::passed);
  EXPECT_FALSE(production.pages[0].regions[0].expectedLabel);
  EXPECT_EQ(meeting.checks, 2);
  EXPECT_EQ(meeting.words, 2);
  EXPECT_EQ(meeting.met, std::vector<bool>(4, true));
  EXPECT_EQ(meeting.slotsHeld, std::vector<std::int64_t>(4, 1));
  EXPECT_EQ(scheduler.activeCount(), 0);
}

TEST(PageProduction, NoUnitsGiveAnEmptyProduction) {
  const auto production = produce(pipeline(reading({})), {});
  EXPECT_TRUE(production.pages.empty());
  EXPECT_TRUE(production.images.empty());
  EXPECT_EQ(production.builder.pageCount(), 0u);
}

// Dark pixels of an image in columns [x0, x1) of rows [y0, y1).
int inkIn(const platform::Image& image, int x0, int x1, int y0, int y1) {
  const platform::Image grey = image.converted(platform::Image::Format::gray8);
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) n += grey.row(y)[x] < 128 ? 1 : 0;
  }
  return n;
}

TEST(PageProduction, KeepBoxesLeaveOnlyTheirLastDigitsReadable) {
  // A card number printed on the page; its box is measured by reading the line (real OCR).
  platform::Image page = blankPage(1200, 300);
  const std::string number = "4111 1111 1111 1234";
  const double size = 48, width = rasterTextWidth(number, size, false);
  RasterOp op;
  op.text = number;
  op.size = size;
  op.x = 100, op.y = 120, op.width = width, op.height = size * 1.2;
  op.colour = {0, 0, 0};
  drawRaster(page, {op});
  const auto ink = rasterInkExtents(number, size, false);
  const double left = 100 + (width - ink.width) / 2 - 3, top = 120 + (size * 1.2 - ink.height) / 2 - 3;
  const Rect box{left / 1200, top / 300, (ink.width + 6) / 1200, (ink.height + 6) / 300};
  ApprovedRegion card("c1", "credit_card", box, std::nullopt, RegionSource::detector, std::nullopt,
                      DecisionOrigin::reviewer, number);
  const int y0 = static_cast<int>(box.minY() * 300), y1 = static_cast<int>(std::ceil(box.maxY() * 300));
  const int right = static_cast<int>(std::ceil(box.maxX() * 1200));

  for (const bool keep : {true, false}) {
    const DP p({.rasteriser = rasteriser(),
                .verification = reading({}),
                .recognitionLanguages = {"en-US"},
                .recordInputHash = true,
                .boxWidthStep = 0.0,
                .keepAllowedDigits = keep});
    const auto production = produce(p, {unit(0, {card}, page)}, DocumentFormat::png);
    const auto& regions = production.pages.at(0).regions;
    ASSERT_EQ(regions.size(), 1u) << keep;
    const platform::Image& out = production.images.at(0);
    if (keep) {
      EXPECT_EQ(regions[0].id, "c1-1");
      EXPECT_DOUBLE_EQ(regions[0].bounds.x, box.x);
      ASSERT_LT(regions[0].bounds.maxX(), box.maxX());
      // Ink is left only right of the piece: the kept digits.
      const int edge = static_cast<int>(std::ceil(regions[0].bounds.maxX() * 1200));
      EXPECT_GT(inkIn(out, edge, right, y0, y1), 200);
      EXPECT_LT(right - edge, 0.35 * (right - static_cast<int>(box.minX() * 1200)));
    } else {
      EXPECT_EQ(regions[0].id, "c1");
      EXPECT_EQ(inkIn(out, right - 40, right, y0, y1), (right - (right - 40)) * (y1 - y0));  // all filled
    }
  }
}

TEST(PageProduction, DocumentsWithoutPagesAreRefusedBeforeProducing) {
  const auto p = pipeline(reading({}));
  LoadedDocument empty;  // no pages
  empty.data = input();
  auto refused = [](auto&& call) {
    try {
      call();
    } catch (const LoaderError& e) {
      return LoaderError::message(e);
    }
    return std::string("not refused");
  };
  const std::string sentence = "That file could not be read as a document.";
  EXPECT_EQ(refused([&] { (void)produceReviewed(p, empty, ReviewedDocument{}, ProductionPlan{}); }), sentence);
  EXPECT_EQ(refused([&] {
              (void)produceReviewed(p, empty, ReviewedDocument::unattended({}, nullptr, {}, std::nullopt, std::nullopt),
                                    ProductionPlan{});
            }),
            sentence);
  // Built units, none of them: the writer has nothing to write and says so; no output exists.
  try {
    (void)producedOutput(p, {}, input(), {}, UnitKind::pdfPage, DocumentFormat::pdf, "D", {}, std::nullopt, 0, nullptr);
    ADD_FAILURE() << "an empty PDF was produced";
  } catch (const PDFWriterError& e) {
    EXPECT_EQ(e.kind(), PDFWriterError::Kind::noPages);
    EXPECT_STREQ(e.what(), "There are no pages to write.");
  }
}

TEST(PageProduction, LabelsTooSmallToDrawAreNotExpected) {
  // 1000 pixels wide: a two-character label in a box 10 pixels wide is drawn at 10 / 2 × 1.8 = 9.
  struct Case {
    double width;
    std::string label;
    bool kept;
  };
  const std::vector<Case> cases{{0.010, "AB", true}, {0.00988, "AB", false}, {0.005, "", true}, {0.0049, "", false}};
  for (const auto& c : cases) {
    const auto production = produce(pipeline(reading({})),
                                    {unit(0, {region("R", {0.1, 0.1, c.width, 0.5}, c.label)}, blankPage(1000, 1000))},
                                    DocumentFormat::png);
    EXPECT_EQ(production.pages[0].regions[0].expectedLabel.has_value(), c.kept) << c.width << " " << c.label;
  }
}

TEST(PageProduction, MisreadPlaceholderIsRetriedOnceAsUnreadable) {
  std::atomic<int> calls = 0;
  const auto misread = reading({{"Persen-1", {0.11, 0.11, 0.1, 0.05}}}, &calls);
  const auto production =
      produce(pipeline(misread), {unit(0, {region("P", {0.1, 0.1, 0.3, 0.1}, "Person-1", "Person-1")})});
  EXPECT_EQ(calls, 2);
  const auto& page = production.pages[0];
  EXPECT_FALSE(page.regions[0].expectedLabel);
  EXPECT_EQ(page.regions[0].placeholder, "Person-1");
  // Burnt without its label the box is solid black, so the misread word lies wholly under the fill.
  EXPECT_EQ(page.beforeWrite.outcome.kind, VerificationOutcome::Kind::passed);
  ASSERT_EQ(page.originals.size(), 1u);
  EXPECT_EQ(page.originals[0].bounds, (Rect{0.1, 0.1, 0.3, 0.1}));

  // A failure naming a box without a placeholder is not retried.
  calls = 0;
  const auto plain = produce(pipeline(reading({{"secret", {0.11, 0.11, 0.1, 0.05}}}, &calls)),
                             {unit(0, {region("R", {0.1, 0.1, 0.3, 0.1}, "X")})});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(plain.pages[0].regions[0].expectedLabel, "X");
  EXPECT_TRUE(plain.pages[0].originals.empty());
}

// Reads the given words, except where the page is black under a word's middle: a fill hides it.
class InkAwareReading : public platform::TextRecognizer {
public:
  explicit InkAwareReading(std::vector<VerificationPass::Recognised> words) : words_(std::move(words)) {}
  platform::RecognitionResult recognize(const platform::Image& image,
                                        const platform::RecognitionRequest&) const override {
    platform::RecognitionResult result;
    for (const auto& w : words_) {
      const int x = static_cast<int>(w.bounds.midX() * image.width()),
                y = static_cast<int>(w.bounds.midY() * image.height());
      if (x < 0 || y < 0 || x >= image.width() || y >= image.height() || image.row(y)[x * 4] < 128) continue;
      platform::RecognizedLine line;
      line.text = w.text;
      line.candidates = {w.text};
      line.box = {w.bounds.x * image.width(), w.bounds.y * image.height(), w.bounds.width * image.width(),
                  w.bounds.height * image.height()};
      line.confidence = 0.9f;
      result.lines.push_back(std::move(line));
    }
    return result;
  }
  std::vector<std::string> supportedLanguages() const override { return {"en-US"}; }

private:
  std::vector<VerificationPass::Recognised> words_;
};

// A value decided for every occurrence that the check reads on a page where no box covers it (the
// page's analysis read it otherwise) is boxed there as its decision hides it, and the page passes;
// a value decided in its one box alone is never looked for elsewhere, so nothing is added.
TEST(PageProduction, AValueReadOutsideEveryBoxIsBoxedWhereItStands) {
  const Rect where{0.3, 0.6, 0.2, 0.05};
  for (const auto origin : {DecisionOrigin::value, DecisionOrigin::reviewer}) {
    SCOPED_TRACE(rawValue(origin));
    const DP p = pipeline(VerificationPass(
        RecognitionScheduler::shared(), 2, 0.35, 0.2, 0.004,
        std::make_shared<InkAwareReading>(std::vector<VerificationPass::Recognised>{{"Jansen", where}})));
    ApprovedRegion decided("name", "personal_name", where, std::nullopt, RegionSource::detector, std::nullopt, origin,
                           "Jansen");
    auto units = [&] {
      std::vector<DP::Unit> out{unit(0, {decided}), unit(1, {})};
      for (auto& u : out) u.decidedValues = DP::decidedValues(u.approvals, {});
      return out;
    };
    const auto output = producedOutput(p, units(), input(), {}, UnitKind::pdfPage, DocumentFormat::pdf, "X", {},
                                       std::nullopt, 0, nullptr);
    // The page written is the page as drawn with the new box on it (its fill went onto the drawn
    // page itself, which the second check needs unfilled again).
    const auto images = produce(p, units(), DocumentFormat::png).images;
    ASSERT_EQ(images.size(), 2u);
    ASSERT_EQ(images[1].width(), 400);
    ASSERT_EQ(images[1].height(), 500);
    const auto ink = [&](double x, double y) {
      return images[1].row(static_cast<int>(y * 500))[static_cast<int>(x * 400) * 4] < 128;
    };
    EXPECT_EQ(ink(where.midX(), where.midY()), origin == DecisionOrigin::value);
    EXPECT_FALSE(ink(0.05, 0.05));
    ASSERT_EQ(output.record.units.size(), 2u);
    const auto& second = output.record.units[1];
    if (origin == DecisionOrigin::value) {
      ASSERT_EQ(second.detection.approvedRegions.size(), 1u);
      const auto& box = second.detection.approvedRegions[0];
      EXPECT_EQ(box.source, RegionSource::propagated);
      EXPECT_EQ(box.decidedBy, DecisionOrigin::value);
      EXPECT_EQ(box.category, "personal_name");
      EXPECT_NEAR(box.bounds[0], where.x, 1e-9);
      EXPECT_NEAR(box.bounds[1], where.y, 1e-9);
    } else {
      EXPECT_TRUE(second.detection.approvedRegions.empty());
    }
    EXPECT_TRUE(output.passed()) << output.problem().value_or("");
  }
}

namespace {
// Reads every page as the same printed words, whatever is drawn on it.
class PrintedWords : public LayoutRecorder {
public:
  explicit PrintedWords(std::vector<detect::OCRTextRegion> words) : words_(std::move(words)) {}
  std::vector<detect::OCRTextRegion> extractPrintedWords(const platform::Image&, const detect::AnalysisOptions&,
                                                         const detect::KnownLayout&) override {
    return words_;
  }

private:
  std::vector<detect::OCRTextRegion> words_;
};
}  // namespace

// The words a searchable copy is given spell a decided value where the check of the page's pixels
// reads nothing: over the end of one line and the start of the next, or down a table's column,
// where the words are read row by row but a reader of the written file takes the columns one after
// another. The value is boxed there line by line, as the check of the written text reads it, and
// the copy passes.
TEST(PageProduction, AValueTheSearchableWordsSpellOutsideEveryBoxIsBoxed) {
  const Rect withhold{0.1, 0.2, 0.1, 0.02}, exempt{0.1, 0.23, 0.08, 0.02};
  const Rect amount{0.6, 0.2, 0.1, 0.02}, total{0.6, 0.23, 0.07, 0.02};
  using Words = std::vector<detect::OCRTextRegion>;
  const auto word = [](const char* text, const Rect& at) {
    return detect::OCRTextRegion(detect::DetectionResult::freshID(), text, at);
  };
  struct Case {
    const char* name;
    Words read;
  };
  const std::vector<Case> cases{
      {"one column", {word("Withhold", withhold), word("Exempt", exempt)}},
      {"two columns read row by row",
       {word("Withhold", withhold), word("Amount", amount), word("Exempt", exempt), word("Total", total)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto analyser = std::make_shared<const DocumentAnalyser>(
        rasteriser(), detect::AnalysisOptions::defaultOptions(), 4, detect::EngineConfiguration::defaultConfiguration(),
        RecognitionScheduler::shared(), std::make_shared<PrintedWords>(c.read));
    const DP p = searchable(reading({}), analyser);
    const ApprovedRegion decided("name", "personal_name", withhold.united(exempt), std::nullopt, RegionSource::detector,
                                 std::nullopt, DecisionOrigin::value, "Withhold Exempt");
    // The second page has a box of its own elsewhere, so that its written text is checked.
    std::vector<DP::Unit> units{unit(0, {decided}), unit(1, {region("iban", {0.6, 0.8, 0.2, 0.05})})};
    for (auto& u : units) u.decidedValues = DP::decidedValues(u.approvals, {});
    const auto output = producedOutput(p, std::move(units), input(), {}, UnitKind::pdfPage, DocumentFormat::pdf, "X",
                                       {}, std::nullopt, 0, nullptr);
    ASSERT_EQ(output.record.units.size(), 2u);
    const auto& second = output.record.units[1];
    ASSERT_EQ(second.detection.approvedRegions.size(), 3u);
    for (std::size_t k = 1; k < 3; ++k) {
      EXPECT_EQ(second.detection.approvedRegions[k].source, RegionSource::propagated);
      EXPECT_EQ(second.detection.approvedRegions[k].category, "personal_name");
    }
    // Each box covers its own word as it was read, and no word of the other column.
    for (std::size_t k = 1; k < 3; ++k) {
      const auto& b = second.detection.approvedRegions[k].bounds;
      EXPECT_LT(b[0] + b[2], amount.x);
    }
    ASSERT_TRUE(second.textLayerVerification);
    EXPECT_TRUE(second.textLayerVerification->outcome.isPassed());
    EXPECT_TRUE(output.passed()) << output.problem().value_or("");
  }
}

// A box changes the words the searchable copy is given: once a decided "For" between them is
// boxed, "Withhold" and "Exempt" stand side by side and spell another decided value. That is
// boxed as well before writing, and the copy passes.
TEST(PageProduction, AValueTheSearchableWordsSpellOnceABoxStandsIsBoxedToo) {
  const Rect withhold{0.1, 0.2, 0.1, 0.02}, forWord{0.25, 0.2, 0.04, 0.02}, exempt{0.35, 0.2, 0.08, 0.02};
  const auto word = [](const char* text, const Rect& at) {
    return detect::OCRTextRegion(detect::DetectionResult::freshID(), text, at);
  };
  const auto analyser = std::make_shared<const DocumentAnalyser>(
      rasteriser(), detect::AnalysisOptions::defaultOptions(), 4, detect::EngineConfiguration::defaultConfiguration(),
      RecognitionScheduler::shared(),
      std::make_shared<PrintedWords>(std::vector<detect::OCRTextRegion>{word("Withhold", withhold),
                                                                        word("For", forWord), word("Exempt", exempt)}));
  const DP p = searchable(reading({}), analyser);
  const ApprovedRegion name("name", "personal_name", {0.5, 0.6, 0.2, 0.02}, std::nullopt, RegionSource::detector,
                            std::nullopt, DecisionOrigin::value, "Withhold Exempt");
  const ApprovedRegion other("other", "personal_name", {0.5, 0.7, 0.05, 0.02}, std::nullopt, RegionSource::detector,
                             std::nullopt, DecisionOrigin::value, "For");
  std::vector<DP::Unit> units{unit(0, {name, other}), unit(1, {region("iban", {0.6, 0.8, 0.2, 0.05})})};
  for (auto& u : units) u.decidedValues = DP::decidedValues(u.approvals, {});
  const auto output = producedOutput(p, std::move(units), input(), {}, UnitKind::pdfPage, DocumentFormat::pdf, "X", {},
                                     std::nullopt, 0, nullptr);
  ASSERT_EQ(output.record.units.size(), 2u);
  for (const auto& page : output.record.units) {
    ASSERT_TRUE(page.textLayerVerification);
    EXPECT_TRUE(page.textLayerVerification->outcome.isPassed());
    // Every word of the line is under a box.
    for (const Rect& w : {withhold, forWord, exempt})
      EXPECT_TRUE(std::any_of(page.detection.approvedRegions.begin(), page.detection.approvedRegions.end(),
                              [&](const ApprovedRegionRecord& r) {
                                return r.bounds[0] <= w.midX() && w.midX() <= r.bounds[0] + r.bounds[2] &&
                                       r.bounds[1] <= w.midY() && w.midY() <= r.bounds[1] + r.bounds[3];
                              }));
  }
  EXPECT_TRUE(output.passed()) << output.problem().value_or("");
}

// The page is encoded for the file while it is checked: the file holds the page as finally drawn,
// also when the retry or the placeholders changed it after that encoding began.
TEST(PageProduction, PdfHoldsThePageAsFinallyDrawn) {
  struct Case {
    const char* name;
    std::vector<VerificationPass::Recognised> words;
    ApprovedRegion approval;
    bool drawnAgain;
  };
  const Rect box{0.1, 0.1, 0.3, 0.1};
  const std::vector<Case> cases = {
      {"unchanged", {}, region("R", box), false},
      {"placeholders", {{"Person-1", {0.11, 0.11, 0.1, 0.05}}}, region("P", box, "Person-1", "Person-1"), true},
      {"retried", {{"Persen-1", {0.11, 0.11, 0.1, 0.05}}}, region("P", box, "Person-1", "Person-1"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = pipeline(reading(c.words));
    const auto pdf = produce(p, {unit(0, {c.approval})});
    // An image output keeps the final page itself.
    const auto png = produce(p, {unit(0, {c.approval})}, DocumentFormat::png);
    ASSERT_EQ(pdf.builder.pageCount(), 1u);
    ASSERT_EQ(png.images.size(), 1u);
    EXPECT_EQ(pdf.pages[0].originals.empty(), !c.drawnAgain);
    const auto expected = MinimalPDFWriter::encode(png.images[0], PDFImageCompression::lossless);
    const auto& written = *pdf.builder.encoded[0];
    EXPECT_EQ(written.data, expected.data);
    EXPECT_EQ(written.colorSpace, expected.colorSpace);
    EXPECT_EQ(written.filter, expected.filter);
    EXPECT_EQ(written.width, expected.width);
    EXPECT_EQ(written.height, expected.height);
    if (c.drawnAgain) {
      // The page as first burnt, which the early encoding saw, is not what was written.
      const auto first = RedactionRenderer::burnIn(std::vector<ApprovedRegion>{c.approval}, blankPage());
      EXPECT_NE(written.data, MinimalPDFWriter::encode(first, PDFImageCompression::lossless).data);
    }
  }
}

// An image output, or a PDF page written losslessly and drawn back at its own size, is read back
// as the very pixels checked before writing, so the check after writing evaluates what that
// reading found instead of recognising them again; a page whose written pixels differ
// (placeholders drawn, compressed with loss, drawn back at another resolution) is recognised again.
TEST(PageProduction, ReadBackReusesTheCheckedReadingOnlyForTheSamePixels) {
  struct Case {
    const char* name;
    DocumentFormat format;
    std::optional<std::string> placeholder;
    int recognitions;
    PDFImageCompression compression = PDFImageCompression::lossless;
    double dpi = 300;
  };
  for (const auto& c : std::vector<Case>{
           {"tiff", DocumentFormat::tiff, std::nullopt, 1},
           {"png", DocumentFormat::png, std::nullopt, 1},
           {"tiff with a placeholder", DocumentFormat::tiff, "Person-1", 2},
           {"pdf", DocumentFormat::pdf, std::nullopt, 1},
           {"pdf with a placeholder", DocumentFormat::pdf, "Person-1", 2},
           {"pdf compressed with loss", DocumentFormat::pdf, std::nullopt, 2, PDFImageCompression::compact},
           {"pdf in one bit a pixel", DocumentFormat::pdf, std::nullopt, 2, PDFImageCompression::bilevel},
           // Outside the native range the page is drawn back at the default resolution.
           {"pdf drawn back at another resolution", DocumentFormat::pdf, std::nullopt, 2, PDFImageCompression::lossless,
            100}}) {
    std::atomic<int> calls = 0;
    // A word beside the box, read as being there on every raster.
    const auto p = pipeline(reading({{"Jansen", {0.5, 0.5, 0.2, 0.05}}}, &calls), c.compression);
    std::vector<DP::Unit> units;
    units.push_back(DP::Unit(0, blankPage(), c.dpi, {region("R", {0.1, 0.1, 0.3, 0.1}, std::nullopt, c.placeholder)},
                             {}, 0, std::nullopt, {}));
    const auto output = producedOutput(p, std::move(units), input(), {}, UnitKind::pdfPage, c.format, "X", {},
                                       std::nullopt, 0, nullptr);
    EXPECT_EQ(calls, c.recognitions) << c.name;
    ASSERT_EQ(output.record.units.size(), 1u);
    EXPECT_EQ(output.record.units[0].verificationAfterWrite.outcome.kind, VerificationOutcome::Kind::passed) << c.name;
    EXPECT_TRUE(output.passed()) << c.name << ": " << output.problem().value_or("");
  }

  // A reading is used only for the very pixels it was made from.
  std::atomic<int> calls = 0;
  const auto pass = reading({{"NL91", {0.12, 0.12, 0.1, 0.05}}}, &calls);
  const std::vector<ApprovedRegion> regions{region("R", {0.1, 0.1, 0.3, 0.1})};
  std::optional<VerificationPass::Reading> kept;
  const platform::Image paper = blankPage();
  EXPECT_EQ(pass.verify(paper, regions, {"en-US"}, kept).outcome.kind, VerificationOutcome::Kind::failed);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pass.verify(paper, regions, {"en-US"}, kept).outcome.kind, VerificationOutcome::Kind::failed);
  EXPECT_EQ(calls, 1);
  pass.verify(paper, regions, {"de-DE"}, kept);  // other languages: read again
  EXPECT_EQ(calls, 2);
  platform::Image marked = paper;
  marked.row(0)[0] = 0;
  pass.verify(marked, regions, {"de-DE"}, kept);  // one pixel changed: read again
  EXPECT_EQ(calls, 3);
  const auto other = reading({{"NL91", {0.12, 0.12, 0.1, 0.05}}}, &calls);
  other.verify(marked, regions, {"de-DE"}, kept);  // another recogniser: read again
  EXPECT_EQ(calls, 4);
}

TEST(PageProduction, PixelDigestSeesEveryChannelButThePadding) {
  platform::Image a = blankPage(40, 30), b = blankPage(40, 30);
  EXPECT_EQ(VerificationPass::pixelDigest(a), VerificationPass::pixelDigest(b));
  b.row(29)[4 * 39 + 3] = 7;  // the unused fourth byte
  EXPECT_EQ(VerificationPass::pixelDigest(a), VerificationPass::pixelDigest(b));
  for (int channel = 0; channel < 3; ++channel) {
    platform::Image changed = a;
    changed.row(29)[4 * 39 + channel] = 254;
    EXPECT_NE(VerificationPass::pixelDigest(a), VerificationPass::pixelDigest(changed)) << channel;
  }
  EXPECT_NE(VerificationPass::pixelDigest(a), VerificationPass::pixelDigest(blankPage(30, 40)));
  EXPECT_NE(VerificationPass::pixelDigest(a),
            VerificationPass::pixelDigest(a.converted(platform::Image::Format::gray8)));
}

TEST(PageProduction, ImageOutputsCarryNoMarksAndRefuseWrongPageCounts) {
  const auto p = pipeline(reading({}));
  const auto two = produce(p, {unit(0, {region("R", {0.1, 0.1, 0.2, 0.1})}), unit(1, {})}, DocumentFormat::png);
  EXPECT_EQ(two.images.size(), 2u);
  EXPECT_EQ(two.builder.pageCount(), 0u);
  EXPECT_FALSE(two.pages[0].searchable);
  try {
    (void)ProductionSteps::assemble(p, two, {0, 2});
    FAIL() << "a PNG holds one page";
  } catch (const ImageWriterError& e) {
    EXPECT_EQ(e.kind(), ImageWriterError::Kind::multiplePagesUnsupported);
  }
  try {
    (void)ProductionSteps::assemble(p, two, {1, 1});
    FAIL() << "no pages";
  } catch (const ImageWriterError& e) {
    EXPECT_EQ(e.kind(), ImageWriterError::Kind::noPages);
  }

  auto tiff = produce(p, {unit(0, {region("R", {0.1, 0.1, 0.2, 0.1})}), unit(1, {})}, DocumentFormat::tiff);
  tiff.kind = UnitKind::tiffPage;
  const auto assembled = ProductionSteps::assemble(p, tiff, {0, 2});
  EXPECT_TRUE(assembled.metadataClean);
  const auto output = ProductionSteps::finish(p, tiff, assembled, {0, 2}, "DOC");
  ASSERT_EQ(output.record.units.size(), 2u);
  EXPECT_FALSE(output.record.units[0].textLayerVerification);  // image outputs have no text layer
  EXPECT_EQ(output.record.units[1].unit.pageIndex, 1);
  EXPECT_EQ(output.guarantees[3].id, "metadata-clean");
  EXPECT_TRUE(output.guarantees[3].holds);
  EXPECT_TRUE(output.passed()) << output.problem().value_or("");
}

TEST(PageProduction, RecordsDigestsAndGuaranteesOfAPdfOutput) {
  const auto p = pipeline(reading({}));
  auto units = std::vector<DP::Unit>{unit(4, {region("P", {0.1, 0.1, 0.3, 0.1}, "Person-1", "Person-1")})};
  units[0].detectionCounts = {{"iban", 2}};
  units[0].rejectedCount = 1;
  units[0].undecidedLeftVisible = 3;
  const auto output = producedOutput(p, std::move(units), input(), {}, UnitKind::pdfPage, DocumentFormat::pdf, "DOC-1",
                                     {4}, std::nullopt, 0, nullptr);
  const auto& record = output.record;
  EXPECT_EQ(record.documentID, "DOC-1");
  EXPECT_EQ(record.outputSHA256, DP::sha256Text(output.data));
  EXPECT_EQ(record.inputSHA256, DP::sha256Text(DP::Bytes{'i', 'n'}));
  ASSERT_EQ(record.units.size(), 1u);
  const auto& u = record.units[0];
  EXPECT_EQ(u.unit.pageIndex, 0);
  EXPECT_EQ(u.unit.pageCount, 1);
  EXPECT_EQ(u.unit.renderedAtDPI, 300);
  EXPECT_TRUE(u.viewedByReviewer);
  EXPECT_EQ(u.detection.countsByCategory, (std::map<std::string, std::int64_t>{{"iban", 2}}));
  EXPECT_EQ(u.detection.rejectedCount, 1);
  EXPECT_EQ(u.detection.undecidedLeftVisible, 3);
  EXPECT_EQ(u.detection.approvedRegions[0].handling, "pseudonymised");
  EXPECT_FALSE(u.detection.model);
  EXPECT_FALSE(u.detection.textSource);
  EXPECT_EQ(u.verificationAfterWrite.outcome.kind, VerificationOutcome::Kind::passed);
  ASSERT_EQ(output.guarantees.size(), 4u);
  EXPECT_EQ(output.guarantees[0].id, "irreversible-fill");
  EXPECT_EQ(output.guarantees[1].id, "fresh-container");
  EXPECT_EQ(output.guarantees[2].id, "container-allowlist");
  EXPECT_EQ(output.guarantees[3].claim, "The output carries no document or image metadata.");
  ASSERT_EQ(output.places.size(), 1u);
  EXPECT_EQ(output.places[0].file, record.outputSHA256);
  EXPECT_EQ(output.places[0].page, 0);
  EXPECT_TRUE(output.passed()) << output.problem().value_or("");
}

// A written PDF waits in an unnamed file of the folder it is to go to, read back and hashed from
// there, with the bytes the file made in memory has; passed or failed, nothing in that folder has a
// name until the caller gives the output one, and the file goes with the output.
TEST(PageProduction, AWrittenPdfWaitsUnnamedInItsFolder) {
  const platform::testing::TempFolder folder;
  const Rect box{0.1, 0.1, 0.3, 0.1};
  for (const bool readable : {false, true}) {
    SCOPED_TRACE(readable);
    // The value read inside its box, before and after writing: a failed check.
    std::vector<VerificationPass::Recognised> words;
    if (readable) words.push_back({"NL91ABNA0417164300", box, 0});
    auto p = pipeline(reading(words));
    p.spoolFolder = folder.path();
    auto production = produce(p, {unit(0, {region("R", box)}), unit(1, {})});
    MinimalPDFWriter::Builder copy = production.builder;
    const auto inMemory = copy.finish();
    auto assembled = ProductionSteps::assembleOnce(p, production);
    EXPECT_TRUE(assembled.data.inFile());
    EXPECT_TRUE(assembled.data == inMemory);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    {
      const auto output = ProductionSteps::finish(p, production, std::move(assembled), {0, 2}, "DOC");
      EXPECT_TRUE(output.data.inFile());
      EXPECT_TRUE(output.data == inMemory);
      EXPECT_EQ(output.record.outputSHA256, DP::sha256Text(inMemory));
      EXPECT_EQ(output.passed(), !readable) << output.problem().value_or("");
      EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
      if (output.passed()) {
        const std::string name = "out.pdf";
        const auto written = OutputFolder::writeFreeSet(std::span<const platform::SpooledBytes>(&output.data, 1),
                                                        std::span<const std::string>(&name, 1), folder.path());
        ASSERT_EQ(written.size(), 1u);
        std::ifstream in(written[0], std::ios::binary);
        EXPECT_EQ(DP::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), inMemory);
        std::filesystem::remove(written[0]);
      }
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  }
}

// The folder an output is for may not be made yet (an app's exports folder is made only once
// there is something to write): the PDF waits in the nearest folder above it, on the same file
// system, and makes no folder.
TEST(PageProduction, APdfForAFolderNotMadeYetWaitsInTheFolderAboveIt) {
  const platform::testing::TempFolder folder;
  auto p = pipeline(reading({}));
  p.spoolFolder = folder.path() / "Calverin Exports";
  auto production = produce(p, {unit(0, {region("R", {0.1, 0.1, 0.3, 0.1})})});
  const auto assembled = ProductionSteps::assembleOnce(p, production);
  EXPECT_TRUE(assembled.data.inFile());
  const auto waiting = platform::testing::foldersOfUnnamedFiles();
  EXPECT_NE(std::find(waiting.begin(), waiting.end(), folder.path()), waiting.end());
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(PageProduction, BytesThatDoNotOpenAreRecordedPageByPage) {
  auto p = pipeline(reading({}));
  const auto production = produce(p, {unit(0, {region("R", {0.1, 0.1, 0.2, 0.1})}), unit(1, {})});
  DP::AssembledFile garbage{{'n', 'o', 't'}, {}, true};
  const auto output = ProductionSteps::finish(p, production, garbage, {0, 2}, "X");
  ASSERT_EQ(output.record.units.size(), 2u);
  for (const auto& u : output.record.units) {
    EXPECT_EQ(u.verificationAfterWrite.outcome, VerificationOutcome::notRun("output page could not be reopened"));
  }
  EXPECT_FALSE(output.passed());
  EXPECT_EQ(*output.problem(), "the check could not run on page 1: output page could not be reopened");
}

TEST(PageProduction, AnOutputWithoutPagesIsNeverPassed) {
  auto p = pipeline(reading({}));
  const auto production = produce(p, {unit(0, {})}, DocumentFormat::tiff);
  const auto assembled = ProductionSteps::assemble(p, production, {0, 1});
  const auto output = ProductionSteps::finish(p, production, assembled, {1, 1}, "X");
  EXPECT_TRUE(output.record.units.empty());
  EXPECT_EQ(output.guarantees.size(), 4u);
  EXPECT_FALSE(output.passed());
  // In the form the app recognises and words in the user's language.
  EXPECT_EQ(output.problem(), "the check could not run: no page was checked");
}

#ifdef CALVERIN_PIPELINE_WRITER_FAULT
TEST(PageProduction, BytesAfterTheEndMarkerFailTheContainerCheck) {
  auto p = pipeline(reading({}));
  p.writerFault = [](DP::Bytes bytes) {
    // A second revision's tail: qpdf follows its broken cross-reference pointer and complains.
    const std::string extra = "\n% hidden payload\nstartxref\n0\n%%EOF\n";
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    return bytes;
  };
  const auto output = producedOutput(p, {unit(0, {region("R", {0.1, 0.1, 0.2, 0.1})})}, input(), {}, UnitKind::pdfPage,
                                     DocumentFormat::pdf, "X", {}, std::nullopt, 0, nullptr);
  EXPECT_FALSE(output.record.outputContainer.allowlistPassed);
  EXPECT_FALSE(output.guarantees[2].holds);
  EXPECT_FALSE(output.guarantees[3].holds);
  EXPECT_FALSE(output.passed());
  EXPECT_EQ(output.record.outputSHA256, DP::sha256Text(output.data));  // the record describes the bytes returned
  const auto path = scratch("trailing.pdf");
  save(path, output.data);
  const auto [status, text] = run("qpdf --check '" + path.string() + "'");
  EXPECT_NE(status, 0) << text;  // qpdf warns about the same bytes
}

// A page whose read-back never ran, because preparing it failed while the pages beside it were
// read, keeps the record it started with: "not run", never a pass it did not earn; the pages that
// were read keep theirs (the one read beside the failure may have been called off: not run too),
// and the output is not passed.
TEST(PageProduction, AWrittenPageThatWasNeverReadBackIsNotRun) {
  auto p = pipeline(reading({}));
  // The second page fails while the first is read beside it; the third is the first of its pair.
  p.readBackFault = [](std::int64_t page) {
    if (page == 1 || page == 2) throw std::bad_alloc();
  };
  std::vector<DP::Unit> units;
  for (std::int64_t i = 0; i < 4; ++i) units.push_back(unit(i, {region("R", {0.1, 0.1, 0.2, 0.1})}));
  const auto output = producedOutput(p, std::move(units), input(), {}, UnitKind::pdfPage, DocumentFormat::pdf, "X", {},
                                     std::nullopt, 0, nullptr);
  ASSERT_EQ(output.record.units.size(), 4u);
  const auto& u = output.record.units;
  const VerificationOutcome notReadBack = VerificationOutcome::notRun("the written page was not read back");
  EXPECT_TRUE(u[0].verificationAfterWrite.outcome.isPassed() || u[0].verificationAfterWrite.outcome == notReadBack);
  EXPECT_EQ(u[1].verificationAfterWrite.outcome, notReadBack);
  EXPECT_EQ(u[2].verificationAfterWrite.outcome, notReadBack);
  EXPECT_EQ(u[3].verificationAfterWrite.outcome.kind, VerificationOutcome::Kind::passed);
  EXPECT_FALSE(output.passed());
  ASSERT_TRUE(output.problem());
  EXPECT_NE(output.problem()->find("the written page was not read back"), std::string::npos) << *output.problem();
}

TEST(PageProduction, ReadBackFindsTextLeftInARegion) {
  // The page holds real text; a writer that wrote the unredacted page must be caught by Tesseract.
  ProductionStamp ink;
  const platform::Image original = ink.draw("NL91ABNA0417164300", blankPage(1200, 900));
  auto p = pipeline(VerificationPass(RecognitionScheduler::shared()));
  p.writerFault = [original](DP::Bytes) {
    return MinimalPDFWriter::write({RasterPage{original, 300}}, PDFImageCompression::lossless);
  };
  const auto output = producedOutput(p, {unit(0, {region("R", {0.5, 0.5, 0.5, 0.5})}, original)}, input(), {},
                                     UnitKind::pdfPage, DocumentFormat::pdf, "X", {}, std::nullopt, 0, nullptr);
  const auto& u = output.record.units[0];
  EXPECT_EQ(u.verification.outcome.kind, VerificationOutcome::Kind::passed);  // the produced raster was black there
  EXPECT_EQ(u.verificationAfterWrite.outcome.kind, VerificationOutcome::Kind::failed);
  EXPECT_TRUE(output.record.outputContainer.allowlistPassed);
  EXPECT_FALSE(output.passed());
  EXPECT_EQ(*output.problem(), "readable text remains in a redacted region on page 1");
}

TEST(PageProduction, ReadBackDrawsWhatAWriterPaintsOverTheCheckedImage) {
  // The written image is the very page checked, but the writer paints the value over its box:
  // that page is not its image alone, so it is drawn as a whole and read afresh.
  const platform::Image original = blankPage(1200, 900);
  const std::vector<ApprovedRegion> regions{region("R", {0.1, 0.4, 0.8, 0.2})};
  auto p = pipeline(VerificationPass(RecognitionScheduler::shared()));
  const auto checked = produce(p, {unit(0, regions, original)}, DocumentFormat::png).images.at(0);
  p.writerFault = [checked](DP::Bytes) {
    const auto image = MinimalPDFWriter::encode(checked, PDFImageCompression::lossless);
    // 1200 × 900 pixels at 300 dpi: 288 × 216 points; the box lies 86.4 to 129.6 points up.
    const std::string content =
        "q 288 0 0 216 0 0 cm /Im0 Do Q 1 g 28.8 86.4 230.4 43.2 re f 0 g BT /F1 16 Tf 1 0 0 1 34 100 Tm "
        "(NL91ABNA0417164300) Tj ET";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 288 216] /Resources << /XObject << /Im0 4 0 R >> /Font << /F1 "
        "6 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /XObject /Subtype /Image /Width 1200 /Height 900 /ColorSpace /" + image.colorSpace +
            " /BitsPerComponent 8" + (image.filter ? " /Filter /" + *image.filter : "") + " /Length " +
            std::to_string(image.data.size()) + " >>\nstream\n" + std::string(image.data.begin(), image.data.end()) +
            "\nendstream",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string out = "%PDF-1.7\n", table = "xref\n0 7\n0000000000 65535 f \n";
    for (std::size_t i = 0; i < objects.size(); ++i) {
      char entry[32];
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", out.size());
      table += entry;
      out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t at = out.size();
    out += table + "trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    return DP::Bytes(out.begin(), out.end());
  };
  const auto output = producedOutput(p, {unit(0, regions, original)}, input(), {}, UnitKind::pdfPage,
                                     DocumentFormat::pdf, "X", {}, std::nullopt, 0, nullptr);
  const auto& u = output.record.units[0];
  EXPECT_EQ(u.verification.outcome.kind, VerificationOutcome::Kind::passed);
  EXPECT_EQ(u.verificationAfterWrite.outcome.kind, VerificationOutcome::Kind::failed);
  EXPECT_FALSE(output.passed());
  EXPECT_EQ(*output.problem(), "readable text remains in a redacted region on page 1");
}

TEST(PageProduction, ReadBackRecordsStayWithTheirPages) {
  // Pages are read back side by side; a page written unredacted fails on its own record, in page
  // order, whichever page finished reading first.
  ProductionStamp ink;
  const platform::Image original = ink.draw("NL91ABNA0417164300", blankPage(1200, 900));
  auto p = pipeline(VerificationPass(RecognitionScheduler::shared()));
  const std::vector<bool> leaks = {false, true, false, true, true};
  p.writerFault = [&](DP::Bytes) {
    std::vector<RasterPage> pages;
    for (const bool leak : leaks) pages.push_back(RasterPage{leak ? original : blankPage(1200, 900), 300});
    return MinimalPDFWriter::write(pages, PDFImageCompression::lossless);
  };
  std::vector<DP::Unit> units;
  for (std::size_t i = 0; i < leaks.size(); ++i)
    units.push_back(
        unit(static_cast<std::int64_t>(i), {region("R" + std::to_string(i), {0.5, 0.5, 0.5, 0.5})}, original));
  const auto output = producedOutput(p, std::move(units), input(), {}, UnitKind::pdfPage, DocumentFormat::pdf, "X", {},
                                     std::nullopt, 0, nullptr);
  ASSERT_EQ(output.record.units.size(), leaks.size());
  for (std::size_t i = 0; i < leaks.size(); ++i) {
    const auto& u = output.record.units[i];
    EXPECT_EQ(u.unit.pageIndex, static_cast<std::int64_t>(i));
    EXPECT_EQ(u.verification.outcome.kind, VerificationOutcome::Kind::passed) << "page " << i + 1;
    EXPECT_EQ(u.verificationAfterWrite.outcome.kind,
              leaks[i] ? VerificationOutcome::Kind::failed : VerificationOutcome::Kind::passed)
        << "page " << i + 1;
    EXPECT_EQ(u.verificationAfterWrite.checkedRegionCount, 1) << "page " << i + 1;
  }
  EXPECT_FALSE(output.passed());
  EXPECT_EQ(*output.problem(), "readable text remains in a redacted region on page 2");
}
#endif

TEST(PageProduction, VolumesStayUnderTheLimitAndKeepEveryPage) {
  // Grey noise does not compress: each page is about 250 kB, 10 pages about 2.5 MB, split under 1 MB.
  std::mt19937 random(7);
  std::vector<DP::Unit> units;
  for (int i = 0; i < 10; ++i) {
    platform::Image noise(400, 625, platform::Image::Format::gray8);
    for (int y = 0; y < noise.height(); ++y) {
      for (int x = 0; x < noise.width(); ++x) noise.row(y)[x] = static_cast<std::uint8_t>(random());
    }
    units.push_back(unit(i, {}, std::move(noise)));
  }
  const auto p = pipeline(reading({}));
  const auto production = produce(p, std::move(units));
  const std::int64_t limit = 1'000'000;
  const auto outputs = ProductionSteps::volumes(p, production, limit, "DOC");
  ASSERT_GE(outputs.size(), 3u);
  std::set<std::string> ids, files;
  std::int64_t pages = 0;
  for (std::size_t v = 0; v < outputs.size(); ++v) {
    const auto& o = outputs[v];
    EXPECT_LE(static_cast<std::int64_t>(o.data.size()), limit);
    ids.insert(o.record.documentID);
    EXPECT_EQ(o.record.units.front().unit.pageIndex, 0);
    const auto path = scratch("volume-" + std::to_string(v) + ".pdf");
    save(path, o.data);
    const auto [checkStatus, checkText] = run("qpdf --check '" + path.string() + "'");
    EXPECT_EQ(checkStatus, 0) << checkText;
    const auto [countStatus, countText] = run("qpdf --show-npages '" + path.string() + "'");
    EXPECT_EQ(countStatus, 0);
    pages += std::stoll(countText);
    EXPECT_EQ(static_cast<std::int64_t>(o.record.units.size()), std::stoll(countText));
    EXPECT_TRUE(o.passed()) << o.problem().value_or("");
  }
  EXPECT_EQ(pages, 10);
  EXPECT_EQ(ids.size(), outputs.size());
  EXPECT_EQ(ids.count("DOC"), 0u);

  // No limit, or a limit the whole file meets exactly: one output with the caller's identifier.
  const auto whole = ProductionSteps::volumes(p, production, std::nullopt, "DOC");
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].record.documentID, "DOC");
  EXPECT_EQ(ProductionSteps::volumes(p, production, static_cast<std::int64_t>(whole[0].data.size()), "DOC").size(), 1u);

  // A single page over the limit stops everything.
  try {
    (void)ProductionSteps::volumes(p, production, 100'000, "DOC");
    FAIL() << "a page alone is over the limit";
  } catch (const DP::VolumeError& e) {
    EXPECT_EQ(e.page(), 0);
    EXPECT_EQ(e.limit(), 100'000);
    EXPECT_GT(e.bytes(), 100'000);
  }
}

// Each page of a long document decides values of its own, and every page is checked for all of
// them before and after writing; the production holds them once, not a copy a page.
TEST(PageProduction, EveryPageIsCheckedForTheDocumentsValuesHeldOnce) {
  const std::vector<std::string> names = {"Alderton", "Brookfield", "Castellan", "Dunmore", "Verhoeven"};
  // Every page reads the last page's value where no box of its own stands.
  auto p = pipeline(reading({{"Verhoeven", {0.5, 0.7, 0.2, 0.05}}}));
  p.boxValuesTheCheckReads = false;
  const auto units = [&] {
    std::vector<DP::Unit> out;
    for (std::size_t k = 0; k < names.size(); ++k) {
      ApprovedRegion decided("v" + std::to_string(k), "personal_name", {0.1, 0.1, 0.2, 0.05}, std::nullopt,
                             RegionSource::detector, std::nullopt, DecisionOrigin::value, names[k]);
      out.push_back(unit(static_cast<std::int64_t>(k), {decided}));
      out.back().decidedValues = DP::decidedValues(out.back().approvals, {});
    }
    return out;
  };
  const auto production = produce(p, units());
  ASSERT_EQ(production.values.size(), names.size());
  for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(production.values[k].regionID, "v" + std::to_string(k));
  for (const auto& page : production.pages) {
    EXPECT_TRUE(page.unit.decidedValues.empty());
    EXPECT_EQ(DP::pageChecks(production, page).values, production.values);
  }
  const auto output = producedOutput(p, units(), input(), {}, UnitKind::pdfPage, DocumentFormat::pdf, "X", {},
                                     std::nullopt, 0, nullptr);
  ASSERT_EQ(output.record.units.size(), names.size());
  for (const auto& u : output.record.units) {
    EXPECT_EQ(u.verification.outcome.kind, VerificationOutcome::Kind::failed);
    EXPECT_EQ(u.verificationAfterWrite.outcome.kind, VerificationOutcome::Kind::failed);
  }
}

}  // namespace page_production_tests
