// The review window over a real review: a generated PDF is read, its findings reach the pages and
// the sidebar, decisions go through the model, and the window's bars, sheets and banners follow.
#include "Review/Model/Window/PageNavigation.h"
#include "Review/Views/MenuRenderer.h"
#include "Review/Views/PhaseViews.h"
#include "Review/Views/RenamePlaceholderSheet.h"
#include "Review/Views/ReviewBars.h"
#include "Review/Views/ReviewSheets.h"
#include "Review/Views/ReviewToolbar.h"
#include "Review/Views/ReviewWindow.h"
#include "Review/Views/Viewer/DocumentViewer.h"
#include "Review/Views/Viewer/PageCanvasView.h"
#include "Shell/Views/CalverinApp.h"
#include "TextLayerReview.h"

#include <gtest/gtest.h>

#include <map>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <calverin/kit/Review/DocumentResume.h>
#include <calverin/platform/SecretStore.h>

using namespace calverin::app;

namespace {

using calverin::app::testing::TextLayerOnly;
using calverin::app::testing::waitFor;
using calverin::app::testing::writeTextPdf;

// A two-page letter with an e-mail address and an IBAN, written by the helper script.
QString makeLetter(const QString& folder) {
  // The path comes back empty when the PDF could not be written, so a caller checks isEmpty()
  // before it opens the file. Each string in the list becomes one page, which is why the tests
  // count two pages for this letter.
  const QString path = folder + QStringLiteral("/letter.pdf");
  const bool written =
      writeTextPdf(path, {QStringLiteral("Dear Ms Anna de Vries,|Please write to anna.devries@example.org about the "
                                         "refund.|The amount goes to IBAN NL91 ABNA 0417 1643 00 next week."),
                          QStringLiteral("Second page: copy to bob.stone@example.net please.")});
  return written ? path : QString();
}

// Focusable controls on screen under `root` that a screen reader would read without a name.
QStringList unnamedFocusableControls(QWidget* root) {
  // The result is a list for a failure message, not just a yes or no: each entry reads
  // "class:objectName in parentClass", so a control without a name can be found from the test
  // output. An empty list means the check passed.
  QStringList unnamed;
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    // isVisible() is false for a control on a hidden tab or in a window not yet shown, so a caller
    // shows the layout it wants to check first.
    if (!widget->isVisible() || widget->focusPolicy() == Qt::NoFocus) continue;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (face == nullptr || face->state().invisible) continue;
    // A name made only of blanks counts as no name, because a screen reader would have nothing to
    // say for it.
    if (face->text(QAccessible::Name).trimmed().isEmpty())
      unnamed << widget->metaObject()->className() + QString(":") + widget->objectName() + QString(" in ") +
                     (widget->parentWidget() ? widget->parentWidget()->metaObject()->className() : "");
  }
  return unnamed;
}

// Members are destroyed in reverse order, and that order matters: the review holds a pointer to
// `recognition`, so the scheduler is declared before it, and `dir` comes first so that the folder
// outlives whatever was opened from it. `window` is a plain pointer because the host, as its Qt
// parent, owns it.
struct Fixture {
  QTemporaryDir dir;
  calverin::kit::RecognitionScheduler recognition{1};
  std::unique_ptr<LiveReview> review;
  QMainWindow host;
  ReviewWindow* window = nullptr;

  // `kept`: reviews are kept for resuming, as the app keeps them.
  explicit Fixture(ReviewWindow::Hooks hooks = {}, bool kept = false) {
    LiveReview::Options options;
    options.pageReader = std::make_shared<TextLayerOnly>();
    options.recognition = &recognition;
    // The store seals with a secret store held in memory and writes under the temporary folder, so
    // nothing is left behind on the machine. Without `kept` the review has no resume store, which
    // is the case where decisions cannot be saved for later.
    if (kept)
      options.resumeStore = std::make_shared<kit::DocumentResume>(
          kit::SealedStore::Environment{std::make_shared<platform::InMemorySecretStore>(),
                                        std::filesystem::path(dir.path().toStdString()) / "support"});
    // A low resolution keeps page drawing quick; the findings come from the text layer, not from
    // the drawn pixels.
    options.profile.dpi = 36;
    review = std::make_unique<LiveReview>(options);
    // The window takes the review by reference, so the review has to exist first and has to be
    // destroyed after the window.
    window = new ReviewWindow(*review, std::move(hooks), &host);
    host.setCentralWidget(window);
    host.resize(1200, 800);
    host.show();
  }
  ~Fixture() {
    // takeCentralWidget() gives the window back to the caller, who then has to delete it. This
    // happens before review.reset(): left to the host's own destructor, the window would outlive
    // the review it refers to.
    delete host.takeCentralWidget();
    review.reset();
  }
  // False covers a letter that could not be written, a reading that failed and a reading that did
  // not finish in time. True means only that the phase has reached reviewing; analysis may still
  // be going on, so a test that needs it finished waits for isAnalysing() to turn false as well.
  bool openLetter() {
    const QString path = makeLetter(dir.path());
    if (path.isEmpty()) return false;
    window->dropFiles({path});
    // Failure ends the wait too, so a document that cannot be read is reported at once and not
    // after the full waiting time. The result of the wait is not needed, since the phase is
    // checked again below.
    waitFor([this] {
      const Phase& phase = review->model().phase();
      return phase.is(Phase::Kind::reviewing) || phase.is(Phase::Kind::failed);
    });
    return review->model().phase().is(Phase::Kind::reviewing);
  }
};

// "New Batch from a Folder…" on the start screen opens the Batch window and asks for the folder.
TEST(ReviewWindowTest, NewBatchFromAFolderAsksForTheFolder) {
  // Both hooks write to one list, so the comparison at the end checks the order as well as the
  // calls: the window is opened first and the folder asked for second.
  QStringList calls;
  ReviewWindow::Hooks hooks;
  hooks.openWindow = [&calls](const QString& identifier) { calls << QStringLiteral("open ") + identifier; };
  hooks.chooseBatchDocuments = [&calls] { calls << QStringLiteral("choose"); };
  Fixture f(std::move(hooks));
  QPushButton* row = nullptr;
  // The row is found by how its text begins, so anything that follows the title on the same button
  // does not matter.
  for (auto* button : f.window->findChildren<QPushButton*>())
    if (button->text().startsWith(QStringLiteral("New Batch from a Folder…"))) row = button;
  ASSERT_NE(row, nullptr);
  row->click();
  EXPECT_EQ(calls, (QStringList{QStringLiteral("open batch"), QStringLiteral("choose")}));
}

