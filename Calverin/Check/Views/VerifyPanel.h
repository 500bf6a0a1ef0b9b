#pragma once
// The "Check a Redacted Document" window's content: choose the document, optionally its report
// and a certificate signature, run the check and read its outcome as tinted sentences. Closing
// the window cancels a running check and the next opening starts empty.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "Check/Model/CheckFindings.h"
#include "Check/Model/DocumentCheck.h"

class QScrollArea;
class QVBoxLayout;

namespace calverin::app {

// One file-choosing row: its title, the chosen file's name and "Choose…". Accepts dropped files.
class FilePicker : public QWidget {
  Q_OBJECT
public:
  using Chooser = std::function<std::optional<std::filesystem::path>(const QString& label, const QString& filter)>;
  FilePicker(QString label, QString filter, Chooser chooser, QWidget* parent = nullptr);

  const std::optional<std::filesystem::path>& url() const noexcept { return url_; }
  void setURL(std::optional<std::filesystem::path> url);
  // Runs the open panel; cancelling changes nothing.
  void choose();
  // The first local file of a drop; none refuses it.
  bool drop(const QList<QUrl>& urls);
  QPushButton* chooseButton() const { return button_; }
  QLabel* nameLabel() const { return name_; }

signals:
  void urlChanged();

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void refresh();
  QString label_;
  QString filter_;
  Chooser chooser_;
  std::optional<std::filesystem::path> url_;
  QLabel* name_ = nullptr;
  QPushButton* button_ = nullptr;
};

class VerifyPanel : public QWidget {
  Q_OBJECT
public:
  struct Hooks {
    DocumentCheck::Services services;
    FilePicker::Chooser chooser;    // the system open panel unless a test gives one
    std::function<void()> dismiss;  // closes the window
    CheckFindings::Wording wording;
  };
  // The app's services: its trusted keys, the organisation key, its wording of errors.
  static Hooks appHooks();

  explicit VerifyPanel(Hooks hooks, QWidget* parent = nullptr);
  ~VerifyPanel() override;

  DocumentCheck& check() { return *check_; }
  FilePicker* documentRow() const { return document_; }
  FilePicker* reportRow() const { return report_; }
  FilePicker* signatureRow() const { return signature_; }
  QPushButton* checkButton() const { return checkButton_; }
  QPushButton* doneButton() const { return doneButton_; }
  QLabel* runningLabel() const { return runningLabel_; }
  // The widget holding the outcome's groups.
  QWidget* outcome() const { return outcome_; }
  QScrollArea* scrollArea() const { return scroll_; }
  // The scroll area's greatest height for a screen whose visible area is `available` high.
  static int maximumScrollHeight(std::optional<int> available);

  // Cancels a running check and forgets every choice and outcome, as a new window would start.
  void reset();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void connectModel();
  void refresh();
  void rebuildOutcome();
  void fitToContent();

  Hooks hooks_;
  std::unique_ptr<DocumentCheck> check_;
  FilePicker* document_ = nullptr;
  FilePicker* report_ = nullptr;
  FilePicker* signature_ = nullptr;
  QPushButton* checkButton_ = nullptr;
  QPushButton* doneButton_ = nullptr;
  QLabel* runningLabel_ = nullptr;
  QWidget* outcome_ = nullptr;
  QVBoxLayout* outcomeLayout_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  QObject* watchedWindow_ = nullptr;
};

}  // namespace calverin::app
