#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/LoadedDocument.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <sstream>
#include <thread>

using namespace calverin::kit;
using calverin::detect::DetectionResult;
using calverin::detect::OCRTextRegion;
using calverin::detect::PIICategory;
using calverin::detect::Rect;
using calverin::platform::Image;

namespace {

// A PDF of the given page sizes with a correct cross-reference table; page text "Page N".
std::vector<std::uint8_t> pdf(const std::vector<std::pair<int, int>>& sizes) {
  std::ostringstream out;
  std::vector<std::size_t> offsets;
  out << "%PDF-1.4\n";
  const std::size_t n = sizes.size();
  auto object = [&](const std::string& body) {
    offsets.push_back(static_cast<std::size_t>(out.tellp()));
    out << offsets.size() << " 0 obj\n" << body << "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (std::size_t i = 0; i < n; ++i) {
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(sizes[i].first) + " " +
           std::to_string(sizes[i].second) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
           std::to_string(5 + 2 * i) + " 0 R >>");
    const std::string content = "BT /F1 12 Tf 20 20 Td (Page " + std::to_string(i + 1) + " mail ann@example.org) Tj ET";
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  const auto xref = static_cast<std::size_t>(out.tellp());
  out << "xref\n0 " << offsets.size() + 1 << "\n0000000000 65535 f \n";
  for (auto o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out << line;
  }
  out << "trailer\n<< /Size " << offsets.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
  const std::string s = out.str();
  return {s.begin(), s.end()};
}

class CountingReader : public PageImageReader {
public:
  std::atomic<int> inside{0}, most{0}, calls{0};
  std::function<void(int)> onCall;
  // Pages run side by side, so the page that carries the name is told by its width, not by call order.
  int nameOnWidth = -1;
  PageReading analyzeWithRegions(const Image& image, const calverin::detect::AnalysisOptions&) override {
    const int now = ++inside;
    most = std::max(most.load(), now);
    const int call = calls++;
    if (onCall) onCall(call);
    std::this_thread::yield();
    --inside;
    PageReading reading;
    reading.regions = {OCRTextRegion(DetectionResult::freshID(), "Smithson", Rect{0.1, 0.1, 0.2, 0.05})};
    if (image.width() == nameOnWidth) {
      reading.detections = {DetectionResult(DetectionResult::freshID(), PIICategory::personalName,
                                            Rect{0.1, 0.1, 0.2, 0.05}, 0.8f, "Smithson", "Test", std::nullopt)};
    }
    return reading;
  }
  std::vector<OCRTextRegion> extractTextRegions(const Image&, const calverin::detect::AnalysisOptions&) override {
    return {};
  }
};

const PDFRasteriser small{36, {200, 600}, 10'000'000};

DocumentAnalyser analyser(std::shared_ptr<PageImageReader> reader, RecognitionScheduler& scheduler) {
  return DocumentAnalyser(small, calverin::detect::AnalysisOptions::defaultOptions(), 4,
                          calverin::detect::EngineConfiguration::defaultConfiguration(), scheduler, std::move(reader));
}

}  // namespace