// The window marks the places the tour points at through its hook, each on the control it names.
TEST(ReviewWindowTest, MarksTheTourPlacesThroughItsHook) {
  // A QPointer turns null when its widget is deleted, so a mark left on a control that has since
  // been replaced shows up as null and not as a dangling pointer. A spot can be marked more than
  // once, hence a list for each.
  std::map<TourSpot, std::vector<QPointer<QWidget>>> marked;
  ReviewWindow::Hooks hooks;
  hooks.takeTour = [] {};
  hooks.markSpot = [&marked](QWidget* host, TourSpot spot) { marked[spot].push_back(host); };
  Fixture f(std::move(hooks));
  // Looking up a spot that was never marked creates an empty list, so a missing mark fails here on
  // the size and does not reach front().
  ASSERT_EQ(marked[TourSpot::takeTour].size(), 1u);
  ASSERT_TRUE(marked[TourSpot::takeTour].front());
  EXPECT_TRUE(f.window->isAncestorOf(marked[TourSpot::takeTour].front()));
  ASSERT_TRUE(f.openLetter()) << f.review->model().phase().message;

  struct Case {
    TourSpot spot;
    QWidget* expected;
  };
  // The expected widgets are looked up after the letter is open, when the review layout is the one
  // on screen.
  const std::vector<Case> cases = {
      {TourSpot::export_, f.window->toolbar()->findChild<QPushButton*>(QStringLiteral("exportButton"))},
      {TourSpot::handling, f.window->toolbar()->itemWidget(QStringLiteral("handling"))},
      {TourSpot::page, f.window->viewer()->parentWidget()},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(marked[c.spot].empty()) << static_cast<int>(c.spot);
    ASSERT_NE(c.expected, nullptr) << static_cast<int>(c.spot);
    // The last mark is the one that counts, since the window may mark a spot again when its
    // content changes.
    EXPECT_EQ(marked[c.spot].back().data(), c.expected) << static_cast<int>(c.spot);
  }
  // The progress spot is checked only for a live widget inside this window, not for a particular
  // control.
  ASSERT_FALSE(marked[TourSpot::progress].empty());
  ASSERT_TRUE(marked[TourSpot::progress].back());
  EXPECT_TRUE(f.window->isAncestorOf(marked[TourSpot::progress].back()));
}

