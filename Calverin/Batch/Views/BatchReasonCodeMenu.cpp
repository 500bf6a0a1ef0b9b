/*
 * Shows the batch's default reason code on a tool button and changes it through a menu. Choosing
 * an entry writes the code together with its set to the BatchModel, and refresh() takes the
 * button's text, tooltip and enabled state back from the model. The menu's entries are separate
 * from that: they are built from the store and the model whenever the menu is about to open.
 */
#include "Batch/Views/BatchReasonCodeMenu.h"

#include <QMenu>
#include <QPointer>

#include "Batch/Views/BatchPieces.h"
#include "Batch/Views/BatchSymbols.h"
#include "Profiles/Model/ReasonCodeStore.h"
#include "Review/Model/Commands/ReasonCodeMenu.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Review/Views/Commands/MenuFill.h"

namespace calverin::app {

BatchReasonCodeMenu::BatchReasonCodeMenu(BatchModel& model, const ReasonCodeStore* store, QWidget* parent)
    : QToolButton(parent), model_(model), store_(store) {
  setObjectName(QStringLiteral("reasonCode"));
  setPopupMode(QToolButton::InstantPopup);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setIcon(BatchSymbols::icon(QStringLiteral("tag"), DesignSystem::resolve(DesignSystem::ink())));
  auto* menu = new QMenu(this);
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    menu->clear();
    fillMenu(*menu, entries());
  });
  setMenu(menu);
  // The loop relies on these signals sharing one signature. A further signal with other parameters
  // needs its own connect().
  for (auto signal : {&BatchModel::reasonCodeChanged, &BatchModel::reasonCodeSetChanged,
                      &BatchModel::valueReasonCodesChanged, &BatchModel::phaseChanged}) {
    connect(&model_, signal, this, &BatchReasonCodeMenu::refresh);
  }
  refresh();
}

const ReasonCodeStore& BatchReasonCodeMenu::store() const { return store_ ? *store_ : ReasonCodeStore::shared(); }

// The actions hold a QPointer rather than a bare this, so an entry triggered after the button is
// destroyed does nothing. "None" clears code and set together.
std::vector<MenuEntry> BatchReasonCodeMenu::entries() {
  QPointer<BatchReasonCodeMenu> self(this);
  std::vector<MenuEntry> out{MenuEntry::item(tr("None"), true, [self] {
    if (self) self->model_.setReasonCode(std::nullopt, std::nullopt);
  })};
  // Once a value carries its own code, only the batch's set can give the default.
  const auto inUse = model_.valueReasonCodes().empty() ? std::nullopt : model_.reasonCodeSet();
  auto sections = ReasonCodeSections::make(
      ReasonCodeMenu::storeSets(store()), inUse,
      [self](const kit::ReasonCode& code, const kit::ReasonCodeSet& set) {
        if (self) self->model_.setReasonCode(code.code, set);
      },
      ReasonCodeSections::preferredLanguage());
  out.insert(out.end(), std::make_move_iterator(sections.begin()), std::make_move_iterator(sections.end()));
  return out;
}

// Updates the button alone; open menu entries are not rebuilt here. The code cannot be changed
// during an export, so the button is disabled for that phase.
void BatchReasonCodeMenu::refresh() {
  const auto& code = model_.reasonCode();
  setText(tr("Reason Code: %1").arg(code ? batch::qs(*code) : tr("None", "No reason code")));
  setAccessibleName(text());
  const auto& set = model_.reasonCodeSet();
  setToolTip(set ? tr("Drawn in every box whose value has no code of its own, from %1.").arg(batch::qs(set->name))
                 : tr("No reason code is drawn in the boxes."));
  setEnabled(!model_.phase().is(BatchModel::Phase::Kind::exporting));
}

}  // namespace calverin::app
