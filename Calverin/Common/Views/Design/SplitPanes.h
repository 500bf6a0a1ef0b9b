#pragma once
// The three-column layout of the review, batch and Office Files windows: a collapsible sidebar,
// the content, and a collapsible inspector. Widths are bounded per window, divider positions are
// saved per window, and whether each side pane shows follows two per-user settings both ways.
#include <QSettings>
#include <QSplitter>
#include <QString>
#include <QWidget>

#include <memory>

namespace calverin::app {

struct SplitPaneWidths {
  int sidebarMin = 140, sidebarMax = 280, sidebarIdeal = 168;
  int content = 360;
  int inspectorMin = 300, inspectorMax = 520, inspectorIdeal = 360;
  bool operator==(const SplitPaneWidths&) const = default;

  // The same widths with the inspector's minimum and ideal widened by `scale` (never narrowed).
  SplitPaneWidths withInspectorScaled(double scale) const;

  static SplitPaneWidths review() { return {140, 280, 168, 360, 300, 520, 360}; }
  static SplitPaneWidths batch() { return {240, 420, 300, 420, 280, 480, 340}; }
  static SplitPaneWidths office() { return {200, 380, 260, 360, 300, 520, 360}; }
};

class SplitPanes : public QWidget {
  Q_OBJECT
public:
  // `inspector` may be null: two panes only, and the inspector reads as hidden.
  SplitPanes(QString name, SplitPaneWidths widths, QString sidebarKey, QString inspectorKey, QWidget* sidebar,
             QWidget* content, QWidget* inspector, std::shared_ptr<QSettings> settings, QWidget* parent = nullptr);

  // How much larger the body text is drawn than at the standard size (1 at and below it).
  static double textScale();

  // The per-user key the divider positions are saved under.
  QString savedSizesKey() const;
  bool showsSidebar() const;
  bool showsInspector() const;
  void setShowsSidebar(bool shown);
  void setShowsInspector(bool shown);
  QSplitter* splitter() const { return splitter_; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void apply();
  void collapseChanged();

  QString name_;
  SplitPaneWidths widths_;
  QString sidebarKey_;
  QString inspectorKey_;
  std::shared_ptr<QSettings> settings_;
  QSplitter* splitter_ = nullptr;
  QWidget* sidebar_ = nullptr;
  QWidget* inspector_ = nullptr;
  bool placed_ = false;
};

}  // namespace calverin::app