TEST(ReviewWindowTest, OpenedPdfShowsItsFindingsAndDecisionsGoThroughTheModel) {
  Fixture f;
  // Before a document is dropped the window shows the start content, and the toolbar stays out of
  // sight until there is a review.
  EXPECT_EQ(f.window->content(), WindowContent::start);
  EXPECT_FALSE(f.window->toolbar()->isVisible());
  ASSERT_TRUE(f.openLetter()) << f.review->model().phase().message;
  EXPECT_EQ(f.window->content(), WindowContent::review);
  EXPECT_TRUE(f.window->toolbar()->isVisible());
  ViewerModel& viewer = f.review->viewer();
  ASSERT_EQ(viewer.pageCount(), 2);
  // The matched text of the findings on both pages goes into one list, so the checks below do not
  // depend on page or order. A detection without matched text adds an empty string, which none of
  // the searched texts can be found in.
  std::vector<std::string> found;
  for (int page = 0; page < viewer.pageCount(); ++page)
    for (const auto& finding : viewer.findings(page)) found.push_back(finding.detection.matchedText().value_or(""));
  // A match anywhere inside a finding is enough: "NL91" is found whether the IBAN was taken with
  // its spaces or without them.
  const auto holds = [&](const std::string& text) {
    return std::any_of(found.begin(), found.end(),
                       [&](const std::string& s) { return s.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(holds("anna.devries@example.org"));
  EXPECT_TRUE(holds("NL91"));
  EXPECT_TRUE(holds("bob.stone@example.net"));
  EXPECT_TRUE(f.window->titleText().startsWith("letter.pdf — Page 1 of 2 · ")) << f.window->titleText().toStdString();

  // A decision made in the viewer is the model's, undoable, and the title's count follows.
  const auto before = f.review->model().toReviewCount();
  // Without at least one undecided finding, the count could not go down by one and
  // findings(0).front() would have nothing to give.
  ASSERT_GT(before, 0);
  // The id is copied, so it stays good for looking the finding up again after the decision has
  // changed the lists.
  const auto id = viewer.findings(0).front().detection.id();
  viewer.decide(id, calverin::kit::Decision::approved);
  EXPECT_EQ(f.review->model().unit(id)->decision(id), calverin::kit::Decision::approved);
  EXPECT_EQ(viewer.findings(0).front().decision, calverin::kit::Decision::approved);
  EXPECT_EQ(f.review->model().toReviewCount(), before - 1);
  // The title has two forms. With 3 findings to review it must say "2 to review" after this
  // decision; with just 1 there is none left, and it says "every finding decided" in place of a
  // count.
  EXPECT_TRUE(f.window->titleText().contains(QString::number(before - 1) + " to review") ||
              (before == 1 && f.window->titleText().contains("every finding decided")));
  // The open undo group is closed by hand, because the test does not return to the event loop
  // between the decision and the undo.
  f.review->undo().closeEventGroup();
  ASSERT_TRUE(f.review->undo().canUndo());
  f.review->undo().undo();
  EXPECT_EQ(viewer.findings(0).front().decision, calverin::kit::Decision::undecided);

  // The page canvas drew a mark for the findings of page one.
  ASSERT_NE(f.window->canvas()->sheet(0), nullptr);
}

// The page viewer draws from the review's own page images: what it asks for as the review appears
// shows the reading's thumbnail at once and then the page itself, drawn by the document's session
// from the bytes that were read, so a file changed on disk after reading (here made unreadable)
// still shows the pages analysed. A picture is drawn the same way. (No window here: only the test
// asks for pages.)
TEST(ReviewWindowTest, PagesAskedForAsTheReviewAppearsComeFromTheReviewsOwnImages) {
  // `file` names the file only for the picture. For the two PDF cases it is just the label in the
  // trace, as makeLetter() gives the real path.
  struct Case {
    const char* file;
    bool pdf;
    bool changedAfterReading = false;
  };
  for (const Case& c :
       {Case{"letter.pdf", true}, Case{"scan.png", false}, Case{"letter.pdf changed after reading", true, true}}) {
    SCOPED_TRACE(c.file);
    QTemporaryDir dir;
    calverin::kit::RecognitionScheduler recognition{1};
    LiveReview::Options options;
    options.pageReader = std::make_shared<TextLayerOnly>();
    options.recognition = &recognition;
    options.profile.dpi = 36;
    // The review is declared after the scheduler it points to, so it is destroyed first.
    LiveReview review(options);
    QString path = dir.path() + "/" + c.file;
    if (c.pdf) {
      path = makeLetter(dir.path());
    } else {
      // A picture has no text to find; a plain white page is enough to show that it is drawn by
      // the same steps as a PDF page.
      QImage picture(600, 800, QImage::Format_RGB32);
      picture.fill(Qt::white);
      ASSERT_TRUE(picture.save(path));
    }
    ASSERT_FALSE(path.isEmpty());
    std::vector<QImage> drawn;
    ViewerModel& viewer = review.viewer();
    // Connected before the document is opened, so the first image delivered for the page cannot be
    // missed. The order of `drawn` is the order of delivery, which the checks on front() and
    // back() rely on.
    QObject::connect(&viewer, &ViewerModel::rasterReady, &viewer, [&](int page, const QImage& image) {
      if (page == 0) drawn.push_back(image);
    });
    if (c.changedAfterReading) {
      QObject::connect(&review.model(), &ReviewModel::documentChanged, &viewer, [&] {
        // documentChanged may also come when there is no document. The file is overwritten only
        // once the document is there, that is, after its bytes were read.
        if (!review.model().document()) return;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a PDF any more");
      });
    }
    // Asked for in the same turn of the event loop as the phase turns to reviewing.
    QObject::connect(&review.model(), &ReviewModel::phaseChanged, &viewer, [&] {
      // The request is made inside the signal itself. A request made later from the test could
      // come after the page image was ready, and would not show that the thumbnail fills the gap.
      if (review.model().phase().is(Phase::Kind::reviewing)) viewer.requestRaster(0, 200);
    });
    review.open(path);
    // The wait ends on the page at the requested width of 200, or on a failed phase so that a
    // broken reading does not use up the whole time. After a failure the checks below decide the
    // result.
    ASSERT_TRUE(waitFor([&] {
      return (!drawn.empty() && drawn.back().width() == 200) || review.model().phase().is(Phase::Kind::failed);
    })) << review.model().phase().message;
    ASSERT_GE(drawn.size(), 1u);
    // The thumbnail's limit applies to its longer side, so the larger of width and height is
    // compared.
    EXPECT_LE(std::max(drawn.front().width(), drawn.front().height()),
              calverin::kit::DocumentAnalyser::thumbnailMaximumDimension)
        << "the reading's thumbnail first";
    EXPECT_EQ(drawn.back().width(), 200);
    // The page image must also be kept in the model's cache, not only handed to whoever asked for
    // it.
    EXPECT_NE(review.model().cachedRaster(*review.model().units().front()), nullptr);
  }
}

// While a document is read the page area shows the pages read so far, not only the progress: the
// first page appears at full size beside the progress as soon as it is read, a page chosen in the
// grid of pages read replaces it, and the review then opens on that page.
TEST(ReviewWindowTest, PagesShowAsSoonAsTheyAreReadBesideTheProgress) {
  Fixture f;
  const QString path = f.dir.path() + "/three.pdf";
  ASSERT_TRUE(writeTextPdf(path, {QStringLiteral("First page for Anna de Vries, anna.devries@example.org."),
                                  QStringLiteral("Second page: copy to bob.stone@example.net please."),
                                  QStringLiteral("Third page, nothing more.")}));
  ReviewModel& model = f.review->model();
  // One look at the reading view, stored as plain values, because the view is replaced once the
  // review opens and could not be asked afterwards. A gridRow of -1 means that no row was chosen.
  struct Shown {
    QString caption;
    int height = 0;
    int gridRow = -1;
    bool progressShown = false;
  };
  std::vector<Shown> shown;
  bool chose = false;
  QPointer<ReadingView> watched;
  // Connected once the reading view is up, so each look comes after the view has followed the model.
  QObject::connect(&model, &ReviewModel::phaseChanged, f.window, [&] {
    ReadingView* reading = f.window->reading();
    // The phase can change many times during one reading. Remembering the watched view keeps each
    // look from being recorded more than once, and a new view would still be picked up.
    if (reading == nullptr || watched == reading) return;
    watched = reading;
    // The view is the context here, so these connections go when it is deleted. `reading` is
    // captured by value because it is a local of the outer slot, which has returned by the time
    // this one runs.
    QObject::connect(&model, &ReviewModel::readingPageChanged, reading, [&, reading] {
      // A page can be announced before there is a picture of it; such a look says nothing about
      // size and is left out.
      if (reading->shownPage()->image().isNull()) return;
      shown.push_back({reading->pageCaption()->text(), reading->shownPage()->image().height(),
                       reading->grid()->currentRow(), reading->progressLine()->isVisibleTo(f.window)});
    });
    QObject::connect(&model, &ReviewModel::readingThumbnailsChanged, reading, [&, reading] {
      // With two of the three pages read there is a second page to choose while the reading still
      // goes on. `chose` limits this to one choice, so the grid is not set again by a later
      // change.
      if (model.readingThumbnails().size() != 2 || chose) return;
      chose = true;
      // Rows count from 0, so row 1 is the page with the caption "Page 2".
      reading->grid()->setCurrentRow(1);
    });
  });
  f.window->dropFiles({path});
  ASSERT_TRUE(waitFor([&] { return model.isReviewing() || model.phase().is(Phase::Kind::failed); }))
      << model.phase().message;
  ASSERT_TRUE(model.isReviewing()) << model.phase().message;
  // If the choice was never made, the checks on the second page would fail for the wrong reason,
  // so this is settled first.
  ASSERT_TRUE(chose);
  const int thumbnail = calverin::kit::DocumentAnalyser::thumbnailMaximumDimension;
  const auto drawn = [&](const QString& caption, int row) {
    return std::any_of(shown.begin(), shown.end(), [&](const Shown& s) {
      // A picture higher than the thumbnail's limit cannot be the thumbnail, which is how a page
      // drawn at full size is told apart. Caption, row and progress must hold in the same look,
      // not in different ones.
      return s.caption == caption && s.height > thumbnail && s.gridRow == row && s.progressShown;
    });
  };
  EXPECT_TRUE(drawn(QStringLiteral("Page 1"), 0)) << "the first page read, drawn at full size";
  EXPECT_TRUE(drawn(QStringLiteral("Page 2"), 1)) << "the page chosen in the grid";
  EXPECT_EQ(f.window->content(), WindowContent::review);
  // The index counts from 0 and the title from 1: index 1 is "Page 2 of 3".
  EXPECT_EQ(model.currentIndex(), 1);
  EXPECT_TRUE(f.window->titleText().startsWith("three.pdf — Page 2 of 3")) << f.window->titleText().toStdString();
}

// Another document in the same window: the sidebar's thumbnails are drawn again for its pages,
// never kept from the pages of the one before.
TEST(ReviewWindowTest, TheNextDocumentsPagesGetTheirOwnThumbnails) {
  Fixture f;
  ASSERT_TRUE(f.openLetter()) << f.review->model().phase().message;
  const QString next = f.dir.path() + "/next.pdf";
  ASSERT_TRUE(writeTextPdf(next, {QStringLiteral("A different first page for Carla Brandt.")}));
  // Only thumbnails for the first page that arrive during a review are counted; those delivered
  // while the next document is still being read are not.
  int drawnAfter = 0;
  QObject::connect(
      &f.review->viewer(), &ViewerModel::thumbnailReady, &f.review->viewer(),
      [&](int page, const QImage&) { drawnAfter += page == 0 && f.review->model().isReviewing() ? 1 : 0; });
  // Nothing has been decided on the letter, so the drop replaces it without asking first.
  f.window->dropFiles({next});
  ASSERT_TRUE(waitFor([&] {
    // The phase alone would not do: the letter is already in review when the wait begins. The name
    // shows that the review is the new document's.
    return f.review->model().isReviewing() && f.review->model().documentName() == QStringLiteral("next.pdf");
  })) << f.review->model().phase().message;
  EXPECT_TRUE(waitFor([&] { return drawnAfter > 0; }, 30000));
}

// Thumbnails are handed out without copying the page's pixels, and stay whole after the
// document they came from has closed.
TEST(ReviewWindowTest, ThumbnailsShareThePagesPixelsAndOutliveItsDocument) {
  Fixture f;
  ASSERT_TRUE(f.openLetter()) << f.review->model().phase().message;
  std::vector<QImage> delivered;
  QObject::connect(&f.review->viewer(), &ViewerModel::thumbnailReady, &f.review->viewer(),
                   [&](int page, const QImage& image) {
                     if (page == 0) delivered.push_back(image);
                   });
  f.review->viewer().requestThumbnail(0, 100);
  ASSERT_TRUE(waitFor([&] { return !delivered.empty(); }, 30000));
  // Copying a QImage shares its pixels, so this is another holder of the delivered image and not a
  // second picture.
  const QImage thumbnail = delivered.front();
  // A reference into the page's unit, for use only until closeDocument() below removes the units.
  const auto& pixels = f.review->model().units()[0]->thumbnail();
  ASSERT_FALSE(thumbnail.isNull());
  // Equal addresses prove that no pixels were copied. constBits() is used because bits() would
  // detach the image and give it pixels of its own.
  EXPECT_EQ(thumbnail.constBits(), pixels.row(0));
  EXPECT_EQ(thumbnail.size(), QSize(pixels.width(), pixels.height()));
  // copy() does duplicate the pixels, which gives an independent picture to compare with once the
  // document is gone.
  const QImage copy = thumbnail.copy();
  // The delivered images are let go first, so that `thumbnail` is the only one in this test still
  // holding the shared pixels when the document closes.
  delivered.clear();

  f.review->model().closeDocument();
  ASSERT_TRUE(f.review->model().units().empty());
  // QImage compares contents, so this reads the shared pixels after their page has gone.
  EXPECT_EQ(thumbnail, copy);
}

TEST(ReviewWindowTest, TheAppOpensTheFileItWasStartedWith) {
  QTemporaryDir dir;
  const QString path = makeLetter(dir.path());
  ASSERT_FALSE(path.isEmpty());
  calverin::kit::RecognitionScheduler recognition{1};
  CalverinApp::Options options;
  // The test needs only the text layer, so the app starts without loading its text model.
  options.loadTextModel = false;
  options.review.pageReader = std::make_shared<TextLayerOnly>();
  options.review.recognition = &recognition;
  options.review.profile.dpi = 36;
  // Options may take the next argument as their value, so the file comes first.
  CalverinApp app({"Calverin", path.toStdString(), "--render"}, std::move(options));
  app.launch();
  // This wait gets a full minute, since it covers the start of the whole app as well as the
  // reading.
  ASSERT_TRUE(waitFor([&] { return app.review().model().phase().is(Phase::Kind::reviewing); }, 60000))
      << app.review().model().phase().message;
  EXPECT_EQ(app.review().model().documentName(), "letter.pdf");
  // The whole app as it starts, not only the review layout, names every control it shows.
  QApplication::processEvents();
  for (QWidget* top : QApplication::topLevelWidgets()) {
    // topLevelWidgets() also lists windows that are not shown; only those on screen are checked.
    if (!top->isVisible()) continue;
    const QStringList unnamed = unnamedFocusableControls(top);
    EXPECT_TRUE(unnamed.isEmpty()) << top->metaObject()->className() << ": " << unnamed.join(", ").toStdString();
  }
}

namespace {

// One window over the letter for the tests below: reading it once keeps them quick.
class ReviewLayoutTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    shared = new Fixture;
    // The outcome is kept in `opened` and not asserted here, so that each test of the suite
    // reports it in its own SetUp and stops there when the letter could not be opened.
    opened = shared->openLetter();
  }
  static void TearDownTestSuite() {
    // The fixture is deleted here and not left to the end of the program, because its widgets must
    // go while the application object still exists.
    delete shared;
    shared = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(opened);
    f = shared;
    // Phase, page, tool and sheet are put back before each test, since the window is shared and
    // tests may run in any order. Decisions, page marks and window settings are not reset here, so
    // a test that changes them and could disturb the next one puts them back itself.
    model().setPhase(Phase::reviewing());
    model().goToPage(0, std::nullopt, false);
    model().setTool(Tool::select);
    f->review->state().setSheet(std::nullopt);
  }
  ReviewModel& model() { return f->review->model(); }
  ReviewWindowState& state() { return f->review->state(); }
  static inline Fixture* shared = nullptr;
  static inline bool opened = false;
  Fixture* f = nullptr;
};

}  // namespace

TEST_F(ReviewLayoutTest, PageBarButtonsAndTypedPages) {
  PageBar* bar = f->window->pageBar();
  // On the first of two pages there is nothing to go back to, so just the two forward buttons
  // work.
  EXPECT_FALSE(bar->button("First Page")->isEnabled());
  EXPECT_FALSE(bar->button("Previous Page")->isEnabled());
  EXPECT_TRUE(bar->button("Next Page")->isEnabled());
  EXPECT_TRUE(bar->button("Last Page")->isEnabled());
  // The typed number follows the page once the turn of the event loop is over.
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->field()->text(), "1");
  model().goToPage(1, std::nullopt, false);
  // The buttons follow at once: a disabled button's key does nothing.
  EXPECT_TRUE(bar->button("First Page")->isEnabled());
  EXPECT_FALSE(bar->button("Last Page")->isEnabled());
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->field()->text(), "2");
  // A run of page turns within one turn sets the field once, to the last page reached.
  int set = 0;
  // textChanged is sent only when the text really differs, so the run below has to end on a page
  // other than the "2" the field shows now. It ends on index 0, and the one change is from "2" to
  // "1".
  const auto counting = QObject::connect(bar->field(), &QLineEdit::textChanged, [&] { ++set; });
  for (const std::int64_t page : {0, 1, 0, 1, 0}) model().goToPage(page, std::nullopt, false);
  // The buttons are checked before events are processed, as they must already be right within the
  // same turn.
  EXPECT_FALSE(bar->button("Previous Page")->isEnabled());
  EXPECT_TRUE(bar->button("Next Page")->isEnabled());
  QCoreApplication::processEvents();
  // The counter is a local of this test while the field lives on in the shared window, so the
  // connection must not outlast the test.
  QObject::disconnect(counting);
  EXPECT_EQ(set, 1);
  EXPECT_EQ(bar->field()->text(), "1");

  // `typed` is what a person types, counted from 1; `from` and `to` are page indexes, counted from
  // 0.
  struct Case {
    const char* typed;
    std::int64_t from, to;
  };
  // Blanks around a number are dropped, so " 2\t" goes to index 1, and a plus sign is accepted.
  // Numbers out of range go to the nearest page: "0" to the first, "999" to the last of the two.
  // "7a", "+" and an empty field are not numbers, and the page stays where it was.
  for (const Case& c : std::vector<Case>{
           {" 2\t", 0, 1}, {"+1", 1, 0}, {"0", 1, 0}, {"999", 0, 1}, {"7a", 0, 0}, {"+", 1, 1}, {"", 1, 1}}) {
    model().goToPage(c.from, std::nullopt, false);
    // The request is a counter, so the test can tell one request for the page's focus from none or
    // several.
    const auto focusBefore = model().pageFocusRequest();
    // The event loop does not turn between goToPage() and goToTypedPage(), so the field's delayed
    // update cannot overwrite the typed text.
    bar->field()->setText(QString::fromUtf8(c.typed));
    bar->goToTypedPage();
    EXPECT_EQ(model().currentIndex(), c.to) << c.typed;
    EXPECT_EQ(model().pageFocusRequest(), focusBefore + 1) << c.typed;
    // Whatever was typed, the field ends up showing the number of the page reached, so text that
    // was refused does not stay there.
    EXPECT_EQ(bar->field()->text(), QString::number(c.to + 1)) << c.typed;
  }
}

