/*
 * Checks that a sensitive value can be blacked out in part, leaving only its last four digits or
 * its year to be read. A category selects a keep rule, the rule turns the text into hidden and
 * kept ranges, and split turns those into smaller regions, reading the page first for the value
 * and then again to confirm what stays visible. Page draws a value with a known box for the tests
 * on real pixels, which read it with the tesseract program. ScriptedRecognizer replaces the engine
 * where the number and outcome of readings matter. Readings go through a RecognitionScheduler,
 * whose slots must all be free at the end.
 */
#include "calverin/kit/Writers/PartialRedaction.h"

#include "../../src/Writers/RasterText.h"
#include "WriterTestSupport.h"

#include "calverin/kit/Writers/ImageWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>

namespace calverin::kit {
namespace {

using Keep = PartialRedaction::Keep;
using Ranges = PartialRedaction::Ranges;

// The fixed id matters: the pieces are expected to be named after it, as in "r7-1".
ApprovedRegion region(const std::string& category, detect::Rect bounds) {
  return ApprovedRegion("r7", category, bounds, std::string("5.1.2e"), RegionSource::detector, std::nullopt,
                        std::nullopt, std::nullopt);
}

// Reads through the tesseract program: the same engine and language data as the app, run in a
// process of its own (the engine is very slow under the address sanitiser). Its hOCR gives the
// lines, their words and a box per character, as the engine gives them in process.
class TesseractProgram : public platform::TextRecognizer {
public:
  // Matches come in document order, so the loop needs little state: a line element opens a new
  // line, a word element only sets a flag, and a character element is added to the line opened
  // last.
  platform::RecognitionResult recognize(const platform::Image& image,
                                        const platform::RecognitionRequest& request) const override {
    writertest::ScratchFolder folder;
    writertest::writeBytes(folder.file("crop.png"), ImageWriter::encode({image}, ImageOutputFormat::png));
    // Page segmentation mode 6 takes the image as a single block of text, 3 lets the engine find
    // the layout. Error output is dropped so that the engine's messages can't mix with the hOCR
    // parsed below.
    const auto run =
        writertest::runTool("OMP_THREAD_LIMIT=1 tesseract " + folder.file("crop.png") + " - --psm " +
                            (request.singleBlock ? "6" : "3") + " -l eng -c hocr_char_boxes=1 hocr 2>/dev/null");
    if (run.status != 0) throw platform::RecognitionError("tesseract failed: " + run.output);
    platform::RecognitionResult result;
    // Group 1 is the class, 2 the title and 3 the text up to the next tag. Both expressions are
    // static because building a regex is slow and this runs for every reading.
    static const std::regex element(
        R"re(class='(ocr_line|ocr_caption|ocr_header|ocr_textfloat|ocrx_word|ocrx_cinfo)'[^>]*?title=["']([^"']*)["'][^>]*>([^<]*))re");
    // Lines and words give their box as "bbox", characters as "x_bboxes". Both hold left, top,
    // right and bottom.
    static const std::regex numbers(R"re((?:bbox|x_bboxes) (-?\d+) (-?\d+) (-?\d+) (-?\d+))re");
    bool wordStart = false;
    for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), element); it != std::sregex_iterator();
         ++it) {
      const std::string kind = (*it)[1];
      const std::string title = (*it)[2];
      std::smatch b;
      if (!std::regex_search(title, b, numbers)) continue;
      const double x0 = std::stod(b[1]), y0 = std::stod(b[2]), x1 = std::stod(b[3]), y1 = std::stod(b[4]);
      // Corners become origin and size: 100 120 340 168 gives x 100, y 120, width 240, height 48.
      const platform::PixelBox box{x0, y0, x1 - x0, y1 - y0};
      // The space is not added yet, since its width is known only once the word's first character
      // arrives.
      if (kind == "ocrx_word") {
        wordStart = true;
        continue;
      }
      if (kind != "ocrx_cinfo") {
        result.lines.emplace_back();
        result.lines.back().box = box;
        wordStart = false;
        continue;
      }
      if (result.lines.empty()) continue;
      auto& line = result.lines.back();
      const std::string character = unescaped((*it)[3]);
      if (character.empty()) continue;
      // The first word of a line gets no space. Text that isn't empty also means that there is a
      // box for back() to return.
      if (wordStart && !line.text.empty()) {
        // A space takes the gap between its words, as in the engine's own lines.
        const auto& before = line.characterBoxes.back();
        line.text += ' ';
        // The space needs a box of its own so that characters and boxes stay in step. If one word
        // ends at 200 and the next starts at 212 it is 12 wide; if they touch or overlap, the
        // width is held at 0.
        line.characterBoxes.push_back({before.maxX(), box.y, std::max(0.0, box.x - before.maxX()), box.height});
      }
      wordStart = false;
      line.text += character;
      line.characterBoxes.push_back(box);
    }
    // Lines are opened before their characters are seen, so those that never got one are removed
    // here.
    std::erase_if(result.lines, [](const platform::RecognizedLine& l) { return l.text.empty(); });
    return result;
  }
  std::vector<std::string> supportedLanguages() const override { return {"en-GB"}; }

