#pragma once
// The "Restore True Values" window's content: choose a pseudonym key, open it with its
// passphrase, paste an answer and copy it back with the values, or restore a pseudonymised PDF.
// Closing the window wipes the passphrase, the opened values, the answer and a copy the window
// left on the clipboard.
#include <filesystem>
#include <functional>
#include <optional>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "Check/Model/ReidentifyModel.h"

namespace calverin::app {

class ReidentifyPanel : public QWidget {
  Q_OBJECT
public:
  using Chooser = std::function<std::optional<std::filesystem::path>(const QString& title, const QString& filter)>;
  struct Hooks {
    // The folder of stored keys offered in the menu.
    std::optional<std::filesystem::path> keyFolder;
    Chooser chooser;  // the system open panel unless a test gives one
  };
  static Hooks appHooks();

  explicit ReidentifyPanel(Hooks hooks, QWidget* parent = nullptr);
  ~ReidentifyPanel() override;

  ReidentifyModel& model() { return model_; }
  QLabel* keyName() const { return keyName_; }
  QToolButton* keyMenuButton() const { return keyMenu_; }
  QLineEdit* passphraseField() const { return passphrase_; }
  QPushButton* openButton() const { return openButton_; }
  QLabel* problemLabel() const { return problem_; }
  QLabel* loadedLabel() const { return loaded_; }
  QPushButton* restoreButton() const { return restoreButton_; }
  QLabel* savedLabel() const { return saved_; }
  QLabel* standardFontLabel() const { return standardFont_; }
  QPlainTextEdit* answerEditor() const { return answer_; }
  QLabel* restoredLabel() const { return restored_; }
  QPushButton* copyButton() const { return copyButton_; }

  // The stored keys' menu, as it is built when it opens.
  void rebuildKeyMenu();
  void openKey();
  void copyRestoredText();
  void restorePDF();
  // Wipes everything the window holds, as a new window starts.
  void reset();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void refresh();
  void clearOwnClipboard();

  Hooks hooks_;
  ReidentifyModel model_;
  QLabel* keyName_ = nullptr;
  QToolButton* keyMenu_ = nullptr;
  QLineEdit* passphrase_ = nullptr;
  QPushButton* openButton_ = nullptr;
  QWidget* problemRow_ = nullptr;
  QLabel* problem_ = nullptr;
  QWidget* loadedRow_ = nullptr;
  QLabel* loaded_ = nullptr;
  QPushButton* restoreButton_ = nullptr;
  QLabel* saved_ = nullptr;
  QLabel* standardFont_ = nullptr;
  QPlainTextEdit* answer_ = nullptr;
  QLabel* restored_ = nullptr;
  QPushButton* copyButton_ = nullptr;
  QString copied_;
  QObject* watchedWindow_ = nullptr;
};

}  // namespace calverin::app
