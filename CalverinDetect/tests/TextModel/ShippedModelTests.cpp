#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "../PageReadingSupport.h"
#include "calverin/detect/TextModel/BytePairTokenizer.h"
#include "calverin/detect/TextModel/EntityModelStage.h"
#include "calverin/detect/TextModel/Student.h"
#include "calverin/detect/TextModel/TextModel.h"

using namespace calverin::detect;
using namespace calverin::detect::testing;
namespace fs = std::filesystem;

namespace {
const fs::path shipped = fs::path(CALVERIN_RESOURCES_DIR) / "TextModel";
}

TEST(ShippedTextModel, TokenizerAgreesWithTheTrainingEncoder) {
  const auto tokenizer = BytePairTokenizer::fromFile(shipped / "tokenizer.json");
  std::ifstream in(shipped / "tokenizer-check.json");
  const auto expected = nlohmann::json::parse(in);
  ASSERT_GT(expected.size(), 100u);
  for (const auto& e : expected)
    EXPECT_EQ(tokenizer.encode(e["word"].get<std::string>()), e["ids"].get<std::vector<int32_t>>()) << e["word"];
}

TEST(ShippedTextModel, LoadsAndReadsAnUnlabelledSentence) {
  const auto model = TextModel::fromDirectory(shipped);
  EXPECT_EQ(model->record().kind, "student");
  const std::string text = "She met Anna de Vries in Utrecht.";
  const auto reading = model->network().read(text);
  bool person = false;
  for (const auto& e : reading.entities)
    if (e.label == GLiNER::Label::person && e.range == TextRange{8, 21}) person = true;
  EXPECT_TRUE(person);
  EXPECT_TRUE(reading.unread.empty());
}

TEST(EntityModelStage, RunsTheInstalledModelOnce) {
  TextModel::Registration registration;
  int loads = 0;
  registration.registerLoader([&] {
    ++loads;
    return TextModel::fromDirectory(shipped);
  });
  const EntityModelStage stage(registration);
  const auto ocr = lines({"She met Anna de Vries in Utrecht.", "Date of birth: 1980-04-17"});
  const auto found = stage.detect(PageImage::blank(1, 1), ocr, EngineConfiguration::defaultConfiguration());
  (void)stage.detect(PageImage::blank(1, 1), ocr, EngineConfiguration::defaultConfiguration());
  EXPECT_EQ(loads, 1);
  bool name = false, birth = false;
  for (const auto& f : found) {
    if (f.category() == PIICategory::personalName && f.matchedText() == "Anna de Vries") name = true;
    if (f.category() == PIICategory::dateOfBirth) birth = true;
  }
  EXPECT_TRUE(name);
  EXPECT_TRUE(birth);
  EXPECT_TRUE(stage.detect(PageImage::blank(1, 1), ocr, EngineConfiguration::tier1Only()).empty());
}

TEST(EntityModelStage, WithoutAModelStillFindsDatesOfBirth) {
  TextModel::Registration nothing;
  const EntityModelStage stage(nothing);
  const auto found = stage.detect(PageImage::blank(1, 1), lines({"geboren 17 mei 1980"}),
                                  EngineConfiguration::defaultConfiguration());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].category(), PIICategory::dateOfBirth);
}
