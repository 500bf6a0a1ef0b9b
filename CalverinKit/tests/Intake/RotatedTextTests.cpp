// Text that runs up, down or upside down on a page: its words joined into lines in reading order,
// its values found and boxed on the page as displayed; values spread to every occurrence; findings
// without area placed on their words.
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Intake/PhraseSearch.h>

#include <calverin/detect/Models/TextDirection.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <set>

namespace rotated_text_tests {

using namespace calverin::kit;
using calverin::detect::DetectionResult;
using calverin::detect::DetectionTier;
using calverin::detect::OCRTextRegion;
using calverin::detect::PIICategory;
using calverin::detect::Rect;
namespace TextDirection = calverin::detect::TextDirection;

namespace {

DocumentAnalyser analyser(RecognitionScheduler& scheduler) {
  auto configuration = calverin::detect::EngineConfiguration::defaultConfiguration();
  configuration.recognitionLanguageOverride = std::vector<std::string>{"en-US"};
  return DocumentAnalyser(PDFRasteriser{300, {200, 600}, 80'000'000},
                          calverin::detect::AnalysisOptions::defaultOptions(), 4, configuration, scheduler);
}

// Lines of words laid out upright from (0.1, 0.1), 0.02 high, then turned onto the page the way
// text running `turns` quarter turns clockwise lies; words come in reading order, as a PDF's
// text layer gives them.
std::vector<TextLayerWord> turnedLines(const std::vector<std::vector<std::string>>& lines, int turns) {
  std::vector<TextLayerWord> out;
  double y = 0.1;
  for (const auto& line : lines) {
    double x = 0.1;
    for (const auto& word : line) {
      const double width = 0.012 * static_cast<double>(word.size());
      out.push_back({word, TextDirection::fromReading(Rect{x, y, width, 0.02}, turns), turns});
      x += width + 0.01;
    }
    y += 0.04;
  }
  return out;
}

bool near(const Rect& a, const Rect& b) {
  return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9 && std::abs(a.width - b.width) < 1e-9 &&
         std::abs(a.height - b.height) < 1e-9;
}

bool inside(const Rect& small, const Rect& big) {
  return small.minX() >= big.minX() - 1e-9 && small.maxX() <= big.maxX() + 1e-9 && small.minY() >= big.minY() - 1e-9 &&
         small.maxY() <= big.maxY() + 1e-9;
}

DetectionResult finding(PIICategory c, Rect r, std::optional<std::string> text, float confidence = 0.9f,
                        std::optional<DetectionTier> tier = std::nullopt) {
  return DetectionResult(DetectionResult::freshID(), c, r, confidence, std::move(text), "Test", tier);
}

}  // namespace

// Each way a page's text can run: its lines are joined in reading order and an IBAN in groups, a
// phone number and a name are found, boxed on the words that spell them.
TEST(RotatedText, TextLayerLinesAndValuesInEveryDirection) {
  RecognitionScheduler scheduler(1);
  const auto a = analyser(scheduler);
  for (int turns = 0; turns < 4; ++turns) {
    SCOPED_TRACE(turns);
    const auto words = turnedLines({{"Payment", "confirmation"},
                                    {"IBAN", "DE89", "3704", "0044", "0532", "0130", "00"},
                                    {"Phone", "+44", "20", "7946", "0958"},
                                    {"E-mail", "maria.jansen@example.org"}},
                                   turns);
    const auto lines = DocumentAnalyser::textLayerLines(words);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].text, "IBAN DE89 3704 0044 0532 0130 00");
    EXPECT_EQ(lines[2].text, "Phone +44 20 7946 0958");
    const auto found = a.textLayerDetections(words);
    auto boxOf = [&](PIICategory category) -> std::optional<Rect> {
      for (const auto& d : found)
        if (d.category() == category) return d.bounds();
      return std::nullopt;
    };
    const auto iban = boxOf(PIICategory::iban);
    ASSERT_TRUE(iban.has_value());
    // The box holds every group of the number and nothing of the label before it.
    for (std::size_t k = 3; k <= 8; ++k) EXPECT_TRUE(inside(words[k].bounds, *iban)) << words[k].text;
    EXPECT_FALSE(inside(words[2].bounds, *iban));
    const auto phone = boxOf(PIICategory::phoneNumber);
    ASSERT_TRUE(phone.has_value());
    for (std::size_t k = 10; k <= 13; ++k) EXPECT_TRUE(inside(words[k].bounds, *phone)) << words[k].text;
    ASSERT_TRUE(boxOf(PIICategory::emailAddress).has_value());
    EXPECT_TRUE(near(*boxOf(PIICategory::emailAddress), words[15].bounds));
  }
}

