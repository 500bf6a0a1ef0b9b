#pragma once
// The control in the primary-action place of the Batch window's toolbar: "Export All…" while the
// batch is idle, a progress bar with Stop while the set is read or written.
#include <functional>
#include <optional>

#include <QWidget>

#include "Batch/Model/BatchModel.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace calverin::app {

class ExportItem : public QWidget {
  Q_OBJECT
public:
  // What the progress form shows, made afresh from the model on each update.
  struct Working {
    QString title;
    QString spoken;
    int done = 0;
    int total = 0;
    QString stopLabel;
    QString help;
    bool stopping = false;
    friend bool operator==(const Working&, const Working&) = default;
  };
  // The progress form of the phase; none while the batch is idle.
  static std::optional<Working> working(const BatchModel& model);
  // The help text of "Export All…".
  static QString exportHelp(long long undecided);

  // `returnToBatch` hands back a page review open in the review window; none without one.
  ExportItem(BatchModel& model, std::function<void()> returnToBatch, QWidget* parent = nullptr);
  // What "Export All…" does: hands back a page review, then opens the export sheet.
  void exportAll();

  QPushButton* exportButton() const { return export_; }
  QProgressBar* progressBar() const { return progress_; }
  QPushButton* stopButton() const { return stop_; }
  bool showsProgress() const;

private:
  void refresh();
  void showForm(int index);

  BatchModel& model_;
  std::function<void()> returnToBatch_;
  QWidget* working_ = nullptr;
  QPushButton* export_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* progressLabel_ = nullptr;
  QPushButton* stop_ = nullptr;
};

}  // namespace calverin::app