TEST_F(ReviewLayoutTest, ZoomStepsFromTheShownScale) {
  PageBar* bar = f->window->pageBar();
  state().setDisplayScale(1.0);
  bar->button("Zoom In")->click();
  EXPECT_EQ(state().zoom(), Zoom::scale(1.1));
  // 0.62 lies between two steps. Zooming out goes to the step below, 0.5, and does not take a
  // fixed amount off the scale shown.
  state().setDisplayScale(0.62);
  bar->button("Zoom Out")->click();
  EXPECT_EQ(state().zoom(), Zoom::scale(0.5));
  // A scale fitted to the window is seldom an exact step, so Zoom In is already off a hair below
  // 8, where another step would change nothing one could see.
  state().setDisplayScale(7.999);
  EXPECT_FALSE(bar->button("Zoom In")->isEnabled());
  // The percentage is rounded, not cut off: 1.256 is 125.6 % and reads "126%".
  state().setDisplayScale(1.256);
  EXPECT_EQ(bar->percentMenu()->text(), "126%");
  // The zoom is already at actual size, so the click below changes nothing and must not send
  // zoomChanged.
  state().setZoom(Zoom::scale(1.0));
  int notified = 0;
  auto connection = QObject::connect(&state(), &ReviewWindowState::zoomChanged, [&] { ++notified; });
  bar->button("Actual Size")->click();
  EXPECT_EQ(notified, 0);
  QObject::disconnect(connection);
  bar->button("Zoom to Width")->click();
  EXPECT_EQ(state().zoom(), Zoom::fitWidth());
}

