// A batch document reviewed page by page in the real review model: the batch's decisions laid on
// as approved boxes under the batch's profile, a box the reviewer draws handed back and carried
// into the next hand-over, the reviewer's own profile kept aside and back when the review ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QTemporaryDir>

#include "../../Common/Model/TestSupport.h"
#include "../../Review/Model/Finish/ExportTestSupport.h"
#include "Batch/Model/BatchModel.h"
#include "Batch/Model/ReviewPageReviewer.h"

namespace calverin::app {
namespace batch_page_review_tests {
namespace {

namespace fs = std::filesystem;
// The review window's phase, not a batch-mate's alias for the batch model's.
using app::Phase;

struct PageReviewing {
  QTemporaryDir dir;
  testing::LoadHarness review{dir.path()};
  std::unique_ptr<BatchModel> batch;
  std::vector<fs::path> inputs;
  kit::RedactionProfile batchProfile = kit::RedactionProfile::standard();

  PageReviewing() {
    const fs::path in = fs::path(dir.path().toStdString()) / "In";
    fs::create_directories(in);
    const std::vector<std::vector<std::vector<std::string>>> pages{
        {{"Case file 1", "Write to anna.schmidt@example.org", "Pay to IBAN DE89 3704 0044 0532 0130 00"},
         {"Second page", "Copy to bernd.keller@example.org"}},
        {{"Case file 2", "Write to clara.vogel@example.org"}}};
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const auto bytes = testing::makePdf(pages[i]);
      const fs::path file = in / ("case-" + std::to_string(i + 1) + ".pdf");
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      inputs.push_back(file);
    }
    BatchModel::Environment env;
    env.scheduler = &review.clock;
    batch = std::make_unique<BatchModel>(env);
    batchProfile.id = "batch-profile";
    batchProfile.enabledTiers = {detect::DetectionTier::deterministic};
    batchProfile.dpi = 72;
    batch->selectProfile(batchProfile);
    ReviewProfile own;
    own.id = "own";
    own.dpi = 36;
    review.model->adoptProfile(own);
  }

  void read() {
    bool done = false;
    batch->add(inputs, [&] { done = true; });
    ASSERT_TRUE(review.clock.runUntil([&] { return done; }, std::chrono::seconds(300)));
    for (const auto& d : batch->documents())
      ASSERT_EQ(d.state, kit::BatchDocumentState::reviewable()) << d.state.payload;
    done = false;
    batch->decideAllRemaining(true, [&] { done = true; });
    ASSERT_TRUE(review.clock.runUntil([&] { return done; }));
    ASSERT_EQ(batch->undecidedCount(), 0);
  }

  // Hands one document over and waits until the review model has read it.
  bool handOver(std::size_t index) {
    bool opened = false;
    batch->openForPageReview(batch->documents().at(index),
                             std::make_shared<ReviewPageReviewer>(*review.model, [&] { opened = true; }));
    return review.clock.runUntil([&] { return opened; }, std::chrono::seconds(120));
  }

  const kit::BatchDocument& document(std::size_t index) const { return batch->documents().at(index); }

