#include "../Evidence/EvidenceTestSupport.h"

#include <calverin/kit/Pipeline/VerificationPass.h>
#include <calverin/detect/Detectors/VisionDetector.h>
#include <calverin/kit/Intake/RecognitionScheduler.h>
#include <calverin/platform/ImageFile.h>
#include <calverin/platform/vision/TextRecognizer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <sched.h>

namespace calverin::kit {
namespace verification_pass_test {
namespace {

using detect::Rect;
using Words = std::vector<VerificationPass::Recognised>;

ApprovedRegion region(std::string id, Rect bounds, std::optional<std::string> label = std::nullopt) {
  return ApprovedRegion(std::move(id), "person_name", bounds, std::nullopt, RegionSource::detector, std::move(label),
                        DecisionOrigin::reviewer, std::nullopt);
}

VerificationOutcome standard(const Words& words, const std::vector<ApprovedRegion>& regions) {
  return VerificationPass::evaluate(words, regions, 0.35, 0.2, 0.004);
}

TEST(VerificationPassTest, MatchKeyKeepsLettersAndDigitsOnly) {
  EXPECT_EQ(VerificationPass::matchKey("Person-12"), "person12");
  EXPECT_EQ(VerificationPass::matchKey(" \u2014 \u2022 ."), "");
  EXPECT_EQ(VerificationPass::matchKey("\u0420\u0430ul"), VerificationPass::matchKey("Paul"));
  Words words{{"b", {0.5, 0.2, 0.1, 0.1}}, {"c", {0.1, 0.3, 0.1, 0.1}}, {"a", {0.1, 0.2, 0.1, 0.1}}};
  VerificationPass::sortInReadingOrder(words);
  EXPECT_EQ(words[0].text, "a");
  EXPECT_EQ(words[1].text, "b");
  EXPECT_EQ(words[2].text, "c");
}

TEST(VerificationPassTest, EvaluationCases) {
  // Region 0.4..0.6 wide, 0.1 high: dilation min(0.004, 0.02) = 0.004 on every side.
  const Rect box{0.4, 0.5, 0.2, 0.1};
  const auto plain = region("plain", box);
  const auto labelled = region("label", box, "Person-12");
  struct Case {
    const char* name;
    Words words;
    ApprovedRegion region;
    bool passes;
  };
  // A word 0.1 wide spanning the dilated right edge at 0.604: inside fraction = (0.604 - x) / 0.1.
  const std::vector<Case> cases{
      {"no words", {}, plain, true},
      {"punctuation only", {{"\u2014", {0.45, 0.52, 0.05, 0.05}}, {"\u2022", {0.5, 0.52, 0.05, 0.05}}}, plain, true},
      {"readable word", {{"Jan", {0.45, 0.52, 0.05, 0.05}}}, plain, false},
      {"30 percent inside", {{"Jan", {0.574, 0.52, 0.1, 0.05}}}, plain, true},
      {"35 percent inside", {{"Jan", {0.5689, 0.52, 0.1, 0.05}}}, plain, false},
      {"empty box", {{"Jan", {0.45, 0.52, 0, 0.05}}}, plain, true},
      {"label as one word", {{"Person-12", {0.42, 0.52, 0.15, 0.05}}}, labelled, true},
      {"label in two pieces", {{"12", {0.5, 0.52, 0.05, 0.05}}, {"Person-", {0.42, 0.52, 0.07, 0.05}}}, labelled, true},
      {"label plus a letter",
       {{"Person-", {0.42, 0.52, 0.07, 0.05}}, {"12", {0.5, 0.52, 0.05, 0.05}}, {"x", {0.56, 0.52, 0.02, 0.05}}},
       labelled,
       false},
      {"label region without words", {}, labelled, true},
      {"label text in a plain region", {{"Person-12", {0.42, 0.52, 0.15, 0.05}}}, plain, false},
      // The margin takes in letters beside the fill along its line, never the line above or below
      // whose box only reaches into the margin: a word wholly off the fill across its text.
      {"the line above reaching into the margin", {{"er", {0.45, 0.4915, 0.05, 0.008}}}, plain, true},
      {"the line below reaching into the margin", {{"number", {0.45, 0.6005, 0.05, 0.008}}}, plain, true},
      {"a word half over the fill's top edge", {{"Jan", {0.45, 0.49, 0.05, 0.02}}}, plain, false},
      {"the line above read along a slight slant", {{"employees", {0.45, 0.4915, 0.05, 0.008}, 0, 354}}, plain, true},
      {"the line below read along a slight slant", {{"number", {0.45, 0.6005, 0.05, 0.008}, 0, 6}}, plain, true},
      {"a word beside the fill along a steep slant", {{"er", {0.45, 0.4915, 0.05, 0.008}, 0, 30}}, plain, false},
      {"a word half over the fill's top edge along a slight slant",
       {{"Jan", {0.45, 0.49, 0.05, 0.02}, 0, 354}},
       plain,
       false},
  };
  for (const Case& c : cases) {
    const auto outcome = standard(c.words, {c.region});
    EXPECT_EQ(outcome.isPassed(), c.passes) << c.name;
    if (!c.passes) {
      EXPECT_EQ(outcome.regions, (std::vector<FailedRegionRef>{{c.region.id, "person_name"}})) << c.name;
    }
  }
  EXPECT_TRUE(standard({{"Jan", {0.1, 0.1, 0.1, 0.1}}}, {}).isPassed());
}

// A recogniser that gives fixed words, or fails a number of times first.
class FakeRecognizer final : public platform::TextRecognizer {
public:
  FakeRecognizer(int failures, std::vector<platform::RecognizedLine> lines)
      : failures_(failures), lines_(std::move(lines)) {}
  platform::RecognitionResult recognize(const platform::Image&,
                                        const platform::RecognitionRequest& request) const override {
    lastLanguages = request.languages;
    lastRequest = request;
    ++calls;
    if (calls <= failures_) throw platform::RecognitionError("engine said no");
    return {lines_};
  }
  std::vector<std::string> supportedLanguages() const override { return {"en"}; }
  mutable std::atomic<int> calls{0};
  mutable std::vector<std::string> lastLanguages;
  mutable platform::RecognitionRequest lastRequest;

private:
  int failures_;
  std::vector<platform::RecognizedLine> lines_;
};

TEST(VerificationPassTest, RetriesWithGrowingWaitsThenReportsTheErrorType) {
  RecognitionScheduler scheduler(1);
  auto failing = std::make_shared<FakeRecognizer>(100, std::vector<platform::RecognizedLine>{});
  VerificationPass pass(scheduler, 2, 0.35, 0.2, 0.004, failing);
  std::vector<long> waits;
  pass.sleep = [&](std::chrono::milliseconds ms) { waits.push_back(static_cast<long>(ms.count())); };
  const platform::Image page(20, 20, platform::Image::Format::rgbx8);
  const std::vector<ApprovedRegion> regions{region("a", {0.1, 0.1, 0.2, 0.2})};
  const auto record = pass.verify(page, regions, {});
  EXPECT_EQ(record.outcome, VerificationOutcome::notRun("calverin::platform::RecognitionError"));
  EXPECT_EQ(record.checkedRegionCount, 1);
  EXPECT_TRUE(record.recognitionLanguages.empty());
  EXPECT_EQ(record.scope, VerificationScope::standard());
  EXPECT_EQ(failing->calls, 3);
  EXPECT_EQ(waits, (std::vector<long>{200, 400}));
  EXPECT_EQ(scheduler.activeCount(), 0);
  EXPECT_EQ(scheduler.runs(), 3);

  auto once = std::make_shared<FakeRecognizer>(1, std::vector<platform::RecognizedLine>{});
  VerificationPass noRetry(scheduler, 0, 0.35, 0.2, 0.004, once);
  waits.clear();
  noRetry.sleep = [&](std::chrono::milliseconds ms) { waits.push_back(static_cast<long>(ms.count())); };
  EXPECT_EQ(noRetry.verify(page, regions, {"nl"}).outcome.kind, VerificationOutcome::Kind::notRun);
  EXPECT_TRUE(waits.empty());
  EXPECT_EQ(once->calls, 1);

  // A failure then a clean page passes on the second attempt.
  auto flaky = std::make_shared<FakeRecognizer>(1, std::vector<platform::RecognizedLine>{});
  VerificationPass retrying(scheduler, 2, 0.35, 0.2, 0.004, flaky);
  retrying.sleep = [](std::chrono::milliseconds) {};
  const auto passed = retrying.verify(page, {}, {"en", "nl"});
  EXPECT_TRUE(passed.outcome.isPassed());
  EXPECT_EQ(passed.checkedRegionCount, 0);
  EXPECT_EQ(passed.recognitionLanguages, (std::vector<std::string>{"en", "nl"}));
  EXPECT_EQ(flaky->lastLanguages, (std::vector<std::string>{"en", "nl"}));
}

TEST(VerificationPassTest, WordsSplitAtSpacesWithTheirOwnBoxes) {
  platform::RecognizedLine line;
  line.text = "Jan  d\u00E9 Vries";
  line.box = {10, 20, 90, 10};
  line.confidence = 0.9f;  // read the right way round
  for (int i = 0; i < 13; ++i) line.characterBoxes.push_back({10.0 + 7.5 * i, 20, 7.5, 10});
  RecognitionScheduler scheduler(1);
  VerificationPass pass(scheduler, 2, 0.35, 0.2, 0.004, std::make_shared<FakeRecognizer>(0, std::vector{line}));
  const platform::Image page(100, 100, platform::Image::Format::rgbx8);
  const auto words = pass.recognise(page, {});
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].text, "Jan");
  EXPECT_EQ(words[1].text, "d\u00E9");
  EXPECT_EQ(words[2].text, "Vries");
  EXPECT_NEAR(words[0].bounds.x, 0.1, 1e-9);
  EXPECT_NEAR(words[0].bounds.width, 0.225, 1e-9);
  EXPECT_NEAR(words[1].bounds.x, (10 + 7.5 * 5) / 100, 1e-9);
  EXPECT_NEAR(words[2].bounds.x, (10 + 7.5 * 8) / 100, 1e-9);
  EXPECT_NEAR(words[2].bounds.width, 7.5 * 5 / 100, 1e-9);
  EXPECT_NEAR(words[2].bounds.y, 0.2, 1e-9);
}

// The check asks for a page as the engine asks for its raw reading of the words on it (the text
// layer's): the recogniser reads the same pixels with the same settings once for both.
TEST(VerificationPassTest, ThePageIsAskedForAsTheEngineAsksForItsRawReading) {
  RecognitionScheduler scheduler(1);
  auto recognizer = std::make_shared<FakeRecognizer>(0, std::vector<platform::RecognizedLine>{});
  VerificationPass pass(scheduler, 2, 0.35, 0.2, 0.004, recognizer);
  const platform::Image page(100, 100, platform::Image::Format::rgbx8);
  for (const std::vector<std::string>& languages : {std::vector<std::string>{"en-US"}, {"de-DE", "en-GB"}}) {
    pass.recognise(page, languages);
    const platform::RecognitionRequest engine = detect::VisionDetector::makeTextRequest(languages, false, true);
    const platform::RecognitionRequest& asked = recognizer->lastRequest;
    EXPECT_EQ(asked.languages, engine.languages);
    EXPECT_EQ(asked.languageCorrection, engine.languageCorrection);
    EXPECT_EQ(asked.singleBlock, engine.singleBlock);
    EXPECT_EQ(asked.customWords, engine.customWords);
    EXPECT_FALSE(asked.customWords.empty());
  }
}

// Tells the direction it was handed a page in by where the page's one dark corner lies, and reads
// other lines in each: upright it reads a line of letters with little confidence, as text upside
// down reads. Keeps how many readings ran at once, and can fail the reading upside down.
class DirectionReader final : public platform::TextRecognizer {
public:
  explicit DirectionReader(bool failUpsideDown = false) : failUpsideDown_(failUpsideDown) {}
  platform::RecognitionResult recognize(const platform::Image& image,
                                        const platform::RecognitionRequest&) const override {
    const int now = ++running;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {}
    struct Leave {
      std::atomic<int>& running;
      ~Leave() { --running; }
    } leave{running};
    const int w = image.width(), h = image.height();
    const auto dark = [&](int x, int y) { return image.row(y)[4 * x] < 128; };
    std::string way = "slanted";
    if ((w == 200 && h == 100) || (w == 100 && h == 200)) {
      way = dark(0, 0) ? "upright" : dark(w - 1, 0) ? "right" : dark(w - 1, h - 1) ? "down" : "left";
    }
    if (failUpsideDown_ && way == "down") throw platform::RecognitionError("no reading upside down");
    platform::RecognitionResult result;
    const auto line = [&](std::string text, platform::PixelBox box, float confidence) {
      platform::RecognizedLine l;
      l.text = text;
      l.candidates = {std::move(text)};
      l.box = box;
      l.confidence = confidence;
      result.lines.push_back(std::move(l));
    };
    line(way + "Words", {10, 10, 40, 10}, 0.9f);
    if (way == "upright") line("qxzvk", {60, 40, 30, 10}, 0.2f);
    if (way == "right") line("Turned", {60, 40, 30, 10}, 0.95f);
    return result;
  }
  std::vector<std::string> supportedLanguages() const override { return {"en"}; }
  mutable std::atomic<int> running{0};
  mutable std::atomic<int> most{0};

private:
  bool failUpsideDown_;
};

std::int64_t processorsToRunOn() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
}

