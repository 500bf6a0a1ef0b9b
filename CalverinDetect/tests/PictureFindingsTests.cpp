// What the picture itself shows: unread lines, faces, codes; pictures stored on their side; and
// damaged or hostile pictures.
#include <chrono>
#include <filesystem>
#include <sstream>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <calverin/detect/Engine/MurkveilEngine.h>
#include <calverin/detect/Utilities/CGImageNormaliser.h>
#include <fstream>
#include <calverin/platform/vision/ImageDecoder.h>
#include <calverin/platform/vision/ImageOps.h>
#include <calverin/platform/vision/PictureDetectors.h>

#include "OcrFixtures.h"

namespace calverin::detect {
namespace picture_findings_tests {
namespace {

using testing::fixtureImage;
using testing::iou;
using testing::ocrFixtures;
using testing::truthBox;

EngineConfiguration englishConfiguration() {
  EngineConfiguration c = EngineConfiguration::defaultConfiguration();
  c.recognitionLanguageOverride = std::vector<std::string>{"en-US"};
  return c;
}

std::vector<DetectionResult> withCategory(const std::vector<DetectionResult>& all, PIICategory c) {
  std::vector<DetectionResult> out;
  for (const auto& d : all)
    if (d.category() == c) out.push_back(d);
  return out;
}

TEST(PictureFindings, SmudgeIsAnUnreadLineAndTheTextAboveIsRead) {
  MurkveilEngine engine(englishConfiguration());
  const auto analysis = engine.analyzeWithRegions(fixtureImage("smudge.png"), AnalysisOptions::defaultOptions());
  const Rect smudge = truthBox("smudge.png", "smudge");
  ASSERT_FALSE(analysis.unreadLines.empty());
  double best = 0;
  for (const auto& u : analysis.unreadLines) best = std::max(best, iou(u, smudge));
  EXPECT_GE(best, 0.5);
  const auto unread = withCategory(analysis.detections, PIICategory::unreadText);
  ASSERT_FALSE(unread.empty());
  EXPECT_EQ(unread.front().detectorID(), "VisionDetector.unread_text");
  EXPECT_FLOAT_EQ(unread.front().confidence(), 0.5f);
  // The empty regions of the unread words come first.
  ASSERT_FALSE(analysis.regions.empty());
  EXPECT_TRUE(analysis.regions.front().text.empty());
  bool signedSeen = false;
  for (const auto& r : analysis.regions) signedSeen |= r.text == "Signed";
  EXPECT_TRUE(signedSeen);
}

TEST(PictureFindings, WithoutTheFuzzyTierUnreadLinesMakeNoFinding) {
  EngineConfiguration c = englishConfiguration();
  c.enabledTiers = {DetectionTier::deterministic};
  MurkveilEngine engine(c);
  const auto analysis = engine.analyzeWithRegions(fixtureImage("smudge.png"), AnalysisOptions::defaultOptions());
  EXPECT_FALSE(analysis.unreadLines.empty());
  EXPECT_TRUE(withCategory(analysis.detections, PIICategory::unreadText).empty());
}

TEST(PictureFindings, QRCodeAndBarcode) {
  MurkveilEngine engine(englishConfiguration());
  const auto analysis = engine.analyzeWithRegions(fixtureImage("codes.png"), AnalysisOptions::defaultOptions());
  const auto qr = withCategory(analysis.detections, PIICategory::qrCode);
  ASSERT_EQ(qr.size(), 1u);
  EXPECT_EQ(qr.front().matchedText(), "https://example.com/patient/123456");
  EXPECT_EQ(qr.front().detectorID(), "VisionDetector.barcode");
  EXPECT_FLOAT_EQ(qr.front().confidence(), 1.0f);
  EXPECT_GE(iou(qr.front().bounds(), truthBox("codes.png", "qr")), 0.5);
  const auto bars = withCategory(analysis.detections, PIICategory::barcode);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars.front().matchedText(), "4006381333931");
  // A linear code is found on its scan lines; its box lies on the bars.
  auto inter = bars.front().bounds().intersection(truthBox("codes.png", "ean"));
  ASSERT_TRUE(inter.has_value());
  EXPECT_GT(inter->width, 0.5 * truthBox("codes.png", "ean").width);
}

std::filesystem::path publicDomainPortrait() {
  // A NASA portrait (public domain) that Debian ships with its image-processing packages.
  for (const char* p : {"/usr/lib/python3/dist-packages/skimage/data/astronaut.png",
                        "/usr/lib/python3/dist-packages/imageio/resources/images/astronaut.png"})
    if (std::filesystem::exists(p)) return p;
  return {};
}

TEST(PictureFindings, FaceInAPhoto) {
  const auto file = publicDomainPortrait();
  if (file.empty()) GTEST_SKIP() << "python3-skimage is not installed";
  MurkveilEngine engine(englishConfiguration());
  const PageImage photo(platform::decodeImageFile(file).image);
  const auto analysis = engine.analyzeWithRegions(photo, AnalysisOptions::defaultOptions());
  const auto faces = withCategory(analysis.detections, PIICategory::face);
  ASSERT_FALSE(faces.empty());
  const auto& f = faces.front();
  EXPECT_EQ(f.detectorID(), "VisionDetector.face");
  // The astronaut's face sits in the upper middle of the picture.
  EXPECT_GT(f.bounds().midX(), 0.3);
  EXPECT_LT(f.bounds().midX(), 0.7);
  EXPECT_LT(f.bounds().midY(), 0.5);
  EXPECT_GE(f.confidence(), 0.5f);
}

TEST(PictureFindings, PhotoOnItsSideIsReadUpright) {
  const auto decoded = platform::decodeImageFile(ocrFixtures() / "orientation6.jpg");
  EXPECT_EQ(decoded.orientation, 6);
  EXPECT_GT(decoded.image.height(), decoded.image.width());
  const PageImage upright(platform::imageops::oriented(decoded.image, decoded.orientation));
  EXPECT_GT(upright.width(), upright.height());
  MurkveilEngine engine(englishConfiguration());
  const auto text = engine.readText(upright, AnalysisOptions::defaultOptions());
  EXPECT_NE(text.fullText.find("anna.berg@example.net"), std::string::npos) << text.fullText;
  const auto found = engine.analyzeWithRegions(upright, AnalysisOptions::defaultOptions()).detections;
  EXPECT_FALSE(withCategory(found, PIICategory::emailAddress).empty());
}

// Everything a page reading gives, in one text to compare (finding ids are fresh on every run).
std::string described(const VisionOutput& out) {
  std::ostringstream s;
  s.precision(17);
  auto box = [&](const Rect& r) { s << '[' << r.x << ' ' << r.y << ' ' << r.width << ' ' << r.height << ']'; };
  const OCRResult& ocr = out.ocrResult;
  s << "failed " << ocr.failedReads << "\ntext " << ocr.fullText << "\nnormalised " << ocr.normalisedText << '\n';
  for (const auto& b : ocr.textBlocks) {
    s << "block " << b.text() << ' ' << b.confidence() << ' ';
    box(b.bounds());
    s << '\n';
  }
  for (const auto& line : ocr.unreadLines) {
    s << "unread";
    for (const auto& r : line.runs) box(r);
    for (const auto& w : line.words) box(w);
    s << '\n';
  }
  for (const auto& d : out.detections) {
    s << "finding " << rawValue(d.category()) << ' ' << d.detectorID() << ' ' << d.confidence() << ' '
      << d.matchedText().value_or("-") << ' ';
    box(d.bounds());
    s << '\n';
  }
  return s.str();
}

// The picture searches run beside the text reading on the shared pool: a page reads the same
// every time, alone or while another page is read at once by the same detector.
TEST(PictureFindings, PageReadsTheSameAloneAndSideBySide) {
  const VisionDetector vision;
  const auto configuration = englishConfiguration();
  const PageImage codes = fixtureImage("codes.png");
  const PageImage smudge = fixtureImage("smudge.png");
  const std::string codesAlone = described(vision.runVisionRequests(codes, configuration));
  const std::string smudgeAlone = described(vision.runVisionRequests(smudge, configuration));
  EXPECT_NE(codesAlone.find("finding qr_code"), std::string::npos) << codesAlone;
  EXPECT_NE(smudgeAlone.find("unread"), std::string::npos) << smudgeAlone;

  std::string codesAgain, smudgeAgain;
  std::thread other([&] { smudgeAgain = described(vision.runVisionRequests(smudge, configuration)); });
  codesAgain = described(vision.runVisionRequests(codes, configuration));
  other.join();
  EXPECT_EQ(codesAgain, codesAlone);
  EXPECT_EQ(smudgeAgain, smudgeAlone);
}

// A colour copy of a page with a cast (its channels differ), so turning it grey is a real conversion.
platform::Image tinted(const platform::Image& page) {
  platform::Image out = page.converted(platform::Image::Format::rgba8);
  for (int y = 0; y < out.height(); ++y) {
    std::uint8_t* p = out.row(y);
    for (int x = 0; x < out.width(); ++x) {
      p[4 * x] = static_cast<std::uint8_t>(p[4 * x] * 7 / 8);
      p[4 * x + 2] = static_cast<std::uint8_t>(255 - (255 - p[4 * x + 2]) * 3 / 4);
    }
  }
  return out;
}

std::string boxText(const platform::PixelBox& b) {
  std::ostringstream s;
  s.precision(17);
  s << '[' << b.x << ' ' << b.y << ' ' << b.width << ' ' << b.height << ']';
  return s.str();
}

// The page reading turns a colour page grey once for all its picture searches: each search finds
// on that grey copy exactly what it finds on the colour page.
TEST(PictureFindings, SearchesFindTheSameOnTheSharedGreyPage) {
  std::vector<std::pair<std::string, platform::Image>> pages;
  for (const char* name : {"codes.png", "smudge.png"}) pages.emplace_back(name, tinted(fixtureImage(name)));
  if (const auto portrait = publicDomainPortrait(); !portrait.empty())
    pages.emplace_back("portrait", tinted(platform::decodeImageFile(portrait).image));
  const auto glyphs = platform::makeGlyphBoxDetector();
  const auto faces = platform::makeFaceDetector();
  const auto codes = platform::makeBarcodeReader();
  const auto people = platform::makePersonDetector();
  auto found = [&](const platform::Image& image) {
    std::string out;
    for (const auto& line : glyphs->lines(image)) {
      out += "line";
      for (const auto& b : line) out += boxText(b);
      out += '\n';
    }
    for (const auto& f : faces->faces(image)) out += "face " + boxText(f.box) + std::to_string(f.confidence) + '\n';
    for (const auto& c : codes->codes(image))
      out += "code " + boxText(c.box) + c.format + ' ' + c.payload.value_or("-") + (c.isQRCode ? " qr\n" : "\n");
    if (const auto person = people->people(image)) out += "person " + boxText(*person) + '\n';
    return out;
  };
  bool sawCode = false, sawLine = false;
  for (const auto& [name, page] : pages) {
    SCOPED_TRACE(name);
    const platform::Image grey = platform::imageops::pictureGrey(page);
    ASSERT_EQ(grey.format(), platform::Image::Format::gray8);
    const std::string colour = found(page);
    EXPECT_EQ(found(grey), colour);
    sawCode |= colour.find("code ") != std::string::npos;
    sawLine |= colour.find("line[") != std::string::npos;
  }
  EXPECT_TRUE(sawCode);
  EXPECT_TRUE(sawLine);
}

// A grey picture small enough to be searched for faces at its own size is the caller's own pixels:
// the search must leave them as they were.
TEST(PictureFindings, FaceSearchLeavesASmallGreyPictureAsItWas) {
  platform::Image picture(300, 200, platform::Image::Format::gray8);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.row(y)[x] = static_cast<std::uint8_t>(100 + (x + y) % 40);
  const platform::Image before = picture;
  (void)platform::makeFaceDetector()->faces(picture);
  EXPECT_TRUE(std::equal(picture.bytes().begin(), picture.bytes().end(), before.bytes().begin()));
}

// Faces searched for on more threads than may search at once: every search finds the same, and the
// detector keeps no more searchers (each with megabytes of working memory) than may run at once.
TEST(PictureFindings, FaceSearchesOnManyThreadsKeepAFewSearchersOnly) {
  platform::Image page(1200, 1600, platform::Image::Format::gray8);
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) page.row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 13) % 251);
  const auto faces = platform::makeFaceDetector();
  const auto expected = faces->faces(page).size();
  std::atomic<int> differing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2; ++i)
        if (faces->faces(page).size() != expected) ++differing;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(differing.load(), 0);
  EXPECT_GE(faces->searchersHeld(), 1u);
  EXPECT_LE(faces->searchersHeld(), platform::faceSearchesAtOnce());
  EXPECT_LE(platform::faceSearchesAtOnce(), 4u);
}

