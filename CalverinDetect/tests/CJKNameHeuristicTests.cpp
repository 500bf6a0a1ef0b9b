/*
 * Checks which page texts are reported as a person's name in Chinese or Korean characters, and
 * which texts count as holding a name label. Each row becomes a one-line page, and its flag says
 * whether exactly one result or none must come back. A reported name is then checked for category,
 * confidence, detector and box.
 */
#include <gtest/gtest.h>

#include "PageReadingSupport.h"
#include "calverin/detect/Detectors/CJKNameHeuristic.h"

using namespace calverin::detect;
using calverin::detect::testing::lines;

TEST(CJKNameHeuristic, NamesFromSurnames) {
  struct Case {
    const char* text;
    bool found;
  };
  const Case cases[] = {
      {"王小明", true},          {"王", false},    // one name character
      {"王一二三四五六", false},                   // seven name characters
      {"王一二三四", true},                        // five
      {"김민준", true},          {"민준", false},  // no surname first
      {"이름", false},                             // the label itself
      {"  \t陳大文", true},                        // trimmed first
      {"李 Wei 明", true},                         // Latin letters are kept but not counted
      {"Smith", false},          {"", false},
  };
  CJKNameHeuristic heuristic;
  for (const auto& c : cases) {
    auto ocr = lines({c.text});
    const auto found = heuristic.detectNamesInBlocks(ocr);
    // The count is asserted, so a missing result ends the test before found[0] is read from an
    // empty vector.
    ASSERT_EQ(found.size(), c.found ? 1u : 0u) << c.text;
    if (!c.found) continue;
    EXPECT_EQ(found[0].category(), PIICategory::personalName);
    EXPECT_FLOAT_EQ(found[0].confidence(), 0.7f);
    EXPECT_EQ(found[0].detectorID(), "CJKNameHeuristic.cjk_name");
    EXPECT_EQ(found[0].bounds(), ocr.textBlocks[0].bounds());
  }
  auto mixed = lines({"李 Wei 明"});
  // The Latin word and both spaces stay in the matched text.
  EXPECT_EQ(heuristic.detectNamesInBlocks(mixed)[0].matchedText(), "李 Wei 明");
}

TEST(CJKNameHeuristic, NameLabels) {
  CJKNameHeuristic heuristic;
  EXPECT_TRUE(heuristic.containsNameLabel("申请人姓名：王小明"));
  EXPECT_TRUE(heuristic.containsNameLabel("성명 김민준"));
  EXPECT_FALSE(heuristic.containsNameLabel("Name: Wang"));
}