// The readings of one page run side by side on the cores its slot may use, never more, and are
// merged in the order they are asked for: the words are those of the page read one way after
// another, whether the slot has one core or every one.
TEST(VerificationPassTest, ThePageReadEveryWaySideBySideReadsAsOneReadingAfterAnother) {
  platform::Image page(200, 100, platform::Image::Format::rgbx8);
  page.fill(255, 255, 255);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) std::fill_n(page.row(y) + 4 * x, 3, 0);
  const std::vector<ApprovedRegion> regions{region("a", {0.5, 0.5, 0.2, 0.2})};
  const double slant = 30;

  // What the platform reads every way, and along the slant, one reading after another.
  DirectionReader alone;
  const platform::RecognitionRequest request;
  std::vector<std::pair<std::string, platform::PixelBox>> expected;
  for (const auto& l : platform::recognizeEveryWay(alone, page, request, {2}, {{100, 50, 40, 20}}).lines)
    expected.emplace_back(l.text + "/" + std::to_string(l.quarterTurns), l.box);
  for (const auto& l : platform::recognizeSlanted(alone, page, request, slant).lines)
    expected.emplace_back(l.text + "/slant", l.box);
  // The upright reading shows text that runs another way: the other three directions are read too.
  ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](const auto& e) { return e.first.ends_with("/2"); }));

  const std::int64_t processors = processorsToRunOn();
  struct Case {
    const char* name;
    std::int64_t slots;
    int mostAtOnce;
  };
  const Case cases[] = {
      {"a slot for each processor", processors, 1},
      {"one slot for every processor", 1, static_cast<int>(processors)},
      {"two slots share the processors", 2, static_cast<int>(std::max<std::int64_t>(1, processors / 2))},
  };
  for (const Case& c : cases) {
    RecognitionScheduler scheduler(c.slots);
    auto reader = std::make_shared<DirectionReader>();
    VerificationPass pass(scheduler, 2, 0.35, 0.2, 0.004, reader);
    const auto words = pass.recognise(page, {"en"}, {2}, regions, {slant});
    ASSERT_EQ(words.size(), expected.size()) << c.name;
    for (std::size_t k = 0; k < words.size(); ++k) {
      const bool slanted = words[k].slant != 0;
      EXPECT_EQ(words[k].text + "/" + (slanted ? std::string("slant") : std::to_string(words[k].quarterTurns)),
                expected[k].first)
          << c.name << " word " << k;
      EXPECT_NEAR(words[k].bounds.x, expected[k].second.x / 200, 1e-9) << c.name << " word " << k;
      EXPECT_NEAR(words[k].bounds.y, expected[k].second.y / 100, 1e-9) << c.name << " word " << k;
      EXPECT_NEAR(words[k].bounds.width, expected[k].second.width / 200, 1e-9) << c.name << " word " << k;
      EXPECT_NEAR(words[k].bounds.height, expected[k].second.height / 100, 1e-9) << c.name << " word " << k;
      EXPECT_EQ(words[k].slant, slanted ? slant : 0.0) << c.name << " word " << k;
    }
    EXPECT_LE(reader->most.load(), c.mostAtOnce) << c.name;
    EXPECT_GE(reader->most.load(), 1) << c.name;
    EXPECT_EQ(reader->running.load(), 0) << c.name;

    // One reading failing fails the page's reading, as read one after another; nothing is left running.
    auto failing = std::make_shared<DirectionReader>(true);
    VerificationPass failingPass(scheduler, 2, 0.35, 0.2, 0.004, failing);
    EXPECT_THROW(failingPass.recognise(page, {"en"}, {}, regions, {slant}), platform::RecognitionError) << c.name;
    EXPECT_EQ(failing->running.load(), 0) << c.name;
    EXPECT_LE(failing->most.load(), c.mostAtOnce) << c.name;
  }
}

