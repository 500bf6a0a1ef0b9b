#pragma once
// File ▸ Export Evidence: the evidence list of the review window's toolbar, as menu entries over
// the same evidence source. Choosing an item asks for a place and writes that one document, with
// the list's one question about files in the way (see EvidenceMenu).
#include "Review/Model/Commands/MenuEntry.h"
#include "Review/Views/Finish/EvidenceMenu.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace calverin::app {

class EvidenceCommandItems : public QObject {
public:
  using Item = EvidenceMenu::Item;
  // Asked before files already there are replaced, with their names; true to replace them.
  using ConfirmReplace = EvidenceMenu::ConfirmReplace;

  // `savePanel` and `confirm` replace the dialogs (tests); none shows the real ones over `window`.
  explicit EvidenceCommandItems(EvidenceSource& source, std::function<QWidget*()> window = {},
                                EvidenceMenu::SavePanel savePanel = {}, ConfirmReplace confirm = {},
                                QObject* parent = nullptr);
  ~EvidenceCommandItems() override;

  // The eight items in the list's order, a divider between the sixth and the seventh.
  std::vector<MenuEntry> entries() const;
  // Runs one item as if chosen.
  void run(Item item);

  static QString identifier(Item item);

private:
  EvidenceSource& source_;
  std::unique_ptr<EvidenceMenu> menu_;
};

}  // namespace calverin::app
