#pragma once
// The Reason Codes pane: what a reason code is, every set the app can use, and installing,
// exporting, saving a blank template and removing sets through the reason-code store.
#include <filesystem>
#include <functional>
#include <optional>

#include <QWidget>

#include "Profiles/Model/ReasonCodeStore.h"

class QLabel;
class QVBoxLayout;

namespace calverin::app {

class ReasonCodePanel : public QWidget {
  Q_OBJECT
public:
  // Asks where to read or write a file: (caption, proposed name, message) → path, none when cancelled.
  using FileChooser = std::function<std::optional<std::filesystem::path>(
      const QString& caption, const QString& proposedName, const QString& message)>;

  ReasonCodePanel(ReasonCodeStore& store, QWidget* parent = nullptr);

  // "jurisdiction · vversion · N codes · Installed|Shipped"
  static QString detailsLine(const kit::ReasonCodeSet& set, bool installed);
  // The first eight codes, two spaces apart, then "+N more".
  static QString codesLine(const kit::ReasonCodeSet& set);

  void setOpenChooser(FileChooser chooser) { open_ = std::move(chooser); }
  void setSaveChooser(FileChooser chooser) { save_ = std::move(chooser); }
  void setConfirmRemove(std::function<bool(const QString& title, const QString& message)> confirm) {
    confirmRemove_ = std::move(confirm);
  }

  void installFromFile();
  void saveBlankTemplate();
  void exportSet(const kit::ReasonCodeSet& set);
  void requestRemove(const kit::ReasonCodeSet& set);
  // Set when writing an exported set or template failed; shown under the buttons.
  const QString& writeProblem() const noexcept { return writeProblemText_; }

private:
  void refresh();
  void writeSet(const kit::ReasonCodeSet& set, const std::filesystem::path& file);

  ReasonCodeStore& store_;
  FileChooser open_;
  FileChooser save_;
  std::function<bool(const QString&, const QString&)> confirmRemove_;
  QLabel* problem_ = nullptr;
  QLabel* notice_ = nullptr;
  QLabel* writeProblem_ = nullptr;
  QString writeProblemText_;
  QVBoxLayout* rows_ = nullptr;
};

}  // namespace calverin::app
