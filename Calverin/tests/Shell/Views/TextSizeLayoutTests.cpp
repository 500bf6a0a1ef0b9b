// Each window at each of the four text sizes, laid out as on a 1280 × 1000 screen: no label of the
// check windows is cut off, the review's workbench keeps its tabs on one row and the lines of its
// selection panel apart, and the Batch window's values table needs no sideways scrolling at 1200
// pixels. CALVERIN_SCREENSHOTS names a folder for the pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>

#include "../../Batch/Views/BatchViewFixture.h"
#include "../../Review/Views/ReviewPages.h"
#include "Batch/Views/EntityMap.h"
#include "Check/Views/ReidentifyPanel.h"
#include "Check/Views/VerifyPanel.h"
#include "Common/Model/AppSettings.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/SplitPanes.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Views/Workbench/FitLayout.h"
#include "Review/Views/Workbench/SelectionPanel.h"
#include "Review/Views/Workbench/Workbench.h"

namespace calverin::app {
namespace text_size_layout_tests {
namespace {

using detect::DetectionResult;
using detect::PIICategory;
using platform::Uuid;

constexpr int steps[] = {-1, 0, 1, 2};

// The per-user text size for as long as it lives.
struct TextSizeStep {
  explicit TextSizeStep(int step) {
    auto settings = userSettings();
    settings->setValue(QStringLiteral("textSizeStep"), step);
    settings->sync();
  }
  ~TextSizeStep() {
    auto settings = userSettings();
    settings->remove(QStringLiteral("textSizeStep"));
    settings->sync();
  }
};

void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

void picture(QWidget& widget, const QString& name) {
  const QString shots = qEnvironmentVariable("CALVERIN_SCREENSHOTS");
  if (shots.isEmpty()) return;
  widget.grab().save(shots + QStringLiteral("/size%1-").arg(DesignSystem::textSizeStep()) + name +
                     QStringLiteral(".png"));
}

// Every single-line plain label shown under `root` is as wide as its text.
void expectWholeLabels(QWidget* root, const std::string& where) {
  for (auto* label : root->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(root) || label->wordWrap() || label->text().isEmpty()) continue;
    if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())) continue;
    EXPECT_GE(label->width() + 1, label->fontMetrics().horizontalAdvance(label->text()))
        << where << " at size " << DesignSystem::textSizeStep() << ": " << label->text().toStdString();
  }
}

TEST(TextSizeLayout, TheCheckWindowsKeepEveryLabelWhole) {
  for (const int step : steps) {
    TextSizeStep size(step);
    {
      VerifyPanel panel(VerifyPanel::Hooks{});
      panel.show();
      settle();
      EXPECT_LE(panel.width(), 1280);
      expectWholeLabels(&panel, "check a document");
      picture(panel, QStringLiteral("check"));
    }
    {
      ReidentifyPanel panel(ReidentifyPanel::Hooks{});
      panel.resize(std::max(panel.sizeHint().width(), 560), 640);
      panel.show();
      settle();
      expectWholeLabels(&panel, "restore true values");
      picture(panel, QStringLiteral("restore"));
    }
  }
}

