/*
 * Fills the Batch window's toolbar and keeps its controls in step with the BatchModel. User input
 * goes to the model or to the hooks, and refresh() reads the state back into the buttons and the
 * search field. It runs on the phase, profile and filter signals, and directly after a panel
 * toggle. The reason-code menu, evidence menu and export control are objects of their own, which
 * refresh() does not touch.
 */
#include "Batch/Views/BatchToolbar.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "Batch/Views/BatchPieces.h"
#include "Batch/Views/BatchReasonCodeMenu.h"
#include "Batch/Views/BatchSymbols.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Batch/Views/ExportItem.h"
#include "Profiles/Model/ProfileStore.h"
#include "Review/Model/Commands/ProfileMenuItems.h"
#include "Review/Views/Commands/MenuFill.h"

namespace calverin::app {

QString BatchToolbar::displayName(const kit::RedactionProfile& profile) { return ProfileStore::displayName(profile); }

QString BatchToolbar::sidebarHelp(bool shown) {
  return shown ? tr("Hide the sidebar (%1)").arg(batch::keys("Ctrl+Meta+S"))
               : tr("Show the sidebar (%1)").arg(batch::keys("Ctrl+Meta+S"));
}

QString BatchToolbar::inspectorHelp(bool shown) {
  return shown ? tr("Hide the inspector (%1)").arg(batch::keys("Ctrl+Meta+I"))
               : tr("Show the inspector (%1)").arg(batch::keys("Ctrl+Meta+I"));
}

// The hooks are moved into hooks_ before the body runs, so the body must read hooks_ and not the
// parameter. The model is kept by reference and must outlive the toolbar. Widgets appear in the
// order they are added.
BatchToolbar::BatchToolbar(BatchModel& model, QMainWindow& host, Hooks hooks, QObject* parent)
    : QObject(parent), model_(model), hooks_(std::move(hooks)) {
  bar_ = host.addToolBar(tr("Batch"));
  bar_->setObjectName(QStringLiteral("batch"));
  bar_->setMovable(false);
  bar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The appearance in force now: the window's own palette may still be the one it was made with.
  const QColor ink = DesignSystem::resolve(DesignSystem::ink());

  sidebar_ = new QToolButton(bar_);
  sidebar_->setObjectName(QStringLiteral("sidebar"));
  sidebar_->setText(tr("Sidebar"));
  sidebar_->setAccessibleName(sidebar_->text());
  sidebar_->setIcon(BatchSymbols::icon(QStringLiteral("sidebar.left"), ink));
  sidebar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // None of the model signals connected below reports a panel being shown or hidden, so refresh()
  // is called here to turn the tooltip from "Hide" to "Show" or back.
  connect(sidebar_, &QToolButton::clicked, this, [this] {
    hooks_.panels.toggleSidebar();
    refresh();
  });
  bar_->addWidget(sidebar_);

  add_ = bar_->addAction(BatchSymbols::icon(QStringLiteral("plus"), ink), tr("Add Documents"), this,
                         [this] { model_.chooseDocuments(); });
  add_->setObjectName(QStringLiteral("add"));
  add_->setToolTip(tr("Add documents, or a folder of them (%1)").arg(batch::keys("Ctrl+Shift+O")));

  profile_ = new QToolButton(bar_);
  profile_->setObjectName(QStringLiteral("profile"));
  profile_->setPopupMode(QToolButton::InstantPopup);
  profile_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  profile_->setIcon(BatchSymbols::icon(QStringLiteral("slider.horizontal.3"), ink));
  profile_->setToolTip(
      tr("Resolution, compression, detection settings, naming and evidence options. Changing it reads the set "
         "again."));
  auto* profiles = new QMenu(profile_);
  // Filled at each opening, so the entries reflect the saved profiles and the chosen one at that
  // moment.
  connect(profiles, &QMenu::aboutToShow, this, [this, profiles] {
    profiles->clear();
    fillMenu(*profiles, profileEntries());
  });
  profile_->setMenu(profiles);
  bar_->addWidget(profile_);

  // The reason-code store may be null; the menu then uses the shared one.
  reasonCode_ = new BatchReasonCodeMenu(model_, hooks_.reasonCodes, bar_);
  bar_->addWidget(reasonCode_);

  // Each evidence document of the last export, written again.
  evidenceButton_ = new QToolButton(bar_);
  evidenceButton_->setObjectName(QStringLiteral("evidence"));
  evidenceButton_->setText(tr("Evidence"));
  evidenceButton_->setAccessibleName(tr("Evidence"));
  evidenceButton_->setPopupMode(QToolButton::InstantPopup);
  evidence_ = new EvidenceMenu(model_.evidence(), evidenceButton_, hooks_.evidenceSavePanel);
  evidenceButton_->setMenu(evidence_);
  connect(evidence_, &QMenu::aboutToShow, evidence_, &EvidenceMenu::refresh);
  bar_->addWidget(evidenceButton_);

  // An expanding empty widget takes up the spare width and pushes the export control, the
  // inspector toggle and the search field to the trailing edge.
  auto* spacer = new QWidget(bar_);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bar_->addWidget(spacer);

  export_ = new ExportItem(model_, hooks_.returnToBatch, bar_);
  bar_->addWidget(export_);

  inspector_ = new QToolButton(bar_);
  inspector_->setObjectName(QStringLiteral("inspector"));
  inspector_->setText(tr("Inspector"));
  inspector_->setAccessibleName(inspector_->text());
  inspector_->setIcon(BatchSymbols::icon(QStringLiteral("sidebar.right"), ink));
  inspector_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  connect(inspector_, &QToolButton::clicked, this, [this] {
    hooks_.panels.toggleInspector();
    refresh();
  });
  bar_->addWidget(inspector_);

  search_ = new QLineEdit(bar_);
  search_->setObjectName(QStringLiteral("search"));
  search_->setPlaceholderText(tr("Filter values"));
  search_->setAccessibleName(tr("Filter values"));
  search_->setClearButtonEnabled(true);
  search_->setMaximumWidth(240);
  // Copies the current filter and changes only its text, so the filter's other criteria survive
  // typing.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    auto f = model_.filter();
    f.text = text.toStdString();
    model_.setFilter(f);
  });
  bar_->addWidget(search_);

  for (auto signal : {&BatchModel::phaseChanged, &BatchModel::chosenProfileChanged, &BatchModel::filterChanged}) {
    connect(&model_, signal, this, &BatchToolbar::refresh);
  }
  refresh();
}

