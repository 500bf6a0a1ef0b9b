// The check of a page runs the detectors over what it reads: a value they find outside every
// region that nobody left visible fails the page, whether or not the value was ever decided. And
// a check that cannot finish gives "not run", never a pass.
#include <algorithm>
#include <cmath>

#include <calverin/kit/Intake/RecognitionScheduler.h>
#include <calverin/kit/Pipeline/ReadBackFindings.h>
#include <calverin/kit/Pipeline/VerificationPass.h>
#include <calverin/platform/vision/TextRecognizer.h>

#include <gtest/gtest.h>

namespace calverin::kit {
namespace read_back_findings_tests {
namespace {

using detect::Rect;
using Words = std::vector<VerificationPass::Recognised>;

ApprovedRegion region(std::string id, Rect bounds) {
  return ApprovedRegion(std::move(id), "email_address", bounds, std::nullopt, RegionSource::detector, std::nullopt,
                        DecisionOrigin::reviewer, std::nullopt);
}

// A line of words from x = 0.1 on, each 0.02 wide a character, 0.03 high at `y`.
Words lineOf(const std::vector<std::string>& texts, double y, int turns = 0, double slant = 0) {
  Words out;
  double x = 0.1;
  for (const auto& t : texts) {
    const double w = 0.012 * static_cast<double>(t.size());
    out.push_back({t, {x, y, w, 0.03}, turns, slant});
    x += w + 0.015;
  }
  return out;
}

// A line set at `degrees` (rising to the right) on a square page, as a reading along that slant
// gives it: each word the upright box that holds it, each further up than the one before.
Words risingLineOf(const std::vector<std::string>& texts, double x, double y, double degrees) {
  const double a = degrees * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
  const double t = 0.012;  // the line's thickness
  Words out;
  double along = 0;
  for (const auto& text : texts) {
    const double l = 0.011 * static_cast<double>(text.size());
    // The word's middle on the slanted line, and the upright box around the turned word.
    const double mx = x + (along + l / 2) * c, my = y - (along + l / 2) * s;
    const double w = l * c + t * s, h = l * s + t * c;
    out.push_back({text, {mx - w / 2, my - h / 2, w, h}, 0, degrees});
    along += l + 0.012;
  }
  return out;
}

Words joined(std::vector<Words> lines) {
  Words out;
  for (auto& l : lines) out.insert(out.end(), l.begin(), l.end());
  return out;
}

std::vector<std::string> categories(const std::vector<FailedRegionRef>& refs) {
  std::vector<std::string> out;
  for (const auto& r : refs) out.push_back(r.category);
  return out;
}

}  // namespace

TEST(ReadBackFindings, ValuesFoundOutsideTheBoxesFailUnlessLeftVisible) {
  const Words page =
      joined({lineOf({"Payment", "confirmation"}, 0.1), lineOf({"E-mail:", "ruben.wolters50@example.net"}, 0.2),
              lineOf({"IBAN", "DE19", "0796", "0434", "9886", "0750", "02"}, 0.3)});
  // The e-mail's word, and the IBAN's groups, as they stand on the page.
  const Rect email = page[3].bounds;
  Rect iban = page[5].bounds;
  for (std::size_t i = 6; i < page.size(); ++i) iban = iban.united(page[i].bounds);
  struct Case {
    const char* what;
    Words words;
    std::vector<ApprovedRegion> regions;
    std::vector<std::string> visible;
    std::vector<std::string> failed;
  };
  const std::vector<Case> cases{
      {"nothing boxed", page, {}, {}, {"email_address", "iban"}},
      {"both boxed", page, {region("e", email), region("i", iban)}, {}, {}},
      {"the e-mail left visible by a decision", page, {region("i", iban)}, {"rubenwolters50examplenet"}, {}},
      {"the IBAN half boxed",
       page,
       {region("e", email), region("i", {iban.x, iban.y, iban.width / 2, iban.height})},
       {},
       {"iban"}},
      {"read upside down, in its own reading",
       joined({lineOf({"ruben.wolters50@example.net"}, 0.5, 2)}),
       {},
       {},
       {"email_address"}},
      {"read along a slant, each word the upright box that holds it",
       joined({risingLineOf({"IBAN", "DE19", "0796", "0434", "9886", "0750", "02"}, 0.1, 0.7, 30)}),
       {},
       {},
       {"iban"}},
      {"ordinary words", joined({lineOf({"Payment", "confirmation", "of", "today"}, 0.1)}), {}, {}, {}},
      // A stamp at 30°: the boxes rise word by word, and the IBAN is still one line's.
      {"a stamp line rising at a slant",
       joined({lineOf({"Payment", "confirmation"}, 0.1),
               risingLineOf({"PAID", "IBAN", "DE19", "0796", "0434", "9886", "0750", "02"}, 0.2, 0.8, 30)}),
       {},
       {},
       {"iban"}},
  };
  for (const auto& c : cases) {
    const auto failed = ReadBackFindings::unboxed(c.words, c.regions, c.visible, 0.35, 0.2, 0.004);
    auto got = categories(failed);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.failed) << c.what;
    // Each names no region but the place it was read on this page.
    for (const auto& ref : failed) {
      EXPECT_EQ(ref.regionID, "") << c.what;
      EXPECT_EQ(ref.bounds.size(), 4u) << c.what;
    }
  }
  // The e-mail, nothing boxed: its place is its word's.
  const auto email0 = ReadBackFindings::unboxed(page, {}, {}, 0.35, 0.2, 0.004);
  ASSERT_FALSE(email0.empty());
  const auto at =
      std::find_if(email0.begin(), email0.end(), [](const auto& r) { return r.category == "email_address"; });
  ASSERT_NE(at, email0.end());
  EXPECT_EQ(at->bounds, (std::vector<double>{email.x, email.y, email.width, email.height}));
}

// An index's leader dots read by recognition as figures ("2.0.0.0...", ".-.--70007") hold no
// value: the row is far lower than the words beside it on its line and than the glyphs it was
// read as are wide. A value in letters or figures of any size is still found, and so is a row
// with nothing beside it to measure it by, or a text layer's own characters.
TEST(ReadBackFindings, LeaderDotsReadAsFiguresHoldNoValue) {
  // Words of a line 0.03 high at y 0.5 (their foot at 0.53) on a page 1.3 times as high as wide.
  const auto entry = [](std::string value, Rect box) {
    return Words{{"E-file", {0.05, 0.5, 0.06, 0.03}}, {std::move(value), box}, {"30", {0.9, 0.5, 0.02, 0.03}}};
  };
  const Rect dots{0.12, 0.526, 0.7, 0.004};  // a row of full stops at the foot of the line
  struct Case {
    const char* what;
    Words words;
    bool recognised;
    std::vector<std::string> failed;
  };
  const std::vector<Case> cases{
      {"dots read as an address", entry("2.0.0.0...", dots), true, {}},
      {"dots and a dash read as a number", entry(".-.--70007\"", {0.12, 0.518, 0.3, 0.012}), true, {}},
      {"an address in the line's letters", entry("10.1.2.3", {0.12, 0.5, 0.1, 0.03}), true, {"ipv4_address"}},
      {"an address in small print", entry("10.1.2.3", {0.12, 0.515, 0.05, 0.012}), true, {"ipv4_address"}},
      {"a low row alone on its line", Words{{"2.0.0.0...", dots}}, true, {"ipv4_address"}},
      {"a text layer's own characters", entry("2.0.0.0...", dots), false, {"ipv4_address"}},
  };
  for (const auto& c : cases) {
    auto got = categories(ReadBackFindings::unboxed(c.words, {}, {}, 0.35, 0.2, 0.004, 1.3, c.recognised));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.failed) << c.what;
  }
}