private:
  static std::string unescaped(std::string text) {
    // The ampersand must come last. Replaced first, "&amp;lt;" would turn into "&lt;" and then
    // into "<", although the text read was "&lt;".
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&amp;", "&"}}) {
      for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    }
    return text;
  }
};

// A white page with one line of black text; answers the line's box in page fractions.
struct Page {
  platform::Image image{1200, 300, platform::Image::Format::rgbx8};
  detect::Rect box;
  // The text is drawn with its top left corner at 100, 120 in a field as wide as the text and 1.2
  // times the font size high. The box is then worked out from the ink, which is smaller than that
  // field.
  explicit Page(const std::string& text, double size = 48) {
    image.fill(255, 255, 255);
    const double width = rasterTextWidth(text, size, false);
    RasterOp op;
    op.text = text;
    op.size = size;
    op.x = 100, op.y = 120, op.width = width, op.height = size * 1.2;
    op.colour = {0, 0, 0};
    drawRaster(image, {op});
    const auto ink = rasterInkExtents(text, size, false);
    // The detector's box: the value's ink with a little room, as page fractions.
    const double left = 100 + (width - ink.width) / 2 - 3, inkTop = 120 + (size * 1.2 - ink.height) / 2 - 3;
    // The image is 1200 by 300, so x and y have different divisors. With size 48 and ink 34 high,
    // the top is 120 + (57.6 - 34) / 2 - 3 = 128.8, or about 0.429 of the height, and the box is
    // 40 pixels high.
    box = {left / 1200, inkTop / 300, (ink.width + 6) / 1200, (ink.height + 6) / 300};
  }
  // What stays visible of the page right of a filled piece, read alone.
  std::string readRightOf(const ApprovedRegion& piece) const {
    // Rounding up leaves out a column that the piece covers only in part, since a fill would
    // blacken it.
    const int edge = static_cast<int>(std::ceil(piece.bounds.maxX() * 1200));
    platform::Image rest(1200 - edge + 20, 300, platform::Image::Format::rgbx8);
    rest.fill(255, 255, 255);
    // Pixels take four bytes. The copy starts 20 pixels in, which leaves a white margin before the
    // first glyph: with the edge at 500, 700 columns go into an image 720 wide.
    for (int y = 0; y < 300; ++y) std::copy(image.row(y) + edge * 4, image.row(y) + 1200 * 4, rest.row(y) + 20 * 4);
    std::string all;
    for (const auto& line : TesseractProgram().recognize(rest, {{"en-GB"}, false, true, {}}).lines)
      all += line.text + "\n";
    return all;
  }
};

// Answers scripted readings in order; an empty script entry is an error.
class ScriptedRecognizer : public platform::TextRecognizer {
public:
  explicit ScriptedRecognizer(std::deque<std::optional<std::string>> script) : script_(std::move(script)) {}
  platform::RecognitionResult recognize(const platform::Image& image,
                                        const platform::RecognitionRequest&) const override {
    // recognize is const and may be called from the scheduler's threads, so the mutable script is
    // changed only under the lock.
    std::lock_guard lock(mutex_);
    // Counted before anything can return or throw, so failed and empty readings are included in
    // what the tests compare.
    ++calls;
    // A used-up script reads as a page without text, not as an error.
    if (script_.empty()) return {};
    auto next = script_.front();
    script_.pop_front();
    if (!next) throw platform::RecognitionError("scripted failure");
    platform::RecognizedLine line;
    line.text = *next;
    // The line fills the whole crop and has no character boxes, so split gets only the text and
    // the line's box to work with.
    line.box = {0, 0, static_cast<double>(image.width()), static_cast<double>(image.height())};
    return {{line}};
  }
  std::vector<std::string> supportedLanguages() const override { return {"en-GB"}; }
  mutable std::atomic<int> calls{0};

private:
  mutable std::mutex mutex_;
  mutable std::deque<std::optional<std::string>> script_;
};

