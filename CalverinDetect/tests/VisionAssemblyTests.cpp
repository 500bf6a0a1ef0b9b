// Recognition languages and passes, page text assembly, failure handling of a reading pass and
// the re-read geometry, over fake recognition services.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include <calverin/detect/Detectors/VisionDetector.h>
#include <calverin/detect/Engine/MurkveilEngine.h>
#include <calverin/platform/Log.h>

namespace calverin::detect {
namespace {

using Pass = RecognitionLanguageResolver::Pass;

const std::set<std::string> exampleSupported = {"en-US", "zh-Hans", "zh-Hant", "fr-FR", "de-DE", "ja-JP"};

struct ResolveCase {
  std::vector<std::string> wanted;
  std::vector<std::string> matched;
  std::vector<Pass> passes;
};

class Resolver : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(Resolver, MatchesAndGroups) {
  const auto& c = GetParam();
  const auto matched = RecognitionLanguageResolver::matchToSupported(c.wanted, exampleSupported);
  EXPECT_EQ(matched, c.matched);
  EXPECT_EQ(RecognitionLanguageResolver::buildPasses(matched), c.passes);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, Resolver,
    ::testing::Values(
        ResolveCase{{}, {"en-US"}, {{"en-US"}}}, ResolveCase{{"de"}, {"de-DE", "en-US"}, {{"en-US", "de-DE"}}},
        ResolveCase{{"zh-Hant-TW", "fr-CA"}, {"zh-Hant", "fr-FR", "en-US"}, {{"zh-Hant", "en-US"}, {"en-US", "fr-FR"}}},
        ResolveCase{{"zh-Hans", "en-GB"}, {"zh-Hans", "en-US"}, {{"zh-Hans", "en-US"}}},
        ResolveCase{{"ja-JP", "xx"}, {"ja-JP", "en-US"}, {{"en-US", "ja-JP"}}}),
    [](const auto& info) {
      std::string n = "wanted";
      for (const auto& t : info.param.wanted) n += "_" + t;
      std::replace(n.begin(), n.end(), '-', '_');
      return n;
    });

TEST(Resolver, EdgeCases) {
  EXPECT_EQ(RecognitionLanguageResolver::matchToSupported({"en"}, {"en-US", "en-GB"}),
            (std::vector<std::string>{"en-GB"}));
  EXPECT_EQ(RecognitionLanguageResolver::matchToSupported({"fr-CA", "fr-BE"}, {"fr-FR", "en-US"}),
            (std::vector<std::string>{"fr-FR", "en-US"}));
  EXPECT_EQ(RecognitionLanguageResolver::matchToSupported({"de"}, {"de-DE"}),
            (std::vector<std::string>{"de-DE", "en-US"}));
  EXPECT_FALSE(RecognitionLanguageResolver::bestVisionTag("-", exampleSupported).has_value());
  EXPECT_TRUE(RecognitionLanguageResolver::includesUnreadableRightToLeft({"ar"}, exampleSupported));
  EXPECT_FALSE(RecognitionLanguageResolver::includesUnreadableRightToLeft({"ar"}, {"ar-SA", "en-US"}));
  EXPECT_FALSE(RecognitionLanguageResolver::includesUnreadableRightToLeft({}, exampleSupported));
  // The installed recogniser reads English at least.
  const auto installed = RecognitionLanguageResolver::supportedLanguages();
  EXPECT_NE(std::find(installed.begin(), installed.end(), "en-US"), installed.end());
}

// ---- fakes ----

class FakeText final : public RecognizedText {
public:
  explicit FakeText(std::string s) : s_(std::move(s)) {}
  const std::string& string() const override { return s_; }
  std::optional<Rect> boundingBox(CharRange) const override { return std::nullopt; }

private:
  std::string s_;
};

VisionDetector::Observation obs(const std::string& text, Rect box, float confidence) {
  return {box, confidence, {std::make_shared<FakeText>(text)}, {}};
}

TEST(Assembly, DuplicatesAndPairing) {
  // Overlap 0.7 keeps the more confident; exactly 0.6 keeps both.
  const auto a = obs("a", {0, 0, 1, 0.5}, 0.9f);
  const auto b = obs("b", {0, 0.0882352941176471, 1, 0.5}, 0.8f);  // IoU 0.7
  const auto kept = VisionDetector::deduplicateObservations({b, a}, 0.6);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].top(), "a");
  const auto c = obs("c", {0, 0.125, 1, 0.5}, 0.8f);  // IoU 0.375 / 0.625 = 0.6 exactly
  EXPECT_EQ(VisionDetector::deduplicateObservations({a, c}, 0.6).size(), 2u);

  // A Latin first reading and a pinned kanji reading of the same box: the kanji one leads.
  const auto latin = obs("Tanaka", {0.1, 0.1, 0.3, 0.05}, 0.9f);
  const auto kanji = obs("田中太", {0.1, 0.1, 0.3, 0.05}, 0.6f);
  auto pairs = VisionDetector::pairReadings({latin}, {kanji});
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first.top(), "田中太");
  ASSERT_TRUE(pairs[0].second.has_value());
  EXPECT_EQ(pairs[0].second->top(), "Tanaka");
  // A pinned line elsewhere is a block of its own; reading order is top to bottom, and a line
  // sitting slightly higher but on the same line comes after its left neighbour.
  const auto left = obs("left", {0.1, 0.502, 0.2, 0.05}, 0.9f);
  const auto right = obs("right", {0.5, 0.5, 0.2, 0.05}, 0.9f);
  pairs = VisionDetector::pairReadings({right, left}, {obs("alone", {0.1, 0.2, 0.2, 0.05}, 0.9f)});
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].first.top(), "alone");
  EXPECT_EQ(pairs[1].first.top(), "left");
  EXPECT_EQ(pairs[2].first.top(), "right");
}

