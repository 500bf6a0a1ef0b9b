#pragma once
// The Stored tab: what the app keeps on this computer, in four groups, each with what it is and
// a way to delete it. Every deletion is confirmed first and ends in a receipt sheet.
#include <QWidget>

#include <functional>
#include <memory>

#include "Settings/Model/StoredSettings.h"

namespace calverin::app {

class ReceiptSheet;
class SettingsForm;

class StoredSettingsPane : public QWidget {
  Q_OBJECT
public:
  // Answers a confirmation: title and message; true for "Delete".
  using Confirm = std::function<bool(const QString& title, const QString& message)>;

  StoredSettingsPane(std::shared_ptr<StoredSettings> model, int step, QWidget* parent = nullptr);

  StoredSettings& model() { return *model_; }
  void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }
  // The sheet showing the current receipt, while there is one.
  ReceiptSheet* sheet() const { return sheet_; }
  // Asks to delete (the "Delete…" buttons): confirms, then performs.
  void request(const StoredSettings::Deletion& deletion);

  static QString confirmationMessage();
  // Reveals one file in the desktop's file manager.
  static void showInFolder(const std::filesystem::path& file);

private:
  void rebuild();
  void showReceipt();

  std::shared_ptr<StoredSettings> model_;
  int step_;
  Confirm confirm_;
  SettingsForm* form_ = nullptr;
  ReceiptSheet* sheet_ = nullptr;
};

}  // namespace calverin::app