// Text set at a slant: each line rises at 30° from its start, its words' boxes (which hold them
// at the slant) climbing one above the other, the lines one below the other; words come line by
// line, each carrying its line's number, as the renderer gives them.
namespace {
std::vector<TextLayerWord> slantedLines(const std::vector<std::vector<std::string>>& lines) {
  std::vector<TextLayerWord> out;
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6), h = 0.02;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    double along = 0;
    for (const auto& word : lines[k]) {
      const double length = 0.012 * static_cast<double>(word.size());
      // The word's baseline starts at (x, y) and rises to the right.
      const double x = 0.1 + along * c, y = 0.5 + 0.08 * static_cast<double>(k) - along * s;
      out.push_back({word, Rect{x, y - length * s - h * c, length * c + h * s, length * s + h * c}, 0, 30.0,
                     static_cast<int>(k)});
      along += length + 0.01;
    }
  }
  return out;
}
}  // namespace

// Slanted lines are joined by their words' line, not by where their boxes lie; the values on them
// are found and boxed word by word, so every box follows the slant and holds its whole word.
TEST(RotatedText, SlantedLinesAndTheirValues) {
  RecognitionScheduler scheduler(1);
  const auto a = analyser(scheduler);
  auto words = turnedLines({{"Payment", "confirmation"}}, 0);
  for (auto& w : slantedLines({{"Account", "holder:", "Daan", "Mulder"},
                               {"IBAN", "AT61", "1904", "3002", "3457", "3201"},
                               {"Phone", "+31", "20", "794", "6455"}}))
    words.push_back(w);
  const auto lines = DocumentAnalyser::textLayerLines(words);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "Payment confirmation");
  EXPECT_EQ(lines[2].text, "IBAN AT61 1904 3002 3457 3201");
  EXPECT_EQ(lines[3].text, "Phone +31 20 794 6455");
  const auto found = a.textLayerDetections(words);
  auto boxesOf = [&](PIICategory category) {
    std::vector<Rect> out;
    for (const auto& d : found)
      if (d.category() == category) out.push_back(d.bounds());
    return out;
  };
  auto covered = [](const Rect& word, const std::vector<Rect>& boxes) {
    return std::any_of(boxes.begin(), boxes.end(), [&](const Rect& b) { return inside(word, b); });
  };
  const auto iban = boxesOf(PIICategory::iban);
  ASSERT_FALSE(iban.empty());
  for (std::size_t k = 7; k <= 11; ++k) EXPECT_TRUE(covered(words[k].bounds, iban)) << words[k].text;
  EXPECT_FALSE(covered(words[6].bounds, iban));
  // A slanted number may be covered by one upright box over its whole extent; it must stay clear
  // of the line above so the holder's name is not blacked out with it.
  for (const auto& box : iban) EXPECT_FALSE(inside(words[5].bounds, box)) << words[5].text;
  const auto phone = boxesOf(PIICategory::phoneNumber);
  ASSERT_FALSE(phone.empty());
  for (std::size_t k = 13; k <= 16; ++k) EXPECT_TRUE(covered(words[k].bounds, phone)) << words[k].text;
  // The unit's slanted text is read along its slant by the page's check.
  UnitAnalysis unit;
  unit.textLayer = words;
  EXPECT_EQ(unit.textAngles(), (std::vector<double>{30}));
}

// A one-page PDF of Helvetica lines set upright on a page that is shown turned a quarter turn
// clockwise (/Rotate 90), so that its text runs down the page as displayed.
std::vector<std::uint8_t> turnedPagePDF(const std::vector<std::string>& lines) {
  std::string content = "BT /F1 10 Tf 60 780 Td 16 TL";
  for (const auto& line : lines) content += " (" + line + ") Tj T*";
  content += " ET";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Rotate 90 /Resources << /Font << /F1 3 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return {out.begin(), out.end()};
}

