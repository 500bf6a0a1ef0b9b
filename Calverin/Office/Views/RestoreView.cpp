/*
 * Shows the Restore screen: a hint while no project is chosen, otherwise an input pane and a
 * result pane. The model holds the text and the result, and the widgets mirror them: typing and
 * pasting write to the model through setRestoreInput, the Restore button and its shortcut call
 * restorePastedText, and refresh() copies the model's state back into the widgets. Guards on both
 * directions keep the two from triggering each other. The panes sit side by side or stacked
 * depending on the width.
 */
#include "Office/Views/RestoreView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextEdit>

#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Viewer/ReadingText.h"

#include "Office/Views/OfficeFiles.h"
#include "Office/Views/OfficeViewKit.h"

namespace calverin::app {

using namespace office;

namespace {

// The colours are resolved to fixed names when this is called, so the style sheet keeps them until
// it is set again.
void frame(QWidget* widget) {
  widget->setStyleSheet(QStringLiteral("border: %1px solid %2; background: %3;")
                            .arg(DesignSystem::hairline())
                            .arg(DesignSystem::resolve(DesignSystem::rule()).name(),
                                 DesignSystem::resolve(DesignSystem::surface()).name()));
}

}  // namespace

RestoreView::RestoreView(ReziModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("restoreView"));
  // A plain child widget does not paint its Window colour by itself; without this the canvas
  // colour set below would not show.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, DesignSystem::resolve(DesignSystem::canvas()));
  setPalette(palette);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  outer->addWidget(stack_);

  // The hint is added to the stack first and gets index 0, the panes get index 1. refresh()
  // selects by these numbers, so the order must stay.
  auto* choose = new QWidget(stack_);
  auto* chooseLayout = new QVBoxLayout(choose);
  chooseLayout->addStretch(1);
  auto* chooseTitle =
      text(words(QStringLiteral("Choose a project")), DesignSystem::titleFont(), DesignSystem::ink(), choose);
  chooseTitle->setAlignment(Qt::AlignCenter);
  chooseLayout->addWidget(chooseTitle);
  auto* chooseText =
      text(words(QStringLiteral("Restore puts back the values of the project the text was pseudonymised with. "
                                "Choose it in the workbench.")),
           DesignSystem::bodyFont(), DesignSystem::inkSecondary(), choose);
  chooseText->setAlignment(Qt::AlignCenter);
  chooseLayout->addWidget(chooseText);
  chooseLayout->addStretch(1);
  stack_->addWidget(choose);