namespace {

// Reads the whole page (200 by 100, or turned) as DirectionReader reads it, upright with a line
// that shows turned text; any smaller image, a window around a box, reads a value standing in
// its middle. Counts both.
class WindowReader final : public platform::TextRecognizer {
public:
  platform::RecognitionResult recognize(const platform::Image& image,
                                        const platform::RecognitionRequest& request) const override {
    const int w = image.width(), h = image.height();
    if ((w == 200 && h == 100) || (w == 100 && h == 200)) {
      ++wholePages;
      return whole.recognize(image, request);
    }
    ++windows;
    platform::RecognizedLine l;
    l.text = "Jansen";
    l.candidates = {l.text};
    l.box = {w / 2.0 - 10, h / 2.0 - 5, 20, 10};
    l.confidence = 0.95f;
    platform::RecognitionResult result;
    result.lines.push_back(std::move(l));
    return result;
  }
  std::vector<std::string> supportedLanguages() const override { return {"en"}; }
  mutable std::atomic<int> wholePages{0};
  mutable std::atomic<int> windows{0};

private:
  DirectionReader whole;
};

}  // namespace

// Directions the page was read in before with nothing found are read again only around its
// boxes, and what they read there counts as any reading does; a page that is not the page those
// directions were asked for (a reading held of other pixels: the page written is not the page
// checked) is read in them across the whole page.
TEST(VerificationPassTest, DirectionsReadBeforeWithNothingFoundAreReadAroundTheBoxes) {
  platform::Image page(200, 100, platform::Image::Format::rgbx8);
  page.fill(255, 255, 255);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) std::fill_n(page.row(y) + 4 * x, 3, 0);
  const std::vector<ApprovedRegion> regions{region("a", {0.5, 0.5, 0.2, 0.2})};
  struct Case {
    const char* name;
    std::vector<int> nearFillsOnly;
    bool otherPixelsHeld;
    int wholePages;
    int windows;
    bool failed;
  };
  const Case cases[] = {
      {"every direction across the page", {}, false, 4, 0, false},
      {"read before with nothing found", {1, 2, 3}, false, 1, 3, true},
      {"one of them read before", {2}, false, 3, 1, true},
      {"the page is not the page asked for", {1, 2, 3}, true, 4, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecognitionScheduler scheduler(1);
    auto reader = std::make_shared<WindowReader>();
    VerificationPass pass(scheduler, 0, 0.35, 0.2, 0.004, reader);
    VerificationPass::PageChecks checks;
    checks.nearFillsOnly = c.nearFillsOnly;
    std::optional<VerificationPass::Reading> reading;
    if (c.otherPixelsHeld) {
      reading.emplace();
      reading->pixels.fill(7);
    }
    const auto record = pass.verify(page, regions, {"en"}, checks, reading);
    EXPECT_EQ(reader->wholePages.load(), c.wholePages);
    EXPECT_EQ(reader->windows.load(), c.windows);
    EXPECT_EQ(record.outcome.kind == VerificationOutcome::Kind::failed, c.failed);
    if (c.failed) {
      ASSERT_EQ(record.outcome.regions.size(), 1u);
      EXPECT_EQ(record.outcome.regions.front().regionID, "a");
    }
    // What was read is kept with the directions read around the boxes alone.
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->nearFillsOnly, c.otherPixelsHeld ? std::vector<int>{} : c.nearFillsOnly);
  }
}