struct DamagedCase {
  std::string file;
  platform::ImageError::Kind kind;
};

class DamagedPicture : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedPicture, GivesATypedErrorQuickly) {
  const auto started = std::chrono::steady_clock::now();
  try {
    platform::decodeImageFile(ocrFixtures() / GetParam().file);
    FAIL() << "decoded";
  } catch (const platform::ImageError& e) {
    EXPECT_EQ(e.kind(), GetParam().kind) << e.what();
  }
  // Not a timing assertion on the machine: a bomb must not be decoded at all, which shows
  // as well under a second even under the sanitizers.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedPicture,
                         ::testing::Values(DamagedCase{"huge.png", platform::ImageError::Kind::tooLarge},
                                           DamagedCase{"huge.jpg", platform::ImageError::Kind::tooLarge},
                                           DamagedCase{"truncated.jpg", platform::ImageError::Kind::invalidData},
                                           DamagedCase{"truncated.png", platform::ImageError::Kind::invalidData},
                                           DamagedCase{"corrupt.png", platform::ImageError::Kind::invalidData}),
                         [](const auto& info) {
                           std::string n = info.param.file;
                           std::replace(n.begin(), n.end(), '.', '_');
                           return n;
                         });

TEST(DamagedPicture, EmptyAndUnknownBytes) {
  EXPECT_THROW(platform::decodeImage({}), platform::ImageError);
  const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_THROW(platform::decodeImage(text), platform::ImageError);
}

}  // namespace
}  // namespace picture_findings_tests
}  // namespace calverin::detect