  std::vector<DetectionResult> approved(std::size_t page) const {
    return review.model->units().at(page)->approvedDetections();
  }
};

TEST(BatchPageReview, TheBatchsBoxesAreLaidOnAndTheReviewersBoxComesBackAndStays) {
  PageReviewing p;
  p.read();
  ASSERT_TRUE(p.handOver(0));
  auto& model = *p.review.model;
  ASSERT_EQ(model.phase(), Phase::reviewing());
  ASSERT_TRUE(model.batchReview().has_value());
  EXPECT_EQ(model.batchReview()->documentID, p.document(0).id);
  EXPECT_EQ(model.batchReview()->name.toStdString(), p.document(0).name);
  EXPECT_EQ(model.batchReview()->ownProfile.id, "own");
  EXPECT_EQ(model.chosenProfile().id, "batch-profile");
  EXPECT_FALSE(model.openingOwnProfile().has_value()) << "the batch review holds the own profile";
  ASSERT_EQ(model.units().size(), 2u);
  EXPECT_TRUE(model.history().empty()) << "the laid-on boxes cannot be undone";

  // Every value the batch decided is approved on its page, under the batch's own finding ids:
  // the stored reading was handed over, nothing was read again.
  const auto batchApprovals = BatchModel::approvals(p.batch->session()->entities(), p.document(0).id, std::nullopt, {},
                                                    nullptr, kit::UndecidedPolicy::handle);
  for (std::size_t page = 0; page < 2; ++page) {
    const auto shown = p.approved(page);
    const auto& wanted = batchApprovals.at(static_cast<int>(page));
    ASSERT_FALSE(wanted.empty());
    EXPECT_EQ(shown.size(), wanted.size()) << "page " << page;
    for (const auto& region : wanted) {
      EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const DetectionResult& d) {
        return platform::Uuid::parse(region.id) == d.id();
      })) << region.id;
    }
  }

  // The reviewer draws a box on the second page and looks at it, then goes back to the batch.
  model.markArea(1, Rect{0.6, 0.7, 0.2, 0.05});
  model.units()[1]->setViewed(true);
  model.returnToBatch();
  ASSERT_EQ(p.batch->pageReviews().count(p.document(0).id), 1u);
  const auto& back = p.batch->pageReviews().at(p.document(0).id);
  EXPECT_EQ(back.viewed, std::set<int>{1});
  EXPECT_GE(back.approvals.at(1).size(), p.approved(1).size());
  EXPECT_TRUE(p.batch->changedSinceExport());
  EXPECT_TRUE(model.batchReview().has_value()) << "returning does not end the review";

  // Straight on to the next document: the first is handed back once more, the own profile carried.
  const auto changes = p.batch->changes();
  ASSERT_TRUE(p.handOver(1));
  EXPECT_EQ(p.batch->changes(), changes + 1);
  ASSERT_TRUE(model.batchReview().has_value());
  EXPECT_EQ(model.batchReview()->documentID, p.document(1).id);
  EXPECT_EQ(model.batchReview()->ownProfile.id, "own");
  EXPECT_EQ(model.chosenProfile().id, "batch-profile");

  // Closing ends the review and brings the reviewer's own profile back.
  model.closeDocument();
  EXPECT_FALSE(model.batchReview().has_value());
  EXPECT_EQ(model.chosenProfile().id, "own");
  EXPECT_EQ(p.batch->pageReviews().size(), 2u);

  // The first document again: the reviewer's box is laid on beside the batch's decisions.
  ASSERT_TRUE(p.handOver(0));
  const auto again = p.approved(1);
  EXPECT_EQ(again.size(), batchApprovals.at(1).size() + 1);
  // Drawn again where the reviewer drew it (an export may pad a box, never shrink it).
  EXPECT_EQ(std::count_if(again.begin(), again.end(),
                          [](const DetectionResult& d) {
                            const Rect& b = d.bounds();
                            return d.detectorID() == kit::ReviewDetectorIDs::batch && b.minX() <= 0.6 + 1e-6 &&
                                   b.maxX() >= 0.8 - 1e-6 && b.minY() <= 0.7 + 1e-6 && b.maxY() >= 0.75 - 1e-6;
                          }),
            1);
  model.closeDocument();
}

TEST(BatchPageReview, ADocumentThatCannotBeReadBeginsNoReviewAndTheOwnProfileComesBack) {
  PageReviewing p;
  p.read();
  fs::remove(p.inputs[0]);
  ASSERT_TRUE(p.handOver(0));
  auto& model = *p.review.model;
  EXPECT_TRUE(model.phase().is(Phase::Kind::failed));
  EXPECT_FALSE(model.batchReview().has_value());
  EXPECT_EQ(model.chosenProfile().id, "own");
  EXPECT_FALSE(model.openingOwnProfile().has_value());
  // Nothing is handed back from a failed load.
  model.returnToBatch();
  model.closeDocument();
  EXPECT_TRUE(p.batch->pageReviews().empty());
}

TEST(BatchPageReview, UndecidedValuesAreHandedOverAsBoxesToHandle) {
  PageReviewing p;
  bool done = false;
  p.batch->add(p.inputs, [&] { done = true; });
  ASSERT_TRUE(p.review.clock.runUntil([&] { return done; }, std::chrono::seconds(300)));
  // Nothing decided: an export would handle the undecided values, so the review starts with
  // exactly those approved.
  ASSERT_TRUE(p.handOver(1));
  auto& model = *p.review.model;
  ASSERT_TRUE(model.batchReview().has_value());
  const auto wanted = BatchModel::approvals(p.batch->session()->entities(), p.document(1).id, std::nullopt, {}, nullptr,
                                            kit::UndecidedPolicy::handle);
  EXPECT_EQ(p.approved(0).size(), wanted.at(0).size());
  for (const auto& d : p.approved(0)) {
    ASSERT_TRUE(model.units()[0]->origins().count(d.id()));
  }
  model.closeDocument();
}

}  // namespace
}  // namespace batch_page_review_tests
}  // namespace calverin::app