TEST(VerificationPassTest, WordsAreCutAtASolidFill) {
  // A black fill at 0.1..0.3 and a word box the recogniser stretched over it and the text beside it.
  platform::Image page(400, 200, platform::Image::Format::rgbx8);
  page.fill(255, 255, 255);
  page.fillRect(40, 80, 80, 20, 0, 0, 0);
  page.fillRect(126, 84, 30, 12, 60, 60, 60);
  const std::vector<ApprovedRegion> regions{region("fill", {0.1, 0.4, 0.2, 0.1})};
  const Words stretched{{"Jansen", {0.1, 0.4, 0.3, 0.1}}};
  RecognitionScheduler scheduler(1);
  VerificationPass pass(scheduler, 2, 0.35, 0.2, 0.004,
                        std::make_shared<FakeRecognizer>(0, std::vector<platform::RecognizedLine>{}));
  EXPECT_FALSE(standard(stretched, regions).isPassed());
  EXPECT_TRUE(pass.prepare(stretched, regions, page).isPassed());
  // A word wholly under the fill shrinks to nothing.
  EXPECT_TRUE(pass.prepare({{"Jan", {0.12, 0.41, 0.1, 0.08}}}, regions, page).isPassed());
}

// Reads the whole image it is given as one word (or as nothing); counts its calls.
class WholeImageReading final : public platform::TextRecognizer {
public:
  explicit WholeImageReading(std::string text) : text_(std::move(text)) {}
  platform::RecognitionResult recognize(const platform::Image& image,
                                        const platform::RecognitionRequest& request) const override {
    ++calls;
    singleBlock = request.singleBlock;
    if (text_.empty()) return {};
    platform::RecognizedLine line;
    line.text = text_;
    line.box = {0, 0, static_cast<double>(image.width()), static_cast<double>(image.height())};
    line.characterBoxes.assign(1, line.box);
    return {{line}};
  }
  std::vector<std::string> supportedLanguages() const override { return {"en"}; }
  mutable std::atomic<int> calls{0};
  mutable bool singleBlock = false;

private:
  std::string text_;
};

