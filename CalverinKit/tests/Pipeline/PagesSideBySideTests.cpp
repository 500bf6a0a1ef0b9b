// Pages of one document read and produced several at a time. One scanned letter analysed by the
// real engine one page at a time and side by side gives the same findings, regions and coverage on
// every page; produced both ways it gives the same written bytes and the same records, with
// progress reported in page order on the caller's thread. And however many slots there are, no
// more pages are drawn at once than the page budget holds.
#include "../Support/PdfObjects.h"
#include "../Support/ShippedModel.h"
#include "ProductionSteps.h"
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include <calverin/detect/Engine/MurkveilEngine.h>
#include <calverin/detect/TextModel/EntityModelStage.h>
#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Pipeline/ReviewedDocument.h>
#include <calverin/kit/Writers/MinimalPDFWriter.h>
#include <calverin/pdfsyntax/Limits.h>
#include <calverin/platform/Crypto.h>
#include <calverin/platform/vision/TextRecognizer.h>

namespace pages_side_by_side_tests {

using namespace calverin;
using namespace calverin::kit;

namespace {

const std::vector<std::vector<std::string>> letterPages = {
    {"Dear Mrs Annelies Verbruggen,", "Your account NL91 ABNA 0417 1643 00 was charged on 3 March.",
     "Please call us on +31 20 555 0147 or write to a.verbruggen@example.nl."},
    {"Statement for Annelies Verbruggen", "Transfer to DE89 3704 0044 0532 0130 00 of 120 euros.",
     "Reference 2024/117 of the notary Pieter de Wit."},
    {"The notary Pieter de Wit signs on 12 April.", "Mrs Verbruggen brings her passport to the office.",
     "Kind regards, the office"},
    {"Copy for the file of Annelies Verbruggen", "Account NL91 ABNA 0417 1643 00 closed.", "Page 4 of 4"}};

// The letter as a born-digital PDF of A5 pages.
std::string letterPDF() {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (const auto& lines : letterPages) {
    std::string content = "BT /F1 10 Tf 30 540 Td 20 TL";
    for (const auto& line : lines) content += " (" + line + ") Tj T*";
    content += " ET";
    const std::size_t page = objects.size() + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents " +
        std::to_string(page + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(letterPages.size()) + " >>";
  return calverin::kit::testpdf::pdfOf(objects);
}

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// The same pages as pictures only, as a scanner makes them.
std::vector<std::uint8_t> scanned(const LoadedDocument& document) {
  MinimalPDFWriter::Builder builder(PDFImageCompression::lossless);
  for (std::int64_t i = 0; i < document.pageCount; ++i) {
    auto [image, dpi] = document.image(i);
    builder.addPage(image, {}, {}, dpi);
  }
  return builder.finish();
}

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string box(const detect::Rect& r) {
  return "[" + number(r.x) + " " + number(r.y) + " " + number(r.width) + " " + number(r.height) + "]";
}

// Everything of a page's analysis but the identifiers, which are fresh on every reading.
std::string described(const UnitAnalysis& unit) {
  std::ostringstream out;
  out << "unit " << unit.index << " " << number(unit.pixelSize.width) << "x" << number(unit.pixelSize.height) << " at "
      << number(unit.renderedAtDPI) << " dpi\n";
  const auto& t = unit.thumbnail;
  if (!t.empty()) {
    platform::crypto::Sha256 digest;
    for (int y = 0; y < t.height(); ++y)
      digest.update({t.row(y), static_cast<std::size_t>(t.width()) * platform::Image::bytesPerPixel(t.format())});
    out << "thumbnail " << platform::hexEncode(digest.finish()) << "\n";
  }
  for (const auto& d : unit.detections)
    out << "finding " << detect::rawValue(d.category()) << " " << box(d.bounds()) << " " << number(d.confidence())
        << " '" << d.matchedText().value_or("") << "' " << d.detectorID() << " "
        << (d.tier() == detect::DetectionTier::deterministic ? "deterministic" : "other") << "\n";
  for (const auto& r : unit.textRegions)
    out << "region '" << r.text << "' " << box(r.bounds) << " " << r.quarterTurns << " " << number(r.slant) << "\n";
  for (const auto& w : unit.textLayer) out << "word '" << w.text << "' " << box(w.bounds) << "\n";
  out << "coverage " << toJSON(unit.coverage).dump() << "\n";
  return out.str();
}

struct Produced {
  DocumentPipeline::Output output;
  std::vector<std::int64_t> progress;
  bool progressOnCaller = true;
};

Produced produced(DocumentPipeline pipeline, std::int64_t pagesAtOnce, const LoadedDocument& document,
                  const std::vector<UnitAnalysis>& analyses) {
  pipeline.maximumPagesAtOnce = pagesAtOnce;
  const ReviewRules rules({{"personal_name", ReviewRules::Action::redact}, {"iban", ReviewRules::Action::redact}}, {},
                          {});
  Produced out;
  const auto caller = std::this_thread::get_id();
  ProductionPlan plan;
  plan.documentID = "LETTER";
  plan.progress = [&](std::int64_t done, std::int64_t) {
    out.progress.push_back(done);
    out.progressOnCaller &= std::this_thread::get_id() == caller;
  };
  const auto outputs = produceReviewed(
      pipeline, document, ReviewedDocument::unattended(analyses, nullptr, rules, std::nullopt, std::nullopt), plan);
  EXPECT_EQ(outputs.size(), 1u);
  if (!outputs.empty()) out.output = outputs.front();
  return out;
}

}  // namespace

TEST(PagesSideBySide, OneDocumentReadAndProducedBothWaysGivesTheSamePagesRecordsAndBytes) {
  const auto& limits = pdf::Limits::standard();
  const PDFRasteriser rasteriser{150, {150, 600}, static_cast<std::int64_t>(limits.renderPixels)};
  const auto born =
      LoadedDocument::load(bytesOf(letterPDF()), "letter.pdf", std::nullopt, rasteriser, std::nullopt, 10);
  const auto document = LoadedDocument::load(scanned(born), "scan.pdf", std::nullopt, rasteriser, std::nullopt, 10);
  ASSERT_EQ(document.pageCount, 4);

  // Slots enough for every page at once, whatever the machine; names are read by the text model.
  RecognitionScheduler scheduler(3);
  testdetect::ShippedModel model;
  const auto& configuration = model.configuration;
  auto oneAtATime = std::make_shared<DocumentAnalyser>(rasteriser, detect::AnalysisOptions::defaultOptions(), 1,
                                                       configuration, scheduler, model.engine());
  auto sideBySide = std::make_shared<DocumentAnalyser>(rasteriser, detect::AnalysisOptions::defaultOptions(), 4,
                                                       configuration, scheduler, model.engine());
  ASSERT_EQ(oneAtATime->unitsAtOnce(document), 1);
  ASSERT_EQ(sideBySide->unitsAtOnce(document), 3 + PageBudget::drawnAhead);

  const auto alone = oneAtATime->analyse(document);
  const auto together = sideBySide->analyse(document);
  ASSERT_EQ(alone.size(), 4u);
  ASSERT_EQ(together.size(), 4u);
  bool anyName = false, anyIBAN = false;
  for (std::size_t i = 0; i < alone.size(); ++i) {
    EXPECT_EQ(described(together[i]), described(alone[i])) << "page " << i + 1;
    for (const auto& d : alone[i].detections) {
      anyName |= d.category() == detect::PIICategory::personalName;
      anyIBAN |= d.category() == detect::PIICategory::iban;
    }
  }
  // The letter has something to hide, so the production below fills and checks boxes.
  EXPECT_TRUE(anyName);
  EXPECT_TRUE(anyIBAN);

  const DocumentPipeline pipeline({.rasteriser = rasteriser,
                                   .verification = VerificationPass(scheduler),
                                   .recognitionLanguages = oneAtATime->recognitionLanguages(),
                                   .recordInputHash = true,
                                   .searchableOutput = true,
                                   .analyser = oneAtATime});
  ASSERT_EQ(pipeline.pagesAtOnce(
                DocumentPipeline::unattendedUnits(document, alone, nullptr, ReviewRules(), std::nullopt, std::nullopt)),
            3 + PageBudget::drawnAhead);
  const Produced first = produced(pipeline, 1, document, alone);
  const Produced second = produced(pipeline, 4, document, alone);
  ASSERT_FALSE(first.output.data.empty());
  EXPECT_TRUE(first.output.data == second.output.data) << "the written bytes differ";
  EXPECT_EQ(nlohmann::json(second.output.record).dump(1), nlohmann::json(first.output.record).dump(1));
  EXPECT_TRUE(second.output.record == first.output.record);
  EXPECT_TRUE(second.output.guarantees == first.output.guarantees);
  EXPECT_TRUE(second.output.places == first.output.places);
  for (const auto* run : {&first, &second}) {
    EXPECT_EQ(run->progress, (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_TRUE(run->progressOnCaller);
  }
  // The analysis read side by side writes the same file too (its findings have other identifiers,
  // which no written byte carries).
  EXPECT_TRUE(produced(pipeline, 4, document, together).output.data == first.output.data);
  EXPECT_EQ(scheduler.activeCount(), 0);
}

namespace {

// A PDF of `count` blank pages of 200 × 200 points.
std::vector<std::uint8_t> blankPages(int count) {
  MinimalPDFWriter::Builder builder(PDFImageCompression::lossless);
  platform::Image page(100, 100, platform::Image::Format::gray8);
  for (int y = 0; y < page.height(); ++y) std::fill_n(page.row(y), page.width(), 255);
  for (int i = 0; i < count; ++i) builder.addPage(page, {}, {}, 36);
  return builder.finish();
}

// Counts the pages in its hands; the first ones wait until `expected` are, so that the count
// reaches what the budget allows whenever the analysis runs them side by side.
class HoldingReader : public PageImageReader {
public:
  explicit HoldingReader(int expected) : expected_(expected) {}
  int most = 0;
  bool reachedTogether = true;
  PageReading analyzeWithRegions(const platform::Image&, const detect::AnalysisOptions&) override {
    std::unique_lock lock(mutex_);
    ++inside_;
    most = std::max(most, inside_);
    if (!released_) {
      changed_.notify_all();
      // Only a guard against a hang: with the pages side by side this returns at once.
      reachedTogether &=
          changed_.wait_for(lock, std::chrono::seconds(60), [this] { return released_ || inside_ >= expected_; });
      released_ = true;
    }
    changed_.notify_all();
    --inside_;
    return {};
  }
  std::vector<detect::OCRTextRegion> extractTextRegions(const platform::Image&,
                                                        const detect::AnalysisOptions&) override {
    return {};
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int expected_;
  int inside_ = 0;
  bool released_ = false;
};

class BlankRecognizer : public platform::TextRecognizer {
public:
  platform::RecognitionResult recognize(const platform::Image&, const platform::RecognitionRequest&) const override {
    return {};
  }
  std::vector<std::string> supportedLanguages() const override { return {"en-US"}; }
};

}  // namespace

TEST(PagesSideBySide, NoMorePagesAreDrawnAtOnceThanThePageBudgetHolds) {
  const PDFRasteriser rasteriser{36, {200, 600}, 10'000'000};
  const auto document = LoadedDocument::load(blankPages(8), "blank.pdf", std::nullopt, rasteriser, std::nullopt, 20);
  ASSERT_EQ(document.pageCount, 8);
  const std::int64_t pixels = document.largestUnitPixels();
  ASSERT_EQ(pixels, 100 * 100);  // 200 points at 36 dpi
  // Eight slots, and memory for two pages.
  RecognitionScheduler scheduler(8);
  auto reader = std::make_shared<HoldingReader>(2);
  DocumentAnalyser analyser(rasteriser, detect::AnalysisOptions::defaultOptions(), 8,
                            detect::EngineConfiguration::defaultConfiguration(), scheduler, reader);
  analyser.pageBudget.bytes = 2 * PageBudget::pageBytes(pixels) + PageBudget::pageBytes(pixels) / 2;
  EXPECT_EQ(analyser.unitsAtOnce(document), 2);
  const auto analyses = analyser.analyse(document);
  ASSERT_EQ(analyses.size(), 8u);
  EXPECT_EQ(reader->most, 2);
  EXPECT_TRUE(reader->reachedTogether);

  // Production: page i + 2 is not drawn before page i has been added to the output.
  const DocumentPipeline pipeline(
      {.rasteriser = rasteriser,
       .verification = VerificationPass(scheduler, 0, 0.35, 0.2, 0.004, std::make_shared<BlankRecognizer>()),
       .recognitionLanguages = {"en-US"},
       .recordInputHash = true,
       .maximumPagesAtOnce = 8,
       .pageBudget = analyser.pageBudget});
  std::atomic<std::int64_t> drawn{0};
  std::vector<DocumentPipeline::Unit> units;
  for (std::int64_t i = 0; i < 8; ++i) {
    units.emplace_back(
        i,
        [&drawn, &document, i] {
          ++drawn;
          auto [image, dpi] = document.image(i);
          return RasterPage{std::move(image), dpi};
        },
        std::vector<ApprovedRegion>{}, std::map<std::string, std::int64_t>{}, 0, std::nullopt,
        std::vector<detect::Rect>{});
    units.back().pixels = pixels;
  }
  EXPECT_EQ(pipeline.pagesAtOnce(units), 2);
  bool withinBudget = true;
  const auto production =
      ProductionSteps::producePages(pipeline, std::move(units), document.data, document.inventory, document.kind,
                                    document.outputFormat, {}, std::nullopt, 0, [&](std::int64_t done, std::int64_t) {
                                      // Pages done − 1 have been added: at most two past them are drawn.
                                      withinBudget &= drawn.load() <= done - 1 + 2;
                                    });
  EXPECT_EQ(production.pages.size(), 8u);
  EXPECT_TRUE(withinBudget);
  // A unit whose size is not told is produced alone.
  std::vector<DocumentPipeline::Unit> unsized;
  unsized.emplace_back(0, platform::Image(10, 10, platform::Image::Format::gray8), 72, std::vector<ApprovedRegion>{},
                       std::map<std::string, std::int64_t>{}, 0, std::nullopt, std::vector<detect::Rect>{});
  unsized.emplace_back(1, platform::Image(10, 10, platform::Image::Format::gray8), 72, std::vector<ApprovedRegion>{},
                       std::map<std::string, std::int64_t>{}, 0, std::nullopt, std::vector<detect::Rect>{});
  EXPECT_EQ(pipeline.pagesAtOnce(unsized), 1);
}

}  // namespace pages_side_by_side_tests

namespace pages_side_by_side_tests {

namespace {

// A PDF of `count` blank pages, page i 100 + i pixels wide at 36 dpi, so a reader tells them apart.
std::vector<std::uint8_t> pagesOfTheirOwnWidth(int count) {
  MinimalPDFWriter::Builder builder(PDFImageCompression::lossless);
  for (int i = 0; i < count; ++i) {
    platform::Image page(100 + i, 100, platform::Image::Format::gray8);
    for (int y = 0; y < page.height(); ++y) std::fill_n(page.row(y), page.width(), 255);
    builder.addPage(page, {}, {}, 36);
  }
  return builder.finish();
}

// Counts the pages being read together; the first `together` wait until that many are, and the
// first page waits until page `waitFor` has been read. Each wait ends after ten seconds at most,
// only as a guard against a hang, and says so.
class PagesTogether {
public:
  PagesTogether(int together, int waitFor) : together_(together), waitFor_(waitFor) {}
  int most = 0;
  bool allReachedTogether = true;
  bool firstSawTheLater = true;

  void read(int page) {
    std::unique_lock lock(mutex_);
    ++inside_;
    most = std::max(most, inside_);
    changed_.notify_all();
    if (!released_) {
      allReachedTogether &=
          changed_.wait_for(lock, std::chrono::seconds(10), [this] { return released_ || inside_ >= together_; });
      released_ = true;
      changed_.notify_all();
    }
    if (page == 0 && waitFor_ > 0)
      firstSawTheLater &= changed_.wait_for(lock, std::chrono::seconds(10), [this] { return laterRead_; });
    if (page == waitFor_) laterRead_ = true;
    --inside_;
    changed_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int together_, waitFor_;
  int inside_ = 0;
  bool released_ = false;
  bool laterRead_ = false;
};

class TogetherReader : public PageImageReader {
public:
  explicit TogetherReader(std::shared_ptr<PagesTogether> pages) : pages_(std::move(pages)) {}
  PageReading analyzeWithRegions(const platform::Image& image, const detect::AnalysisOptions&) override {
    pages_->read(image.width() - 100);
    return {};
  }
  std::vector<detect::OCRTextRegion> extractTextRegions(const platform::Image&,
                                                        const detect::AnalysisOptions&) override {
    return {};
  }

private:
  std::shared_ptr<PagesTogether> pages_;
};

class TogetherRecognizer : public platform::TextRecognizer {
public:
  explicit TogetherRecognizer(std::shared_ptr<PagesTogether> pages) : pages_(std::move(pages)) {}
  platform::RecognitionResult recognize(const platform::Image& image,
                                        const platform::RecognitionRequest&) const override {
    std::shared_ptr<PagesTogether> pages;
    {
      std::lock_guard lock(mutex_);
      pages = pages_;
    }
    pages->read(image.width() - 100);
    return {};
  }
  std::vector<std::string> supportedLanguages() const override { return {"en-US"}; }
  // Counts the readings from here on afresh.
  void countAgain(std::shared_ptr<PagesTogether> pages) {
    std::lock_guard lock(mutex_);
    pages_ = std::move(pages);
  }

private:
  mutable std::mutex mutex_;
  std::shared_ptr<PagesTogether> pages_;
};

}  // namespace

// A reading holds one processor, so a document's pages are read and checked as many at a time as
// the scheduler has slots, whatever count of units in flight its callers carry; and a page that
// takes long to read holds back no slot: the pages after it are drawn and read meanwhile.
TEST(PagesSideBySide, PagesAreReadAsManyAtOnceAsTheSlotsAndASlowPageHoldsNoneBack) {
  const PDFRasteriser rasteriser{36, {200, 600}, 10'000'000};
  const auto document =
      LoadedDocument::load(pagesOfTheirOwnWidth(12), "pages.pdf", std::nullopt, rasteriser, std::nullopt, 20);
  ASSERT_EQ(document.pageCount, 12);
  struct Case {
    std::int64_t slots;
    int together, waitFor;
  };
  // Eight slots all reading at once; two slots, and page 0 done only once page 3 has been read.
  for (const Case c : {Case{8, 8, 0}, Case{2, 2, 3}}) {
    SCOPED_TRACE(std::to_string(c.slots) + " slots");
    RecognitionScheduler scheduler(c.slots);
    {
      auto pages = std::make_shared<PagesTogether>(c.together, c.waitFor);
      DocumentAnalyser analyser(rasteriser, detect::AnalysisOptions::defaultOptions(), 4,
                                detect::EngineConfiguration::defaultConfiguration(), scheduler,
                                std::make_shared<TogetherReader>(pages));
      EXPECT_EQ(analyser.unitsAtOnce(document), c.slots + PageBudget::drawnAhead);
      EXPECT_EQ(analyser.analyse(document).size(), 12u);
      EXPECT_EQ(pages->most, c.together);
      EXPECT_TRUE(pages->allReachedTogether);
      EXPECT_TRUE(pages->firstSawTheLater);
    }
    auto pages = std::make_shared<PagesTogether>(c.together, c.waitFor);
    const DocumentPipeline pipeline(
        {.rasteriser = rasteriser,
         .verification = VerificationPass(scheduler, 0, 0.35, 0.2, 0.004, std::make_shared<TogetherRecognizer>(pages)),
         .recognitionLanguages = {"en-US"},
         .recordInputHash = true});
    std::vector<DocumentPipeline::Unit> units;
    for (std::int64_t i = 0; i < 12; ++i) {
      units.emplace_back(
          i,
          [&document, i] {
            auto [image, dpi] = document.image(i);
            return RasterPage{std::move(image), dpi};
          },
          std::vector<ApprovedRegion>{}, std::map<std::string, std::int64_t>{}, 0, std::nullopt,
          std::vector<detect::Rect>{});
      units.back().pixels = document.largestUnitPixels();
    }
    EXPECT_EQ(pipeline.pagesAtOnce(units), c.slots + PageBudget::drawnAhead);
    const auto production =
        ProductionSteps::producePages(pipeline, std::move(units), document.data, document.inventory, document.kind,
                                      document.outputFormat, {}, std::nullopt, 0, {});
    EXPECT_EQ(production.pages.size(), 12u);
    EXPECT_EQ(pages->most, c.together);
    EXPECT_TRUE(pages->allReachedTogether);
    EXPECT_TRUE(pages->firstSawTheLater);
    EXPECT_EQ(scheduler.activeCount(), 0);
  }
}

// The written pages are read back as many at a time as the slots: a lossy output's pages are
// read afresh, each a reading of its own.
TEST(PagesSideBySide, WrittenPagesAreReadBackAsManyAtOnceAsTheSlots) {
  const PDFRasteriser rasteriser{36, {200, 600}, 10'000'000};
  const auto document =
      LoadedDocument::load(pagesOfTheirOwnWidth(8), "pages.pdf", std::nullopt, rasteriser, std::nullopt, 20);
  RecognitionScheduler scheduler(4);
  auto recognizer = std::make_shared<TogetherRecognizer>(std::make_shared<PagesTogether>(4, 0));
  const DocumentPipeline pipeline({.rasteriser = rasteriser,
                                   .verification = VerificationPass(scheduler, 0, 0.35, 0.2, 0.004, recognizer),
                                   .compression = PDFImageCompression::compact,
                                   .recognitionLanguages = {"en-US"},
                                   .recordInputHash = true});
  std::vector<DocumentPipeline::Unit> units;
  for (std::int64_t i = 0; i < 8; ++i) {
    auto [image, dpi] = document.image(i);
    units.emplace_back(i, std::move(image), dpi, std::vector<ApprovedRegion>{}, std::map<std::string, std::int64_t>{},
                       0, std::nullopt, std::vector<detect::Rect>{});
    units.back().pixels = document.largestUnitPixels();
  }
  const auto production = ProductionSteps::producePages(pipeline, std::move(units), document.data, document.inventory,
                                                        document.kind, document.outputFormat, {}, std::nullopt, 0, {});
  auto readBack = std::make_shared<PagesTogether>(4, 0);
  recognizer->countAgain(readBack);
  const DocumentPipeline::PageRange all{0, 8};
  const auto output =
      ProductionSteps::finish(pipeline, production, ProductionSteps::assemble(pipeline, production, all), all, "PAGES");
  ASSERT_EQ(output.record.units.size(), 8u);
  for (const auto& unit : output.record.units)
    EXPECT_EQ(unit.verificationAfterWrite.outcome.kind, VerificationOutcome::Kind::passed);
  EXPECT_EQ(readBack->most, 4);
  EXPECT_TRUE(readBack->allReachedTogether);
  EXPECT_EQ(scheduler.activeCount(), 0);
}

}  // namespace pages_side_by_side_tests
