#pragma once
// The Evidence menu: each item writes one evidence document of the last export again, through a
// save panel that starts in the evidence folder. Works for any model that is an EvidenceSource.
// A writer's failure reaches the person only through the model's export problem; a cancelled
// panel changes nothing.
#include <filesystem>
#include <functional>
#include <optional>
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

  // `savePanel` replaces the file dialog (tests); none shows the real one.
  explicit EvidenceMenu(EvidenceSource& source, QWidget* parent = nullptr, SavePanel savePanel = {});

  // Enables the items and sets the help from whether there is an export; call when it changes.
  void refresh();
  // Runs one item as if chosen.
  void run(Item item);
  QAction* action(Item item) const { return actions_[static_cast<std::size_t>(item)]; }
  SaveRequest request(Item item) const;
  // The file dialog for one request, with its message under the fields; none when cancelled.
  // `confirmOverwrite` false: the caller asks about files in the way itself, afterwards.
  static std::optional<std::filesystem::path> runSavePanel(QWidget* parent, const SaveRequest& request,
                                                           bool confirmOverwrite);

private:
  std::optional<std::filesystem::path> showPanel(const SaveRequest& request);

  EvidenceSource& source_;
  SavePanel savePanel_;
  std::vector<QAction*> actions_;
};

}  // namespace calverin::app
