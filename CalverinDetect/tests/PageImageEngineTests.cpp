// End-to-end reading of rendered page pictures: recognition, picture findings, re-reads and the
// page detection pass, checked against the true ink boxes of the values.
#include <gtest/gtest.h>

#include <calverin/detect/Engine/MurkveilEngine.h>
#include <calverin/platform/vision/ImageOps.h>

#include "OcrFixtures.h"

namespace calverin::detect {
namespace {

using testing::fixtureImage;
using testing::fixtureTruth;
using testing::iou;
using testing::truthBox;

// Fixes the recognition language to US English, so the readings do not depend on which languages
// the default configuration would choose.
EngineConfiguration englishConfiguration() {
  EngineConfiguration c = EngineConfiguration::defaultConfiguration();
  c.recognitionLanguageOverride = std::vector<std::string>{"en-US"};
  return c;
}

struct PageCase {
  std::string file;
};

class RenderedPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(RenderedPage, FindsEveryValueWhereItIsPrinted) {
  const std::string file = GetParam().file;
  MurkveilEngine engine(englishConfiguration());
  const auto analysis = engine.analyzeWithRegions(fixtureImage(file), AnalysisOptions::defaultOptions());
  // Both failure counts must be zero, so that a failed read shows up as such and not merely as a
  // missing box.
  EXPECT_EQ(analysis.failedReads, 0);
  EXPECT_EQ(engine.lastReadFailures(), 0);
  for (const auto& [key, value] : fixtureTruth().at(file).items()) {
    const Rect truth = truthBox(file, key);
    double best = 0;
    std::string seen;
    for (const auto& d : analysis.detections) {
      // Only the position decides: a finding of any detector may cover the value, and its name and
      // text are kept just for the failure message.
      const double o = iou(d.bounds(), truth);
      if (o > best) {
        best = o;
        seen = d.detectorID() + " " + d.matchedText().value_or("");
      }
    }
    // A box of the right height but twice the true width still reaches 0.5, while one three times
    // as wide gives a third and fails.
    EXPECT_GE(best, 0.5) << file << ": " << key << " (" << value.at("text").get<std::string>()
                         << ", labelled: " << value.at("labelled").get<bool>() << ") best " << seen;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, RenderedPage,
                         ::testing::Values(PageCase{"page-200-clean.png"}, PageCase{"page-200-skew.png"},
                                           PageCase{"page-200-noise.png"}, PageCase{"page-200-lowcontrast.png"},
                                           PageCase{"page-300-clean.png"}, PageCase{"page-300-skew.png"}),
                         [](const auto& info) {
                           // Drops the 5 characters of "page-" and the 4 of ".png":
                           // "page-200-clean.png" has 18 characters, so 9 are taken from position
                           // 5, "200-clean". The hyphens must then become underscores, because
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names.
                           std::string n = info.param.file.substr(5, info.param.file.size() - 9);
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
}  // namespace calverin::detect