TEST(PartialRedaction, KeepsByExactCategory) {
  EXPECT_EQ(PartialRedaction::keep("ssn"), Keep::lastDigits(4));
  EXPECT_EQ(PartialRedaction::keep("credit_card"), Keep::lastDigits(4));
  EXPECT_EQ(PartialRedaction::keep("iban"), Keep::lastDigits(4));
  EXPECT_EQ(PartialRedaction::keep("date_of_birth"), Keep::year());
  // The match is exact: another case, a hyphen for the underscore, an unlisted category or an
  // empty one gives no rule.
  for (const char* none : {"SSN", "credit-card", "personal_name", ""})
    EXPECT_EQ(PartialRedaction::keep(none), std::nullopt);
}

// Ranges are half open and count characters, not bytes: first the hidden ones, then the kept one.
// In "123-45-6789" the hidden part is 0 to 7 with both hyphens, the kept part 7 to 11. In the IBAN
// the last four digits are 4, 3, 0 and 0, so the kept range 17 to 22 includes the space between
// them. No result means that there is nothing to hide or that no year stands by itself.
TEST(PartialRedaction, HiddenRanges) {
  struct Case {
    std::string text;
    Keep keep;
    std::optional<Ranges> expected;
  };
  for (const Case& c : std::vector<Case>{
           {"4111 1111 1111 1234", Keep::lastDigits(4), Ranges{{{0, 15}}, {15, 19}}},
           {"123-45-6789", Keep::lastDigits(4), Ranges{{{0, 7}}, {7, 11}}},
           {"NL91 ABNA 0417 1643 00", Keep::lastDigits(4), Ranges{{{0, 17}}, {17, 22}}},
           {"1234", Keep::lastDigits(4), std::nullopt},
           {"12", Keep::lastDigits(4), std::nullopt},
           {"\u0661\u0662\u0663\u0664\u0665", Keep::lastDigits(4),
            Ranges{{{0, 1}}, {1, 5}}},  // other scripts' digits count
           {"12 March 1985", Keep::year(), Ranges{{{0, 9}}, {9, 13}}},
           {"1985-03-12", Keep::year(), Ranges{{{4, 10}}, {0, 4}}},
           {"03/12/1985", Keep::year(), Ranges{{{0, 6}}, {6, 10}}},
           {"12.03.85", Keep::year(), std::nullopt},
           {"12031985", Keep::year(), std::nullopt},
           {"2185", Keep::year(), std::nullopt},
           {"1785-01-01", Keep::year(), std::nullopt},
           {"1985", Keep::year(), std::nullopt},
           {"  1985 ", Keep::year(), std::nullopt},
           {"e\u0301 1985", Keep::year(), Ranges{{{0, 2}}, {2, 6}}},  // a combining accent is one character
           {"198", Keep::year(), std::nullopt},
       }) {
    EXPECT_EQ(PartialRedaction::hiddenRanges(c.text, c.keep), c.expected) << c.text;
  }
}

TEST(PartialRedaction, GlyphOffsetsAndReplacements) {
  const auto offsets = PartialRedaction::glyphOffsets("4111 1234");
  // Nine characters have ten edges, from 0 at the left to 1 at the right.
  ASSERT_EQ(offsets.size(), 10U);
  EXPECT_EQ(offsets.front(), 0);
  EXPECT_EQ(offsets.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end()));
  // Edge 5 follows four digits and the space, 4.5 digit widths out of 8 + 0.5 = 8.5, or about
  // 0.53.
  EXPECT_NEAR(offsets[5], 4.5 / 8.5, 0.02);  // digits share one width; the space is half of one
  EXPECT_EQ(PartialRedaction::glyphOffsets(""), std::vector<double>{1.0});

  const auto original = region("iban", {0.1, 0.2, 0.3, 0.05});
  // The index counts from zero and the id from one, so index 1 gives "r7-2". Only the id and the
  // bounds differ from the original here.
  const auto piece = PartialRedaction::replacement(original, 1, {0.1, 0.2, 0.1, 0.05});
  EXPECT_EQ(piece.id, "r7-2");
  EXPECT_EQ(piece.bounds, (detect::Rect{0.1, 0.2, 0.1, 0.05}));
  EXPECT_EQ(piece.reasonCode, original.reasonCode);
  EXPECT_EQ(piece.category, original.category);
}

