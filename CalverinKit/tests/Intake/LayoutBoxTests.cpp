// Boxes where the layout cuts a value apart: a value broken over a line end of the text layer is
// boxed on both lines; where the text layer has a word in pieces and the pixels show it whole,
// the box covers the whole word.
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/RecognitionScheduler.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace layout_box_tests {

using namespace calverin::kit;
using calverin::detect::DetectionResult;
using calverin::detect::DetectionTier;
using calverin::detect::OCRTextRegion;
using calverin::detect::PIICategory;
using calverin::detect::Rect;

namespace {

DetectionResult name(const std::string& text, Rect box) {
  return DetectionResult(DetectionResult::freshID(), PIICategory::personalName, box, 0.9f, text,
                         "DocumentAnalyser.textLayer.person", DetectionTier::fuzzy);
}

OCRTextRegion region(const std::string& text, Rect box) {
  return OCRTextRegion(calverin::platform::Uuid::random(), text, box);
}

DocumentAnalyser analyser(RecognitionScheduler& scheduler) {
  auto configuration = calverin::detect::EngineConfiguration::defaultConfiguration();
  configuration.recognitionLanguageOverride = std::vector<std::string>{"nl-NL", "en-US"};
  return DocumentAnalyser(PDFRasteriser{300, {200, 600}, 80'000'000},
                          calverin::detect::AnalysisOptions::defaultOptions(), 4, configuration, scheduler,
                          std::shared_ptr<PageImageReader>{});
}

}  // namespace

TEST(LineBrokenValue, AnAccountBrokenOverALineEndOfTheTextLayerIsBoxedOnBothLines) {
  RecognitionScheduler scheduler(1);
  const auto a = analyser(scheduler);
  // "... rekening NL65 RABO 03-" above "15 9284 67 t.n.v. ..."; the account is NL65 RABO 0315 9284 67.
  const std::vector<TextLayerWord> words{
      {"Graag", Rect{0.10, 0.10, 0.06, 0.015}},    {"op", Rect{0.17, 0.10, 0.02, 0.015}},
      {"rekening", Rect{0.20, 0.10, 0.08, 0.015}}, {"NL65", Rect{0.29, 0.10, 0.05, 0.015}},
      {"RABO", Rect{0.35, 0.10, 0.05, 0.015}},     {"03-", Rect{0.41, 0.10, 0.03, 0.015}},
      {"15", Rect{0.10, 0.12, 0.02, 0.015}},       {"9284", Rect{0.13, 0.12, 0.05, 0.015}},
      {"67", Rect{0.19, 0.12, 0.02, 0.015}},       {"t.n.v.", Rect{0.22, 0.12, 0.05, 0.015}},
      {"de", Rect{0.28, 0.12, 0.02, 0.015}},       {"club.", Rect{0.31, 0.12, 0.05, 0.015}},
  };
  const auto found = a.textLayerDetections(words);
  const auto covered = [&](const TextLayerWord& w) {
    return std::any_of(found.begin(), found.end(), [&](const DetectionResult& d) {
      return d.category() == PIICategory::iban && d.bounds().intersection(w.bounds).has_value();
    });
  };
  for (std::size_t i : {3u, 4u, 5u, 6u, 7u, 8u}) EXPECT_TRUE(covered(words[i])) << words[i].text;
  for (std::size_t i : {0u, 1u, 2u, 9u, 10u, 11u}) EXPECT_FALSE(covered(words[i])) << words[i].text;
}

TEST(WordExtent, ABoxReachingIntoAWordTheTextLayerHasInPiecesCoversTheWholeWord) {
  // "Ma\u0142gorzata Wi\u015bniewska-Kowal" in a font whose "\u0142" and "\u015b" have no Unicode: the text
  // layer has five pieces, recognition two words.
  const std::vector<TextLayerWord> layer = {
      {"Ma", {0.100, 0.30, 0.030, 0.02}},       {"gorzata", {0.136, 0.30, 0.094, 0.02}},
      {"Wi", {0.245, 0.30, 0.030, 0.02}},       {"niewska-Kowal", {0.283, 0.30, 0.180, 0.02}},
      {"Ogrodowa", {0.100, 0.34, 0.120, 0.02}},
  };
  const std::vector<OCRTextRegion> read = {
      region("Ma\u0142gorzata", {0.100, 0.30, 0.130, 0.02}),
      region("Wi\u015bniewska-Kowal", {0.245, 0.30, 0.218, 0.02}),
      region("Ogrodowa", {0.100, 0.34, 0.120, 0.02}),
  };
  const auto out = DocumentAnalyser::overWholeWords({name("Ma gorzata Wi", {0.100, 0.30, 0.175, 0.02})}, read, layer);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0].bounds().maxX(), 0.463, 1e-9);
  EXPECT_NEAR(out[0].bounds().minX(), 0.100, 1e-9);
  // Words the text layer has whole, and lines below, stay as they were.
  const Rect kept{0.100, 0.34, 0.05, 0.02};
  const auto same = DocumentAnalyser::overWholeWords({name("Ogro", kept)}, read, layer);
  EXPECT_EQ(same[0].bounds(), kept);
}

TEST(WordExtent, ABoxCoversThePiecesRecognitionReadApartOfOneWord) {
  // "Emre Y\u0131ld\u0131r\u0131m" at 100 dpi: recognition lost the dotless letters and read the surname
  // as four touching pieces; the name found ends at the first.
  const std::vector<OCRTextRegion> read = {
      region("heer", {0.185, 0.138, 0.037, 0.01}),     region("Emre", {0.227, 0.138, 0.042, 0.01}),
      region("Y", {0.276, 0.138, 0.014, 0.01}),        region("ld", {0.277, 0.138, 0.034, 0.01}),
      region("r", {0.309, 0.138, 0.012, 0.01}),        region("m", {0.320, 0.138, 0.019, 0.01}),
      region("Lindelaan", {0.121, 0.159, 0.08, 0.01}),
  };
  const std::vector<TextLayerWord> none;
  const auto out = DocumentAnalyser::overWholeWords({name("Emre Y", {0.227, 0.138, 0.063, 0.01})}, read, none);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0].bounds().maxX(), 0.339, 1e-9);
  EXPECT_NEAR(out[0].bounds().minX(), 0.227, 1e-9);
  EXPECT_NEAR(out[0].bounds().maxY(), 0.148, 1e-9);
}

// A piece whose end lies a rounding error past the box it grew: once covered it is done with
// (before, it was taken again on every pass and a page of the tax guide never finished).
TEST(WordExtent, APieceOnceCoveredIsNotTakenAgain) {
  const Rect value{0.09807423968485536, 0.2, 0.09982301720259515, 0.01};
  const Rect piece{0.19777613917856113, 0.2, 0.04329098088077712, 0.01};
  ASSERT_GT(piece.maxX(), value.united(piece).maxX());  // the rounding this is about
  const std::vector<OCRTextRegion> read = {region("Jans", value), region("sen", piece)};
  const auto out = DocumentAnalyser::overWholeWords({name("Jans", value)}, read, {});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0].bounds().maxX(), piece.maxX(), 1e-9);
}

}  // namespace layout_box_tests