TEST(ReadingPass, PinnedListsAndCustomWords) {
  VisionServices services;
  services.supportedLanguages = {"en-US", "ja-JP", "zh-Hant", "fr-FR", "ko-KR"};
  services.preferredLanguages = std::vector<std::string>{"en-US"};
  const VisionDetector vision("VisionDetector", services);
  EXPECT_EQ(vision.pinnedLanguageLists({{"en-US", "ja-JP"}}, {}), (std::vector<Pass>{{"ja-JP", "en-US"}}));
  EXPECT_EQ(vision.pinnedLanguageLists({{"zh-Hant", "en-US"}}, {}), (std::vector<Pass>{{"zh-Hant", "en-US"}}));
  EXPECT_TRUE(vision.pinnedLanguageLists({{"en-US", "fr-FR"}}, {}).empty());
  EXPECT_EQ(VisionDetector::customWords().size(), 61u);
  EXPECT_EQ(VisionDetector::customWords().front(), "@");
  EXPECT_EQ(VisionDetector::customWords().back(), "REFERENCE");
}

TEST(Assembly, NormalisedFormStraightensQuotes) {
  EXPECT_EQ(VisionDetector::normalisedForm("O\u2019Brien \u201Cx\u201D"), "O'Brien \"x\"");
}

class FakeRecognizer final : public platform::TextRecognizer {
public:
  std::function<platform::RecognitionResult(const platform::Image&, const platform::RecognitionRequest&)> answer;
  mutable std::mutex lock;
  mutable std::vector<std::pair<int, int>> sizes;
  platform::RecognitionResult recognize(const platform::Image& image,
                                        const platform::RecognitionRequest& r) const override {
    {
      std::lock_guard g(lock);
      sizes.emplace_back(image.width(), image.height());
    }
    return answer(image, r);
  }
  std::vector<std::string> supportedLanguages() const override { return {"en-US"}; }
};

class FailingFaces final : public platform::FaceDetector {
public:
  std::vector<platform::FoundFace> faces(const platform::Image&) const override {
    throw platform::VisionError("cascade broken");
  }
};

platform::RecognizedLine line(const std::string& text, platform::PixelBox box, float confidence) {
  platform::RecognizedLine l;
  l.text = text;
  l.candidates = {text};
  l.box = box;
  l.confidence = confidence;
  return l;
}

VisionServices fakeServices(std::shared_ptr<FakeRecognizer> recognizer) {
  VisionServices s;
  s.recognizer = recognizer;
  s.supportedLanguages = {"en-US"};
  s.preferredLanguages = std::vector<std::string>{"en-US"};
  return s;
}

EngineConfiguration englishConfiguration() {
  EngineConfiguration c = EngineConfiguration::defaultConfiguration();
  c.recognitionLanguageOverride = std::vector<std::string>{"en-US"};
  return c;
}

// Each pass read a second time with the recogniser's dictionary as its corrected reading.
EngineConfiguration twoReadingsConfiguration() {
  EngineConfiguration c = englishConfiguration();
  c.correctedReadingOfItsOwn = true;
  return c;
}

TEST(ReadingPass, AllPassesFailingMakesRecognitionUnavailable) {
  auto recognizer = std::make_shared<FakeRecognizer>();
  recognizer->answer = [](const auto&, const auto&) -> platform::RecognitionResult {
    throw platform::RecognitionError("language data missing");
  };
  VisionDetector vision("VisionDetector", fakeServices(recognizer));
  const PageImage page(100, 100, platform::Image::Format::rgba8);
  try {
    vision.runVisionRequests(page, englishConfiguration());
    FAIL();
  } catch (const TextRecognitionUnavailable& e) {
    EXPECT_EQ(e.underlying, "language data missing");
  }
}

// Records what is logged, for the tests that look at which failures are reported.
class CapturingSink final : public platform::LogSink {
public:
  void write(const platform::LogRecord& record) override {
    std::lock_guard g(lock);
    records.push_back(record);
  }
  bool saw(const std::string& category, const std::string& text) {
    std::lock_guard g(lock);
    return std::any_of(records.begin(), records.end(), [&](const platform::LogRecord& r) {
      return r.category == category && r.message.find(text) != std::string::npos;
    });
  }
  std::mutex lock;
  std::vector<platform::LogRecord> records;
};

struct CapturedLog {
  CapturedLog(platform::LogLevel level = platform::LogLevel::error)
      : sink(std::make_shared<CapturingSink>()),
        previous(platform::Log::setSink(sink)),
        threshold(platform::Log::threshold()) {
    platform::Log::setThreshold(level);
  }
  ~CapturedLog() {
    platform::Log::setSink(previous);
    platform::Log::setThreshold(threshold);
  }
  std::shared_ptr<CapturingSink> sink;
  std::shared_ptr<platform::LogSink> previous;
  platform::LogLevel threshold;
};

// A face search that cannot run, or no face detector at all, is logged and leaves the faces out;
// the text of the page was read, so it is no failed read.
TEST(ReadingPass, PictureSearchesThatCannotRunAreNoFailedReads) {
  auto recognizer = std::make_shared<FakeRecognizer>();
  recognizer->answer = [](const auto&, const auto&) { return platform::RecognitionResult{}; };
  auto services = fakeServices(recognizer);
  services.faces = std::make_shared<FailingFaces>();
  VisionDetector vision("VisionDetector", services);
  const PageImage page(100, 100, platform::Image::Format::rgba8);
  CapturedLog log;
  const auto out = vision.runVisionRequests(page, englishConfiguration());
  EXPECT_EQ(out.ocrResult.failedReads, 0);
  EXPECT_TRUE(out.ocrResult.textBlocks.empty());
  EXPECT_TRUE(log.sink->saw("VisionDetector", "Face/barcode/text-rectangle requests failed"));
  // Without any face detector the search is missing too; the engine reports a fully read page.
  services.faces = nullptr;
  MurkveilEngine engine(englishConfiguration(), MurkveilEngine::defaultTier1Detectors(englishConfiguration()), nullptr,
                        std::make_shared<VisionDetector>("VisionDetector", services));
  const auto analysis = engine.analyzeWithRegions(PageImage(1600, 1000, platform::Image::Format::rgba8),
                                                  AnalysisOptions::defaultOptions());
  EXPECT_EQ(analysis.failedReads, 0);
  EXPECT_EQ(engine.lastReadFailures(), 0);
}

