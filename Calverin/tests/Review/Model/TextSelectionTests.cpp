/*
 * Checks how points on a page become selected words: a click picks the word under it, a drag picks
 * the run of words between its two ends, and the run is split into lines with their boxes and
 * texts. Selecting needs the reviewing phase, while the preview boxes do not. The last test covers
 * the manual boxes made from selected lines and when a selection is announced or dropped.
 */
#include <gtest/gtest.h>

#include "../../Common/Model/TestSupport.h"

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;
using calverin::detect::Rect;

namespace {

// Two lines: "Ann Lee Smith" at y 0.10 and "Flat 2" at y 0.20; word 4 sits 0.02 below line one's end.
std::shared_ptr<ReviewUnit> wordsPage() {
  // A word's number is its position in this list, counted from 0: Ann is 0, Smith 2, Low 5.
  auto a = analysis(0, {});
  a.textLayer = {{"Ann", {0.10, 0.10, 0.05, 0.02}},   {"Lee", {0.16, 0.10, 0.05, 0.02}},
                 {"Smith", {0.22, 0.10, 0.08, 0.02}}, {"Flat", {0.10, 0.20, 0.05, 0.02}},
                 {"2", {0.16, 0.20, 0.02, 0.02}},     {"Low", {0.36, 0.14, 0.05, 0.02}}};
  return std::make_shared<ReviewUnit>(a);
}

}  // namespace

TEST(TextSelection, AClickSelectsOneWordAndAGapSelectsNothing) {
  Harness h;
  h.review({wordsPage()});
  EXPECT_TRUE(h.model->selectWord(0, {0.12, 0.11}));
  ASSERT_TRUE(h.model->textSelection().has_value());
  EXPECT_EQ(h.model->textSelection()->text, "Ann");
  EXPECT_EQ(h.model->textSelection()->lines, (std::vector<Rect>{{0.10, 0.10, 0.05, 0.02}}));
  // Ann ends at 0.15 and Lee starts at 0.16, so the point is 0.005 from both, beyond the 0.004 by
  // which words are grown. The miss also clears the selection of Ann.
  EXPECT_FALSE(h.model->selectWord(0, {0.155, 0.11})) << "between Ann and Lee";
  EXPECT_FALSE(h.model->textSelection().has_value());
}

TEST(TextSelection, DraggingBackwardsEqualsForwardsAndLinesJoinWithSpaces) {
  Harness h;
  h.review({wordsPage()});
  // The drag runs from word 0 to word 4, so Low, word 5, stays out.
  h.model->selectText(0, {0.11, 0.11}, {0.17, 0.21});
  const auto forwards = h.model->textSelection();
  h.model->selectText(0, {0.17, 0.21}, {0.11, 0.11});
  ASSERT_TRUE(forwards.has_value());
  EXPECT_EQ(h.model->textSelection(), forwards);
  EXPECT_EQ(forwards->lineTexts, (std::vector<std::string>{"Ann Lee Smith", "Flat 2"}));
  EXPECT_EQ(forwards->text, "Ann Lee Smith Flat 2");
  EXPECT_EQ(forwards->lines.size(), 2u);
}

TEST(TextSelection, NearestWordWeighsVerticalDistanceFourTimes) {
  Harness h;
  h.review({wordsPage()});
  // Low is 0.01 across and 0.02 down from the first point, so without the weight it would beat
  // Smith, which is 0.05 away.
  const auto unit = h.model->units()[0];
  // Point 0.05 right of Smith's end (x 0.35), level with line one; "Low" is 0.02 below (its top 0.14
  // against the point's 0.12), so its distance is 4 × 0.02 = 0.08 > 0.05.
  EXPECT_EQ(unit->wordIndex({0.35, 0.12}), 2);
  EXPECT_EQ(unit->wordIndex({0.0, 0.0}), 0);
  // Inside a word grown by 0.004.
  EXPECT_EQ(unit->wordIndex({0.153, 0.11}), 0);
}

TEST(TextSelection, AWordLeftOfTheLineStartsANewLine) {
  Harness h;
  auto a = analysis(0, {});
  // Both words share one height; the step back from x 0.30 to 0.10 alone breaks the line.
  a.textLayer = {{"b", {0.30, 0.10, 0.05, 0.02}}, {"a", {0.10, 0.10, 0.05, 0.02}}};
  h.review({std::make_shared<ReviewUnit>(a)});
  const auto selection = h.model->textSelection(0, 0, 1);
  ASSERT_TRUE(selection.has_value());
  EXPECT_EQ(selection->lines.size(), 2u);
}

TEST(TextSelection, OutsideReviewingNothingIsSelectedButThePreviewWorks) {
  Harness h;
  h.review({wordsPage(), page(1, {})});
  h.model->setPhase(Phase::analysing(1, 2));
  h.model->selectText(0, {0.11, 0.11}, {0.23, 0.11});
  EXPECT_FALSE(h.model->textSelection().has_value());
  EXPECT_EQ(h.model->wordBoxes(0, {0.11, 0.11}, {0.23, 0.11}).size(), 3u);
  EXPECT_TRUE(h.model->wordBoxes(1, {0.11, 0.11}, {0.23, 0.11}).empty()) << "a page without words";
  // The document has pages 0 and 1; an index past the end gives an empty list.
  EXPECT_TRUE(h.model->wordBoxes(5, {0.11, 0.11}, {0.23, 0.11}).empty());
}

TEST(TextSelection, ManualBoxesAreWidenedBy0002OnEachSideAndToolChangesClear) {
  // Boxes and texts are paired by position, so the second box, having no text, yields nothing. The
  // first grows sideways from 0.1 to 0.098 and from 0.2 to 0.204 wide, and keeps its height.
  const auto boxes =
      ReviewModel::manualBoxes({{0.1, 0.1, 0.2, 0.02}, {0.1, 0.2, 0.1, 0.02}}, {"Ann Lee"}, PIICategory::personalName);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].bounds().x, 0.098, 1e-12);
  EXPECT_NEAR(boxes[0].bounds().width, 0.204, 1e-12);
  EXPECT_EQ(boxes[0].bounds().height, 0.02);
  EXPECT_EQ(boxes[0].detectorID(), "Calverin.Manual");
  EXPECT_EQ(boxes[0].matchedText(), "Ann Lee");
  EXPECT_EQ(boxes[0].confidence(), 1.0f);

  Harness h;
  h.review({wordsPage()});
  int notified = 0;
  QObject::connect(h.model.get(), &ReviewModel::textSelectionChanged, [&] { ++notified; });
  h.model->selectWord(0, {0.12, 0.11});
  // Setting an equal selection sends no second signal.
  h.model->setTextSelection(h.model->textSelection());
  EXPECT_EQ(notified, 1);
  h.model->setTool(Tool::select);
  EXPECT_TRUE(h.model->textSelection().has_value()) << "the same tool keeps the selection";
  h.model->setTool(Tool::markText);
  EXPECT_FALSE(h.model->textSelection().has_value());
}