namespace {

// Reads a page as a given line of words; a cut-out read again (one block) as `again`, or throws
// something that is no std::exception when `again` is absent.
class GivenPage final : public platform::TextRecognizer {
public:
  GivenPage(std::string text, platform::PixelBox box, std::optional<std::string> again)
      : text_(std::move(text)), box_(box), again_(std::move(again)) {}
  platform::RecognitionResult recognize(const platform::Image& image,
                                        const platform::RecognitionRequest& request) const override {
    platform::RecognizedLine line;
    line.confidence = 0.9f;
    if (request.singleBlock) {
      if (!again_) throw 42;
      line.text = *again_;
      line.box = {0, 0, static_cast<double>(image.width()), static_cast<double>(image.height())};
    } else {
      line.text = text_;
      line.box = box_;
    }
    return {{line}};
  }
  std::vector<std::string> supportedLanguages() const override { return {"en"}; }

private:
  std::string text_;
  platform::PixelBox box_;
  std::optional<std::string> again_;
};

platform::Image paper() {
  platform::Image image(2000, 200, platform::Image::Format::rgbx8);
  image.fill(250, 250, 250);
  image.fillRect(200, 80, 400, 20, 0, 0, 0);    // the fill of the region below
  image.fillRect(602, 82, 10, 16, 40, 40, 40);  // letter-high ink beside it
  return image;
}

}  // namespace