// The store takes precedence over the profiles function, and with neither the picker is given an
// empty list. The callback guards against the toolbar being destroyed before an entry is
// triggered.
std::vector<MenuEntry> BatchToolbar::profileEntries() {
  QPointer<BatchToolbar> self(this);
  const auto choose = [self](const kit::RedactionProfile& p) {
    if (self) self->model_.selectProfile(p);
  };
  if (hooks_.profileStore) return ProfileMenuItems::make(model_.chosenProfile(), *hooks_.profileStore, choose);
  return ProfileMenuItems::make(model_.chosenProfile(),
                                hooks_.profiles ? hooks_.profiles() : std::vector<kit::RedactionProfile>{}, false,
                                choose);
}

void BatchToolbar::setShown(bool shown) { bar_->setVisible(shown); }

// Safe to call at any time after construction, as it only copies state into the controls. Adding
// documents and changing the profile are blocked while the model is busy.
void BatchToolbar::refresh() {
  const bool busy = model_.phase().isBusy();
  add_->setEnabled(!busy);
  profile_->setEnabled(!busy);
  profile_->setText(tr("Profile: %1").arg(displayName(model_.chosenProfile())));
  profile_->setAccessibleName(profile_->text());
  const bool sidebarShown = hooks_.panels.sidebarShown();
  sidebar_->setToolTip(sidebarHelp(sidebarShown));
  const bool inspectorShown = hooks_.panels.inspectorShown();
  inspector_->setToolTip(inspectorHelp(inspectorShown));
  // Typing comes back here through filterChanged. Without the comparison, setText() would run on
  // each keystroke and move the cursor to the end; with it, the field is rewritten only when the
  // filter's text was changed elsewhere, for example cleared.
  if (search_->text().toStdString() != model_.filter().text) search_->setText(batch::qs(model_.filter().text));
}

}  // namespace calverin::app
