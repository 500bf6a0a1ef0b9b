/*
 * Builds the Batch menu in the host window's menu bar, adds two pane commands to the View menu,
 * and keeps their texts and enabled states in step with the batch. Triggered items call the model
 * directly, or go through the hooks for what lies outside it: a new batch, the export and the
 * panels. State flows back through refresh(), which runs on the model's change signals and
 * whenever either menu is about to open.
 */
#include "Batch/Views/BatchMenu.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "Common/Model/Plural.h"

namespace calverin::app {

using Kind = BatchModel::Phase::Kind;

// The menus belong to the menu bar, not to this object, while the model is held by reference and
// must outlive it. refresh() dereferences the actions, so they all have to be created before its
// first call.
BatchMenu::BatchMenu(BatchModel& model, QMainWindow& host, Hooks hooks, QObject* parent)
    : QObject(parent), model_(model), hooks_(std::move(hooks)) {
  auto* bar = host.menuBar();
  menu_ = new QMenu(tr("Batch"), bar);
  menu_->setObjectName(QStringLiteral("batch"));
  // Found by object name, not by title, so translation does not matter. The window menu must
  // already exist for Batch to land in front of it; otherwise Batch goes at the end.
  if (auto* windows = bar->findChild<QMenu*>(QStringLiteral("window"), Qt::FindDirectChildrenOnly)) {
    bar->insertMenu(windows->menuAction(), menu_);
  } else {
    bar->addMenu(menu_);
  }
  newBatch_ = menu_->addAction(tr("New Batch…"), this, [this] {
    if (hooks_.newBatch) hooks_.newBatch();
  });
  menu_->addSeparator();
  add_ = menu_->addAction(tr("Add Documents…"), this, [this] { model_.chooseDocuments(); });
  add_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+O")));
  menu_->addSeparator();
  // Each decides the selection as it is when the step runs.
  redact_ = menu_->addAction(tr("Redact"), this, [this] { model_.decide(model_.selectedValues(), true); });
  redact_->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
  leave_ = menu_->addAction(tr("Leave Visible"), this, [this] { model_.decide(model_.selectedValues(), false); });
  leave_->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
  menu_->addSeparator();
  redactRemaining_ =
      menu_->addAction(tr("Redact All Remaining…"), this, [this] { model_.setConfirmingRemaining(true); });
  leaveRemaining_ =
      menu_->addAction(tr("Leave All Remaining…"), this, [this] { model_.setConfirmingRemaining(false); });
  menu_->addSeparator();
  stop_ = menu_->addAction(tr("Stop Reading"), this, [this] { model_.stop(); });
  stop_->setShortcut(QKeySequence(QStringLiteral("Ctrl+.")));
  export_ = menu_->addAction(tr("Export All…"), this, [this] {
    // The enabled state dates from the last refresh, so the model is asked again at the moment of
    // the export.
    if (!model_.canExport()) return;
    if (hooks_.exportAll) hooks_.exportAll();
  });
  export_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+E")));
  // The keys act only while this window is in front.
  for (auto* a : menu_->actions()) a->setShortcutContext(Qt::WindowShortcut);
  // Opening the menu is also a moment to catch changes that none of the connected signals report,
  // such as a panel shown or hidden elsewhere.
  connect(menu_, &QMenu::aboutToShow, this, &BatchMenu::refresh);

  // The View menu's pane commands, as the platform's split views have them.
  QMenu* view = bar->findChild<QMenu*>(QStringLiteral("view"), Qt::FindDirectChildrenOnly);
  if (!view) {
    view = new QMenu(tr("View"), bar);
    view->setObjectName(QStringLiteral("view"));
    bar->insertMenu(menu_->menuAction(), view);
  }
  view->addSeparator();
  sidebar_ = view->addAction(tr("Hide Sidebar"), this, [this] {
    hooks_.panels.toggleSidebar();
    refresh();
  });
  sidebar_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Meta+S")));
  inspector_ = view->addAction(tr("Hide Inspector"), this, [this] {
    hooks_.panels.toggleInspector();
    refresh();
  });
  inspector_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Meta+I")));
  for (auto* a : {sidebar_, inspector_}) a->setShortcutContext(Qt::WindowShortcut);
  connect(view, &QMenu::aboutToShow, this, &BatchMenu::refresh);

  // The braced list needs a single pointer type, so a signal added here must have the same
  // signature as the others.
  for (auto signal : {&BatchModel::phaseChanged, &BatchModel::selectedValuesChanged,
                      &BatchModel::entitiesVersionChanged, &BatchModel::documentsChanged}) {
    connect(&model_, signal, this, &BatchMenu::refresh);
  }
  refresh();
}

// Compares the text as shown now, translated and as refresh() last set it, and returns the first
// match in menu order. "Redact" finds the plain item before "Redact All Remaining…". The pane
// commands in the View menu are not searched.
QAction* BatchMenu::item(const QString& startsWith) const {
  for (auto* a : menu_->actions()) {
    if (a->text().startsWith(startsWith)) return a;
  }
  return nullptr;
}

void BatchMenu::refresh() {
  const auto& phase = model_.phase();
  // Decisions are closed during an export and while there are no values to decide.
  const bool canDecide = !phase.is(Kind::exporting) && !model_.entities().empty();
  const auto n = static_cast<long long>(model_.selectedValues().size());
  add_->setEnabled(phase.is(Kind::empty) || phase.is(Kind::reviewing));
  // The count appears from two values up: one selected reads "Redact", three read "Redact 3
  // Values".
  redact_->setText(n < 2 ? tr("Redact")
                         : Plural::format(tr("{0, plural, one {Redact # Value} other {Redact # Values}}"), {n}));
  leave_->setText(
      n < 2 ? tr("Leave Visible")
            : Plural::format(tr("{0, plural, one {Leave # Value Visible} other {Leave # Values Visible}}"), {n}));
  redact_->setEnabled(canDecide && n > 0);
  leave_->setEnabled(canDecide && n > 0);
  redactRemaining_->setEnabled(canDecide && model_.undecidedCount() > 0);
  leaveRemaining_->setEnabled(canDecide && model_.undecidedCount() > 0);
  // One action serves both kinds of work; only its text tells them apart.
  stop_->setText(phase.is(Kind::exporting) ? tr("Stop Export") : tr("Stop Reading"));
  stop_->setEnabled(phase.isBusy());
  export_->setEnabled(model_.canExport());
  if (hooks_.panels.showsSidebar)
    sidebar_->setText(hooks_.panels.sidebarShown() ? tr("Hide Sidebar") : tr("Show Sidebar"));
  if (hooks_.panels.showsInspector) {
    inspector_->setText(hooks_.panels.inspectorShown() ? tr("Hide Inspector") : tr("Show Inspector"));
  }
}

}  // namespace calverin::app