// Each language pass is read once, without the recogniser's dictionary and language model, and
// that reading is both the page's text and its corrected text; asked to, a pass is read twice,
// without and with them, the second reading being the corrected text.
TEST(ReadingPass, EachPassIsReadWithAndWithoutCorrection) {
  for (const bool twice : {false, true}) {
    SCOPED_TRACE(twice ? "two readings" : "one reading");
    auto recognizer = std::make_shared<FakeRecognizer>();
    std::mutex lock;
    std::vector<bool> corrections;
    recognizer->answer = [&](const auto&, const platform::RecognitionRequest& r) {
      {
        std::lock_guard g(lock);
        corrections.push_back(r.languageCorrection);
      }
      platform::RecognitionResult result;
      result.lines.push_back(
          line(r.languageCorrection ? "Account 10 Jansen" : "Account 1O Jansen", {100, 600, 800, 40}, 0.9f));
      return result;
    };
    const VisionDetector vision("VisionDetector", fakeServices(recognizer));
    const auto out = vision.runVisionRequests(PageImage(1600, 1000, platform::Image::Format::rgba8),
                                              twice ? twoReadingsConfiguration() : englishConfiguration());
    std::sort(corrections.begin(), corrections.end());
    EXPECT_EQ(corrections, twice ? (std::vector<bool>{false, true}) : (std::vector<bool>{false}));
    EXPECT_EQ(out.ocrResult.fullText, "Account 1O Jansen");
    EXPECT_EQ(out.ocrResult.correctedFullText, twice ? "Account 10 Jansen" : "Account 1O Jansen");
    ASSERT_EQ(out.ocrResult.correctedTextBlocks.size(), 1u);
    EXPECT_EQ(out.ocrResult.failedReads, 0);
  }
}

// A page is read in the other three directions when its upright reading shows text that may run
// another way; a solid fill, read as a line of weak letters, is no such sign where the caller names
// it, and a direction the caller knows the text to run is read whatever the upright reading shows.
TEST(ReadingPass, KnownFillsAndDirectionsDecideTheTurnedReadings) {
  const platform::PixelBox fill{200, 200, 300, 50};
  const Rect fillUnits{200.0 / 1600, 200.0 / 1000, 300.0 / 1600, 50.0 / 1000};
  struct Case {
    const char* name;
    KnownLayout layout;
    int readings;                  // of each reading of the pass, upright included
    bool quarterTurnRead = false;  // one of them a page turned on its side
  };
  const std::vector<Case> cases = {
      {"nothing known", {}, 4, true},
      {"the fill named", {{}, {fillUnits}, {}}, 1},
      {"another fill named", {{}, {{0.6, 0.6, 0.1, 0.05}}, {}}, 4, true},
      {"the fill and a known direction", {{3}, {fillUnits}, {}}, 2, true},
      {"the fill and a known half turn", {{2}, {fillUnits}, {}}, 2},
  };
  for (const auto& [c, twice] : std::vector<std::pair<Case, bool>>{{cases[0], false},
                                                                   {cases[1], false},
                                                                   {cases[2], false},
                                                                   {cases[3], false},
                                                                   {cases[4], false},
                                                                   {cases[0], true},
                                                                   {cases[1], true},
                                                                   {cases[2], true},
                                                                   {cases[3], true},
                                                                   {cases[4], true}}) {
    SCOPED_TRACE(std::string(c.name) + (twice ? ", two readings" : ", one reading"));
    auto recognizer = std::make_shared<FakeRecognizer>();
    std::mutex lock;
    int raw = 0, corrected = 0;
    bool sideways = false;
    recognizer->answer = [&](const platform::Image& image, const platform::RecognitionRequest& r) {
      // Only the page as given (its first pixel dark) holds the two lines.
      const bool upright = image.width() == 1600 && image.row(0)[0] < 128;
      {
        std::lock_guard g(lock);
        ++(r.languageCorrection ? corrected : raw);
        sideways = sideways || image.width() == 1000;
      }
      platform::RecognitionResult result;
      if (upright) {
        result.lines.push_back(line("Account Jansen", {100, 600, 800, 40}, 0.9f));
        result.lines.push_back(line("IIIIIIII", fill, 0.3f));
      }
      return result;
    };
    PageImage page(1600, 1000, platform::Image::Format::rgba8);
    page.fill(255, 255, 255);
    std::fill_n(page.row(0), 3, std::uint8_t{0});
    const VisionDetector vision("VisionDetector", fakeServices(recognizer));
    const auto out =
        vision.runVisionRequests(page, twice ? twoReadingsConfiguration() : englishConfiguration(), false, c.layout);
    EXPECT_EQ(raw, c.readings);
    EXPECT_EQ(corrected, twice ? c.readings : 0);
    EXPECT_EQ(sideways, c.quarterTurnRead);
    EXPECT_EQ(out.ocrResult.failedReads, 0);
  }
}