TEST(VerificationPassTest, AWordRunningOffAFillIsReadAgainFromThePaperBesideIt) {
  // 2000 × 200: a fill at x 200..600, rows 80..100; a word box the first reading stretched from the
  // fill 12 pixels onto the paper, where the grown region still holds most of that sliver.
  const std::vector<ApprovedRegion> regions{region("fill", {0.1, 0.4, 0.2, 0.1})};
  const Words stretched{{"Jansen", {0.1, 0.4, 0.206, 0.1}}};
  // Letter-high ink beside the fill, from column `mark` on (none at 0).
  auto page = [](int mark) {
    platform::Image image(2000, 200, platform::Image::Format::rgbx8);
    image.fill(250, 250, 250);
    image.fillRect(200, 80, 400, 20, 0, 0, 0);
    if (mark > 0) image.fillRect(mark, 82, 10, 16, 40, 40, 40);
    return image;
  };
  // The ink beside the fill, as a word of its own of the page's reading (the line's next word).
  const VerificationPass::Recognised besideWord{"and", {0.3005, 0.4, 0.05, 0.1}};
  // A letter further off (columns 609..619, past the region's margin, which ends at 608) that the
  // first reading ran together with the fill, as it reads "A" and a box over "Form W-4" as "ABE".
  const Words stretchedFar{{"ABE", {0.1, 0.4, 0.21, 0.1}}};
  struct Case {
    const char* name;
    int mark;
    std::string secondReading;
    bool passes;
    int calls;
    bool readAsAWord = false;
    bool far = false;
  };
  const std::vector<Case> cases{
      {"bare paper beside the fill: nothing to read", 0, "", true, 0},
      {"ink read again as a comma", 602, ",", true, 1},
      {"ink read again as a digit", 602, "7", false, 1},
      {"ink the second reading does not see keeps the word", 602, "", false, 1},
      {"ink the page's reading read as a word of its own", 602, "", true, 1, true},
      // Read as a word of its own it would count inside no region, however it read.
      {"a letter past the margin that the second reading does not see", 609, "", true, 1, false, true},
      {"a letter past the margin read again as a letter", 609, "A", true, 1, false, true},
  };
  for (const Case& c : cases) {
    RecognitionScheduler scheduler(1);
    auto reading = std::make_shared<WholeImageReading>(c.secondReading);
    VerificationPass pass(scheduler, 2, 0.35, 0.2, 0.004, reading);
    Words words = c.far ? stretchedFar : stretched;
    if (c.readAsAWord) words.push_back(besideWord);
    EXPECT_FALSE(standard(words, regions).isPassed()) << c.name;
    EXPECT_EQ(pass.prepare(words, regions, page(c.mark), {"en"}).isPassed(), c.passes) << c.name;
    EXPECT_EQ(reading->calls, c.calls) << c.name;
    if (c.calls > 0) {
      EXPECT_TRUE(reading->singleBlock) << c.name;
      EXPECT_EQ(scheduler.runs(), 1) << c.name;
    }
  }
}

// Reads any image as the one line given (none when empty, an error when absent), an image lower
// than 60 rows (a word's cut-out, not enlarged) as `beside`; notes the height of the last image
// read at least 60 rows tall and whether it was read as one block.
class BoxReading final : public platform::TextRecognizer {
public:
  explicit BoxReading(std::optional<std::string> text, std::string beside = "")
      : text_(std::move(text)), beside_(std::move(beside)) {}
  platform::RecognitionResult recognize(const platform::Image& image,
                                        const platform::RecognitionRequest& request) const override {
    if (image.height() < 60) {
      if (beside_.empty()) return {};
      platform::RecognizedLine line;
      line.text = beside_;
      line.box = {0, 0, static_cast<double>(image.width()), static_cast<double>(image.height())};
      return {{line}};
    }
    ++calls;
    singleBlock = request.singleBlock;
    height = image.height();
    if (!text_) throw std::runtime_error("unreadable");
    if (text_->empty()) return {};
    width = image.width();
    platform::RecognizedLine line;
    line.text = *text_;
    line.box = {0, 0, static_cast<double>(image.width()), static_cast<double>(image.height())};
    return {{line}};
  }
  std::vector<std::string> supportedLanguages() const override { return {"en"}; }
  mutable std::atomic<int> calls{0};
  mutable bool singleBlock = false;
  mutable int height = 0;
  mutable int width = 0;

private:
  std::optional<std::string> text_;
  std::string beside_;
};

