#pragma once
// The Batch window's toolbar, in this order: the sidebar toggle, Add Documents, the profile
// picker, the reason-code menu, the Evidence menu, the export control and the inspector toggle;
// then the search field that filters the map of values.
#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>

#include "Batch/Model/BatchModel.h"
#include "Batch/Views/BatchPanels.h"
#include "Review/Model/Commands/MenuEntry.h"
#include "Review/Views/Finish/EvidenceMenu.h"

class QAction;
class QLineEdit;
class QMainWindow;
class QToolBar;
class QToolButton;

namespace calverin::app {

class BatchReasonCodeMenu;
class ExportItem;
class ProfileStore;
class ReasonCodeStore;

class BatchToolbar : public QObject {
  Q_OBJECT
public:
  struct Hooks {
    std::function<void()> returnToBatch;
    // The saved profiles the picker offers: the store when there is one, else this list.
    const ProfileStore* profileStore = nullptr;
    std::function<std::vector<kit::RedactionProfile>()> profiles;
    const ReasonCodeStore* reasonCodes = nullptr;
    EvidenceMenu::SavePanel evidenceSavePanel;
    BatchPanels panels;
  };
  BatchToolbar(BatchModel& model, QMainWindow& host, Hooks hooks, QObject* parent = nullptr);

  // A profile's name as shown: its name looked up in the app's wording, else the name itself.
  static QString displayName(const kit::RedactionProfile& profile);
  static QString sidebarHelp(bool shown);
  static QString inspectorHelp(bool shown);

  QToolBar* bar() const { return bar_; }
  QToolButton* sidebarButton() const { return sidebar_; }
  QAction* addAction() const { return add_; }
  QToolButton* profileButton() const { return profile_; }
  BatchReasonCodeMenu* reasonCodeMenu() const { return reasonCode_; }
  QToolButton* evidenceButton() const { return evidenceButton_; }
  EvidenceMenu* evidenceMenu() const { return evidence_; }
  ExportItem* exportItem() const { return export_; }
  QToolButton* inspectorButton() const { return inspector_; }
  QLineEdit* searchField() const { return search_; }
  // The profile picker's entries as the menu would show them now.
  std::vector<MenuEntry> profileEntries();
  // Shows the toolbar with the working layout and hides it in the empty state.
  void setShown(bool shown);
  void refresh();

private:
  BatchModel& model_;
  Hooks hooks_;
  QToolBar* bar_ = nullptr;
  QToolButton* sidebar_ = nullptr;
  QAction* add_ = nullptr;
  QToolButton* profile_ = nullptr;
  BatchReasonCodeMenu* reasonCode_ = nullptr;
  QToolButton* evidenceButton_ = nullptr;
  EvidenceMenu* evidence_ = nullptr;
  ExportItem* export_ = nullptr;
  QToolButton* inspector_ = nullptr;
  QLineEdit* search_ = nullptr;
  QToolBar* searchBar_ = nullptr;
};

}  // namespace calverin::app
