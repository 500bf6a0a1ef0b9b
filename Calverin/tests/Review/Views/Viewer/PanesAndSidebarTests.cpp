#include "Common/Views/Design/SplitPanes.h"
#include "Review/Views/Viewer/PageSidebar.h"
#include "Review/Views/Viewer/ViewerModel.h"
#include "FixedViewerModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace calverin::app {
namespace {

std::shared_ptr<QSettings> settingsIn(const QTemporaryDir& dir) {
  return std::make_shared<QSettings>(dir.filePath(QStringLiteral("s.conf")), QSettings::IniFormat);
}

TEST(SplitPanes, FirstAppearancePlacesIdealWidthsAndSettingsHideSides) {
  QTemporaryDir dir;
  auto settings = settingsIn(dir);
  auto* sidebar = new QLabel(QStringLiteral("side"));
  auto* inspector = new QLabel(QStringLiteral("inspector"));
  SplitPanes panes(QStringLiteral("review"), SplitPaneWidths::review(), QStringLiteral("showSidebar"),
                   QStringLiteral("showWorkbench"), sidebar, new QLabel(QStringLiteral("content")), inspector,
                   settings);
  panes.resize(1400, 800);
  panes.show();
  QApplication::processEvents();
  EXPECT_EQ(panes.splitter()->sizes().value(0), 168);
  EXPECT_EQ(panes.splitter()->sizes().value(2), 360);
  EXPECT_EQ(panes.savedSizesKey(), QStringLiteral("NSSplitView Subview Frames SplitPanes.review"));
  panes.setShowsSidebar(false);
  EXPECT_FALSE(sidebar->isVisible());
  EXPECT_FALSE(settings->value(QStringLiteral("showSidebar")).toBool());
  panes.setShowsInspector(false);
  EXPECT_FALSE(inspector->isVisible());
  EXPECT_EQ(sidebar->maximumWidth(), 280);
}

// Three pages whose findings the test sets.
class ThreePages : public testing::FixedViewerModel {
public:
  std::vector<ViewerFinding> pages[3];
  int pageCount() const override { return 3; }
  QSizeF pageSize(int) const override { return {595, 842}; }
  const std::vector<ViewerFinding>& findings(int page) const override { return pages[page]; }
};

ViewerFinding finding(kit::Decision decision) {
  return {detect::DetectionResult(detect::DetectionResult::freshID(), detect::PIICategory::personalName,
                                  {0.1, 0.1, 0.2, 0.05}, 0.9f, std::string("x"), "Calverin.Names", std::nullopt),
          decision, std::nullopt};
}

TEST(PageSidebar, FiltersAndLabelsFollowTheReview) {
  ThreePages model;
  model.pages[1] = {finding(kit::Decision::undecided), finding(kit::Decision::approved)};
  model.setCurrentPage(0);
  PageSidebar sidebar(&model);
  EXPECT_EQ(sidebar.shownPages(), (std::vector<int>{0, 1, 2}));
  sidebar.setFilter(PageSidebar::Filter::toReview);
  EXPECT_EQ(sidebar.shownPages(), (std::vector<int>{1}));
  sidebar.setFilter(PageSidebar::Filter::notViewed);
  EXPECT_EQ(sidebar.shownPages(), (std::vector<int>{1, 2}));
  EXPECT_EQ(sidebar.accessibleLabel(1), QStringLiteral("Page 2, not viewed yet, 1 redaction, 1 still to review"));
  EXPECT_EQ(sidebar.accessibleLabel(0), QStringLiteral("Page 1, 0 redactions"));
  EXPECT_EQ(PageSidebar::fromRaw(QStringLiteral("toReview")), PageSidebar::Filter::toReview);
  EXPECT_FALSE(PageSidebar::fromRaw(QStringLiteral("All")).has_value());

  int asked = -1;
  QObject::connect(&model, &ViewerModel::goToPageRequested, [&](int page) { asked = page; });
  sidebar.list()->setCurrentRow(1);  // the not-viewed list: pages 2 and 3
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(model.viewed(2));
}

// Each row's spoken label follows its page's figures (viewed, redactions, findings to review)
// through every change, however the row came to be refreshed.
// Findings pseudonymised are counted apart from those redacted, and a row's badges that do not fit
// across the sidebar stand one under another rather than being cut at its sides.
TEST(PageSidebar, PseudonymisedFindingsAreCountedApartAndBadgesAreNeverCut) {
  ThreePages model;
  auto pseudonymised = finding(kit::Decision::approved);
  pseudonymised.placeholder = QStringLiteral("(PERSON-1)");
  model.pages[0] = {finding(kit::Decision::undecided),
                    finding(kit::Decision::undecided),
                    finding(kit::Decision::undecided),
                    finding(kit::Decision::approved),
                    pseudonymised,
                    pseudonymised};
  model.setCurrentPage(0);
  PageSidebar sidebar(&model);
  sidebar.resize(168, 600);
  sidebar.show();
  QApplication::processEvents();
  emit model.pageChanged(0);  // drawn again at the width it has now
  QApplication::processEvents();
  const QString text = sidebar.list()->item(0)->text();
  EXPECT_TRUE(text.contains(QStringLiteral("1 redacted"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("2 pseudonymised"))) << text.toStdString();
  for (const QString& line : text.split(QLatin1Char('\n')))
    EXPECT_LE(sidebar.list()->fontMetrics().horizontalAdvance(line), sidebar.list()->viewport()->width())
        << line.toStdString();
  EXPECT_EQ(sidebar.accessibleLabel(0), QStringLiteral("Page 1, 1 redaction, 2 pseudonymised, 3 still to review"));
}

TEST(PageSidebar, RowLabelsFollowTheirFigures) {
  ThreePages model;
  model.pages[1] = {finding(kit::Decision::undecided), finding(kit::Decision::approved)};
  model.setCurrentPage(0);
  PageSidebar sidebar(&model);
  const auto said = [&](int page) { return sidebar.list()->item(page)->data(Qt::AccessibleTextRole).toString(); };
  struct Step {
    const char* what;
    std::function<void()> change;
    QString second;  // page 2's label afterwards
  };
  const std::vector<Step> steps{
      {"as read", [] {}, QStringLiteral("Page 2, not viewed yet, 1 redaction, 1 still to review")},
      {"turned to", [&] { model.setCurrentPage(1); }, QStringLiteral("Page 2, 1 redaction, 1 still to review")},
      {"turned away", [&] { model.setCurrentPage(2); }, QStringLiteral("Page 2, 1 redaction, 1 still to review")},
      {"finding redacted",
       [&] {
         model.pages[1][0].decision = kit::Decision::approved;
         emit model.pageChanged(1);
       },
       QStringLiteral("Page 2, 2 redactions")},
      {"one undone",
       [&] {
         model.pages[1][1].decision = kit::Decision::undecided;
         emit model.pageChanged(1);
       },
       QStringLiteral("Page 2, 1 redaction, 1 still to review")},
      {"findings gone",
       [&] {
         model.pages[1].clear();
         emit model.pageChanged(1);
       },
       QStringLiteral("Page 2, 0 redactions")},
      {"back again", [&] { model.setCurrentPage(1); }, QStringLiteral("Page 2, 0 redactions")},
  };
  for (const Step& step : steps) {
    step.change();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(said(1), step.second) << step.what;
    for (int page = 0; page < 3; ++page)
      EXPECT_EQ(said(page), sidebar.accessibleLabel(page)) << step.what << " " << page;
  }
  EXPECT_EQ(said(0), QStringLiteral("Page 1, 0 redactions"));
  EXPECT_EQ(said(2), QStringLiteral("Page 3, 0 redactions"));
}

// Pages of two sizes whose thumbnails arrive a turn after they are asked for, each one different.
class ManyPages : public ThreePages {
public:
  int pageCount() const override { return 60; }
  QSizeF pageSize(int page) const override { return page % 2 == 0 ? QSizeF(595, 842) : QSizeF(842, 595); }
  const std::vector<ViewerFinding>& findings(int) const override { return pages[0]; }
  void requestThumbnail(int page, int) override {
    QTimer::singleShot(0, this, [this, page] { emit thumbnailReady(page, thumbnail(page)); });
  }
  static QImage thumbnail(int page) {
    const QSize size = page % 2 == 0 ? QSize(200, 283) : QSize(283, 200);
    QImage image(size, QImage::Format_RGBX8888);
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x)
        image.setPixel(x, y, qRgb((x * 7 + page) % 256, (y * 3 + x) % 256, (page * 40 + y) % 256));
    return image;
  }
};

bool waitUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 60000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The rows about to come into view have their thumbnails filtered off the GUI thread, to exactly
// the pixels a row would otherwise filter as it paints; rows far from the current page are not.
TEST(PageSidebar, RowsAheadOfTheCurrentPageAreFilteredAsTheyWouldBeDrawn) {
  ManyPages model;
  model.setCurrentPage(0);
  PageSidebar sidebar(&model);
  sidebar.resize(200, 600);
  sidebar.show();
  QApplication::processEvents();
  const auto drawn = [&](int page) {
    const double aspect = model.pageSize(page).height() / model.pageSize(page).width();
    const QSize size = (QSizeF(112, static_cast<int>(112 * aspect)) * sidebar.devicePixelRatioF()).toSize();
    return ManyPages::thumbnail(page)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
  };
  for (const int current : {30, 41}) {
    model.setCurrentPage(current);
    const int first = current - PageSidebar::kFitAhead / 2, last = current + PageSidebar::kFitAhead;
    ASSERT_TRUE(waitUntil([&] {
      return !sidebar.fittedThumbnail(first).isNull() && !sidebar.fittedThumbnail(last).isNull();
    })) << current;
    for (int page = first; page <= last; ++page) {
      const QImage fitted = sidebar.fittedThumbnail(page);
      ASSERT_FALSE(fitted.isNull()) << page;
      EXPECT_EQ(fitted, drawn(page)) << page;
    }
  }
  // Never near the current page nor shown: nothing filtered for it.
  EXPECT_TRUE(sidebar.fittedThumbnail(59).isNull());
  EXPECT_TRUE(sidebar.fittedThumbnail(20).isNull());
}

// Thumbnails that all came while the sidebar was hidden: once it shows, the rows around the current
// page are filtered ahead before any turn of the page, so the first turns only copy pixels.
TEST(PageSidebar, RowsAroundTheCurrentPageAreFilteredOnceTheSidebarShows) {
  ManyPages model;
  model.setCurrentPage(10);
  PageSidebar sidebar(&model);
  sidebar.resize(200, 600);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const int first = 10 - PageSidebar::kFitAhead / 2, last = 10 + PageSidebar::kFitAhead;
  EXPECT_TRUE(sidebar.fittedThumbnail(last).isNull()) << "nothing filtered while hidden";
  sidebar.show();
  ASSERT_TRUE(waitUntil([&] {
    for (int page = first; page <= last; ++page)
      if (sidebar.fittedThumbnail(page).isNull()) return false;
    return true;
  }));
  EXPECT_TRUE(sidebar.fittedThumbnail(last + 1).isNull());
}

// A row the list draws before its thumbnail is filtered (scrolled to, far from the current page)
// is drawn at once from the thumbnail as it is, never filtered while the list waits: the worker
// filters it, to the same pixels, and the row is drawn again with them.
TEST(PageSidebar, RowsDrawnBeforeTheirThumbnailIsFilteredAreFilteredOffTheGuiThread) {
  ManyPages model;
  model.setCurrentPage(0);
  PageSidebar sidebar(&model);
  sidebar.resize(200, 600);
  sidebar.show();
  ASSERT_TRUE(waitUntil([&] { return !sidebar.fittedThumbnail(PageSidebar::kFitAhead).isNull(); }));
  const int far = 40;
  QListWidget* list = sidebar.list();
  QListWidgetItem* row = nullptr;
  for (int r = 0; r < list->count(); ++r)
    if (list->item(r)->data(Qt::UserRole + 1).toInt() == far) row = list->item(r);
  ASSERT_NE(row, nullptr);
  list->scrollToItem(row, QAbstractItemView::PositionAtTop);
  ASSERT_TRUE(list->viewport()->rect().intersects(list->visualItemRect(row)));
  const QImage before = list->viewport()->grab().toImage();
  EXPECT_TRUE(sidebar.fittedThumbnail(far).isNull()) << "filtered while the row was being drawn";
  EXPECT_FALSE(before.isNull());
  ASSERT_TRUE(waitUntil([&] { return !sidebar.fittedThumbnail(far).isNull(); }));
  const double aspect = model.pageSize(far).height() / model.pageSize(far).width();
  const QSize size = (QSizeF(112, static_cast<int>(112 * aspect)) * sidebar.devicePixelRatioF()).toSize();
  EXPECT_EQ(sidebar.fittedThumbnail(far), ManyPages::thumbnail(far)
                                              .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                              .convertToFormat(QImage::Format_RGB32));
}

}  // namespace
}  // namespace calverin::app