// What the check reads is searched by the detectors: an address read outside the boxes fails the
// page though no region ever decided it, as it would fail it had one decided it.
TEST(ReadBackFindings, TheCheckFailsAPageShowingAnAddressNobodyDecided) {
  RecognitionScheduler scheduler(1);
  const std::vector<ApprovedRegion> regions{region("fill", {0.1, 0.4, 0.2, 0.1})};
  auto reading = std::make_shared<GivenPage>("write to jesse.haverkamp77@example.net",
                                             platform::PixelBox{1000, 20, 800, 30}, std::nullopt);
  VerificationPass pass(scheduler, 0, 0.35, 0.2, 0.004, reading);
  const auto record = pass.verify(paper(), regions, {"en"});
  ASSERT_EQ(record.outcome.kind, VerificationOutcome::Kind::failed);
  EXPECT_EQ(categories(record.outcome.regions), (std::vector<std::string>{"email_address"}));
  // Left visible by a decision, it passes.
  VerificationPass::PageChecks checks;
  checks.visibleValues = {VerificationPass::valueKey("jesse.haverkamp77@example.net")};
  EXPECT_TRUE(pass.verify(paper(), regions, {"en"}, checks).outcome.isPassed());
}

// Recognition that misreads a digit of an account number ("BESS" for "BE59") leaves check digits
// that fail; a reader of the page still sees the account, so the check still finds it.
TEST(ReadBackFindings, AnAccountWhoseDigitsRecognitionMisreadStillFailsThePage) {
  const Words labelled = lineOf({"IBAN:", "BESS", "2345", "8889", "2631"}, 0.3);
  const Words bare = lineOf({"Pay", "into", "BE55", "2345", "8889", "2631", "today"}, 0.3);
  const std::vector<std::string> iban{"iban"};
  EXPECT_EQ(categories(ReadBackFindings::unboxed(labelled, {}, {}, 0.35, 0.2, 0.004)), iban);
  EXPECT_EQ(categories(ReadBackFindings::unboxed(bare, {}, {}, 0.35, 0.2, 0.004)), iban);
  // In a text layer's own characters only a label says that such a number is an account.
  EXPECT_EQ(categories(ReadBackFindings::unboxed(labelled, {}, {}, 0.35, 0.2, 0.004, 1, false)), iban);
  EXPECT_TRUE(ReadBackFindings::unboxed(bare, {}, {}, 0.35, 0.2, 0.004, 1, false).empty());
  // Boxed over its groups, it passes.
  Rect groups = labelled[1].bounds;
  for (std::size_t i = 2; i < labelled.size(); ++i) groups = groups.united(labelled[i].bounds);
  EXPECT_TRUE(ReadBackFindings::unboxed(labelled, std::vector{region("i", groups)}, {}, 0.35, 0.2, 0.004).empty());

  // The whole check of a page read that way fails it.
  RecognitionScheduler scheduler(1);
  const std::vector<ApprovedRegion> regions{region("fill", {0.1, 0.4, 0.2, 0.1})};
  auto reading =
      std::make_shared<GivenPage>("IBAN: BESS 2345 8889 2631", platform::PixelBox{1000, 20, 800, 30}, std::nullopt);
  VerificationPass pass(scheduler, 0, 0.35, 0.2, 0.004, reading);
  const auto record = pass.verify(paper(), regions, {"en"});
  ASSERT_EQ(record.outcome.kind, VerificationOutcome::Kind::failed);
  EXPECT_EQ(categories(record.outcome.regions), iban);
}