  panes_ = new QWidget(stack_);
  // A QBoxLayout, so that arrange() can turn the direction in place without rebuilding the panes.
  panesLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, panes_);
  panesLayout_->setContentsMargins(0, 0, 0, 0);
  panesLayout_->setSpacing(0);

  auto* inputPane = new QWidget(panes_);
  auto* inputLayout = columnOn(inputPane, {16, 16, 16, 16}, 8);
  inputLayout->addWidget(text(words(QStringLiteral("Text with placeholders")), DesignSystem::subheadlineSemiboldFont(),
                              DesignSystem::inkSecondary(), inputPane));
  input_ = new QPlainTextEdit(inputPane);
  input_->setObjectName(QStringLiteral("restoreInput"));
  input_->setAccessibleName(words(QStringLiteral("Text with placeholders")));
  input_->setFont(DesignSystem::font(DesignSystem::bodyFont()));
  // Tab moves on to the next control instead of typing a tab character, so the keyboard can leave
  // the field.
  input_->setTabChangesFocus(true);
  frame(input_);
  inputLayout->addWidget(input_, 1);
  auto* inputRow = new QHBoxLayout;
  paste_ = button(words(QStringLiteral("Paste")), QStringLiteral("paste"), inputPane);
  restoreFile_ = button(words(QStringLiteral("Restore a File…")), QStringLiteral("restoreFile"), inputPane);
  restoreFile_->setToolTip(
      words(QStringLiteral("A returned Word, Excel or OpenDocument file: a restored copy is written "
                           "beside it, in Calverin Exports.")));
  restore_ = button(words(QStringLiteral("Restore")), QStringLiteral("restore"), inputPane);
  restore_->setDefault(true);
  inputRow->addWidget(paste_);
  inputRow->addWidget(restoreFile_);
  inputRow->addStretch(1);
  inputRow->addWidget(restore_);
  inputLayout->addLayout(inputRow);

  auto* outputPane = new QWidget(panes_);
  auto* outputLayout = columnOn(outputPane, {16, 16, 16, 16}, 8);
  outputLayout->addWidget(text(words(QStringLiteral("Restored")), DesignSystem::subheadlineSemiboldFont(),
                               DesignSystem::inkSecondary(), outputPane));
  reading_ = new ReadingText(ReadingText::Style::panel, outputPane);
  output_ = reading_->textView();
  output_->setObjectName(QStringLiteral("restoredText"));
  output_->setAccessibleName(words(QStringLiteral("Restored text")));
  output_->setTabChangesFocus(true);
  frame(output_);
  outputLayout->addWidget(reading_, 1);
  auto* outputRow = new QHBoxLayout;
  outputRow->addStretch(1);
  copy_ = button(words(QStringLiteral("Copy")), QStringLiteral("copy"), outputPane);
  outputRow->addWidget(copy_);
  outputLayout->addLayout(outputRow);

  panesLayout_->addWidget(inputPane, 1);
  panesLayout_->addWidget(outputPane, 1);
  stack_->addWidget(panes_);

  // Passes an edit on only when it differs from what the model holds. Without the comparison, a
  // change that merely repeats the model's text would be set as new input.
  connect(input_, &QPlainTextEdit::textChanged, this, [this] {
    const std::string text = input_->toPlainText().toStdString();
    if (text != model_.restoreInput()) model_.setRestoreInput(text);
  });
  // Replaces the whole input rather than inserting at the cursor. A clipboard without text counts
  // as an empty string, so the input ends up empty.
  connect(paste_, &QPushButton::clicked, this, [this] {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const QString pasted = data && data->hasText() ? data->text() : QString();
    // Pasting the same text again still starts over: the old result goes.
    model_.setRestoreInput(std::string());
    model_.setRestoreInput(pasted.toStdString());
  });
  connect(restoreFile_, &QPushButton::clicked, this, &RestoreView::chooseFileToRestore);
  // Restores what the model holds, which the textChanged handler keeps in step with the field.
  connect(restore_, &QPushButton::clicked, this, [this] {
    if (!model_.restoreInput().empty()) model_.restorePastedText();
  });
  // Works only while the input field itself has the focus. It does not go through the button, so
  // the handler has to repeat the check for empty input that otherwise disables Restore.
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), input_);
  shortcut->setContext(Qt::WidgetShortcut);
  connect(shortcut, &QShortcut::activated, this, [this] {
    if (!model_.restoreInput().empty()) model_.restorePastedText();
  });
  // Takes the text from the model's result at the moment of the click, not from the reading view,
  // and does nothing when there is no result.
  connect(copy_, &QPushButton::clicked, this, [this] {
    // Real values: marked secret so clipboard managers that honour the hint do not keep them.
    if (const auto& result = model_.restoreResult())
      OfficeClipboard::setSecretText(QString::fromStdString(result->text));
  });
  refresh();
}

void RestoreView::chooseFileToRestore() {
  // The model asks for the returned file and the folder through the app's panels.
  model_.restoreFile();
}

// Chooses the direction from the width alone; restoreSideBySide holds the threshold.
void RestoreView::arrange(int width) {
  sideBySide_ = restoreSideBySide(width);
  panesLayout_->setDirection(sideBySide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void RestoreView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Runs on every resize, so the panes follow the window as it is dragged wider or narrower.
  arrange(event->size().width());
}

// Brings all widgets in line with the model and can be called at any time, since it changes
// nothing in the model.
void RestoreView::refresh() {
  stack_->setCurrentIndex(model_.project() ? 1 : 0);
  const QString input = QString::fromStdString(model_.restoreInput());
  // While the user types, the field already equals the model and is left alone. Setting the text
  // each time would move the cursor and drop the undo history.
  if (input_->toPlainText() != input) {
    // Blocks textChanged while the text is replaced, so the model's own text is not sent back to
    // it as an edit.
    const QSignalBlocker block(input_);
    input_->setPlainText(input);
    input_->moveCursor(QTextCursor::End);
  }
  const auto& result = model_.restoreResult();
  const std::string project = model_.project().value_or(std::string());
  // Another project starts the text from its top; each new result reloads it.
  ReadingText::Content content;
  content.text = result ? QString::fromStdString(result->text) : QString();
  content.document = QString::fromStdString(project);
  // Pairs the counter with whether a result exists, so losing the result also counts as a change:
  // going from (4, true) to (4, false) differs even though the counter is the same.
  content.revision = QVariantList{model_.restoreRevision(), result.has_value()};
  content.markColour = DesignSystem::warning();
  content.markOpacity = 0.25;
  content.label = words(QStringLiteral("Restored text"));
  reading_->apply(content);
  // Restore needs input, Copy needs a result, and Restore a File is off while a file restore is
  // running, so a second one cannot be started from the button.
  restore_->setEnabled(!model_.restoreInput().empty());
  copy_->setEnabled(result.has_value());
  restoreFile_->setEnabled(!model_.restoringFile());
}

}  // namespace calverin::app
