// The tour's view of the real batch model: the documents it holds, adding the case's files and
// waiting for the set to be read, and what it says when the batch refuses them or has gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "Batch/Model/BatchModel.h"
#include "Common/Model/Scheduler.h"
#include "TempFolder.h"
#include "Tour/Model/TourModels.h"

namespace calverin::app {
namespace {

namespace fs = std::filesystem;

struct TourBatchFixture : ::testing::Test {
  platform::testing::TempFolder dir;
  ManualScheduler clock;
  std::unique_ptr<BatchModel> model;

  void SetUp() override {
    BatchModel::Environment env;
    env.scheduler = &clock;
    // Reading is faked: every document is one page with nothing found.
    env.reader = [](const kit::BatchDocument&, std::stop_token) {
      kit::BatchSession::ReadResult result;
      result.pageCount = 1;
      return result;
    };
    model = std::make_unique<BatchModel>(env);
  }
  QUrl file(const std::string& name) const {
    std::ofstream(dir / name, std::ios::binary) << "%PDF-1.7\n";
    return QUrl::fromLocalFile(QString::fromStdString((dir / name).string()));
  }
};

TEST_F(TourBatchFixture, AddsTheCaseAndReportsItsDocumentsOnceRead) {
  BatchTourModel tour(*model);
  EXPECT_TRUE(tour.documentURLs().empty());
  EXPECT_FALSE(tour.isReviewing());
  const std::vector<QUrl> urls{file("Grievance memo.pdf"), file("Witness statement.pdf"), file("Email.pdf")};
  int done = 0;
  tour.add(urls, [&] { ++done; });
  ASSERT_TRUE(clock.runUntil([&] { return done > 0 && tour.isReviewing(); }));
  EXPECT_EQ(done, 1);
  const auto held = tour.documentURLs();
  EXPECT_EQ(std::set<QUrl>(held.begin(), held.end()), std::set<QUrl>(urls.begin(), urls.end()));
}

TEST_F(TourBatchFixture, ARefusedAddStillEndsTheWait) {
  BatchTourModel tour(*model);
  int done = 0;
  // Nothing the batch reads: it posts its notice and calls back at once.
  tour.add({file("notes.docx"), QUrl(QStringLiteral("https://example.org/a.pdf"))}, [&] { ++done; });
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(tour.documentURLs().empty());
  EXPECT_FALSE(tour.isReviewing());
}

TEST_F(TourBatchFixture, AGoneModelReadsAsEmptyAndStillCallsBack) {
  BatchTourModel tour(*model);
  model.reset();
  int done = 0;
  tour.add({file("a.pdf")}, [&] { ++done; });
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(tour.documentURLs().empty());
  EXPECT_FALSE(tour.isReviewing());
}

}  // namespace
}  // namespace calverin::app