TEST(PartialRedaction, KeepsTheLastFourDigitsOfACardOnRealPixels) {
  Page page("4111 1111 1111 1234");
  RecognitionScheduler scheduler(2);
  const TesseractProgram program;
  const auto pieces = PartialRedaction::split(region("credit_card", page.box), Keep::lastDigits(4), page.image,
                                              {"en-GB"}, scheduler, &program);
  ASSERT_TRUE(pieces);
  ASSERT_EQ(pieces->size(), 1U);
  EXPECT_EQ(pieces->front().id, "r7-1");
  // The value is cut across its width only: the piece keeps the box's left edge and full height
  // and just ends sooner.
  EXPECT_DOUBLE_EQ(pieces->front().bounds.x, page.box.x);
  EXPECT_DOUBLE_EQ(pieces->front().bounds.height, page.box.height);
  EXPECT_LT(pieces->front().bounds.maxX(), page.box.maxX());
  // The piece starts at the box's left edge, so what stays visible of the line is what lies right
  // of the piece: it reads as the kept digits alone.
  const std::string read = page.readRightOf(pieces->front());
  EXPECT_EQ(read, "1234\n");
  EXPECT_EQ(scheduler.activeCount(), 0);
}

TEST(PartialRedaction, DatesOfBirthAndValuesWithNothingToKeep) {
  RecognitionScheduler scheduler(2);
  const TesseractProgram program;
  {
    Page page("12 March 1985");
    const auto pieces = PartialRedaction::trySplit(region("date_of_birth", page.box), Keep::year(), page.image,
                                                   {"en-GB"}, scheduler, &program);
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->size(), 1U);
    EXPECT_EQ(page.readRightOf(pieces->front()), "1985\n");
  }
  {
    Page page("1985-03-12");
    const auto pieces = PartialRedaction::trySplit(region("date_of_birth", page.box), Keep::year(), page.image,
                                                   {"en-GB"}, scheduler, &program);
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->size(), 1U);
    // With the year in front, the kept part is left of the piece, so readRightOf would not show
    // it. The right edge is compared instead.
    EXPECT_DOUBLE_EQ(pieces->front().bounds.maxX(), page.box.maxX());  // the piece lies after the year
  }
  // Four digits under the digit rule and a bare year under the year rule leave nothing to hide, so
  // there is no split. The region is labelled "ssn" both times; the rule is passed separately.
  for (const char* text : {"1234", "1985"}) {
    Page page(text);
    EXPECT_EQ(PartialRedaction::trySplit(
                  region("ssn", page.box),
                  PartialRedaction::keep(text == std::string("1985") ? "date_of_birth" : "ssn").value(), page.image,
                  {"en-GB"}, scheduler, &program),
              std::nullopt)
        << text;
  }
}