// The two readings of a pass are independent and run side by side: the raw reading here goes
// on only once the corrected one has begun (it would wait out its bound were they read one after
// the other), and the results are the same as read in turn.
TEST(ReadingPass, TheTwoReadingsOfAPassRunSideBySide) {
  auto recognizer = std::make_shared<FakeRecognizer>();
  std::mutex lock;
  std::condition_variable changed;
  bool correctedBegun = false, sawCorrectedBegin = false;
  recognizer->answer = [&](const auto&, const platform::RecognitionRequest& r) {
    if (r.languageCorrection) {
      std::lock_guard g(lock);
      correctedBegun = true;
      changed.notify_all();
    } else {
      std::unique_lock g(lock);
      sawCorrectedBegin = changed.wait_for(g, std::chrono::seconds(60), [&] { return correctedBegun; });
    }
    platform::RecognitionResult result;
    result.lines.push_back(
        line(r.languageCorrection ? "Account 10 Jansen" : "Account 1O Jansen", {100, 600, 800, 40}, 0.9f));
    return result;
  };
  const VisionDetector vision("VisionDetector", fakeServices(recognizer));
  const auto out =
      vision.runVisionRequests(PageImage(1600, 1000, platform::Image::Format::rgba8), twoReadingsConfiguration());
  EXPECT_TRUE(sawCorrectedBegin);
  EXPECT_EQ(out.ocrResult.fullText, "Account 1O Jansen");
  EXPECT_EQ(out.ocrResult.correctedFullText, "Account 10 Jansen");
  EXPECT_EQ(out.ocrResult.failedReads, 0);
}

// The directions of a corrected reading run side by side on a free worker of the corrected
// readings (a page read alone leaves one free) and merge in the order asked for, whichever ended
// first: here the page turned right is read only once the page upside down has been read, and the
// page reads as when its directions end in turn.
TEST(ReadingPass, TheCorrectedReadingsDirectionsRunSideBySide) {
  struct Read {
    std::string raw, corrected;
    bool sawBeside = false;
  };
  const auto readPage = [](bool rightWaitsForDown) {
    auto recognizer = std::make_shared<FakeRecognizer>();
    std::mutex lock;
    std::condition_variable changed;
    bool downDone = false;
    Read out;
    recognizer->answer = [&](const platform::Image& image, const platform::RecognitionRequest& r) {
      const int w = image.width(), h = image.height();
      const auto dark = [&](int x, int y) { return image.row(y)[4 * x] < 128; };
      const int turns = w == 1600 ? (dark(0, 0) ? 0 : 2) : (dark(0, h - 1) ? 1 : 3);
      if (r.languageCorrection && turns == 1 && rightWaitsForDown) {
        std::unique_lock g(lock);
        out.sawBeside = changed.wait_for(g, std::chrono::seconds(60), [&] { return downDone; });
      }
      platform::RecognitionResult result;
      if (turns == 0) {
        result.lines.push_back(line("Account Jansen", {100, 600, 800, 40}, 0.9f));
        result.lines.push_back(line("qxzvkqq", {100, 100, 300, 40}, 0.2f));
      } else {
        const std::string word = (r.languageCorrection ? "Corrected" : "Raw") + std::to_string(turns);
        result.lines.push_back(line(word, {50.0 + 200 * turns, 300, 120, 30}, 0.95f));
      }
      if (r.languageCorrection && turns == 2) {
        std::lock_guard g(lock);
        downDone = true;
        changed.notify_all();
      }
      return result;
    };
    PageImage page(1600, 1000, platform::Image::Format::rgba8);
    page.fill(255, 255, 255);
    std::fill_n(page.row(0), 3, std::uint8_t{0});
    const VisionDetector vision("VisionDetector", fakeServices(recognizer));
    const auto read = vision.runVisionRequests(page, twoReadingsConfiguration());
    out.raw = read.ocrResult.fullText;
    out.corrected = read.ocrResult.correctedFullText;
    return out;
  };
  const Read inTurn = readPage(false);
  const Read besideEachOther = readPage(true);
  EXPECT_TRUE(besideEachOther.sawBeside);
  EXPECT_EQ(besideEachOther.raw, inTurn.raw);
  EXPECT_EQ(besideEachOther.corrected, inTurn.corrected);
  for (const char* word : {"Corrected1", "Corrected2", "Corrected3"})
    EXPECT_NE(inTurn.corrected.find(word), std::string::npos) << word << " in " << inTurn.corrected;
}

// A raw reading that fails is one failed pass, whatever the corrected reading beside it gave:
// the page is then read by no pass at all.
TEST(ReadingPass, FailedRawReadingFailsThePass) {
  auto recognizer = std::make_shared<FakeRecognizer>();
  recognizer->answer = [](const auto&, const platform::RecognitionRequest& r) {
    if (!r.languageCorrection) throw platform::RecognitionError("engine said no");
    platform::RecognitionResult result;
    result.lines.push_back(line("Jan Jansen lives here", {100, 600, 800, 40}, 0.9f));
    return result;
  };
  const VisionDetector vision("VisionDetector", fakeServices(recognizer));
  EXPECT_THROW(vision.runVisionRequests(PageImage(1600, 1000, platform::Image::Format::rgba8), englishConfiguration()),
               TextRecognitionUnavailable);
}

// A corrected reading that fails is one failed pass; the raw reading made before it still reads
// the page.
TEST(ReadingPass, FailedCorrectedReadingKeepsTheRawOne) {
  auto recognizer = std::make_shared<FakeRecognizer>();
  recognizer->answer = [](const auto&, const platform::RecognitionRequest& r) {
    if (r.languageCorrection) throw platform::RecognitionError("dictionary missing");
    platform::RecognitionResult result;
    result.lines.push_back(line("Jan Jansen lives here", {100, 600, 800, 40}, 0.9f));
    return result;
  };
  const VisionDetector vision("VisionDetector", fakeServices(recognizer));
  const auto out =
      vision.runVisionRequests(PageImage(1600, 1000, platform::Image::Format::rgba8), twoReadingsConfiguration());
  EXPECT_EQ(out.ocrResult.failedReads, 1);
  EXPECT_EQ(out.ocrResult.fullText, "Jan Jansen lives here");
  EXPECT_TRUE(out.ocrResult.correctedTextBlocks.empty());
}

