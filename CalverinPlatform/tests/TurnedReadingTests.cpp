#include <calverin/platform/vision/TextRecognizer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using calverin::platform::BesideReading;
using calverin::platform::EveryWayReading;
using calverin::platform::Image;
using calverin::platform::PixelBox;
using calverin::platform::RecognitionRequest;
using calverin::platform::RecognitionResult;
using calverin::platform::RecognizedLine;
using calverin::platform::TextRecognizer;

namespace {

// Tells the direction it was handed a page in by where the page's one dark corner lies. Upright it
// reads a line of letters with little confidence, as text read the wrong way round reads; turned
// right it reads a line with confidence.
class CornerReader final : public TextRecognizer {
public:
  RecognitionResult recognize(const Image& image, const RecognitionRequest&) const override {
    const int w = image.width(), h = image.height();
    const bool grey = image.format() == Image::Format::gray8;
    const auto dark = [&](int x, int y) { return image.row(y)[grey ? x : 4 * x] < 128; };
    const std::string way = dark(0, 0) ? "upright" : dark(w - 1, 0) ? "right" : dark(w - 1, h - 1) ? "down" : "left";
    RecognitionResult result;
    const auto line = [&](std::string text, PixelBox box, float confidence) {
      RecognizedLine l;
      for (std::size_t i = 0; i < text.size(); ++i)
        l.characterBoxes.push_back({box.x + box.width * i / text.size(), box.y, box.width / text.size(), box.height});
      l.text = text;
      l.candidates = {std::move(text)};
      l.box = box;
      l.confidence = confidence;
      result.lines.push_back(std::move(l));
    };
    line(way + (grey ? "Grey" : "Colour"), {2, 2, 8, 3}, 0.9f);
    if (way == "upright") line("qxzvk", {12, 8, 6, 3}, 0.2f);
    if (way == "right") line("Turned", {12, 8, 6, 3}, 0.95f);
    return result;
  }
  std::vector<std::string> supportedLanguages() const override { return {"en"}; }
  std::optional<Image::Format> readsAs() const override { return Image::Format::gray8; }
};

std::vector<std::string> linesOf(const RecognitionResult& result) {
  std::vector<std::string> out;
  for (const auto& l : result.lines)
    out.push_back(l.text + "/" + std::to_string(l.quarterTurns) + " " + std::to_string(l.box.x) + "," +
                  std::to_string(l.box.y) + "," + std::to_string(l.box.width) + "," + std::to_string(l.box.height));
  return out;
}

}  // namespace