// On a page turned a quarter turn, values read from its pixels are boxed from the tops of their
// letters to their feet; each box takes the whole thickness of the text-layer line it lies on, so
// that the tails of its letters and the accents above them are covered with the rest.
TEST(RotatedText, BoxesOnATurnedPageCoverTheirWholeLine) {
  RecognitionScheduler scheduler(1);
  const auto a = analyser(scheduler);
  const LoadedDocument document = LoadedDocument::load(
      turnedPagePDF({"Payment confirmation", "Transfer to NL91 ABNA 0417 1643 00 today",
                     "Write to jody.pype@example.org by Friday", "Paid in full, thank you"}),
      "turned.pdf", LoadedDocument::declaredType("pdf"), PDFRasteriser{300, {200, 600}, 80'000'000}, std::nullopt, 10);
  const auto units = a.analyse(document);
  ASSERT_EQ(units.size(), 1u);
  const auto& unit = units[0];
  ASSERT_FALSE(unit.textLayer.empty());
  for (const auto& w : unit.textLayer) ASSERT_EQ(w.quarterTurns, 1) << w.text;
  std::set<PIICategory> found;
  for (const auto& d : unit.detections) {
    if (!d.matchedText() || d.category() == PIICategory::unreadText) continue;
    found.insert(d.category());
    // Text running down the page lies across it: its line's thickness is its width on the page.
    for (const auto& w : unit.textLayer) {
      const double along = std::min(w.bounds.maxY(), d.bounds().maxY()) - std::max(w.bounds.minY(), d.bounds().minY());
      const double across = std::min(w.bounds.maxX(), d.bounds().maxX()) - std::max(w.bounds.minX(), d.bounds().minX());
      if (!(along > 0) || !(across >= 0.5 * std::min(w.bounds.width, d.bounds().width))) continue;
      EXPECT_LE(d.bounds().minX(), w.bounds.minX() + 1e-9) << *d.matchedText() << " over " << w.text;
      EXPECT_GE(d.bounds().maxX(), w.bounds.maxX() - 1e-9) << *d.matchedText() << " over " << w.text;
    }
  }
  EXPECT_TRUE(found.count(PIICategory::iban));
  EXPECT_TRUE(found.count(PIICategory::emailAddress));
}

// One page holding text that runs three ways keeps each way's lines apart.
TEST(RotatedText, MixedDirectionsKeepTheirOwnLines) {
  auto words = turnedLines({{"Account", "holder:", "Emma", "Bos"}}, 0);
  for (auto& w : turnedLines({{"IBAN", "IT60", "X054", "2811"}}, 3)) words.push_back(w);
  for (auto& w : turnedLines({{"Phone", "+44", "20", "7946", "0321"}}, 1)) words.push_back(w);
  const auto lines = DocumentAnalyser::textLayerLines(words);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "Account holder: Emma Bos");
  EXPECT_EQ(lines[1].text, "IBAN IT60 X054 2811");
  EXPECT_EQ(lines[2].text, "Phone +44 20 7946 0321");
  // Line boxes of a phrase follow the words' direction: one box for a line that runs up the page.
  std::vector<PhraseSearch::Word> phrase;
  for (std::size_t k = 4; k < 8; ++k) phrase.push_back({words[k].text, words[k].bounds, words[k].quarterTurns});
  const auto boxes = PhraseSearch::lineBoxes(phrase);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_GT(boxes[0].height, boxes[0].width);
  const auto match = PhraseSearch::find("IT60 X054 2811", phrase, true);
  ASSERT_EQ(match.size(), 1u);
  ASSERT_EQ(match[0].boxes.size(), 1u);
}

// Recognised regions read turned are fitted in their own direction: a name over a wide box is
// narrowed along the text, not across it.
TEST(RotatedText, FittingFollowsTheTextDirection) {
  const Rect first = TextDirection::fromReading(Rect{0.1, 0.3, 0.06, 0.02}, 3);
  const Rect second = TextDirection::fromReading(Rect{0.17, 0.3, 0.06, 0.02}, 3);
  const std::vector<OCRTextRegion> regions{OCRTextRegion(DetectionResult::freshID(), "Anna", first, 3),
                                           OCRTextRegion(DetectionResult::freshID(), "Bakker", second, 3)};
  const Rect wide = TextDirection::fromReading(Rect{0.05, 0.29, 0.6, 0.04}, 3);
  const auto fitted = DocumentAnalyser::fitted(finding(PIICategory::personalName, wide, "Anna Bakker"), regions, 1.0);
  ASSERT_EQ(fitted.size(), 1u);
  const Rect box = fitted[0].bounds();
  EXPECT_TRUE(inside(first, box));
  EXPECT_TRUE(inside(second, box));
  EXPECT_LT(box.height, wide.height * 0.5);  // narrowed along the text, which runs up the page
}

