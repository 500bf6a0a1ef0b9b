// The review window over a real review: a generated PDF is read, its findings reach the pages and
// the sidebar, decisions go through the model, and the window's bars, sheets and banners follow.
#include "Models/ReviewWindow/PageNavigation.h"
#include "Review/PhaseViews.h"
#include "Review/ReviewBars.h"
#include "Review/ReviewSheets.h"
#include "Review/ReviewToolbar.h"
#include "Review/ReviewWindow.h"
#include "Viewer/PageCanvasView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace calverin::app;

namespace {

// Reads nothing from page images: findings come from the PDF's own text layer.
class TextLayerOnly : public calverin::kit::PageImageReader {
public:
  calverin::kit::PageReading analyzeWithRegions(const calverin::platform::Image&,
                                                const calverin::detect::AnalysisOptions&) override {
    return {};
  }
  std::vector<calverin::detect::OCRTextRegion> extractTextRegions(const calverin::platform::Image&,
                                                                  const calverin::detect::AnalysisOptions&) override {
    return {};
  }
};

// A two-page letter with an e-mail address and an IBAN, written by the helper script.
QString makeLetter(const QString& folder) {
  const QString path = folder + QStringLiteral("/letter.pdf");
  // execute blocks until the script ends and returns its exit code, or a negative number if Python
  // cannot be started or crashes. Anything but 0 becomes an empty path, which openLetter reports
  // as false.
  const int code = QProcess::execute(
      QStringLiteral("/usr/bin/python3"),
      {QStringLiteral(CALVERIN_SOURCE_DIR "/Calverin/tests/Views/Review/make_pdf.py"), path,
       QStringLiteral("Dear Ms Anna de Vries,|Please write to anna.devries@example.org about the refund.|"
                      "The amount goes to IBAN NL91 ABNA 0417 1643 00 next week."),
       QStringLiteral("Second page: copy to bob.stone@example.net please.")});
  return code == 0 ? path : QString();
}

// Keeps the event loop turning until the condition holds, since results reach the model and the
// window through it and a plain sleep would hold them back. The condition is tested first, so one
// that already holds returns at once; otherwise the answer is false after the given time.
bool waitFor(const std::function<bool()>& done, int milliseconds = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

struct Fixture {
  QTemporaryDir dir;
  // Declared before review, which is given a pointer to it, so that it is destroyed after review.
  calverin::kit::RecognitionScheduler recognition{1};
  std::unique_ptr<LiveReview> review;
  QMainWindow host;
  ReviewWindow* window = nullptr;

  Fixture() {
    LiveReview::Options options;
    options.pageReader = std::make_shared<TextLayerOnly>();
    options.recognition = &recognition;
    // At 36 dpi a page is drawn with half a pixel per point, which keeps the rasters small. The
    // findings come from the text layer and do not depend on the resolution.
    options.profile.dpi = 36;
    review = std::make_unique<LiveReview>(options);
    window = new ReviewWindow(*review, {}, &host);
    host.setCentralWidget(window);
    host.resize(1200, 800);
    host.show();
  }
  ~Fixture() {
    // The window holds a reference to the review, so it has to go first. takeCentralWidget hands
    // its ownership back, which keeps the host from deleting it a second time.
    delete host.takeCentralWidget();
    review.reset();
  }
  bool openLetter() {
    const QString path = makeLetter(dir.path());
    if (path.isEmpty()) return false;
    window->dropFiles({path});
    // A failed phase ends the wait as well, so a letter that cannot be opened is reported at once,
    // with the phase's message, and not after a minute. The return value decides by the phase, so
    // a timeout also counts as not opened.
    waitFor([this] {
      const Phase& phase = review->model().phase();
      return phase.is(Phase::Kind::reviewing) || phase.is(Phase::Kind::failed);
    });
    return review->model().phase().is(Phase::Kind::reviewing);
  }
};

}  // namespace

TEST(ReviewWindowTest, OpenedPdfShowsItsFindingsAndDecisionsGoThroughTheModel) {
  Fixture f;
  EXPECT_EQ(f.window->content(), WindowContent::start);
  EXPECT_FALSE(f.window->toolbar()->isVisible());
  ASSERT_TRUE(f.openLetter()) << f.review->model().phase().message;
  EXPECT_EQ(f.window->content(), WindowContent::review);
  EXPECT_TRUE(f.window->toolbar()->isVisible());
  ViewerModel& viewer = f.review->viewer();
  ASSERT_EQ(viewer.pageCount(), 2);
  std::vector<std::string> found;
  for (int page = 0; page < viewer.pageCount(); ++page)
    for (const auto& finding : viewer.findings(page)) found.push_back(finding.detection.matchedText().value_or(""));
  const auto holds = [&](const std::string& text) {
    // Looks for a part of the matched text, so a finding may cover more than the piece asked for.
    // NL91 is enough to recognise the IBAN however its groups of digits are spaced.
    return std::any_of(found.begin(), found.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(holds("anna.devries@example.org"));
  EXPECT_TRUE(holds("NL91"));
  EXPECT_TRUE(holds("bob.stone@example.net"));
  EXPECT_TRUE(f.window->titleText().startsWith("letter.pdf — Page 1 of 2 · ")) << f.window->titleText().toStdString();

  // A decision made in the viewer is the model's, undoable, and the title's count follows.
  const auto before = f.review->model().toReviewCount();
  // At least one finding must be open, or the count of before - 1 expected below would make no
  // sense.
  ASSERT_GT(before, 0);
  const auto id = viewer.findings(0).front().detection.id();
  viewer.decide(id, calverin::kit::Decision::approved);
  EXPECT_EQ(f.review->model().unit(id)->decision(id), calverin::kit::Decision::approved);
  EXPECT_EQ(viewer.findings(0).front().decision, calverin::kit::Decision::approved);
  EXPECT_EQ(f.review->model().toReviewCount(), before - 1);
  // With 3 open findings the title must now say "2 to review". If there was only one, none is left
  // and the title may use its other wording.
  EXPECT_TRUE(f.window->titleText().contains(QString::number(before - 1) + " to review") ||
              (before == 1 && f.window->titleText().contains("every finding decided")));
  // Closing the group makes the decision a finished step of its own before the test asks whether
  // it can be undone.
  f.review->undo().closeEventGroup();
  ASSERT_TRUE(f.review->undo().canUndo());
  f.review->undo().undo();
  EXPECT_EQ(viewer.findings(0).front().decision, calverin::kit::Decision::undecided);

  // The page canvas drew a mark for the findings of page one.
  ASSERT_NE(f.window->canvas()->sheet(0), nullptr);
}