TEST(PartialRedaction, ReadingFailuresAndRetries) {
  const platform::Image image(400, 100, platform::Image::Format::rgbx8);
  const auto card = region("credit_card", {0.1, 0.3, 0.8, 0.4});
  RecognitionScheduler scheduler(1);
  {
    ScriptedRecognizer first({std::nullopt});
    // Without a first reading there is no text to split, so split lets the error through.
    EXPECT_THROW(PartialRedaction::split(card, Keep::lastDigits(4), image, {}, scheduler, &first),
                 platform::RecognitionError);
    EXPECT_EQ(PartialRedaction::trySplit(card, Keep::lastDigits(4), image, {}, scheduler, &first), std::nullopt);
  }
  {
    // Every second reading sees a sliver of a hidden digit: five attempts, then nothing.
    ScriptedRecognizer slivers({"4111 1111 1111 1234", "11234", "11234", "11234", "11234", "11234"});
    EXPECT_EQ(PartialRedaction::split(card, Keep::lastDigits(4), image, {}, scheduler, &slivers), std::nullopt);
    // One reading of the full value and five attempts to confirm the rest. "11234" is refused each
    // time because of the extra digit before the kept four.
    EXPECT_EQ(slivers.calls, 6);
  }
  {
    // A failed second reading is thrown only when no attempt confirmed the keep.
    ScriptedRecognizer late({"4111 1111 1111 1234", std::nullopt, "11234", "1234"});
    const auto pieces = PartialRedaction::split(card, Keep::lastDigits(4), image, {}, scheduler, &late);
    ASSERT_TRUE(pieces);
    EXPECT_EQ(late.calls, 4);
    // The same early failure, but none of the four later attempts matches, so the error comes out
    // in place of an empty result.
    ScriptedRecognizer failing({"4111 1111 1111 1234", std::nullopt, "x", "x", "x", "x"});
    EXPECT_THROW(PartialRedaction::split(card, Keep::lastDigits(4), image, {}, scheduler, &failing),
                 platform::RecognitionError);
  }
  {
    // Words after the last digit inside the crop stay in the second reading: the whole box is filled.
    ScriptedRecognizer words(
        {"4111 1111 1111 1234 paid", "1234 paid", "1234 paid", "1234 paid", "1234 paid", "1234 paid"});
    EXPECT_EQ(PartialRedaction::split(card, Keep::lastDigits(4), image, {}, scheduler, &words), std::nullopt);
    EXPECT_EQ(words.calls, 6);
  }
  EXPECT_EQ(scheduler.activeCount(), 0);  // every slot was given back
  // The box starts at 1.5 page widths and heights, outside the image. There is nothing to crop, so
  // the recogniser must not be called at all.
  const auto outside = region("credit_card", {1.5, 1.5, 0.2, 0.2});
  ScriptedRecognizer unused({});
  EXPECT_EQ(PartialRedaction::split(outside, Keep::lastDigits(4), image, {}, scheduler, &unused), std::nullopt);
  EXPECT_EQ(unused.calls, 0);
}

// The written page fills the pieces in black. Read as a reader of the output would, the line under
// the box shows no hidden digit, however the recogniser takes the black block.
TEST(PartialRedaction, TheWrittenPageShowsNoHiddenDigit) {
  RecognitionScheduler scheduler(1);
  const TesseractProgram program;
  struct Case {
    const char* text;
    const char* category;
    const char* hidden;  // a group of the hidden part
  };
  for (const Case& c : std::vector<Case>{{"4111 1111 1111 1234", "credit_card", "1111"},
                                         {"123-45-6789", "ssn", "45"},
                                         {"12 March 1985", "date_of_birth", "March"}}) {
    Page page(c.text);
    const auto pieces =
        PartialRedaction::split(region(c.category, page.box), PartialRedaction::keep(c.category).value(), page.image,
                                {"en-GB"}, scheduler, &program);
    ASSERT_TRUE(pieces) << c.text;
    // The fill goes onto a copy, so the page that was split stays as drawn.
    platform::Image written = page.image;
    for (const auto& piece : *pieces) {
      // The near edges round down and the far ones up, so each pixel the piece touches is filled.
      // From 96.6 to 300.2 the fill starts at 96 and is 301 - 96 = 205 wide.
      const int x0 = static_cast<int>(std::floor(piece.bounds.minX() * 1200));
      const int y0 = static_cast<int>(std::floor(piece.bounds.minY() * 300));
      written.fillRect(x0, y0, static_cast<int>(std::ceil(piece.bounds.maxX() * 1200)) - x0,
                       static_cast<int>(std::ceil(piece.bounds.maxY() * 300)) - y0, 0, 0, 0);
    }
    std::string read;
    for (const auto& line : program.recognize(written, {{"en-GB"}, false, true, {}}).lines) read += line.text + "\n";
    EXPECT_EQ(read.find(c.hidden), std::string::npos) << c.text << " read as " << read;
    std::size_t digits = 0;
    // The cast is needed because isdigit is undefined for negative values, and bytes of non-ASCII
    // characters can be negative as plain char.
    for (const char ch : read) digits += std::isdigit(static_cast<unsigned char>(ch)) ? 1 : 0;
    // Each case keeps exactly four digits, so a fifth can't come from the kept part. Fewer are
    // accepted, as the black block may spoil the reading of a kept digit.
    EXPECT_LE(digits, 4u) << c.text << " read as " << read;
  }
  EXPECT_EQ(scheduler.activeCount(), 0);
}

}  // namespace
}  // namespace calverin::kit