TEST(AnalyseDocument, UnitsInOrderThenPropagation) {
  RecognitionScheduler scheduler(1);
  auto reader = std::make_shared<CountingReader>();
  reader->nameOnWidth = 100;
  const auto document = LoadedDocument::load(pdf({{200, 200}, {240, 200}, {240, 200}}), "three.pdf", std::nullopt,
                                             small, std::nullopt, 10);
  const auto units = analyser(reader, scheduler).analyse(document);
  ASSERT_EQ(units.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(units[i].index, static_cast<std::int64_t>(i));
  EXPECT_EQ(units[0].pixelSize.width, 100);  // 200 points at 36 dpi
  EXPECT_FALSE(units[1].textLayer.empty());
  // The surname found on page 1 is marked where it stands alone on page 3.
  const auto& third = units[2].detections;
  EXPECT_TRUE(std::any_of(third.begin(), third.end(), [](const DetectionResult& d) {
    return d.detectorID() == "CalverinKit.CrossUnitPropagator" && d.category() == PIICategory::personalName;
  }));
  // Text-layer e-mail addresses on every page.
  EXPECT_TRUE(std::any_of(third.begin(), third.end(), [](const DetectionResult& d) {
    return d.category() == PIICategory::emailAddress && d.detectorID().rfind("CalverinKit.TextLayer/", 0) == 0;
  }));
  EXPECT_EQ(scheduler.activeCount(), 0);
}

TEST(AnalyseDocument, FailingPageEndsTheWholeDocument) {
  RecognitionScheduler scheduler(1);
  auto reader = std::make_shared<CountingReader>();
  // Page 3 is far larger than the pixel budget.
  const auto document = LoadedDocument::load(pdf({{200, 200}, {200, 200}, {14000, 14000}}), "big.pdf", std::nullopt,
                                             small, std::nullopt, 10);
  EXPECT_THROW(analyser(reader, scheduler).analyse(document), RasteriserError);
  EXPECT_EQ(reader->calls.load(), 2);
  EXPECT_EQ(scheduler.activeCount(), 0);
}

TEST(AnalyseDocument, CancellationStopsBeforeTheNextUnit) {
  RecognitionScheduler scheduler(1);
  auto reader = std::make_shared<CountingReader>();
  std::stop_source stop;
  reader->onCall = [&](int call) {
    if (call == 1) stop.request_stop();
  };
  const auto document = LoadedDocument::load(pdf({{200, 200}, {200, 200}, {200, 200}, {200, 200}}), "four.pdf",
                                             std::nullopt, small, std::nullopt, 10);
  EXPECT_THROW(analyser(reader, scheduler).analyse(document, stop.get_token()), calverin::platform::CancellationError);
  EXPECT_EQ(reader->calls.load(), 2);
  EXPECT_EQ(scheduler.activeCount(), 0);
}

TEST(AnalyseDocument, OneSlotMeansOneUnitAtATimeAcrossDocuments) {
  RecognitionScheduler scheduler(1);
  auto reader = std::make_shared<CountingReader>();
  const auto a =
      LoadedDocument::load(pdf({{200, 200}, {200, 200}, {200, 200}}), "a.pdf", std::nullopt, small, std::nullopt, 10);
  const auto b = LoadedDocument::load(pdf({{100, 100}, {100, 100}}), "b.pdf", std::nullopt, small, std::nullopt, 10);
  const auto an = analyser(reader, scheduler);
  auto first = std::async(std::launch::async, [&] { return an.analyse(a); });
  auto second = std::async(std::launch::async, [&] { return an.analyse(b); });
  EXPECT_EQ(first.get().size(), 3u);
  const auto units = second.get();
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[1].index, 1);
  EXPECT_EQ(units[0].pixelSize.width, 50);
  EXPECT_EQ(reader->most.load(), 1);
}

TEST(AnalyseDocument, EmptyAndImageDocuments) {
  RecognitionScheduler scheduler(1);
  EXPECT_TRUE(DocumentAnalyser::propagate({}).empty());
  EXPECT_THROW(LoadedDocument::load(pdf({{200, 200}, {200, 200}}), "two.pdf", std::nullopt, small, std::nullopt, 1),
               LoaderError);
  try {
    LoadedDocument::load(pdf({{200, 200}, {200, 200}}), "two.pdf", std::nullopt, small, std::nullopt, 1);
  } catch (const LoaderError& e) {
    EXPECT_EQ(LoaderError::message(e),
              "This document has 2 pages; the limit is 1. Nothing was truncated \u2014 split it and redact the parts.");
  }
  const auto doc = LoadedDocument::load(pdf({{200, 200}}), "noext", std::nullopt, small, std::nullopt, 1);
  EXPECT_EQ(doc.kind, UnitKind::pdfPage);
  EXPECT_THROW(doc.image(1), LoaderError);
  EXPECT_TRUE(doc.words(5).empty());
}