// Glyph boxes under a confident line and three more on a line nobody read. The second coverage
// pass asks the corrected reading: when it reads the line differently, the line's glyphs are not
// accounted for either.
class GlyphsOnTwoLines final : public platform::GlyphBoxDetector {
public:
  std::vector<std::vector<platform::PixelBox>> lines(const platform::Image&) const override {
    std::vector<platform::PixelBox> read;
    for (int i = 0; i < 8; ++i) read.push_back({110.0 + i * 90, 605, 60, 30});
    return {read, {{100, 300, 20, 30}, {125, 300, 20, 30}, {150, 300, 20, 30}}};
  }
};

TEST(ReadingPass, DisagreeingReadingsLeaveALineUnread) {
  for (const bool disagree : {false, true}) {
    auto recognizer = std::make_shared<FakeRecognizer>();
    recognizer->answer = [disagree](const auto&, const platform::RecognitionRequest& r) {
      platform::RecognitionResult result;
      result.lines.push_back(
          line(r.languageCorrection && disagree ? "AB12 3458" : "AB12 3456", {100, 600, 800, 40}, 0.9f));
      return result;
    };
    auto services = fakeServices(recognizer);
    services.glyphs = std::make_shared<GlyphsOnTwoLines>();
    const VisionDetector vision("VisionDetector", services);
    const auto out =
        vision.runVisionRequests(PageImage(1600, 1000, platform::Image::Format::rgba8), twoReadingsConfiguration());
    EXPECT_EQ(out.ocrResult.unreadLines.size(), disagree ? 2u : 1u) << disagree;
  }
}

// Every picture search, answering with one thing found or failing, as a case asks.
class FakePictures final : public platform::FaceDetector,
                           public platform::BarcodeReader,
                           public platform::GlyphBoxDetector,
                           public platform::PersonDetector {
public:
  explicit FakePictures(bool broken) : broken_(broken) {}
  std::vector<platform::FoundFace> faces(const platform::Image&) const override {
    check("faces");
    return {{{100, 100, 200, 200}, 0.9f}};
  }
  std::vector<platform::FoundCode> codes(const platform::Image&) const override {
    check("codes");
    platform::FoundCode code;
    code.box = {600, 100, 150, 150};
    code.isQRCode = true;
    code.payload = "https://example.com/patient/1";
    return {code};
  }
  std::vector<std::vector<platform::PixelBox>> lines(const platform::Image&) const override {
    check("glyphs");
    return {{{100, 400, 20, 30}, {125, 400, 20, 30}, {150, 400, 20, 30}}};
  }
  std::optional<platform::PixelBox> people(const platform::Image&) const override {
    check("people");
    return platform::PixelBox{900, 300, 400, 600};
  }

private:
  void check(const char* what) const {
    if (broken_) throw platform::VisionError(std::string(what) + " search broken");
  }
  bool broken_;
};

struct PictureFailureCase {
  const char* name;
  bool facesBroken, codesBroken, glyphsBroken, peopleBroken;
  bool noFaceDetector;
  bool lookForPeople;
};

class PictureFailures : public ::testing::TestWithParam<PictureFailureCase> {};