TEST_F(ReviewLayoutTest, ThePageAreaIsTheDocumentViewerWithTheViewModeAndZoom) {
  ASSERT_NE(f->window->viewer(), nullptr);
  PageCanvasView* canvas = f->window->canvas();
  ASSERT_EQ(canvas, f->window->viewer()->interactive());
  WindowSettings& settings = f->window->settings();
  settings.setViewMode(ViewMode::single);
  EXPECT_EQ(canvas->viewMode(), ViewMode::single);
  // In single view only the current page is laid out, which is why turning the page changes the
  // list from {0} to {1}.
  EXPECT_EQ(canvas->laidOutPages(), std::vector<int>{0});
  // Next Page shows the other page on its own.
  model().goToPage(1, std::nullopt, false);
  EXPECT_EQ(canvas->laidOutPages(), std::vector<int>{1});
  settings.setViewMode(ViewMode::twoUp);
  EXPECT_EQ(canvas->laidOutPages(), (std::vector<int>{0, 1}));
  // Changing the view mode lays out both pages but leaves the current page where it was.
  EXPECT_EQ(model().currentIndex(), 1);
  // The zoom choices reach the page view, and the scale shown comes back to the page bar.
  state().setZoom(Zoom::fitPage());
  // The fitted scale depends on the size of the view, so it is compared with what the canvas
  // itself works out and not with a fixed number.
  EXPECT_DOUBLE_EQ(canvas->zoom(), canvas->magnification(Zoom::fitPage()));
  EXPECT_DOUBLE_EQ(state().displayScale(), canvas->zoom());
  state().setZoom(Zoom::scale(1.5));
  EXPECT_DOUBLE_EQ(state().displayScale(), 1.5);
  state().setZoom(Zoom::fitWidth());
  EXPECT_DOUBLE_EQ(canvas->zoom(), canvas->magnification(Zoom::fitWidth()));
  // Drawing choices reach the sheets through the stored settings.
  settings.setOutlined(true);
  EXPECT_TRUE(f->window->viewer()->viewing().settings.outlined);
  // The settings outlive this test in the shared window, so the outline and the view mode are put
  // back before it ends.
  settings.setOutlined(false);
  settings.setViewMode(ViewMode::continuous);
  EXPECT_EQ(canvas->laidOutPages(), (std::vector<int>{0, 1}));
}

TEST_F(ReviewLayoutTest, ToolbarFollowsThePhase) {
  ReviewToolbar* toolbar = f->window->toolbar();
  EXPECT_EQ(toolbar->shownItems().size(), 9);
  EXPECT_TRUE(toolbar->itemWidget("handling")->isEnabled());
  // The phase is set by hand and no export is running. A total of 0 is the first state an export
  // can show, and the label must read properly with it.
  model().setPhase(Phase::exporting(0, 0));
  EXPECT_EQ(f->window->content(), WindowContent::review);
  EXPECT_FALSE(toolbar->itemWidget("handling")->isEnabled());
  // Looking at the document goes on during an export, so the view and tool items stay enabled
  // while the handling, which would change the result, does not.
  EXPECT_TRUE(toolbar->itemWidget("view")->isEnabled());
  EXPECT_TRUE(toolbar->itemWidget("tools")->isEnabled());
  EXPECT_TRUE(toolbar->itemWidget("export")->findChild<QLabel*>()->text() == "Writing 0 of 0");
  model().setPhase(Phase::reviewing());
  // Redactions picker and View menu share one setting.
  auto* outlined = toolbar->itemWidget("redactionLook")->findChild<QToolButton*>("Outlined");
  outlined->click();
  EXPECT_TRUE(f->window->settings().outlined());
  auto* filled = toolbar->itemWidget("redactionLook")->findChild<QToolButton*>("Filled, as Exported");
  filled->click();
  EXPECT_FALSE(f->window->settings().outlined());
  // Tools: choosing another tool shows the tool strip; Done brings Select and the page focus back.
  toolbar->itemWidget("tools")->findChild<QToolButton*>("Mark Area")->click();
  EXPECT_EQ(model().tool(), Tool::markArea);
  // isHidden() tells whether the strip itself was hidden, whatever the state of the widgets around
  // it.
  EXPECT_FALSE(f->window->toolStrip()->isHidden());
  EXPECT_TRUE(f->window->toolStrip()->message()->text().startsWith("Mark Area is on"));
  const auto focus = model().pageFocusRequest();
  f->window->toolStrip()->done()->click();
  EXPECT_EQ(model().tool(), Tool::select);
  EXPECT_TRUE(f->window->toolStrip()->isHidden());
  EXPECT_EQ(model().pageFocusRequest(), focus + 1);
  // Workbench tooltip follows the setting.
  f->window->settings().setShowWorkbench(true);
  EXPECT_EQ(toolbar->itemWidget("workbench")->toolTip(), "Hide the workbench (⌃⌘I)");
}

