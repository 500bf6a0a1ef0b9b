#pragma once
// Restore mode's document column: text with placeholders on one side, the text with the open
// project's real values on the other, and restoring a whole returned file.
#include <QWidget>

#include "Office/Model/ReziModel.h"

class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTextEdit;

namespace calverin::app {

class ReadingText;

class RestoreView : public QWidget {
  Q_OBJECT
public:
  explicit RestoreView(ReziModel& model, QWidget* parent = nullptr);
  void refresh();
  bool sideBySide() const { return sideBySide_; }
  QPlainTextEdit* input() const { return input_; }
  QTextEdit* output() const { return output_; }
  QPushButton* pasteButton() const { return paste_; }
  QPushButton* restoreButton() const { return restore_; }
  QPushButton* copyButton() const { return copy_; }
  QPushButton* restoreFileButton() const { return restoreFile_; }
  // "Restore a File…": the model asks for the returned file and the export folder.
  void chooseFileToRestore();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void arrange(int width);

  ReziModel& model_;
  QStackedWidget* stack_;
  QWidget* panes_;
  QBoxLayout* panesLayout_;
  QPlainTextEdit* input_;
  ReadingText* reading_;
  QTextEdit* output_;  // the reading text's view
  QPushButton* paste_;
  QPushButton* restore_;
  QPushButton* copy_;
  QPushButton* restoreFile_;
  bool sideBySide_ = true;
};

}  // namespace calverin::app