// A page read every way gives the same lines whether a round of readings ran in order, backwards
// or with readings beside the upright one; the rounds are upright with what is read beside it,
// then the other directions, and what is read beside is handed back in the order given.
TEST(TurnedReading, EveryWayReadsTheSameHoweverItsRoundsRun) {
  Image page(30, 20, Image::Format::rgbx8);
  page.fill(255, 255, 255);
  page.fillRect(0, 0, 3, 3, 0, 0, 0);
  CornerReader reader;
  const RecognitionRequest request;
  struct Case {
    const char* name;
    std::vector<int> alsoTurns;
    std::vector<PixelBox> ignored;  // over the doubtful upright line: no sign of turned text
    std::vector<std::size_t> rounds;
  };
  const Case cases[] = {
      {"turned text seen upright", {}, {}, {3, 3}},
      {"no sign, a turn known", {2}, {{12, 8, 6, 3}}, {3, 1}},
      {"no sign, nothing known", {}, {{12, 8, 6, 3}}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto expected = linesOf(calverin::platform::recognizeEveryWay(reader, page, request, c.alsoTurns, c.ignored));
    // Beside the upright reading: the page as given (colour), twice with a different mark.
    const std::vector<BesideReading> beside{
        [&](const Image& image) {
          EXPECT_EQ(image.format(), Image::Format::rgbx8);
          return reader.recognize(image, request);
        },
        [&](const Image& image) { return calverin::platform::recognizeTurned(reader, image, request, 1); }};
    std::vector<std::size_t> rounds;
    const EveryWayReading read =
        calverin::platform::recognizeEveryWay(reader, page, request, c.alsoTurns, c.ignored, beside,
                                              [&](const std::vector<std::function<RecognitionResult()>>& readings) {
                                                rounds.push_back(readings.size());
                                                std::vector<RecognitionResult> results(readings.size());
                                                for (std::size_t k = readings.size(); k-- > 0;)
                                                  results[k] = readings[k]();
                                                return results;
                                              });
    EXPECT_EQ(linesOf(read.merged), expected);
    EXPECT_EQ(rounds, c.rounds);
    ASSERT_EQ(read.beside.size(), 2u);
    EXPECT_EQ(read.beside[0].lines.front().text, "uprightColour");
    EXPECT_EQ(linesOf(read.beside[1]), linesOf(calverin::platform::recognizeTurned(reader, page, request, 1)));
    // Every direction is read from the one grey conversion of the page.
    for (const auto& line : read.merged.lines) EXPECT_TRUE(line.text.find("Colour") == std::string::npos);
  }
}

namespace {

// A line of one box per character, each rated as given (a space: -1), 10 pixels a character.
RecognizedLine ratedLine(const std::string& text, const std::vector<float>& rated) {
  RecognizedLine l;
  l.text = text;
  l.candidates = {text};
  for (std::size_t i = 0; i < text.size(); ++i) {
    l.characterBoxes.push_back({10.0 * i, 0, 10, 10});
    l.characterConfidences.push_back(text[i] == ' ' ? -1.0f : rated[i]);
  }
  l.box = {0, 0, 10.0 * text.size(), 10};
  // As the recogniser rates a line: the mean of its words, each at its least certain character.
  double sum = 0;
  int words = 0;
  float least = 2;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ') {
      if (least <= 1) sum += least, ++words;
      least = 2;
    } else {
      least = std::min(least, rated[i]);
    }
  }
  l.confidence = static_cast<float>(sum / words);
  return l;
}

}  // namespace

