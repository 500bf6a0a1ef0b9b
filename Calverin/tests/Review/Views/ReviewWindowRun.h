#pragma once
// A file dropped on a real review window as a user drops it, read by the PDF's own text layer
// alone, and exported through the finish sheet: what the export tests over the review window share.
#include <filesystem>
#include <functional>
#include <memory>

#include <QMainWindow>

#include <calverin/platform/SecretStore.h>

#include "../Model/Finish/ExportTestSupport.h"
#include "TextLayerReview.h"
#include "Review/Model/ReviewModelVerification.h"
#include "Review/Views/Finish/FinishSheet.h"
#include "Review/Views/LiveReview.h"
#include "Review/Views/ReviewWindow.h"

namespace calverin::app::testing {

struct ReviewWindowRun {
  // The export's signed records go under `records`; `options` are the review's besides its reader,
  // and `wire` may set the export services up further before the window opens.
  explicit ReviewWindowRun(const std::filesystem::path& records, LiveReview::Options options = {},
                           const std::function<void(FakeServices&)>& wire = {})
      : review(readingTextLayer(std::move(options), recognition)) {
    auto services = std::make_shared<FakeServices>();
    services->ledger =
        kit::SealedStore::Environment{std::make_shared<platform::InMemorySecretStore>(), records / "support"};
    services->keys = records / "keys";
    if (wire) wire(*services);
    review.model().setExportServices(services);
    window = new ReviewWindow(review, {}, &host);
    host.setCentralWidget(window);
    host.show();
  }
  ~ReviewWindowRun() { delete host.takeCentralWidget(); }
  ReviewWindowRun(const ReviewWindowRun&) = delete;
  ReviewWindowRun& operator=(const ReviewWindowRun&) = delete;

  static LiveReview::Options readingTextLayer(LiveReview::Options options, kit::RecognitionScheduler& recognition) {
    options.pageReader = std::make_shared<TextLayerOnly>();
    options.recognition = &recognition;
    return options;
  }

  // The file dropped on the window, read whole and ready for review.
  void drop(const std::filesystem::path& input) {
    window->dropFiles({QString::fromStdString(input.string())});
    ASSERT_TRUE(waitFor([&] {
      const auto& phase = review.model().phase();
      return phase.is(Phase::Kind::reviewing) || phase.is(Phase::Kind::failed);
    }));
    ASSERT_TRUE(review.model().phase().is(Phase::Kind::reviewing)) << review.model().phase().message;
    ASSERT_TRUE(waitFor([&] { return !review.model().isAnalysing(); }));
    ASSERT_TRUE(review.model().phase().is(Phase::Kind::reviewing)) << review.model().phase().message;
  }

  // The finish sheet, opened as the review's Export does.
  FinishSheet* finishSheet() {
    review.state().setSheet(Sheet::finish);
    return qobject_cast<FinishSheet*>(window->sheet());
  }

  // The sheet's export run to its end, written.
  void exportNow(FinishSheet& sheet, int milliseconds = 120000) {
    sheet.exportNow();
    ASSERT_TRUE(waitFor(
        [&] {
          const auto& model = review.model();
          return !model.isExporting() && (model.exportSuccess() || model.withheld() || model.exportProblem());
        },
        milliseconds));
    ASSERT_TRUE(review.model().exportSuccess())
        << review.model().exportProblem().value_or(QString()).toStdString()
        << (review.model().withheld() ? review.model().withheld()->problem : "") << " "
        << verification::refusalSentence(review.model()).value_or(QString()).toStdString();
  }

  kit::RecognitionScheduler recognition{1};
  LiveReview review;
  QMainWindow host;
  ReviewWindow* window = nullptr;
};

}  // namespace calverin::app::testing
