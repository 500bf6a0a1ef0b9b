// The timer's save seals and writes the record on the model's writer thread, so the keyring and
// the disk never hold up the window; every other save still answers at once, in order.
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "../../Common/Model/TestSupport.h"

using namespace calverin;
using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;

namespace {

// Keys in memory; counts the requests made on the main thread and on others, and refuses the
// next `refusals` requests as a locked keyring would.
class ThreadWatchingSecrets final : public platform::SecretStore {
public:
  std::optional<platform::SecureBytes> get(std::string_view service, std::string_view account) override {
    note();
    return inner_.get(service, account);
  }
  void set(std::string_view service, std::string_view account, platform::ByteView secret) override {
    note();
    inner_.set(service, account, secret);
  }
  bool remove(std::string_view service, std::string_view account) override {
    note();
    return inner_.remove(service, account);
  }

  std::atomic<int> refusals{0};
  std::atomic<int> onMain{0};
  std::atomic<int> offMain{0};

private:
  void note() {
    ++(std::this_thread::get_id() == mainThread_ ? onMain : offMain);
    int left = refusals;
    while (left > 0 && !refusals.compare_exchange_weak(left, left - 1)) {}
    if (left > 0)
      throw platform::SecretStoreError(platform::SecretStoreError::Kind::unavailable, "the keyring is locked");
  }
  const std::thread::id mainThread_ = std::this_thread::get_id();
  platform::InMemorySecretStore inner_;
};

std::vector<std::vector<std::string>> twoPages() {
  return {{"Write to ann.lee@example.org today."}, {"Copy to bob.stone@example.net please."}};
}

std::vector<platform::Uuid> emails(const ReviewModel& model) {
  std::vector<platform::Uuid> out;
  for (const auto& unit : model.units())
    for (const auto& d : unit->detections())
      if (d.category() == PIICategory::emailAddress) out.push_back(d.id());
  return out;
}

int records(const QTemporaryDir& dir) {
  return static_cast<int>(QDir(dir.path() + "/support/Documents").entryList(QDir::Files).size());
}

}  // namespace

TEST(BackgroundAutosave, WritesOffTheMainThreadAndTheRecordReopens) {
  QTemporaryDir dir;
  auto secrets = std::make_shared<ThreadWatchingSecrets>();
  LoadHarness h(dir.path(), secrets, true);
  const auto url = writeFile(dir.path(), "two.pdf", makePdf(twoPages()));
  ASSERT_TRUE(h.openAndWait(url));
  const auto found = emails(*h.model);
  ASSERT_EQ(found.size(), 2u);
  h.model->decide(found[0], Decision::approved);
  h.model->decide(found[1], Decision::rejected);
  h.clock.runPosted();

  const int askedOnMain = secrets->onMain;
  const int askedOffMain = secrets->offMain;
  h.clock.advance(ReviewModel::autosaveDelay);
  // The timer only hands the record over; the keyring is asked on the writer.
  ASSERT_TRUE(
      h.clock.runUntil([&] { return records(dir) == 1 && secrets->offMain > askedOffMain; }, std::chrono::seconds(30)));
  EXPECT_EQ(secrets->onMain, askedOnMain);
  EXPECT_FALSE(h.model->saveProblem().has_value());

  // The saved review comes back as the offer when the same document is opened again.
  h.model->closeDocument();
  ASSERT_TRUE(h.openAndWait(url));
  ASSERT_TRUE(h.model->resumeOffer().has_value());
  h.model->restoreResumeSnapshot();
  const auto again = emails(*h.model);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(h.model->unit(again[0])->decision(again[0]), Decision::approved);
  EXPECT_EQ(h.model->unit(again[1])->decision(again[1]), Decision::rejected);
}

TEST(BackgroundAutosave, AFailedSaveIsReportedAndALaterSaveHasTheLastWord) {
  QTemporaryDir dir;
  auto secrets = std::make_shared<ThreadWatchingSecrets>();
  LoadHarness h(dir.path(), secrets, true);
  const auto url = writeFile(dir.path(), "two.pdf", makePdf(twoPages()));
  ASSERT_TRUE(h.openAndWait(url));
  const auto found = emails(*h.model);
  ASSERT_EQ(found.size(), 2u);
  // A background save that fails says so once its answer is back.
  secrets->refusals = 1;
  h.model->decide(found[0], Decision::approved);
  h.clock.advance(ReviewModel::autosaveDelay);
  ASSERT_TRUE(h.clock.runUntil([&] { return h.model->saveProblem().has_value(); }, std::chrono::seconds(30)));
  EXPECT_TRUE(h.model->saveProblem()->contains("the keyring is locked or unavailable"));
  EXPECT_EQ(records(dir), 0);

  // A failing autosave is still on its way when a save on the main thread succeeds: the main
  // thread's save waits for it, and its late answer does not bring the problem back.
  secrets->refusals = 1;
  h.model->decide(found[1], Decision::rejected);
  h.clock.advance(ReviewModel::autosaveDelay);
  h.model->saveResumeSnapshot();
  EXPECT_FALSE(h.model->saveProblem().has_value());
  EXPECT_EQ(records(dir), 1);
  h.clock.runUntil([] { return false; }, std::chrono::seconds(1));
  EXPECT_FALSE(h.model->saveProblem().has_value());

  // Closing right after a change saves the last decision, whatever the writer still had queued.
  h.model->decide(found[1], Decision::approved);
  h.clock.advance(ReviewModel::autosaveDelay);
  h.model->decide(found[0], Decision::rejected);
  h.model->closeDocument();
  ASSERT_TRUE(h.openAndWait(url));
  ASSERT_TRUE(h.model->resumeOffer().has_value());
  h.model->restoreResumeSnapshot();
  const auto again = emails(*h.model);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(h.model->unit(again[0])->decision(again[0]), Decision::rejected);
  EXPECT_EQ(h.model->unit(again[1])->decision(again[1]), Decision::approved);
}
