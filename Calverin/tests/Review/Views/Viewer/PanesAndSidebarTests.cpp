#include "Common/Views/Design/SplitPanes.h"
#include "Review/Views/Viewer/PageSidebar.h"
#include "Review/Views/Viewer/ViewerModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>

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
class ThreePages : public ViewerModel {
public:
  std::vector<ViewerFinding> pages[3];
  int pageCount() const override { return 3; }
  QSizeF pageSize(int) const override { return {595, 842}; }
  const std::vector<ViewerFinding>& findings(int page) const override { return pages[page]; }
  std::optional<platform::Uuid> selection() const override { return std::nullopt; }
  void setSelection(std::optional<platform::Uuid>) override {}
  ReviewTool tool() const override { return ReviewTool::select; }
  void toggleDecision(const platform::Uuid&) override {}
  void decide(const platform::Uuid&, kit::Decision) override {}
  void moveBox(const platform::Uuid&, detect::Rect) override {}
  void markArea(int, detect::Rect) override {}
  void deleteBox(const platform::Uuid&) override {}
  void requestRaster(int, int) override {}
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

}  // namespace
}  // namespace calverin::app
