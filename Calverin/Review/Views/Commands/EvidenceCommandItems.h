#pragma once
// File ▸ Export Evidence: the evidence list of the review window's toolbar, as menu entries over
// the same evidence source. Choosing an item asks for a place and writes that one document.
//
// A document that would land on files already there (the chosen file, the ".pdf" beside a report's
// ".json", the workbook beside a CSV) asks once, naming all of them; the new files are written
// under a pending folder beside them and only moved into place when every one was written, so a
// cancel or a failed write leaves the old files exactly as they were. A load file names its text
// files relative to the evidence folder, so one saved anywhere else is refused.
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
  using ConfirmReplace =
      std::function<bool(const std::filesystem::path& folder, const std::vector<std::string>& names)>;

  // `savePanel` and `confirm` replace the dialogs (tests); none shows the real ones over `window`.
  explicit EvidenceCommandItems(EvidenceSource& source, std::function<QWidget*()> window = {},
                                EvidenceMenu::SavePanel savePanel = {}, ConfirmReplace confirm = {},
                                QObject* parent = nullptr);
  ~EvidenceCommandItems() override;

  // The eight items in the list's order, a divider between the sixth and the seventh.
  std::vector<MenuEntry> entries() const;
  // Runs one item as if chosen.
  void run(Item item);

  // The files an item writes for a chosen place, the chosen one first.
  static std::vector<std::filesystem::path> targets(Item item, const std::filesystem::path& chosen);
  static QString identifier(Item item);

private:
  std::optional<std::filesystem::path> choose(Item item, const EvidenceMenu::SaveRequest& request);
  std::optional<std::filesystem::path> showPanel(const EvidenceMenu::SaveRequest& request) const;
  bool confirmReplace(const std::filesystem::path& folder, const std::vector<std::string>& names) const;
  void finishPending();

  EvidenceSource& source_;
  std::function<QWidget*()> window_;
  EvidenceMenu::SavePanel savePanel_;
  ConfirmReplace confirm_;
  std::unique_ptr<EvidenceMenu> menu_;
  Item running_ = Item::coverSheet;
  // The folder the running item writes into while files it replaces are in the way.
  std::optional<std::filesystem::path> pending_;
  std::filesystem::path pendingInto_;
};

}  // namespace calverin::app
