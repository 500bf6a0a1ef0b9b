#pragma once
// The Batch menu of the Batch window's menu bar: a new batch, adding documents, deciding the
// selected values, deciding all remaining values, Stop and Export All, with their keys; and the
// View menu's commands that show and hide the window's sidebar and inspector.
#include <functional>

#include <QObject>
#include <QPointer>

#include "Batch/Model/BatchModel.h"
#include "Batch/Views/BatchPanels.h"

class QAction;
class QMainWindow;
class QMenu;

namespace calverin::app {

class BatchMenu : public QObject {
  Q_OBJECT
public:
  struct Hooks {
    std::function<void()> newBatch;   // opens (or brings forward) the Batch window
    std::function<void()> exportAll;  // hands back a page review, then opens the export sheet
    BatchPanels panels;
  };
  // Installs the menu in `host`'s menu bar, before its Window menu when there is one.
  BatchMenu(BatchModel& model, QMainWindow& host, Hooks hooks, QObject* parent = nullptr);

  QMenu* menu() const { return menu_; }
  QAction* item(const QString& startsWith) const;
  QAction* sidebarToggle() const { return sidebar_; }
  QAction* inspectorToggle() const { return inspector_; }
  // Re-evaluates every item's title and enabled state.
  void refresh();

private:
  BatchModel& model_;
  Hooks hooks_;
  QMenu* menu_ = nullptr;
  QAction* newBatch_ = nullptr;
  QAction* add_ = nullptr;
  QAction* redact_ = nullptr;
  QAction* leave_ = nullptr;
  QAction* redactRemaining_ = nullptr;
  QAction* leaveRemaining_ = nullptr;
  QAction* stop_ = nullptr;
  QAction* export_ = nullptr;
  QAction* sidebar_ = nullptr;
  QAction* inspector_ = nullptr;
};

}  // namespace calverin::app
