// The page check beside fills, with the real recogniser: a value filled in the middle of a line
// of ordinary words passes, although the recogniser reads each fill as letters and stretches that
// word's box onto the ink beside it; a fill that stops inside its value's last digit fails.
#include <calverin/kit/Pipeline/VerificationPass.h>
#include <calverin/kit/Intake/RecognitionScheduler.h>
#include <calverin/kit/Writers/RedactionRenderer.h>

#include <gtest/gtest.h>

#include <cmath>

#include "../../src/Writers/RasterText.h"
#include "../Batch/ThreadLimit.h"

namespace calverin::kit {
namespace {

using detect::Rect;

constexpr int kWidth = 1500, kHeight = 200;
constexpr double kSize = 42;

struct Ink {
  double x = 0, y = 0, width = 0, height = 0;
  double maxX() const { return x + width; }
};

// A scanned-looking line: grey paper, dark grey ink.
struct Line {
  platform::Image page{kWidth, kHeight, platform::Image::Format::rgbx8};
  Ink name;  // ink of "Maria Jansen"
  Ink iban;  // ink of "NL91 ABNA 0417 1643 00"
  Ink lastDigit;
};

// Draws `text` from `x`, returns the ink box of its first `prefix` characters and moves x on.
Ink piece(std::vector<RasterOp>& ops, double& x, const std::string& text, const std::string& value) {
  RasterOp op;
  op.text = text;
  op.size = kSize;
  op.x = x, op.y = 60, op.width = rasterTextWidth(text, kSize, false), op.height = kSize * 1.2;
  op.colour = {0.12, 0.12, 0.12};
  ops.push_back(op);
  const UnitRect all = rasterInkExtents(text, kSize, false), part = rasterInkExtents(value, kSize, false);
  // The text is centred by its ink in the box, so its origin sits where the ink starts, less its bearing.
  const double originX = op.x + (op.width - all.width) / 2 - all.x,
               originY = op.y + (op.height - all.height) / 2 - all.y;
  x += op.width;
  return {originX + part.x, originY + part.y, part.width, part.height};
}

Line drawnLine() {
  Line line;
  line.page.fill(246, 246, 246);
  std::vector<RasterOp> ops;
  double x = 40;
  piece(ops, x, "Payment to ", "Payment to");
  line.name = piece(ops, x, "Maria Jansen, account ", "Maria Jansen");
  line.iban = piece(ops, x, "NL91 ABNA 0417 1643 00.", "NL91 ABNA 0417 1643 00");
  drawRaster(line.page, ops);
  const UnitRect before = rasterInkExtents("NL91 ABNA 0417 1643 0", kSize, false);
  const UnitRect whole = rasterInkExtents("NL91 ABNA 0417 1643 00", kSize, false);
  const double digitLeft = line.iban.x + (before.x + before.width - whole.x) + 2;
  line.lastDigit = {digitLeft, line.iban.y, line.iban.maxX() - digitLeft, line.iban.height};
  return line;
}

ApprovedRegion region(const std::string& id, const std::string& category, const Ink& ink, double right = -1) {
  // The box as production draws it: the ink with a margin of three pixels.
  const double maxX = right < 0 ? ink.maxX() + 3 : right;
  const Rect bounds{(ink.x - 3) / kWidth, (ink.y - 3) / kHeight, (maxX - ink.x + 3) / kWidth,
                    (ink.height + 6) / kHeight};
  return ApprovedRegion(id, category, bounds, std::nullopt, RegionSource::detector, std::nullopt,
                        DecisionOrigin::reviewer, std::nullopt);
}

bool reads(const std::vector<VerificationPass::Recognised>& words, const std::string& text) {
  return std::any_of(words.begin(), words.end(), [&](const auto& w) { return w.text.find(text) != std::string::npos; });
}

TEST(FillEdge, FilledValuesBesideWordsOnTheirLinePass) {
  if (testing::rerunWithThreadLimit()) return;
  const Line line = drawnLine();
  RecognitionScheduler scheduler(1);
  VerificationPass pass(scheduler);
  ASSERT_TRUE(reads(pass.recognise(line.page, {"en"}), "Jansen"));

  const std::vector<ApprovedRegion> regions{region("name", "person_name", line.name),
                                            region("iban", "iban", line.iban)};
  const platform::Image filled = RedactionRenderer::burnIn(regions, line.page);
  const auto words = pass.recognise(filled, {"en"});
  EXPECT_TRUE(reads(words, "Payment") && reads(words, "account")) << "the words beside the fills are still read";
  EXPECT_FALSE(reads(words, "Jansen") || reads(words, "1643"));
  const auto record = pass.verify(filled, regions, {"en"});
  EXPECT_TRUE(record.outcome.isPassed()) << record.explanation();
}

TEST(FillEdge, AFillThatLeavesPartOfADigitFails) {
  if (testing::rerunWithThreadLimit()) return;
  const Line line = drawnLine();
  RecognitionScheduler scheduler(1);
  VerificationPass pass(scheduler);
  // The value's box is approved whole, but its fill stops a third of the way into the last digit:
  // the rest of the digit stays readable inside the box.
  const std::vector<ApprovedRegion> regions{region("name", "person_name", line.name),
                                            region("iban", "iban", line.iban)};
  const std::vector<ApprovedRegion> drawn{
      regions[0], region("iban", "iban", line.iban, line.lastDigit.x + line.lastDigit.width / 3)};
  const platform::Image filled = RedactionRenderer::burnIn(drawn, line.page);
  const auto record = pass.verify(filled, regions, {"en"});
  EXPECT_EQ(record.outcome, VerificationOutcome::failed({{"iban", "iban"}})) << record.explanation();
}

}  // namespace
}  // namespace calverin::kit