namespace calverin::detect {
namespace picture_findings_tests {
namespace {

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImageNormaliser, TurnsUprightAndScales) {
  const auto bytes = fileBytes(testing::ocrFixtures() / "orientation6.jpg");
  EXPECT_EQ(CGImageNormaliser::imageOrientation(bytes), 6);
  const PageImage stored(platform::decodeImage(bytes).image);
  const auto upright = CGImageNormaliser::normalise(bytes, stored, 4096);
  EXPECT_EQ(upright.width(), stored.height());
  EXPECT_EQ(upright.height(), stored.width());
  const auto smaller = CGImageNormaliser::normalise(bytes, stored, 450);
  EXPECT_EQ(std::max(smaller.width(), smaller.height()), 450);
  EXPECT_GT(smaller.width(), smaller.height());
  // Upright (no orientation) at the limit: unchanged.
  const PageImage plain(600, 400, platform::Image::Format::rgba8);
  const auto same = CGImageNormaliser::normalise({}, plain, 600);
  EXPECT_EQ(same.width(), 600);
  const auto down = CGImageNormaliser::normalise({}, plain, 300);
  EXPECT_EQ(down.width(), 300);
  EXPECT_EQ(down.height(), 200);
  // Orientation stored as text or out of range counts as 1.
  EXPECT_EQ(CGImageNormaliser::imageOrientation(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF}), 1);
}

}  // namespace
}  // namespace picture_findings_tests
}  // namespace calverin::detect

namespace calverin::detect {
namespace picture_findings_tests {
namespace {

// A missing resource folder is a configuration error the caller sees, never a process stop. Run
// in a fresh process: the pattern list is loaded once per process.
TEST(ResourcesDeathTest, MissingFolderIsAConfigurationError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("CALVERIN_RESOURCES", "/nonexistent/calverin-resources", 1);
        MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
        try {
          engine.analyzeText({"key AKIAIOSFODNN7EXAMPLE"}, AnalysisOptions::defaultOptions());
          std::exit(2);
        } catch (const DetectorError& e) {
          std::exit(e.kind() == DetectorError::Kind::patternFileNotFound ? 0 : 3);
        }
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace picture_findings_tests
}  // namespace calverin::detect
