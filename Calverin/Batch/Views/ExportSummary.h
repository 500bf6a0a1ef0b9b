#pragma once
// The bar that says how the last batch export went: the outcome symbol, how many documents were
// written and where, how many were set apart or not written, the warning about set-apart files,
// where the pseudonym key was saved, and the export folder shown in the file manager.
#include <functional>
#include <vector>

#include <QWidget>

#include "Batch/Model/BatchModel.h"

class QLabel;
class QPushButton;

namespace calverin::app {

class ExportSummary : public QWidget {
  Q_OBJECT
public:
  using ShowInFolder = std::function<void(const std::vector<std::filesystem::path>&)>;
  ExportSummary(BatchModel& model, ShowInFolder showInFolder, QWidget* parent = nullptr);

  // "Pseudonym key saved as %@ …" for the key file's name.
  static QString keyLine(const QString& fileName);
  // Whether the outcome symbol is the danger triangle (something was set apart or not written).
  bool showsProblem() const { return problem_; }
  QLabel* summaryLabel() const { return summary_; }
  QLabel* warningLabel() const { return warning_; }
  QLabel* keyLabel() const { return key_; }
  QLabel* signingLabel() const { return signing_; }
  QPushButton* showInFolderButton() const { return showFolder_; }

private:
  void refresh();

  BatchModel& model_;
  ShowInFolder showInFolder_;
  QLabel* symbol_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* warning_ = nullptr;
  QLabel* key_ = nullptr;
  QLabel* signing_ = nullptr;
  QPushButton* showFolder_ = nullptr;
  bool problem_ = false;
};

}  // namespace calverin::app