// A check whose reading beside a fill fails with something that is no std::exception has not run:
// the page gets a "not run" record, and the failure goes no further.
TEST(ReadBackFindings, ACheckThatCannotFinishIsNotRun) {
  RecognitionScheduler scheduler(1);
  const std::vector<ApprovedRegion> regions{region("fill", {0.1, 0.4, 0.2, 0.1})};
  // The word runs from the fill onto the paper beside it, so it is read again from there.
  auto reading = std::make_shared<GivenPage>("Jansen", platform::PixelBox{200, 80, 412, 20}, std::nullopt);
  VerificationPass pass(scheduler, 0, 0.35, 0.2, 0.004, reading);
  VerificationRecord record;
  EXPECT_NO_THROW(record = pass.verify(paper(), regions, {"en"}));
  EXPECT_EQ(record.outcome, VerificationOutcome::notRun("unknown error"));
  std::optional<VerificationPass::Reading> kept;
  EXPECT_NO_THROW(record = pass.verify(paper(), regions, {"en"}, kept));
  EXPECT_EQ(record.outcome.kind, VerificationOutcome::Kind::notRun);
}

}  // namespace read_back_findings_tests
}  // namespace calverin::kit

namespace calverin::kit {
namespace read_back_findings_tests {

// A row read across the page runs over columns and table cells: the check cuts it at their gaps
// as the analysis cuts its lines, so figures of neighbouring cells are no value read here, while
// a value after its label across a gap is still one.
TEST(ReadBackFindings, ARowIsReadCellByCellAsTheAnalysisReadsIt) {
  const auto cells = [](const std::vector<std::string>& left, const std::vector<std::string>& right) {
    Words row = lineOf(left, 0.3);
    for (auto& w : lineOf(right, 0.3)) {
      w.bounds.x += 0.5;  // a gutter of many characters' width
      row.push_back(w);
    }
    return row;
  };
  const std::vector<std::string> iban{"iban"};
  EXPECT_TRUE(
      ReadBackFindings::unboxed(cells({"DE19", "0796", "0434"}, {"9886", "0750", "02"}), {}, {}, 0.35, 0.2, 0.004)
          .empty());
  EXPECT_EQ(categories(ReadBackFindings::unboxed(cells({"IBAN:"}, {"DE19", "0796", "0434", "9886", "0750", "02"}), {},
                                                 {}, 0.35, 0.2, 0.004)),
            iban);
  EXPECT_EQ(categories(ReadBackFindings::unboxed(lineOf({"DE19", "0796", "0434", "9886", "0750", "02"}, 0.3), {}, {},
                                                 0.35, 0.2, 0.004)),
            iban);
}

// A table's column of figures read down the page, through its rows, is no telephone number to the
// check, as it is none to the analysis; the same number printed up the margin still fails the page.
TEST(ReadBackFindings, FiguresReadDownAColumnAreNoNumber) {
  const Words rows =
      joined({lineOf({"(1)", "Pentoxal", "tablets", "4120"}, 0.30), lineOf({"(2)", "Moravine", "syrup", "3760"}, 0.34),
              lineOf({"(3)", "Tesserol", "drops", "5575"}, 0.38)});
  const VerificationPass::Recognised down{"+31205550199", {0.375, 0.30, 0.01, 0.11}, 1, 0};
  const VerificationPass::Recognised margin{"+31205550199", {0.02, 0.6, 0.01, 0.11}, 1, 0};
  const std::vector<std::string> phone{"phone_number"};
  Words column = rows;
  column.push_back(down);
  EXPECT_TRUE(ReadBackFindings::unboxed(column, {}, {}, 0.35, 0.2, 0.004).empty());
  Words printed = rows;
  printed.push_back(margin);
  EXPECT_EQ(categories(ReadBackFindings::unboxed(printed, {}, {}, 0.35, 0.2, 0.004)), phone);
}

}  // namespace read_back_findings_tests
}  // namespace calverin::kit
