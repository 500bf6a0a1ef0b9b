#pragma once
// The review window's toolbar: its items built from the stored arrangement (identifier
// "review.2"), each enabled by the review's phase, and a small dialog to rearrange them.
#include "Review/Model/Window/ReviewWindowState.h"
#include "Review/Model/Window/ToolbarItems.h"
#include "Common/Model/TourSpots.h"
#include "Review/Views/WindowSettings.h"

#include <QPointer>
#include <QToolBar>

#include <functional>
#include <map>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace calverin::app {

class ReviewToolbar : public QToolBar {
  Q_OBJECT
public:
  struct Hooks {
    std::function<void(const QString&)> openWindow;
    std::function<void()> openSettings;
    // Cancels the running export; none while nothing can be cancelled.
    std::function<void()> cancelExport;
    // Marks the Export button and the Handling menu each time they are made.
    MarkTourSpot markSpot;
  };
  ReviewToolbar(ReviewWindowState& state, WindowSettings& settings, Hooks hooks, QWidget* parent = nullptr);

  static QString arrangementKey();
  // The identifiers shown, in order.
  QStringList shownItems() const { return shown_; }
  void setArrangement(const QStringList& identifiers);
  QWidget* itemWidget(const QString& identifier) const;
  QAction* itemAction(const QString& identifier) const;
  // Lets the user show, hide and reorder the items.
  void customise();
  // "Find in Document": the model's search term; presenting the search takes the keyboard to it.
  QLineEdit* searchField() const;
  void focusSearchField();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Symbols are drawn in the text colour: a new appearance draws them again.
  void changeEvent(QEvent* event) override;

private:
  void rebuild();
  void refresh();
  QWidget* makeItem(const QString& identifier);
  QToolButton* makeViewItem(const ToolbarItem& item);
  QWidget* makeExportItem(const ToolbarItem& item, ReviewModel* model);
  ReviewWindowState& state_;
  WindowSettings& settings_;
  Hooks hooks_;
  QStringList shown_;
  std::map<QString, QAction*> actions_;
  std::map<QString, QPointer<QWidget>> widgets_;
  // Export control parts.
  QPointer<QStackedWidget> exportStack_;
  QPointer<QProgressBar> exportProgress_;
  QPointer<QLabel> exportText_;
  QPointer<QComboBox> handling_;
  QPointer<QLineEdit> search_;
};

}  // namespace calverin::app
