// The review window's banner while a batch document is reviewed page by page: it shows only when
// nothing more pressing does, and Return to Batch hands the review back and opens the batch.
#include "../../Review/Views/TextLayerReview.h"
#include "Review/Views/LiveReview.h"
#include "Review/Views/ReviewBars.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

using namespace calverin::app;

namespace {

using calverin::app::testing::TextLayerOnly;
using calverin::app::testing::waitFor;
using calverin::app::testing::writeTextPdf;

// Opens a one-page PDF as a batch document in a live review and follows which banner is shown as
// the model's state changes. The batch banner gives way to an export problem, then to a dropped
// set, and returns after each is dismissed. Its button then ends the batch review, which leaves no
// banner at all.
TEST(BatchReviewBanner, ShowsLastInTheOrderAndReturnsToTheBatch) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/case-1.pdf");
  ASSERT_TRUE(writeTextPdf(path, {QStringLiteral("Please write to anna.devries@example.org about the refund.")}));
  // Declared before the review, which is handed its address, so it is destroyed after it.
  calverin::kit::RecognitionScheduler recognition{1};
  LiveReview::Options options;
  options.pageReader = std::make_shared<TextLayerOnly>();
  options.recognition = &recognition;
  options.profile.dpi = 36;
  LiveReview review(options);
  ReviewModel& model = review.model();

  // Collects the ids passed to the first callback; the other three stay empty because no step here
  // needs them.
  QStringList opened;
  Banners banners(model, {[&opened](const QString& id) { opened << id; }, {}, {}, {}});
  EXPECT_EQ(banners.shown(), BannerKind::none);

  int returned = 0;
  bool finished = false;
  model.openBatchDocument(
      QUrl::fromLocalFile(path), "doc-1", QStringLiteral("case-1.pdf"), std::nullopt, std::nullopt, {}, options.profile,
      [&returned](ReviewModel::BatchPageReview) { ++returned; }, [&finished] { finished = true; });
  // The batch review and its banner are checked only after the finished callback has run.
  ASSERT_TRUE(waitFor([&] { return finished; }));
  ASSERT_TRUE(model.batchReview().has_value());
  ASSERT_EQ(banners.shown(), BannerKind::batchReview);
  EXPECT_EQ(banners.banner()->title(), "Reviewing case-1.pdf page by page, for the batch");
  EXPECT_EQ(banners.banner()->message(),
            "Boxes you add here go into the batch export. To leave a value visible, decide it in the batch: a page "
            "review only ever adds redactions.");
  EXPECT_EQ(banners.banner()->actionTitles(), QStringList{"Return to Batch"});

  // Anything else that holds comes first; once it is dismissed the batch banner is back.
  model.setExportProblem(QStringLiteral("The folder is gone."));
  EXPECT_EQ(banners.shown(), BannerKind::notWritten);
  banners.banner()->action("Dismiss")->click();
  model.noteDroppedDocuments({QUrl::fromLocalFile("/tmp/a.pdf"), QUrl::fromLocalFile("/tmp/b.pdf")});
  EXPECT_EQ(banners.shown(), BannerKind::droppedSet);
  banners.banner()->action("Dismiss")->click();
  // Stops the test here if another banner is up, since the next click looks for this banner's own
  // action.
  ASSERT_EQ(banners.shown(), BannerKind::batchReview);

  banners.banner()->action("Return to Batch")->click();
  // One click must hand the review back exactly once and open exactly one id, "batch"; a second
  // call would make the count 2 or lengthen the list.
  EXPECT_EQ(returned, 1);
  EXPECT_EQ(opened, QStringList{"batch"});
  EXPECT_FALSE(model.batchReview().has_value());
  EXPECT_EQ(banners.shown(), BannerKind::none);
}

}  // namespace