// The Export item is as wide as the face it shows: the progress of an export that has ended does
// not leave the Export… button stretched to its width.
TEST_F(ReviewLayoutTest, ExportButtonKeepsItsWidthAfterAnExport) {
  QWidget* item = f->window->toolbar()->itemWidget("export");
  auto* button = item->findChild<QPushButton*>(QStringLiteral("exportButton"));
  ASSERT_NE(button, nullptr);
  // The width is measured before the phase changes, with the button as the face shown; the last
  // checks compare against it.
  const int before = item->sizeHint().width();
  EXPECT_EQ(before, button->sizeHint().width());
  model().setPhase(Phase::exporting(120, 480));
  EXPECT_GT(item->sizeHint().width(), before);
  model().setPhase(Phase::reviewing());
  // The size hint must be right at once, while the real width follows only when the layout has
  // run. Hence the turn of the event loop before width() is read.
  EXPECT_EQ(item->sizeHint().width(), before);
  QCoreApplication::processEvents();
  EXPECT_LE(item->width(), before);
}

TEST_F(ReviewLayoutTest, BannersShowTheFirstThatHolds) {
  Banners* banners = f->window->banners();
  EXPECT_EQ(banners->shown(), BannerKind::none);
  // Both problems are set one after the other and stay set together. A file that was not written
  // comes before a review that was not saved, and dismissing the first brings the second back to
  // view.
  model().setSaveProblem(QString("The disk is full."));
  EXPECT_EQ(banners->shown(), BannerKind::notSaved);
  model().setExportProblem(QString("The folder is gone."));
  ASSERT_EQ(banners->shown(), BannerKind::notWritten);
  EXPECT_EQ(banners->banner()->title(), "Something was not written");
  // The banner adds its own sentence after the problem's text, so the problem has to be a complete
  // sentence with its full stop.
  EXPECT_EQ(banners->banner()->message(), "The folder is gone. Your review is unchanged; try again.");
  banners->banner()->action("Dismiss")->click();
  // Dismissing clears the problem in the model and does not just hide the banner; otherwise the
  // banner would come back at the next update.
  EXPECT_FALSE(model().exportProblem());
  ASSERT_EQ(banners->shown(), BannerKind::notSaved);
  EXPECT_EQ(banners->banner()->message(), "The disk is full.");
  banners->banner()->action("Dismiss")->click();
  EXPECT_EQ(banners->shown(), BannerKind::none);
  // Three files in one folder are announced as "3 volumes", and the folder by its last name:
  // /tmp/out gives "out". The files need not exist, as only their paths are read here.
  model().setExportSuccess(ExportSuccess{{QUrl::fromLocalFile("/tmp/out/a.pdf"), QUrl::fromLocalFile("/tmp/out/b.pdf"),
                                          QUrl::fromLocalFile("/tmp/out/c.pdf")},
                                         12,
                                         std::nullopt});
  ASSERT_EQ(banners->shown(), BannerKind::exported);
  EXPECT_EQ(banners->banner()->title(), "Exported in 3 volumes to out");
  EXPECT_EQ(banners->banner()->actionTitles(), (QStringList{"Show in Folder", "Dismiss"}));
  banners->banner()->action("Dismiss")->click();
  // A dropped set in a window without a batch offers only Dismiss.
  model().noteDroppedDocuments({QUrl::fromLocalFile("/tmp/a.pdf"), QUrl::fromLocalFile("/tmp/b.pdf")});
  ASSERT_EQ(banners->shown(), BannerKind::droppedSet);
  EXPECT_EQ(banners->banner()->actionTitles(), (QStringList{"Dismiss"}));
  banners->banner()->action("Dismiss")->click();
  EXPECT_TRUE(model().droppedSet().empty());
}

TEST_F(ReviewLayoutTest, GoToPageAndMarkPagesSheets) {
  state().setSheet(Sheet::goToPage);
  auto* go = qobject_cast<GoToPageSheet*>(f->window->sheet());
  ASSERT_NE(go, nullptr);
  // The range comes from the document's page count, and a number outside it leaves the button off:
  // "3" is refused for two pages, " 2 " is accepted with its blanks.
  EXPECT_EQ(go->field()->placeholderText(), "1–2");
  EXPECT_FALSE(go->goButton()->isEnabled());
  go->field()->setText("3");
  EXPECT_FALSE(go->goButton()->isEnabled());
  go->field()->setText(" 2 ");
  EXPECT_TRUE(go->goButton()->isEnabled());
  // A jump through this sheet adds one place to return to, so the stack must grow by exactly one.
  const auto backBefore = model().backStack().size();
  go->go();
  EXPECT_EQ(model().currentIndex(), 1);
  EXPECT_EQ(model().backStack().size(), backBefore + 1);
  EXPECT_FALSE(state().sheet());

  state().setSheet(Sheet::markPages);
  auto* mark = qobject_cast<MarkPagesSheet*>(f->window->sheet());
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->footer()->text().contains("This document has 2 pages."));
  // A backwards range keeps the sheet open with the reason shown, so the text can be corrected.
  mark->field()->setText("2-1");
  mark->redact();
  EXPECT_TRUE(state().sheet());
  EXPECT_FALSE(mark->problem()->isHidden());
  EXPECT_TRUE(mark->problem()->text().contains("runs backwards")) << mark->problem()->text().toStdString();
  // Blanks are not the same as an untouched field: they are refused and the sheet stays open,
  // while an empty field stands for the page shown.
  mark->field()->setText("   ");
  mark->redact();
  EXPECT_TRUE(state().sheet());
  // An untouched field marks the page shown, as one undo step, and closes the sheet.
  mark->field()->clear();
  // The page shown is index 1, where the jump above left it, so this marks the second page and not
  // the first.
  mark->redact();
  EXPECT_FALSE(state().sheet());
  EXPECT_TRUE(model().isMarkedPage(1));
  EXPECT_FALSE(model().isMarkedPage(0));
  // Undoing the mark also leaves the shared review as the next test expects it.
  f->review->undo().closeEventGroup();
  f->review->undo().undo();
  EXPECT_FALSE(model().isMarkedPage(1));
}