// A page turned a quarter (a born-digital page set on its side): a placeholder is drawn along its
// line, up the page, and the page's reading of that line misread it. Read alone, turned upright as
// the line was read, the box gives its label and passes; anything else fails it.
TEST(VerificationPassTest, APlaceholderMisreadAlongATurnedLineIsReadAgainAloneTurnedUpright) {
  // 200 × 2000: the box at x 80..100, rows 200..300, the label's letters one above another.
  const ApprovedRegion box("name", "person_name", {0.4, 0.1, 0.1, 0.05}, std::nullopt, RegionSource::detector,
                           std::string("(PERSON-3)"), DecisionOrigin::reviewer, std::string("Vermeulen"));
  const std::vector<ApprovedRegion> regions{box};
  platform::Image image(200, 2000, platform::Image::Format::rgbx8);
  image.fill(250, 250, 250);
  for (int y = 206; y < 296; y += 9) image.fillRect(84, y, 8, 5, 30, 30, 30);
  const VerificationPass::Recognised misread{"(PERSON-S)", {0.42, 0.105, 0.06, 0.04}, 1};
  struct Case {
    const char* name;
    std::optional<std::string> alone;
    bool passes;
  };
  const std::vector<Case> cases{
      {"read alone it is the label", "(PERSON-3)", true}, {"alone another misreading", "(PERSON-S)", false},
      {"alone a piece of the value", "Vermeulen", false}, {"alone nothing read", "", false},
      {"the second reading fails", std::nullopt, false},
  };
  for (const Case& c : cases) {
    RecognitionScheduler scheduler(1);
    auto reading = std::make_shared<BoxReading>(c.alone);
    VerificationPass pass(scheduler, 2, 0.35, 0.2, 0.004, reading);
    EXPECT_FALSE(standard({misread}, regions).isPassed()) << c.name;
    const auto outcome = pass.prepare({misread}, regions, image, {"en"});
    EXPECT_EQ(outcome.isPassed(), c.passes) << c.name;
    if (!c.passes) {
      EXPECT_EQ(outcome, VerificationOutcome::failed({{"name", "person_name"}})) << c.name;
    }
    ASSERT_EQ(reading->calls, 1) << c.name;
    // Read upright: the box's 20 columns are the letters' height, enlarged, across the image.
    if (c.alone && !c.alone->empty()) {
      EXPECT_GT(reading->width, reading->height) << c.name;
      EXPECT_GE(reading->height, 3 * 20) << c.name;
    }
  }
}

TEST(VerificationPassTest, ASmallPlaceholderMisreadOnThePageIsReadAgainAloneAndEnlarged) {
  // 2000 × 200: a placeholder box at x 200..300, rows 80..100, its label drawn small inside; the
  // page's reading misread the label, or ran it together with the next word of the line.
  const ApprovedRegion box("name", "person_name", {0.1, 0.4, 0.05, 0.1}, std::nullopt, RegionSource::detector,
                           std::string("(PERSON-4)"), DecisionOrigin::reviewer, std::string("de Wit"));
  const std::vector<ApprovedRegion> regions{box};
  auto page = [](bool inkBeside) {
    platform::Image image(2000, 200, platform::Image::Format::rgbx8);
    image.fill(250, 250, 250);
    for (int x = 204; x < 296; x += 9) image.fillRect(x, 86, 5, 8, 30, 30, 30);  // the small label's letters
    if (inkBeside) image.fillRect(302, 84, 6, 12, 30, 30, 30);                   // a letter just past the box
    return image;
  };
  const VerificationPass::Recognised misread{"(°s0N-4)", {0.1, 0.42, 0.05, 0.07}};
  const VerificationPass::Recognised runTogether{"{Sand", {0.1, 0.42, 0.078, 0.07}};
  const VerificationPass::Recognised valueBeside{"Wit", {0.13, 0.42, 0.02, 0.07}};
  struct Case {
    const char* name;
    Words page;
    std::optional<std::string> alone;  // what the box read alone gives; absent: the reading fails
    bool passes;
    int calls;
    bool inkBeside = false;
    std::string beside = "";  // what the ink just past the box reads as
  };
  const std::vector<Case> cases{
      {"read alone it is the label", {misread}, "(PERSON-4)", true, 1},
      {"run together with the next word, alone it is the label", {runTogether}, "(PERSON-4)", true, 1},
      {"alone with a digit for a like letter", {misread}, "(PERS0N-4)", true, 1},
      {"alone another misreading", {misread}, "(PERSONS)", false, 1},
      {"alone another number", {misread}, "(PERSON-1)", false, 1},
      {"alone the label and a piece of the value", {misread}, "(PERSON-4) Wit", false, 1},
      {"alone nothing read", {misread}, "", false, 1},
      {"the second reading fails", {misread}, std::nullopt, false, 1},
      {"a piece of the value read on the page", {misread, valueBeside}, "(PERSON-4)", false, 0},
      {"run on past the box onto a letter read beside it", {runTogether}, "(PERSON-4)", false, 1, true, "t"},
      {"run on past the box onto a letter not read at all", {runTogether}, "(PERSON-4)", false, 1, true, ""},
  };
  for (const Case& c : cases) {
    RecognitionScheduler scheduler(1);
    auto reading = std::make_shared<BoxReading>(c.alone, c.beside);
    VerificationPass pass(scheduler, 2, 0.35, 0.2, 0.004, reading);
    EXPECT_FALSE(standard(c.page, regions).isPassed()) << c.name;
    const auto outcome = pass.prepare(c.page, regions, page(c.inkBeside), {"en"});
    EXPECT_EQ(outcome.isPassed(), c.passes) << c.name;
    if (!c.passes) {
      EXPECT_EQ(outcome, VerificationOutcome::failed({{"name", "person_name"}})) << c.name;
    }
    EXPECT_EQ(reading->calls, c.calls) << c.name;
    if (c.calls > 0) {
      EXPECT_TRUE(reading->singleBlock) << c.name;
      EXPECT_GE(reading->height, 3 * 20) << c.name;  // the box's 20 rows, enlarged
    }
  }
}

