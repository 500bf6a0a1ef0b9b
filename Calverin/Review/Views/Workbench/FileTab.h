#pragma once
// The File tab: the last export (page checks, container, where the files went, the receipt), what
// the input carries, the lines not read, and the profile with its menu.
#include <QWidget>

#include <filesystem>
#include <optional>
#include <vector>

#include <calverin/kit/Records/InventoryRecord.h>

#include "Review/Views/Workbench/WorkbenchHooks.h"

class QScrollArea;

namespace calverin::app {

class ReviewModel;

// Where the last export's files went, or that nothing was written.
class Destination : public QWidget {
  Q_OBJECT
public:
  struct Input {
    std::vector<std::filesystem::path> writtenTo;
    bool withheld = false;
    std::optional<std::filesystem::path> key;
    std::optional<QString> keyProblem;
  };
  Destination(const Input& input, std::function<void(const std::vector<QUrl>&)> reveal, QWidget* parent = nullptr);
  // Nothing to show: not withheld and nothing written.
  static bool isEmpty(const Input& input) { return !input.withheld && input.writtenTo.empty(); }
};

// "In this file": the input's inventory, or a note that it carries nothing but its pages.
QWidget* makeInventorySection(const kit::InventoryRecord& inventory, QWidget* parent = nullptr);

class FileTab : public QWidget {
  Q_OBJECT
public:
  FileTab(ReviewModel& model, const WorkbenchHooks& hooks, QWidget* parent = nullptr);
  void rebuild();

private:
  QWidget* lastExport(QWidget* parent);
  QWidget* coverage(QWidget* parent);
  QWidget* profile(QWidget* parent);
  ReviewModel& model_;
  const WorkbenchHooks& hooks_;
  QScrollArea* scroll_ = nullptr;
};

}  // namespace calverin::app