// A name found twice is spread to a third occurrence that carries punctuation or a possessive: the
// whole word is boxed, and the value is the name, one with where it was found.
TEST(RotatedText, NameWordsSpreadPastPunctuation) {
  UnitAnalysis unit;
  unit.detections = {
      finding(PIICategory::personalName, Rect{0.1, 0.1, 0.3, 0.03}, "Maria Jansen", 0.8f, DetectionTier::fuzzy)};
  unit.textLayer = {{"Maria", Rect{0.1, 0.1, 0.1, 0.03}},     {"Jansen", Rect{0.25, 0.1, 0.15, 0.03}},
                    {"by", Rect{0.1, 0.5, 0.05, 0.03}},       {"Jansen.", Rect{0.2, 0.5, 0.15, 0.03}},
                    {"(Jansen)", Rect{0.1, 0.6, 0.15, 0.03}}, {"Jansen's", Rect{0.1, 0.7, 0.15, 0.03}},
                    {"jansen", Rect{0.1, 0.8, 0.15, 0.03}}};
  const auto out = DocumentAnalyser::propagate({unit});
  std::vector<std::string> spread;
  for (const auto& d : out[0].detections)
    if (d.detectorID() == DocumentAnalyser::propagatorDetectorID) spread.push_back(*d.matchedText());
  std::sort(spread.begin(), spread.end());
  // The lower-case word is an ordinary word, not the name the model found.
  EXPECT_EQ(spread, (std::vector<std::string>{"Jansen", "Jansen", "Jansen"}));
  for (const auto& d : out[0].detections)
    if (d.detectorID() == DocumentAnalyser::propagatorDetectorID) {
      EXPECT_DOUBLE_EQ(d.bounds().width, 0.15) << "the word with its punctuation";
    }
}

// A finding whose text could not be placed when it was read is placed on the words that spell it;
// one whose text is nowhere among the words keeps its empty box (and fails the page's check).
TEST(RotatedText, FindingsWithoutAreaArePlacedOnTheirWords) {
  const std::vector<OCRTextRegion> regions{
      OCRTextRegion(DetectionResult::freshID(), "Willem", Rect{0.1, 0.2, 0.1, 0.02}),
      OCRTextRegion(DetectionResult::freshID(), "Visser", Rect{0.22, 0.2, 0.1, 0.02}),
      OCRTextRegion(DetectionResult::freshID(), "Willem", Rect{0.1, 0.7, 0.1, 0.02}),
      OCRTextRegion(DetectionResult::freshID(), "Visser", Rect{0.22, 0.7, 0.1, 0.02})};
  const std::vector<TextLayerWord> layer{{"Keizersgracht", Rect{0.1, 0.4, 0.2, 0.02}},
                                         {"12", Rect{0.32, 0.4, 0.03, 0.02}}};
  const auto name = finding(PIICategory::personalName, Rect{0, 0.69, 0, 0.02}, "Willem Visser");
  const auto address = finding(PIICategory::postalAddress, Rect{0.3, 0.4, 0.2, 0}, "Keizersgracht 12");
  const auto lost = finding(PIICategory::personalName, Rect{0, 0.5, 0, 0.02}, "Nobody Here");
  const auto fine = finding(PIICategory::emailAddress, Rect{0.5, 0.5, 0.2, 0.02}, "a@b.org");
  const auto out = DocumentAnalyser::placedOnWords({name, address, lost, fine}, regions, layer);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].id(), name.id());
  EXPECT_TRUE(near(out[0].bounds(), Rect{0.1, 0.7, 0.22, 0.02}));  // the occurrence nearest its own band
  EXPECT_TRUE(near(out[1].bounds(), Rect{0.1, 0.4, 0.25, 0.02}));
  EXPECT_EQ(out[2].bounds(), lost.bounds());
  EXPECT_EQ(out[3].bounds(), fine.bounds());
}

}  // namespace rotated_text_tests