// Reads a cut-out as the words given, each placed by its box on the page (pixels): the cut-out
// of a box from page pixel (x, y) starts `margin` pixels above and left of it.
class WordsOnThePage final : public platform::TextRecognizer {
public:
  struct Word {
    std::string text;
    platform::PixelBox box;
  };
  WordsOnThePage(std::vector<Word> words, double originX, double originY)
      : words_(std::move(words)), originX_(originX), originY_(originY) {}
  platform::RecognitionResult recognize(const platform::Image&, const platform::RecognitionRequest&) const override {
    platform::RecognitionResult out;
    for (const auto& w : words_) {
      platform::RecognizedLine line;
      line.text = w.text;
      line.box = {w.box.x - originX_, w.box.y - originY_, w.box.width, w.box.height};
      line.characterBoxes.assign(1, line.box);
      out.lines.push_back(line);
    }
    return out;
  }
  std::vector<std::string> supportedLanguages() const override { return {"en"}; }

private:
  std::vector<Word> words_;
  double originX_, originY_;
};

// A word read again beside a fill is boxed over its own ink only: not over a table's rule that
// runs through the box, nor over a glyph of the next line that another word read there holds, nor
// over a glyph the page's reading holds in a word of its own. Ink of its own beside the fill still
// fails the region.
TEST(VerificationPassTest, AWordReadAgainBesideAFillIsBoxedOverItsOwnInk) {
  // 2000 × 200 pixels: a fill at x 200..600, rows 80..100; the page's reading stretched a word over
  // it from x 190 to 660, rows 78..112, which is read again.
  const std::vector<ApprovedRegion> regions{region("fill", {0.1, 0.4, 0.2, 0.1})};
  const VerificationPass::Recognised stretched{"Jansen", {0.095, 0.39, 0.235, 0.17}};
  // The cut-out of that box starts half its height (17 pixels) above and left of it.
  const double originX = 190 - 17, originY = 78 - 17;
  struct Case {
    const char* name;
    bool rule;       // a rule at x 196..198 down the whole page
    bool nextLine;   // "Railroad" below the fill, its "l" at x 560..564 from row 101
    bool lineAbove;  // a glyph at x 300..320, rows 60..79, of a word the page read above
    int ownInkLeft;  // where the ink of the word read beside the fill begins
    std::vector<WordsOnThePage::Word> readAgain;
    bool passes;
  };
  const platform::PixelBox beside{560, 82, 80, 22};
  const std::vector<Case> cases{
      {"a rule through the box read as a letter", true, false, false, 0, {{"l", {190, 78, 20, 34}}}, true},
      {"the next line's glyph inside the word's box",
       false,
       true,
       false,
       605,
       {{"915,", beside}, {"Railroad", {400, 101, 300, 26}}},
       true},
      {"the line above's glyph, read by the page as its own word",
       false,
       false,
       true,
       605,
       {{"915,", {300, 78, 340, 26}}},
       true},
      {"the word's own ink beside the fill", false, false, false, 570, {{"915,", beside}}, false},
  };
  for (const Case& c : cases) {
    platform::Image page(2000, 200, platform::Image::Format::rgbx8);
    page.fill(250, 250, 250);
    page.fillRect(200, 80, 400, 20, 0, 0, 0);
    if (c.rule) page.fillRect(196, 0, 3, 200, 0, 0, 0);
    if (c.nextLine) {
      page.fillRect(560, 101, 4, 25, 0, 0, 0);
      page.fillRect(610, 108, 90, 18, 0, 0, 0);
    }
    if (c.lineAbove) page.fillRect(300, 60, 20, 20, 0, 0, 0);
    if (c.ownInkLeft > 0) page.fillRect(c.ownInkLeft, 82, 640 - c.ownInkLeft, 22, 0, 0, 0);
    Words words{stretched};
    if (c.lineAbove) words.push_back({"Sick", {0.148, 0.29, 0.014, 0.115}});
    RecognitionScheduler scheduler(1);
    VerificationPass pass(scheduler, 2, 0.35, 0.2, 0.004,
                          std::make_shared<WordsOnThePage>(c.readAgain, originX, originY));
    EXPECT_EQ(pass.prepare(words, regions, page, {"en"}).isPassed(), c.passes) << c.name;
  }
}

// Reads a page as one word stretched from a fill onto the paper beside it, and any cut-out read
// again as a comma; notes how many slots of its scheduler are held at each reading.
class StretchedThenComma final : public platform::TextRecognizer {
public:
  explicit StretchedThenComma(const RecognitionScheduler& scheduler) : scheduler_(scheduler) {}
  platform::RecognitionResult recognize(const platform::Image& image,
                                        const platform::RecognitionRequest& request) const override {
    {
      std::lock_guard guard(lock_);
      slotsHeld.push_back(scheduler_.activeCount());
    }
    platform::RecognizedLine line;
    if (request.singleBlock) {
      line.text = ",";
      line.box = {0, 0, static_cast<double>(image.width()), static_cast<double>(image.height())};
      line.characterBoxes.assign(1, line.box);
    } else {
      line.text = "Jansen";
      line.box = {200, 80, 412, 20};
    }
    line.confidence = 0.9f;
    return {{line}};
  }
  std::vector<std::string> supportedLanguages() const override { return {"en"}; }
  mutable std::vector<std::int64_t> slotsHeld;

private:
  const RecognitionScheduler& scheduler_;
  mutable std::mutex lock_;
};

