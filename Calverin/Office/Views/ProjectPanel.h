#pragma once
// The project block of the workbench in Pseudonymise and Restore: choose, create, export, import
// and forget a project, with what each of these means in fixed words; and the passphrase sheet
// that seals or opens a mapping.
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

#include "Office/Model/ReziModel.h"
#include "Office/Views/OfficeViewKit.h"

class QLineEdit;
class QToolButton;

namespace calverin::app {

class PassphraseSheet : public QDialog {
  Q_OBJECT
public:
  PassphraseSheet(const QString& title, const QString& message, bool confirming, const QString& action,
                  QWidget* parent = nullptr);
  QLineEdit* passphraseField() const { return passphrase_; }
  QLineEdit* repeatedField() const { return repeated_; }  // null when not confirming
  QPushButton* actionButton() const { return action_; }
  QLabel* ruleLabel() const { return rule_; }
  // The accepted passphrase, handed over once; the fields are cleared when the sheet closes.
  QString takePassphrase();
  void done(int result) override;

private:
  void update();
  bool confirming_;
  QLineEdit* passphrase_;
  QLineEdit* repeated_ = nullptr;
  QLabel* rule_;
  QPushButton* action_;
  QString accepted_;
};

class ProjectPanel : public office::Pane {
  Q_OBJECT
public:
  // How dialogs are answered; tests give their own, the window runs them modally.
  using Runner = std::function<int(QDialog&)>;
  explicit ProjectPanel(ReziModel& model, QWidget* parent = nullptr);
  static void setRunnerForTesting(Runner runner);

  QToolButton* projectMenu() const { return menu_; }
  void newProject();
  void createProject(const QString& name);
  void confirmExport();
  void confirmForget();
  void importMapping(std::optional<std::filesystem::path> file = std::nullopt);

protected:
  void build() override;
  QString shownState() const override;

private:
  static int run(QDialog& dialog);
  void showReceiptIfAny();
  void recheckExportBan();

  ReziModel& model_;
  QPointer<ReziModel> modelAlive_;
  QToolButton* menu_ = nullptr;
  bool receiptShown_ = false;
  // Whether the panel was built with mapping export forbidden.
  bool exportForbidden_ = false;
};

}  // namespace calverin::app