// The searches run beside the text reading; one that cannot run leaves only its own findings out
// (and, for the glyph search, the unread lines) and is no failed read of the page's text; what
// the others found is kept. Only the people search fails without a log line.
TEST_P(PictureFailures, EachSearchThatCannotRunLeavesOnlyItsOwnFindingsOut) {
  const auto& c = GetParam();
  auto recognizer = std::make_shared<FakeRecognizer>();
  recognizer->answer = [](const auto&, const auto&) {
    platform::RecognitionResult result;
    result.lines.push_back(line("Jan Jansen lives here", {100, 600, 800, 40}, 0.9f));
    return result;
  };
  auto working = std::make_shared<FakePictures>(false);
  auto broken = std::make_shared<FakePictures>(true);
  auto services = fakeServices(recognizer);
  services.faces = c.noFaceDetector ? nullptr : (c.facesBroken ? broken : working);
  services.barcodes = c.codesBroken ? broken : working;
  services.glyphs = c.glyphsBroken ? broken : working;
  services.people = c.peopleBroken ? broken : working;
  const VisionDetector vision("VisionDetector", services);
  const PageImage page(1600, 1000, platform::Image::Format::rgba8);
  CapturedLog log;
  const auto out = vision.runVisionRequests(page, englishConfiguration(), c.lookForPeople);

  EXPECT_EQ(out.ocrResult.failedReads, 0);
  const bool logged = c.facesBroken || c.noFaceDetector || c.codesBroken || c.glyphsBroken;
  EXPECT_EQ(log.sink->saw("VisionDetector", "Face/barcode/text-rectangle requests failed"), logged);
  EXPECT_EQ(out.ocrResult.fullText, "Jan Jansen lives here");
  auto count = [&](const std::string& detector) {
    return std::count_if(out.detections.begin(), out.detections.end(),
                         [&](const DetectionResult& d) { return d.detectorID() == detector; });
  };
  const bool facesRan = !c.noFaceDetector && !c.facesBroken;
  EXPECT_EQ(count("VisionDetector.face"), facesRan ? 1 : 0);
  EXPECT_EQ(count("VisionDetector.barcode"), c.codesBroken ? 0 : 1);
  EXPECT_EQ(count("VisionDetector.person_segmentation"), c.lookForPeople && !c.peopleBroken ? 1 : 0);
  // The three glyphs lie outside every read line: an unread line only when the glyph search ran.
  EXPECT_EQ(out.ocrResult.unreadLines.size(), c.glyphsBroken ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureFailures,
    ::testing::Values(PictureFailureCase{"none", false, false, false, false, false, true},
                      PictureFailureCase{"faces", true, false, false, false, false, true},
                      PictureFailureCase{"noFaceDetector", false, false, false, false, true, true},
                      PictureFailureCase{"codes", false, true, false, false, false, true},
                      PictureFailureCase{"glyphs", false, false, true, false, false, true},
                      PictureFailureCase{"people", false, false, false, true, false, true},
                      PictureFailureCase{"peopleNotAskedFor", false, false, false, true, false, false},
                      PictureFailureCase{"all", true, true, true, true, false, true},
                      PictureFailureCase{"allButPeopleNotAskedFor", true, true, true, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Faces found where the page holds read lines: a title or running text.
class FacesAt final : public platform::FaceDetector {
public:
  explicit FacesAt(std::vector<platform::PixelBox> boxes) : boxes_(std::move(boxes)) {}
  std::vector<platform::FoundFace> faces(const platform::Image&) const override {
    std::vector<platform::FoundFace> out;
    for (const auto& b : boxes_) out.push_back({b, 0.8f});
    return out;
  }

private:
  std::vector<platform::PixelBox> boxes_;
};

// A "face" over a page title or over lines of running text is no face; one where nothing was read
// is kept, as on a page with a picture.
TEST(PictureFindings, AFaceOverReadLinesIsText) {
  auto recognizer = std::make_shared<FakeRecognizer>();
  recognizer->answer = [](const auto&, const auto&) {
    platform::RecognitionResult result;
    result.lines.push_back(line("Annual Report of the Board", {100, 80, 1400, 70}, 0.9f));
    result.lines.push_back(line("The board met four times during the year and", {100, 300, 1400, 30}, 0.9f));
    result.lines.push_back(line("discussed the accounts with the auditors.", {100, 340, 1400, 30}, 0.9f));
    return result;
  };
  auto services = fakeServices(recognizer);
  services.faces = std::make_shared<FacesAt>(
      std::vector<platform::PixelBox>{{400, 60, 120, 110}, {700, 290, 90, 90}, {200, 600, 200, 220}});
  const VisionDetector vision("VisionDetector", services);
  const auto out =
      vision.runVisionRequests(PageImage(1600, 1000, platform::Image::Format::rgba8), englishConfiguration());
  std::vector<DetectionResult> faces;
  for (const auto& d : out.detections)
    if (d.category() == PIICategory::face) faces.push_back(d);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_NEAR(faces[0].bounds().y, 0.6, 1e-6);
}

// A "face" over the closing lines of a text-only letter: the short lines fill less than a fifth of
// its box, but two of them lie in it whole, as no face in a picture holds them. A face that only
// one read line crosses at its edge stays a face.
TEST(PictureFindings, AFaceOverTheClosingLinesOfALetterIsText) {
  auto recognizer = std::make_shared<FakeRecognizer>();
  recognizer->answer = [](const auto&, const auto&) {
    platform::RecognitionResult result;
    result.lines.push_back(line("Met vriendelijke groet,", {200, 1300, 360, 30}, 0.9f));
    result.lines.push_back(line("Johanna Kortekaas-Vermeulen", {200, 1398, 470, 30}, 0.9f));
    result.lines.push_back(line("teamleider vergunningen", {200, 1447, 330, 30}, 0.9f));
    result.lines.push_back(line("Zie ook de bijlage bij deze brief.", {200, 2000, 520, 30}, 0.9f));
    return result;
  };
  auto services = fakeServices(recognizer);
  services.faces =
      std::make_shared<FacesAt>(std::vector<platform::PixelBox>{{190, 1240, 482, 482}, {600, 1800, 300, 300}});
  const VisionDetector vision("VisionDetector", services);
  const auto out =
      vision.runVisionRequests(PageImage(1654, 2339, platform::Image::Format::rgba8), englishConfiguration());
  std::vector<DetectionResult> faces;
  for (const auto& d : out.detections)
    if (d.category() == PIICategory::face) faces.push_back(d);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_NEAR(faces[0].bounds().y, 1800.0 / 2339, 1e-6);
}

// The people search's box over the title and abstract of a text-only article is text, and over its
// last lines and the blank paper under them; a person box over a photograph is kept, also where it
// runs up onto the column of text above the photograph.
TEST(PictureFindings, APersonBoxOverReadLinesIsText) {
  class PersonAt final : public platform::PersonDetector {
  public:
    explicit PersonAt(platform::PixelBox box) : box_(box) {}
    std::optional<platform::PixelBox> people(const platform::Image&) const override { return box_; }

  private:
    platform::PixelBox box_;
  };
  // A title over two lines, the authors, and the abstract's column below them; its page number.
  std::vector<platform::RecognizedLine> lines{
      line("Steering Small Robots with One Shared Signal", {150, 120, 1400, 60}, 0.9f),
      line("in Tightly Packed Assembly Work", {400, 200, 900, 60}, 0.9f),
      line("Mirela Dobos, Tamsin Oyelaran", {600, 300, 500, 30}, 0.9f), line("12", {830, 2100, 40, 30}, 0.9f)};
  for (double k = 0; k < 8; ++k)
    lines.push_back(line("We show how a group of small robots can be moved", {120, 420 + 40 * k, 680, 28}, 0.9f));
  auto recognizer = std::make_shared<FakeRecognizer>();
  recognizer->answer = [lines](const auto&, const auto&) {
    platform::RecognitionResult result;
    result.lines = lines;
    return result;
  };
  // White paper, print in the lines' boxes, and a photograph of mid greys below the abstract.
  PageImage page(1700, 2200, platform::Image::Format::gray8);
  auto paint = [&page](const platform::PixelBox& r, std::uint8_t level, int every) {
    for (int y = int(r.y); y < int(r.y + r.height); ++y)
      for (int x = int(r.x); x < int(r.x + r.width); ++x)
        if ((x + y) % every == 0) page.row(y)[x] = level;
  };
  paint({0, 0, 1700, 2200}, 255, 1);
  for (const auto& l : lines) paint(l.box, 20, 3);
  paint({150, 800, 600, 700}, 120, 1);
  struct Case {
    const char* what;
    platform::PixelBox person;
    bool kept;
  };
  const std::vector<Case> cases{
      {"over the title and the abstract", {250, 130, 250, 600}, false},
      {"over the abstract, a photograph and the foot of the page", {120, 420, 700, 1750}, true},
      {"over the last lines and the blank paper under them", {120, 560, 700, 200}, false},
      {"over a photograph", {200, 850, 400, 600}, true},
      {"over a photograph and the column above it", {120, 400, 700, 600}, true},
  };
  for (const auto& c : cases) {
    auto services = fakeServices(recognizer);
    services.people = std::make_shared<PersonAt>(c.person);
    const VisionDetector vision("VisionDetector", services);
    const auto out = vision.runVisionRequests(page, englishConfiguration());
    const auto people = std::count_if(out.detections.begin(), out.detections.end(), [](const DetectionResult& d) {
      return d.detectorID() == "VisionDetector.person_segmentation";
    });
    EXPECT_EQ(people, c.kept ? 1 : 0) << c.what;
  }
}

// No text could be read while the picture searches were running: the page fails as before, and
// the searches still running are waited for before their results go out of scope.
TEST(ReadingPass, UnavailableTextWhilePictureSearchesRun) {
  auto recognizer = std::make_shared<FakeRecognizer>();
  recognizer->answer = [](const auto&, const auto&) -> platform::RecognitionResult {
    throw platform::RecognitionError("language data missing");
  };
  auto services = fakeServices(recognizer);
  auto working = std::make_shared<FakePictures>(false);
  services.faces = working;
  services.barcodes = working;
  services.glyphs = working;
  services.people = working;
  const VisionDetector vision("VisionDetector", services);
  const PageImage page(400, 400, platform::Image::Format::rgba8);
  for (int run = 0; run < 20; ++run)
    EXPECT_THROW(vision.runVisionRequests(page, englishConfiguration()), TextRecognitionUnavailable);
}

class CountingPeople final : public platform::PersonDetector {
public:
  mutable std::atomic<int> calls{0};
  std::optional<platform::PixelBox> people(const platform::Image&) const override {
    ++calls;
    return platform::PixelBox{100, 100, 800, 600};  // large enough to count
  }
};

// The words of a page do not depend on the people search, so reading words alone skips it and
// still gives the regions a full reading gives.
TEST(ReadingPass, WordsAloneSkipThePeopleSearch) {
  auto recognizer = std::make_shared<FakeRecognizer>();
  recognizer->answer = [](const auto&, const auto&) {
    platform::RecognitionResult result;
    result.lines.push_back(line("Jan Jansen lives here", {100, 100, 800, 40}, 0.9f));
    return result;
  };
  auto services = fakeServices(recognizer);
  auto people = std::make_shared<CountingPeople>();
  services.people = people;
  auto vision = std::make_shared<VisionDetector>("VisionDetector", services);
  const PageImage page(1600, 1000, platform::Image::Format::rgba8);

  const auto full = vision->runVisionRequests(page, englishConfiguration());
  EXPECT_EQ(people->calls.load(), 1);
  const auto hasPerson = [](const VisionOutput& out) {
    return std::any_of(out.detections.begin(), out.detections.end(),
                       [](const DetectionResult& d) { return d.detectorID() == "VisionDetector.person_segmentation"; });
  };
  EXPECT_TRUE(hasPerson(full));
  const auto wordsOnly = vision->runVisionRequests(page, englishConfiguration(), false);
  EXPECT_EQ(people->calls.load(), 1);
  EXPECT_FALSE(hasPerson(wordsOnly));
  EXPECT_EQ(wordsOnly.ocrResult.failedReads, full.ocrResult.failedReads);

  MurkveilEngine engine(englishConfiguration(), MurkveilEngine::defaultTier1Detectors(englishConfiguration()), nullptr,
                        vision);
  const auto regions = engine.extractTextRegions(page, AnalysisOptions(0.0f, false, false));
  EXPECT_EQ(people->calls.load(), 1);
  const auto expected = MurkveilEngine::textRegions(full);
  ASSERT_EQ(regions.size(), expected.size());
  ASSERT_FALSE(regions.empty());
  for (std::size_t i = 0; i < regions.size(); ++i) {
    EXPECT_EQ(regions[i].text, expected[i].text);
    EXPECT_EQ(regions[i].bounds, expected[i].bounds);
  }
}

TEST(ReRead, CutOutMarginsAndEnlargement) {
  auto recognizer = std::make_shared<FakeRecognizer>();
  recognizer->answer = [](const platform::Image& image, const platform::RecognitionRequest& r) {
    platform::RecognitionResult result;
    if (r.singleBlock) {
      // One confident line in the middle of the cut-out, and one in its top margin.
      result.lines.push_back(
          line("123 456", {0, image.height() * 0.35, double(image.width()), image.height() * 0.3}, 0.8f));
      result.lines.push_back(line("noise", {0, 0, double(image.width()), image.height() * 0.1}, 0.9f));
    }
    return result;
  };
  VisionDetector vision("VisionDetector", fakeServices(recognizer));
  const PageImage page(1000, 1000, platform::Image::Format::rgba8);
  int failures = 0;
  // 200 × 20 pixels: 6-pixel margins all round, enlarged 96 / 20 = 4.8 times.
  const TextBlock weak("l23 456", "l23 456", {"alt"}, false, {}, {0.1, 0.1, 0.2, 0.02}, 0.3f);
  const auto read = vision.reRead(3, weak, page, englishConfiguration(), false, failures);
  ASSERT_TRUE(read.has_value());
  ASSERT_FALSE(recognizer->sizes.empty());
  EXPECT_EQ(recognizer->sizes.back(), std::make_pair(int(4.8 * 212), int(4.8 * 32)));
  EXPECT_EQ(read->index, 3);
  EXPECT_EQ(read->block.text(), "123 456");
  EXPECT_FLOAT_EQ(read->block.confidence(), 0.8f);
  EXPECT_EQ(read->block.alternativeCandidates(), (std::vector<std::string>{"l23 456", "alt"}));
  EXPECT_EQ(read->block.bounds(), weak.bounds());
  ASSERT_TRUE(read->reading.has_value());
  EXPECT_NEAR(read->reading->crop.x, 0.094, 1e-9);
  // 600 × 20: 12-pixel margins left and right, 6 above and below; the width cap decides.
  const TextBlock wide("x", "x", {}, false, {}, {0.1, 0.1, 0.6, 0.02}, 0.3f);
  ASSERT_TRUE(vision.reRead(4, wide, page, englishConfiguration(), false, failures).has_value());
  EXPECT_EQ(recognizer->sizes.back(), std::make_pair(int(1024.0 / 624 * 624), int(1024.0 / 624 * 32)));
  // Not better than the old reading: refused.
  const TextBlock confident("x", "x", {}, false, {}, {0.1, 0.1, 0.2, 0.02}, 0.8f);
  EXPECT_FALSE(vision.reRead(5, confident, page, englishConfiguration(), false, failures).has_value());
  EXPECT_EQ(failures, 0);
}

// A page whose many unread lines are read along a few at a time: every area's ink is judged
// first, so a rule past the areas read (the double rule over an index's heading) is named no
// text, never left counted as a line that could not be read.
TEST(ReadAlong, InkThatIsNoTextIsNamedPastTheAreasRead) {
  auto recognizer = std::make_shared<FakeRecognizer>();
  recognizer->answer = [](const platform::Image&, const platform::RecognitionRequest&) {
    return platform::RecognitionResult{};
  };
  VisionDetector vision("VisionDetector", fakeServices(recognizer));
  const int W = 2000, H = 3000;
  platform::Image image(W, H, platform::Image::Format::rgbx8);
  image.fill(255, 255, 255);
  std::vector<UnreadLine> lines;
  std::vector<Rect> glyphs;
  auto unit = [&](int x, int y, int w, int h) {
    return Rect{double(x) / W, double(y) / H, double(w) / W, double(h) / H};
  };
  // Fourteen lines of letter-like glyphs (20 × 30 pixels, their ink a stroke down the middle) far
  // apart, then the rule: two long bars.
  for (int k = 0; k < 14; ++k) {
    const int y = 100 + 180 * k;
    UnreadLine line;
    for (int i = 0; i < 4; ++i) {
      const int x = 100 + 26 * i;
      image.fillRect(x + 6, y, 8, 30, 0, 0, 0);
      glyphs.push_back(unit(x, y, 20, 30));
    }
    line.runs.push_back(unit(100, y, 98, 30));
    lines.push_back(line);
  }
  const int y = 2800;
  image.fillRect(100, y, 300, 8, 0, 0, 0);
  image.fillRect(100, y + 14, 300, 2, 0, 0, 0);
  glyphs.push_back(unit(100, y, 300, 8));
  glyphs.push_back(unit(100, y + 14, 300, 2));
  lines.push_back(UnreadLine{{unit(100, y, 300, 16)}, {}});
  const auto along = vision.readAlong(lines, glyphs, PageImage(image), englishConfiguration());
  EXPECT_EQ(along.notText, (std::vector<std::size_t>{14}));
  EXPECT_TRUE(along.readLines.empty());
  // Only a few areas that look like text are read: both ways along their direction each.
  EXPECT_EQ(recognizer->sizes.size(), 2 * 12u);
}

TEST(MultiScale, WeakBlocksAreReReadAndMerged) {
  auto recognizer = std::make_shared<FakeRecognizer>();
  recognizer->answer = [](const platform::Image& image, const platform::RecognitionRequest& r) {
    platform::RecognitionResult result;
    if (r.singleBlock)
      result.lines.push_back(
          line("GB82 WEST", {0, image.height() * 0.3, double(image.width()), image.height() * 0.4}, 0.9f));
    return result;
  };
  MurkveilEngine engine(englishConfiguration(), MurkveilEngine::defaultTier1Detectors(englishConfiguration()), nullptr,
                        std::make_shared<VisionDetector>("VisionDetector", fakeServices(recognizer)));
  std::vector<TextBlock> blocks = {TextBlock("GB8Z WE5T", "GB8Z WE5T", {}, false, {}, {0.1, 0.1, 0.3, 0.03}, 0.49f),
                                   TextBlock("half", "half", {}, false, {}, {0.1, 0.2, 0.3, 0.03}, 0.5f),
                                   TextBlock("zero", "zero", {}, false, {}, {0.1, 0.3, 0.3, 0.03}, 0.0f)};
  const VisionOutput first{
      OCRResult(blocks, "GB8Z WE5T\nhalf\nzero", "GB8Z WE5T\nhalf\nzero", {}, "", nullptr, {}, 2), {}, {}};
  const PageImage page(1000, 1000, platform::Image::Format::rgba8);
  const auto out = engine.multiScaleReOCR(first, page);
  EXPECT_EQ(recognizer->sizes.size(), 1u);  // only the 0.49 block
  ASSERT_EQ(out.ocrResult.textBlocks.size(), 3u);
  EXPECT_EQ(out.ocrResult.textBlocks[0].text(), "GB82 WEST");
  EXPECT_EQ(out.ocrResult.textBlocks[1].text(), "half");
  EXPECT_EQ(out.ocrResult.failedReads, 2);
  EXPECT_NE(out.ocrResult.fullText.find("GB82 WEST"), std::string::npos);
}

}  // namespace
}  // namespace calverin::detect