// A check for a caller that already holds the page's slot reads inside it: neither the page nor
// the word read again beside a fill takes another slot (all slots held by pages that wait for
// one more would never be given back), and its outcome is that of a check that takes its own.
TEST(VerificationPassTest, ACheckInAHeldSlotTakesNoOtherSlot) {
  platform::Image page(2000, 200, platform::Image::Format::rgbx8);
  page.fill(250, 250, 250);
  page.fillRect(200, 80, 400, 20, 0, 0, 0);
  page.fillRect(602, 82, 10, 16, 40, 40, 40);  // letter-high ink beside the fill
  const std::vector<ApprovedRegion> regions{region("fill", {0.1, 0.4, 0.2, 0.1})};

  RecognitionScheduler scheduler(2);
  auto reader = std::make_shared<StretchedThenComma>(scheduler);
  VerificationPass pass(scheduler, 2, 0.35, 0.2, 0.004, reader);
  std::optional<VerificationPass::Reading> reading;
  VerificationRecord held;
  scheduler.withSlot([&] { held = pass.verifyInHeldSlot(page, regions, {"en"}, {}, &reading); });
  EXPECT_EQ(reader->slotsHeld, (std::vector<std::int64_t>{1, 1}));
  EXPECT_EQ(scheduler.runs(), 0);
  EXPECT_EQ(scheduler.activeCount(), 0);
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(reading->pixels, VerificationPass::pixelDigest(page));

  const VerificationRecord own = pass.verify(page, regions, {"en"});
  EXPECT_EQ(scheduler.runs(), 2);
  EXPECT_EQ(held, own);
  EXPECT_TRUE(held.outcome.isPassed());
}

// Tesseract on a rendered page: a filled word is gone, an unfilled one is found.
TEST(VerificationPassTest, RealRecognitionOnARenderedPage) {
  testing::TempDir dir;
  const auto made = testing::run(
      "python3 -c 'import sys\n"
      "s=b\"BT /F1 28 Tf 60 700 Td (Invoice for Jansen in Utrecht) Tj ET\"\n"
      "o=[b\"<< /Type /Catalog /Pages 2 0 R >>\",b\"<< /Type /Pages /Kids [4 0 R] /Count 1 >>\","
      "b\"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\","
      "b\"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 3 0 R >> "
      ">> "
      ">>\","
      "b\"<< /Length %d >>\\nstream\\n\" % len(s) + s + b\"\\nendstream\"]\n"
      "out=bytearray(b\"%PDF-1.4\\n\"); offs=[]\n"
      "for i,b in enumerate(o,1): offs.append(len(out)); out+=b\"%d 0 obj\\n\" % i + b + b\"\\nendobj\\n\"\n"
      "x=len(out); out+=b\"xref\\n0 6\\n0000000000 65535 f \\n\"+b\"\".join(b\"%010d 00000 n \\n\" % v for v in "
      "offs)\n"
      "out+=b\"trailer\\n<< /Size 6 /Root 1 0 R >>\\nstartxref\\n%d\\n%%%%EOF\\n\" % x\n"
      "open(sys.argv[1],\"wb\").write(out)' " +
      testing::quoted(dir.path / "page.pdf") + " && pdftoppm -r 150 -y 140 -H 120 -png -singlefile " +
      testing::quoted(dir.path / "page.pdf") + " " + testing::quoted(dir.path / "page"));
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string png = testing::readFile(dir.path / "page.png");
  platform::Image page = platform::ImageFile::decode(
      std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()), 0, 100'000'000);

  RecognitionScheduler scheduler(1);
  VerificationPass pass(scheduler);
  const auto words = pass.recognise(page, {"en"});
  auto find = [&](const std::string& text) -> std::optional<Rect> {
    for (const auto& w : words)
      if (w.text == text) return w.bounds;
    return std::nullopt;
  };
  const auto jansen = find("Jansen");
  const auto utrecht = find("Utrecht");
  ASSERT_TRUE(jansen && utrecht) << words.size() << " words";

  // The region as produced: the word's box with a margin, filled exactly over its pixels.
  const double mx = 3.0 / page.width(), my = 3.0 / page.height();
  const Rect covered{jansen->x - mx, jansen->y - my, jansen->width + 2 * mx, jansen->height + 2 * my};
  const int left = static_cast<int>(std::floor(covered.minX() * page.width()));
  const int top = static_cast<int>(std::floor(covered.minY() * page.height()));
  page.fillRect(left, top, static_cast<int>(std::ceil(covered.maxX() * page.width())) - left,
                static_cast<int>(std::ceil(covered.maxY() * page.height())) - top, 0, 0, 0);
  const std::vector<ApprovedRegion> regions{region("jansen", covered), region("utrecht", *utrecht)};
  const auto record = pass.verify(page, regions, {"en"});
  EXPECT_EQ(record.outcome, VerificationOutcome::failed({{"utrecht", "person_name"}})) << record.explanation();
  EXPECT_EQ(record.checkedRegionCount, 2);
}

}  // namespace
}  // namespace verification_pass_test
}  // namespace calverin::kit