TEST_F(ReviewLayoutTest, OpeningWhileExportingAsksFirst) {
  // Setting the phase is enough to raise the question; no export has to run. The file dropped
  // below is never opened, because the answer is Cancel.
  model().setPhase(Phase::exporting(1, 2));
  f->window->dropFiles({"/tmp/other.pdf"});
  // The question is put up in a later turn of the event loop, so events are processed before the
  // box is looked for.
  QCoreApplication::processEvents();
  ASSERT_TRUE(model().pendingOpen());
  QMessageBox* box = f->window->alert();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Stop the export and open other.pdf?");
  QAbstractButton* cancel = nullptr;
  for (auto* b : box->buttons())
    if (b->text() == "Cancel") cancel = b;
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(model().pendingOpen());
  EXPECT_EQ(model().documentName(), "letter.pdf");
}

// A review with decisions no file holds yet is not replaced without a word: when its saved review
// keeps them the question says so; when nothing keeps them it asks to discard them. Cancel, the
// default, keeps the review; the other button goes on.
TEST(ReviewWindowTest, OpeningOverDecisionsNoFileHoldsAsksFirst) {
  // `kept` decides whether the review has a resume store, `go` is the text of the button that goes
  // on, and the other two are the wording expected for that case.
  struct Case {
    bool kept;
    QString title;
    QString message;
    QString go;
  };
  const std::vector<Case> cases{
      {true, "Open other.pdf in place of letter.pdf?",
       "Your decisions on letter.pdf are kept: open it again to go on where you left off. No exported file holds "
       "them yet.",
       "Open"},
      {false, "Discard the review of letter.pdf?",
       "Your decisions on letter.pdf are in no exported file, and Calverin could not save them to go on later. "
       "Opening other.pdf discards them; export first to keep them.",
       "Discard and Open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept ? "kept" : "not kept");
    // Each case gets its own window, since the second answer gives up the letter's review.
    Fixture fixture({}, c.kept);
    auto* f = &fixture;
    const auto model = [f]() -> ReviewModel& { return f->review->model(); };
    ASSERT_TRUE(f->openLetter()) << model().phase().message;
    // The analysis must be over before decisions are looked at, so that no late finding changes
    // the state in between.
    ASSERT_TRUE(waitFor([&] { return !model().isAnalysing(); }));
    EXPECT_FALSE(model().hasUnexportedChanges());
    ASSERT_FALSE(model().units().front()->detections().empty());
    // One approved finding is enough to make the review differ from what has been exported.
    model().decide(model().units().front()->detections().front().id(), Decision::approved);
    ASSERT_TRUE(model().hasUnexportedChanges());
    // Cancel comes first because it leaves the letter and its decisions in place. The second drop
    // can then raise the same question again, which also shows that Cancel did not settle it for
    // good.
    for (const bool open : {false, true}) {
      SCOPED_TRACE(open ? "go on" : "Cancel");
      f->window->dropFiles({"/tmp/other.pdf"});
      QCoreApplication::processEvents();
      ASSERT_TRUE(model().pendingOpen());
      QMessageBox* box = f->window->alert();
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->text(), c.title);
      EXPECT_EQ(box->informativeText(), c.message);
      ASSERT_NE(box->defaultButton(), nullptr);
      // With Cancel as the default, pressing Return without reading keeps the review.
      EXPECT_EQ(box->defaultButton()->text(), "Cancel");
      QAbstractButton* button = nullptr;
      for (auto* b : box->buttons())
        if (b->text() == (open ? c.go : QString("Cancel"))) button = b;
      ASSERT_NE(button, nullptr);
      button->click();
      QCoreApplication::processEvents();
      // Either answer settles the pending open. What becomes of the other file after going on is
      // not checked here.
      EXPECT_FALSE(model().pendingOpen());
      if (!open) {
        EXPECT_EQ(model().documentName(), "letter.pdf");
      }
    }
  }
}

TEST_F(ReviewLayoutTest, RenamingAValueRaisesTheSheetAndEveryCloseClearsIt) {
  const auto sheets = [this] {
    QList<RenamePlaceholderSheet*> open;
    // A closed sheet may still be a child of the host until Qt deletes it, so only the visible
    // ones count as open.
    for (auto* s : f->host.findChildren<RenamePlaceholderSheet*>())
      if (s->isVisible()) open << s;
    return open;
  };
  for (const bool byEscape : {false, true}) {
    SCOPED_TRACE(byEscape ? "Esc" : "Cancel");
    // Both rounds use the same value, so the second also shows that a value whose sheet was closed
    // can be raised again.
    state().setRenamingValue(std::string("anna.devries@example.org"));
    QCoreApplication::processEvents();
    ASSERT_EQ(sheets().size(), 1);
    // Window modal blocks only this review window, not the app's other windows.
    EXPECT_EQ(sheets().front()->windowModality(), Qt::WindowModal);
    // Esc is sent as a real key press and Cancel as the dialog's rejection, because either way of
    // closing has to clear the value in the window state.
    if (byEscape)
      QTest::keyClick(sheets().front(), Qt::Key_Escape);
    else
      sheets().front()->done(QDialog::Rejected);
    QCoreApplication::processEvents();
    EXPECT_FALSE(state().renamingValue().has_value());
    EXPECT_TRUE(sheets().isEmpty());
  }
}

TEST_F(ReviewLayoutTest, FindOpensTheWorkbenchAndClosingItReturnsFocus) {
  // The workbench is closed first, so that finding it open afterwards can only come from
  // presenting the search.
  f->window->settings().setShowWorkbench(false);
  model().setIsSearchPresented(true);
  EXPECT_TRUE(f->window->settings().showWorkbench());
  EXPECT_EQ(model().workbenchTab(), WorkbenchTab::find);
  const auto focus = model().pageFocusRequest();
  model().setIsSearchPresented(false);
  EXPECT_EQ(model().pageFocusRequest(), focus + 1);
}

TEST_F(ReviewLayoutTest, EveryFocusableControlIsNamed) {
  // The review layout, its toolbar, the page bar and each workbench tab: a screen reader names
  // every control.
  for (const WorkbenchTab tab :
       {WorkbenchTab::overview, WorkbenchTab::values, WorkbenchTab::find, WorkbenchTab::rules, WorkbenchTab::file}) {
    model().setWorkbenchTab(tab);
    // The new tab is given a turn of the event loop to appear, as hidden controls are skipped by
    // the check.
    QCoreApplication::processEvents();
    const QStringList unnamed = unnamedFocusableControls(&f->host);
    EXPECT_TRUE(unnamed.isEmpty()) << static_cast<int>(tab) << ": " << unnamed.join(", ").toStdString();
  }
  // SetUp does not reset the workbench tab, so the test puts it back.
  model().setWorkbenchTab(WorkbenchTab::overview);
}

