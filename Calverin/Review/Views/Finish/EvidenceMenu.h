#pragma once
// The Evidence menu: each item writes one evidence document of the last export again, through a
// save panel that starts in the evidence folder. Works for any model that is an EvidenceSource.
// A writer's failure reaches the person only through the model's export problem; a cancelled
// panel changes nothing.
//
// A document that would land on files already there (the chosen file, the ".pdf" beside a report's
// ".json", the workbook beside a CSV) asks once, naming all of them, and only then replaces them:
// the new files are written under a pending folder beside them and moved into place when every
// one was written, so a cancel or a failed write leaves the old files exactly as they were. A
// folder in the way is never replaced. A load file names its text files relative to the evidence
// folder, so one saved anywhere else is refused.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QMenu>

#include "Review/Model/Finish/EvidenceSource.h"

namespace calverin::app {

class EvidenceMenu : public QMenu {
  Q_OBJECT
public:
  // What one item asks of its save panel.
  struct SaveRequest {
    QString title;
    QString proposedName;
    QStringList nameFilters;  // empty: any file
    std::optional<std::filesystem::path> folder;
    std::optional<QString> message;
  };
  using SavePanel = std::function<std::optional<std::filesystem::path>(const SaveRequest&)>;
  // Asked before files already there are replaced, with their names; true to replace them.
  using ConfirmReplace =
      std::function<bool(const std::filesystem::path& folder, const std::vector<std::string>& names)>;

  enum class Item {
    coverSheet,
    report,
    schedule,
    redactionIndex,
    redactionLogCSV,
    redactionLogPDF,
    privilegeLog,
    loadFile
  };

  // `savePanel` and `confirm` replace the dialogs (tests); none shows the real ones, over
  // `window` when given, else over the menu's parent.
  explicit EvidenceMenu(EvidenceSource& source, QWidget* parent = nullptr, SavePanel savePanel = {},
                        ConfirmReplace confirm = {}, std::function<QWidget*()> window = {});
  ~EvidenceMenu() override;

  // Enables the items and sets the help from whether there is an export; call when it changes.
  void refresh();
  // Runs one item as if chosen.
  void run(Item item);
  QAction* action(Item item) const { return actions_[static_cast<std::size_t>(item)]; }
  SaveRequest request(Item item) const;
  // The file dialog for one request, with its message under the fields; none when cancelled. It
  // never asks about a file in the way: the one question comes afterwards and names all of them.
  static std::optional<std::filesystem::path> runSavePanel(QWidget* parent, const SaveRequest& request);
  // The files an item writes for a chosen place, the chosen one first.
  static std::vector<std::filesystem::path> targets(Item item, const std::filesystem::path& chosen);

private:
  // Where the item's writer writes: the chosen place, or its twin in a pending folder when files
  // are in the way and the person agreed to replace them; none when nothing is to be written.
  std::optional<std::filesystem::path> choose(Item item);
  QWidget* dialogParent() const;
  bool confirmReplace(const std::filesystem::path& folder, const std::vector<std::string>& names) const;
  void finishPending();

  EvidenceSource& source_;
  SavePanel savePanel_;
  ConfirmReplace confirm_;
  std::function<QWidget*()> window_;
  std::vector<QAction*> actions_;
  // The folder the running item writes into while files it replaces are in the way.
  std::optional<std::filesystem::path> pending_;
  std::filesystem::path pendingInto_;
};

}  // namespace calverin::app
