// The recogniser's table of language tags and language packs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <calverin/platform/vision/TextRecognizer.h>

#include "support/TempFolder.h"

namespace calverin::platform {
namespace {

// Tags are the ones the rest of the system asks for: Vietnamese is vi-VN.
TEST(TesseractLanguages, InstalledPacksGiveTheirTags) {
  testing::TempFolder data;
  for (const char* pack : {"eng", "vie", "chi_tra"}) std::ofstream(data / (std::string(pack) + ".traineddata"));
  const auto recognizer = makeTesseractRecognizer(data.path());
  const auto tags = recognizer->supportedLanguages();
  EXPECT_EQ(tags, (std::vector<std::string>{"en-US", "en-GB", "vi-VN", "zh-Hant"}));
  EXPECT_EQ(tesseractLanguage("vi-VN"), "vie");
  EXPECT_EQ(tesseractLanguage("vi"), "vie");
  EXPECT_EQ(tesseractLanguage("zh-Hant-TW"), "chi_tra");
  EXPECT_EQ(tesseractLanguage("xx-YY"), std::nullopt);
}

}  // namespace
}  // namespace calverin::platform