TEST(AnalyseDocument, OneDocumentsPagesSideBySideUpToTheSlotsAndInOrder) {
  // A document's pages are read side by side, the slots and two more (drawn while the others are
  // read), whatever count of units in flight the analyser carries; the units come back in page
  // order. Asked for one unit at a time, it reads them one after another.
  const auto document = LoadedDocument::load(pdf(std::vector<std::pair<int, int>>(6, {200, 200})), "six.pdf",
                                             std::nullopt, small, std::nullopt, 10);
  struct Case {
    std::int64_t slots, inFlight, most;
  };
  for (const Case c : {Case{4, 4, 6}, Case{2, 4, 4}, Case{4, 1, 1}}) {
    SCOPED_TRACE(std::to_string(c.slots) + " slots, " + std::to_string(c.inFlight) + " in flight");
    RecognitionScheduler scheduler(c.slots);
    auto reader = std::make_shared<CountingReader>();
    reader->onCall = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
    DocumentAnalyser a = analyser(reader, scheduler);
    a.maximumInFlightUnits = c.inFlight;
    EXPECT_EQ(a.unitsAtOnce(document), c.most);
    const auto units = a.analyse(document);
    ASSERT_EQ(units.size(), 6u);
    for (std::size_t i = 0; i < units.size(); ++i) EXPECT_EQ(units[i].index, static_cast<std::int64_t>(i));
    EXPECT_LE(reader->most.load(), std::min(c.most, c.slots));
    if (c.most == 1) {
      EXPECT_EQ(reader->most.load(), 1);
    }
    EXPECT_EQ(scheduler.activeCount(), 0);
  }
}

// A long document's pages are handed to the caller one by one, in order and before propagation,
// while later pages are still being read: what the caller lets go then (a thumbnail nobody shows)
// is held for no page, so what the analysis keeps per page is its findings and text alone.
TEST(AnalyseDocument, EachUnitIsHandedOnInOrderAndKeepsOnlyWhatTheCallerLeaves) {
  RecognitionScheduler scheduler(2);
  auto reader = std::make_shared<CountingReader>();
  reader->nameOnWidth = 200;  // page 1: 400 points at 36 dpi
  constexpr int count = 12;
  std::vector<std::pair<int, int>> sizes(count, {440, 400});
  sizes.front() = {400, 400};
  const auto document = LoadedDocument::load(pdf(sizes), "long.pdf", std::nullopt, small, std::nullopt, 20);
  std::vector<std::int64_t> handed;
  std::int64_t heldThumbnailBytes = 0;
  const auto units =
      analyser(reader, scheduler).analyse(document, {}, [&](UnitAnalysis& unit, std::int64_t done, std::int64_t of) {
        EXPECT_EQ(of, count);
        EXPECT_EQ(unit.index + 1, done);
        // Read at most a few pages ahead of the one handed on, never the whole document.
        EXPECT_LE(reader->calls.load(), done + 5);
        handed.push_back(unit.index);
        heldThumbnailBytes += static_cast<std::int64_t>(unit.thumbnail.bytes().size());
        unit.thumbnail = Image();
      });
  ASSERT_EQ(units.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(handed, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_GT(heldThumbnailBytes, 0);
  for (const auto& unit : units) EXPECT_EQ(unit.thumbnail.bytes().size(), 0u) << unit.index;
  // Propagation still ran over every page: the surname read on page 1 is found on the others.
  const auto propagatedTo = std::count_if(units.begin(), units.end(), [](const UnitAnalysis& unit) {
    return std::any_of(unit.detections.begin(), unit.detections.end(),
                       [](const DetectionResult& d) { return d.detectorID() == "CalverinKit.CrossUnitPropagator"; });
  });
  EXPECT_EQ(propagatedTo, count - 1);
}