// The workbench as wide as the review window makes it at that text size: its tabs on one row,
// and the selection panel's header, value, status, context, occurrences and buttons one below
// the other, none drawn over another and all inside the panel.
TEST(TextSizeLayout, TheReviewWorkbenchKeepsItsTabsAndItsSelectionApart) {
  for (const int step : steps) {
    TextSizeStep size(step);
    std::vector<DetectionResult> found;
    for (int i = 0; i < 5; ++i)
      found.emplace_back(Uuid::random(), PIICategory::personalName, detect::Rect{0.1, 0.1 + 0.1 * i, 0.2, 0.02}, 0.9f,
                         std::string("Amalia van Oostenbrugge-Hamerslag"), "Test.Detector", std::nullopt);
    std::vector<std::shared_ptr<ReviewUnit>> pages{testing::reviewPage(0, {found[0], found[1]}),
                                                   testing::reviewPage(1, {found[2]}),
                                                   testing::reviewPage(2, {found[3], found[4]})};
    ManualScheduler clock;
    ReviewModel::Environment env;
    env.scheduler = &clock;
    ReviewModel model(env);
    model.setUnits(std::move(pages));
    model.rebuildEntities();
    model.rebuildDerivedData();
    model.setPhase(Phase::reviewing());
    QTemporaryDir dir;
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    WorkbenchHooks hooks;
    hooks.settings = &settings;
    Workbench workbench(model, std::move(hooks));
    const int width = SplitPaneWidths::review().withInspectorScaled(SplitPanes::textScale()).inspectorIdeal;
    workbench.resize(width, 1000 - 120);
    workbench.show();
    model.setSelection(found[0].id());
    settle();
    workbench.refreshNow();
    settle();
    EXPECT_FALSE(workbench.tabs()->twoRows()) << "size " << step << ", " << width << " wide";

    SelectionPanel* panel = workbench.selectionPanel();
    ASSERT_NE(panel, nullptr);
    std::vector<QWidget*> lines;
    for (const char* name : {"selectionCategory", "selectionLabel", "selectionStatus", "selectionContext",
                             "occurrenceLine", "findingButtons"}) {
      auto* line = panel->findChild<QWidget*>(QString::fromLatin1(name));
      if (line && line->isVisibleTo(panel)) lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 5u) << "size " << step;
    const auto inPanel = [panel](QWidget* w) { return QRect(w->mapTo(panel, QPoint(0, 0)), w->size()); };
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const QRect at = inPanel(lines[i]);
      EXPECT_LE(at.bottom(), panel->rect().bottom())
          << "size " << step << ": " << lines[i]->objectName().toStdString() << " below the panel";
      if (i == 0) continue;
      EXPECT_GE(at.top(), inPanel(lines[i - 1]).bottom())
          << "size " << step << ": " << lines[i]->objectName().toStdString() << " over "
          << lines[i - 1]->objectName().toStdString();
    }
    // The chosen occurrence line shows its buttons whole, not under its counts.
    if (auto* occurrences = panel->findChild<FitLayout*>(QStringLiteral("occurrenceLine"))) {
      QWidget* chosen = occurrences->chosenWidget();
      ASSERT_NE(chosen, nullptr);
      auto* counts = chosen->findChild<QLabel*>(QStringLiteral("occurrenceCounts"));
      for (auto* button : chosen->findChildren<QPushButton*>()) {
        if (!counts || !button->isVisibleTo(chosen)) continue;
        const QRect b(button->mapTo(chosen, QPoint(0, 0)), button->size());
        const QRect c(counts->mapTo(chosen, QPoint(0, 0)), counts->size());
        EXPECT_FALSE(b.intersects(c)) << "size " << step << ": " << counts->text().toStdString() << " over "
                                      << button->text().toStdString();
      }
    }
    picture(workbench, QStringLiteral("workbench"));
  }
}

// The Batch window at 1200 pixels: every column of the values table fits its width.
TEST(TextSizeLayout, TheBatchValuesTableFitsItsWindowWithoutScrollingSideways) {
  for (const int step : steps) {
    TextSizeStep size(step);
    testing::BatchView v;
    v.host.resize(1200, 900);
    ASSERT_TRUE(v.add("Letters", {{"a.pdf",
                                   {{"anna.devries@example.org"},
                                    {"Amalia van Oostenbrugge", PIICategory::personalName},
                                    {"NL91 ABNA 0417 1643 00", PIICategory::iban}}}}));
    settle();
    QTableView* table = v.window->entityMap()->table();
    int total = 0;
    for (int c = 0; c < table->model()->columnCount(); ++c) total += table->columnWidth(c);
    EXPECT_LE(total, table->viewport()->width()) << "size " << step;
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << "size " << step;
    picture(v.host, QStringLiteral("batch"));
  }
}

}  // namespace
}  // namespace text_size_layout_tests
}  // namespace calverin::app