// Black boxes inside a line are read as stray letters of little confidence; what the line reads
// outside them decides whether it is text running another way.
TEST(TurnedReading, ALineIsJudgedByWhatItReadsOutsideTheFills) {
  //                        0123456789012345678901
  const std::string text = "757 HN 941 and Deposit";
  std::vector<float> rated(text.size(), 0.8f);
  rated[4] = rated[5] = 0.05f;  // "HN", read from a box
  const PixelBox overHN{40, 0, 20, 10};
  struct Case {
    const char* name;
    RecognizedLine line;
    std::vector<PixelBox> fills;
    bool turned;
  };
  RecognizedLine unrated = ratedLine(text, rated);
  unrated.characterConfidences.clear();
  RecognizedLine onEnd = ratedLine(text, rated);
  onEnd.onEnd = true;
  std::vector<float> doubtful(text.size(), 0.3f);
  const Case cases[] = {
      {"no fills: the stray letters count", ratedLine(text, rated), {}, true},
      {"the stray letters under a fill", ratedLine(text, rated), {overHN}, false},
      {"a fill elsewhere in the line", ratedLine(text, rated), {{0, 0, 30, 10}}, true},
      {"doubtful outside the fill as well", ratedLine(text, doubtful), {overHN}, true},
      {"fewer than four letters outside",
       ratedLine("HN 94 ab", {0.05f, 0.05f, -1, 0.3f, 0.3f, -1, 0.3f, 0.3f}),
       {{0, 0, 20, 10}},
       false},
      {"characters not rated: the line's confidence", unrated, {overHN}, true},
      {"standing on end", onEnd, {overHN}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecognitionResult upright;
    upright.lines.push_back(c.line);
    EXPECT_EQ(calverin::platform::showsTurnedText(upright, c.fills), c.turned);
  }
}

// A line read poorly where the text layer prints upright words, and read as printed there, is
// upright text read poorly (dot leaders, accents, words run together). A word over printed letters
// it does not read, or over nothing printed, may be text running another way, and the page is read
// every way; so is a line whose characters cannot be told apart.
TEST(TurnedReading, TheTextLayerSaysWhereAPoorLineIsUprightText) {
  using calverin::platform::UprightWord;
  //                          0         1         2         3
  //                          0123456789012345678901234567890123
  const std::string leader = "Calendar ........ 0.0.00. eeeeee 8";
  const RecognizedLine line = ratedLine(leader, std::vector<float>(leader.size(), 0.3f));
  // The leader as a text layer prints it: dot by dot, with gaps between.
  std::vector<UprightWord> dots;
  for (int k = 9; k < 33; ++k) dots.push_back({{10.0 * k + 3, 0, 4, 10}, "."});
  auto with = [&](std::vector<UprightWord> words) {
    words.insert(words.end(), dots.begin(), dots.end());
    return words;
  };
  const std::string runTogether = "isover $500 is due";
  RecognizedLine unboxed = line;
  unboxed.characterBoxes.clear();
  struct Case {
    const char* name;
    RecognizedLine line;
    std::vector<UprightWord> printed;
    std::vector<PixelBox> fills;
    bool turned;
  };
  const Case cases[] = {
      {"no text layer", line, {}, {}, true},
      {"read as printed, the leader read as letters",
       line,
       with({{{0, 0, 80, 10}, "Calendar"}, {{330, 0, 10, 10}, "8"}}),
       {},
       false},
      {"a letter misread", line, with({{{0, 0, 80, 10}, "Calender"}}), {}, false},
      {"printed there, read otherwise", line, with({{{0, 0, 80, 10}, "Schedule"}}), {}, true},
      {"a word over nothing printed", line, {{{0, 0, 80, 10}, "Calendar"}}, {}, true},
      {"printed elsewhere", line, {{{0, 100, 340, 10}, "Calendar"}}, {}, true},
      {"words run together",
       ratedLine(runTogether, std::vector<float>(runTogether.size(), 0.3f)),
       {{{0, 0, 20, 10}, "is"},
        {{25, 0, 35, 10}, "over"},
        {{70, 0, 40, 10}, "$500"},
        {{120, 0, 20, 10}, "is"},
        {{150, 0, 30, 10}, "due"}},
       {},
       false},
      {"letters read from a fill",
       ratedLine("Calendar HNXW 8", std::vector<float>(15, 0.3f)),
       {{{0, 0, 80, 10}, "Calendar"}, {{140, 0, 10, 10}, "8"}},
       {{90, 0, 40, 10}},
       false},
      {"characters not told apart", unboxed, with({{{0, 0, 80, 10}, "Calendar"}}), {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecognitionResult upright;
    upright.lines.push_back(c.line);
    EXPECT_EQ(calverin::platform::showsTurnedText(upright, c.fills, c.printed), c.turned);
  }

  // Read every way, the page so shown is read upright only.
  Image page(30, 20, Image::Format::gray8);
  page.fill(255, 255, 255);
  page.fillRect(0, 0, 3, 3, 0, 0, 0);
  CornerReader reader;
  for (const bool printed : {false, true}) {
    SCOPED_TRACE(printed ? "printed upright" : "no text layer");
    std::vector<std::size_t> rounds;
    calverin::platform::recognizeEveryWay(
        reader, page, RecognitionRequest{}, {}, {}, {},
        [&](const std::vector<std::function<RecognitionResult()>>& readings) {
          rounds.push_back(readings.size());
          std::vector<RecognitionResult> results;
          for (const auto& r : readings) results.push_back(r());
          return results;
        },
        printed ? std::vector<UprightWord>{{{12, 8, 6, 3}, "qxzvk"}} : std::vector<UprightWord>{});
    const std::vector<std::size_t> expected = printed ? std::vector<std::size_t>{1} : std::vector<std::size_t>{1, 3};
    EXPECT_EQ(rounds, expected);
  }
}

// Windows around boxes: each box grown by its longer side, kept on the image, and boxes whose
// windows meet read in one window.
TEST(TurnedReading, WindowsAroundBoxesAreGrownClippedAndJoined) {
  struct Case {
    const char* name;
    std::vector<PixelBox> boxes;
    std::vector<PixelBox> windows;
  };
  const Case cases[] = {
      {"one box", {{40, 50, 10, 4}}, {{30, 40, 30, 24}}},
      {"at the edge", {{2, 1, 10, 4}}, {{0, 0, 22, 15}}},
      {"two apart", {{10, 10, 4, 2}, {60, 80, 4, 2}}, {{6, 6, 12, 10}, {56, 76, 12, 10}}},
      {"two that meet", {{10, 10, 4, 2}, {20, 10, 4, 2}}, {{6, 6, 22, 10}}},
      {"no area", {{10, 10, 0, 4}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto windows = calverin::platform::windowsAround(c.boxes, 100, 100);
    ASSERT_EQ(windows.size(), c.windows.size());
    for (std::size_t k = 0; k < windows.size(); ++k) {
      EXPECT_EQ(windows[k].x, c.windows[k].x);
      EXPECT_EQ(windows[k].y, c.windows[k].y);
      EXPECT_EQ(windows[k].width, c.windows[k].width);
      EXPECT_EQ(windows[k].height, c.windows[k].height);
    }
  }
}

namespace {

// Reads a poor upright line across any image it is given (a sign of turned text), and notes the
// size of every image it was handed.
class SizeNotingReader final : public TextRecognizer {
public:
  RecognitionResult recognize(const Image& image, const RecognitionRequest&) const override {
    sizes.push_back({image.width(), image.height()});
    RecognizedLine l;
    l.text = "qxzvk";
    l.candidates = {l.text};
    l.box = {1, 1, 5, 2};
    for (int i = 0; i < 5; ++i) l.characterBoxes.push_back({1.0 + i, 1, 1, 2});
    l.confidence = 0.65f;
    RecognitionResult result;
    result.lines.push_back(std::move(l));
    return result;
  }
  std::vector<std::string> supportedLanguages() const override { return {"en"}; }
  std::optional<Image::Format> readsAs() const override { return Image::Format::gray8; }
  mutable std::vector<std::pair<int, int>> sizes;
};

}  // namespace

// A direction asked to be read only around the ignored boxes is read in their windows alone, what
// it reads placed back on the page; the other directions are read across the page and said to be.
TEST(TurnedReading, DirectionsReadNearIgnoredBoxesOnlyReadTheirWindows) {
  Image page(200, 100, Image::Format::gray8);
  page.fill(255, 255, 255);
  SizeNotingReader reader;
  const std::vector<PixelBox> ignored{{100, 50, 10, 4}};
  const EveryWayReading read = calverin::platform::recognizeEveryWay(reader, page, RecognitionRequest{}, {}, ignored,
                                                                     {}, {}, {}, std::vector<int>{1, 2});
  EXPECT_EQ(read.turnsRead, std::vector<int>{3});
  // Upright and turned back (3) across the page; turned 1 and 2 in the one window, 30 by 24.
  const std::vector<std::pair<int, int>> sizes{{200, 100}, {24, 30}, {30, 24}, {100, 200}};
  EXPECT_EQ(reader.sizes, sizes);
  // Each window's line lies in its window on the page.
  std::size_t inWindow = 0;
  for (const auto& line : read.merged.lines) {
    if (line.quarterTurns != 1 && line.quarterTurns != 2) continue;
    ++inWindow;
    EXPECT_GE(line.box.x, 90);
    EXPECT_LE(line.box.maxX(), 120);
    EXPECT_GE(line.box.y, 40);
    EXPECT_LE(line.box.maxY(), 64);
  }
  EXPECT_EQ(inWindow, 2u);

  // Without boxes, such a direction is not read at all.
  reader.sizes.clear();
  const EveryWayReading bare =
      calverin::platform::recognizeEveryWay(reader, page, RecognitionRequest{}, {}, {}, {}, {}, {}, {1, 2, 3});
  EXPECT_TRUE(bare.turnsRead.empty());
  EXPECT_EQ(reader.sizes.size(), 1u);
}