TEST_F(ReviewLayoutTest, FindingAndTextSelectionMenus) {
  using namespace ReviewMenuItems;
  const auto titles = [](const std::vector<MenuCommand>& commands) {
    QStringList out;
    for (const auto& c : commands) out << (c.isSeparator ? QString("—") : c.title);
    return out;
  };
  // The pointer returned points into the list passed in, so that list has to outlive it; `text`
  // below is a named local for this reason.
  const auto find = [](const std::vector<MenuCommand>& commands, const QString& title) -> const MenuCommand* {
    for (const auto& c : commands)
      if (c.title == title) return &c;
    return nullptr;
  };
  const auto& first = f->review->viewer().findings(0).front().detection;
  auto commands = findingCommands(model(), first.id(), {});
  ASSERT_GE(commands.size(), 2u) << titles(commands).join(" | ").toStdString();
  EXPECT_TRUE(commands[0].enabled);
  EXPECT_EQ(commands[1].title, "Leave Visible");
  EXPECT_TRUE(commands[1].enabled);
  commands[0].run();
  // The command goes through the model, so the decision can be read back from the finding's unit.
  EXPECT_EQ(model().unit(first.id())->decision(first.id()), Decision::approved);
  // Commands carry the enabled state from when they were built, so the list is built again after
  // the decision. Approving again would change nothing and is off; leaving the value visible is
  // still open.
  commands = findingCommands(model(), first.id(), {});
  EXPECT_FALSE(commands[0].enabled);
  EXPECT_TRUE(commands[1].enabled);
  f->review->undo().closeEventGroup();
  f->review->undo().undo();
  // While exporting nothing that changes the review is enabled.
  model().setPhase(Phase::exporting(1, 2));
  // Separators are left out of the check, since they cannot be chosen whatever their enabled flag
  // says.
  for (const auto& c : findingCommands(model(), first.id(), {}))
    EXPECT_FALSE(c.enabled && !c.isSeparator) << c.title.toStdString();
  model().setPhase(Phase::reviewing());

  // No text selection, no menu; a selection of page one's first words gives the full list.
  model().setTextSelection(std::nullopt);
  EXPECT_TRUE(textSelectionCommands(model(), {}).empty());
  const auto selection = model().textSelection(0, 0, 1);
  ASSERT_TRUE(selection);
  model().setTextSelection(selection);
  QString copied;
  ReviewMenuItems::Hooks hooks;
  // Copying goes through a hook, so the test receives the text itself and leaves the system
  // clipboard alone.
  hooks.copyText = [&](const QString& text) { copied = text; };
  const auto text = textSelectionCommands(model(), hooks);
  const QStringList shown = titles(text);
  EXPECT_EQ(shown.front(), "Redact");
  EXPECT_TRUE(shown.contains("Pseudonymise as New"));
  EXPECT_TRUE(shown.contains("Copy"));
  EXPECT_TRUE(shown.contains("Find in Document"));
  ASSERT_NE(find(text, "Copy"), nullptr);
  find(text, "Copy")->run();
  EXPECT_EQ(copied, QString::fromStdString(selection->text));
  QMenu menu;
  fill(menu, text);
  // One action for each command, separators included.
  EXPECT_EQ(menu.actions().size(), static_cast<int>(text.size()));
  model().setTextSelection(std::nullopt);
}

TEST(ReviewMenuItemsTest, QuotedSelectionIsCutAtThirtyCharacters) {
  // Exactly thirty characters still fit and stay as they are; only longer text is cut.
  EXPECT_EQ(ReviewMenuItems::quotedSelection(QString(30, 'a')), QString(30, 'a'));
  const QString cut = ReviewMenuItems::quotedSelection(QString(40, 'b'));
  // The ellipsis counts towards the limit: forty letters become 29 letters and the one character
  // U+2026.
  EXPECT_EQ(cut.size(), 30);
  EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
  EXPECT_EQ(ReviewMenuItems::actionTitle(calverin::kit::Handling::pseudonymise), "Pseudonymise");
  EXPECT_EQ(ReviewMenuItems::outcomeTitle(calverin::kit::Handling::redact), "Will be redacted");
}

TEST(ReviewMenuItemsTest, SubmenusAndSeparatorsInTheQtMenu) {
  bool parentRan = false;
  int childRan = 0;
  // The parent is disabled and has an action of its own, to show that the submenu is built all the
  // same and that a command with children does not run itself.
  std::vector<MenuCommand> commands = {
      {"Parent", false, std::vector<MenuCommand>{{"Child", true, std::nullopt, false, [&] { ++childRan; }}}, false,
       [&] { parentRan = true; }},
      {"ignored title", true, std::nullopt, true, [] {}},
      {"Plain", true, std::nullopt, false, [] {}},
  };
  QMenu menu;
  ReviewMenuItems::fill(menu, commands);
  ASSERT_EQ(menu.actions().size(), 3);
  EXPECT_FALSE(menu.actions()[0]->isEnabled());
  ASSERT_NE(menu.actions()[0]->menu(), nullptr);
  // The separator flag wins over the title and the enabled flag: no text reaches the menu.
  EXPECT_TRUE(menu.actions()[1]->isSeparator());
  EXPECT_TRUE(menu.actions()[1]->text().isEmpty());
  menu.actions()[0]->menu()->actions()[0]->trigger();
  EXPECT_EQ(childRan, 1);
  EXPECT_FALSE(parentRan);
}

TEST(ReviewWindowTest, DamagedAndLockedPdfsShowTheFailureView) {
  Fixture f;
  const QString letter = makeLetter(f.dir.path());
  ASSERT_FALSE(letter.isEmpty());
  QFile whole(letter);
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QByteArray bytes = whole.readAll();
  const QString truncated = f.dir.path() + "/truncated.pdf";
  QFile cut(truncated);
  ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
  // The first third of the file lacks its end, where a PDF keeps the trailer that leads to its
  // objects.
  cut.write(bytes.left(bytes.size() / 3));
  // Closing writes out what is still buffered, so the window reads the shortened file as it is
  // meant to be.
  cut.close();
  const QString locked = f.dir.path() + "/locked.pdf";
  // The copy cannot be opened without its user password. This needs qpdf on the search path; if it
  // cannot be started, execute() returns -2 and the test stops here.
  ASSERT_EQ(QProcess::execute("qpdf", {"--encrypt", "user", "owner", "256", "--", letter, locked}), 0);
  for (const QString& path : {truncated, locked}) {
    f.window->dropFiles({path});
    ASSERT_TRUE(waitFor([&] { return f.review->model().phase().is(Phase::Kind::failed); }, 30000))
        << path.toStdString();
    EXPECT_EQ(f.window->content(), WindowContent::failure);
    EXPECT_FALSE(f.window->failure()->message()->text().isEmpty());
    // The view shows the model's own message unchanged, so the two must match exactly.
    EXPECT_EQ(f.window->failure()->message()->text().toStdString(), f.review->model().phase().message);
    EXPECT_FALSE(f.window->toolbar()->isVisible());
    // Back to the empty phase before the next file; otherwise its wait would be met at once by the
    // failure of the file before.
    f.review->model().setPhase(Phase::empty());
  }
}

}  // namespace
