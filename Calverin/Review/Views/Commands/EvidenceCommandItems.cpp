/*
 * Makes menu entries out of the actions of a privately owned EvidenceMenu and hands a chosen item
 * back to it to be run. The entries are a snapshot: their titles and enabled state are read when
 * entries() is called, so a caller has to ask again after an export. The command in each entry
 * leads through run(), the same path a direct call takes.
 */
#include "Review/Views/Commands/EvidenceCommandItems.h"

#include <QApplication>

namespace calverin::app {

namespace {

// This order is the menu's order. The divider is tied to privilegeLog, so moving that item moves
// the divider with it.
constexpr EvidenceMenu::Item allItems[] = {
    EvidenceMenu::Item::coverSheet,     EvidenceMenu::Item::report,          EvidenceMenu::Item::schedule,
    EvidenceMenu::Item::redactionIndex, EvidenceMenu::Item::redactionLogCSV, EvidenceMenu::Item::redactionLogPDF,
    EvidenceMenu::Item::privilegeLog,   EvidenceMenu::Item::loadFile,
};

}  // namespace

// `source` is kept by reference and must outlive this object.
EvidenceCommandItems::EvidenceCommandItems(EvidenceSource& source, std::function<QWidget*()> window,
                                           EvidenceMenu::SavePanel savePanel, ConfirmReplace confirm, QObject* parent)
    : QObject(parent), source_(source) {
  // The toolbar's list, kept out of sight: its titles, requests, questions and writers are the
  // ones used here.
  if (!window) window = [] { return QApplication::activeWindow(); };
  menu_ = std::make_unique<EvidenceMenu>(source_, nullptr, std::move(savePanel), std::move(confirm), std::move(window));
}

EvidenceCommandItems::~EvidenceCommandItems() = default;

QString EvidenceCommandItems::identifier(Item item) {
  switch (item) {
    case Item::coverSheet:
      return QStringLiteral("evidence.coverSheet");
    case Item::report:
      return QStringLiteral("evidence.report");
    case Item::schedule:
      return QStringLiteral("evidence.schedule");
    case Item::redactionIndex:
      return QStringLiteral("evidence.redactionIndex");
    case Item::redactionLogCSV:
      return QStringLiteral("evidence.redactionLogCSV");
    case Item::redactionLogPDF:
      return QStringLiteral("evidence.redactionLogPDF");
    case Item::privilegeLog:
      return QStringLiteral("evidence.privilegeLog");
    case Item::loadFile:
      return QStringLiteral("evidence.loadFile");
  }
  return {};
}

std::vector<MenuEntry> EvidenceCommandItems::entries() const {
  // Without a last report the items are still listed, but disabled.
  const bool exported = source_.lastReport().has_value();
  // An entry's command can outlive this object; the QPointer is then null and choosing the entry
  // does nothing.
  QPointer<EvidenceCommandItems> self(const_cast<EvidenceCommandItems*>(this));
  std::vector<MenuEntry> out;
  for (Item item : allItems) {
    if (item == Item::privilegeLog) out.push_back(MenuEntry::separator());
    out.push_back(MenuEntry::item(
        menu_->action(item)->text(), exported,
        [self, item] {
          if (self) self->run(item);
        },
        identifier(item)));
  }
  return out;
}

void EvidenceCommandItems::run(Item item) { menu_->run(item); }

}  // namespace calverin::app
