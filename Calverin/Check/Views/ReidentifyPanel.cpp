/*
 * Shows a ReidentifyModel in widgets and feeds it what the user types or picks. Data goes round
 * one way: the passphrase field, the answer editor and the key menu write into the model, its
 * changed signal runs refresh, and refresh reads the model back into the labels and buttons. Text
 * copied from here is remembered in copied_, so that it can be taken off the clipboard again
 * later. A Close event of the top window, watched since showEvent, leads to reset, which empties
 * the clipboard copy, the model and the fields.
 */
#include "Check/Views/ReidentifyPanel.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Common/Model/Plural.h"
#include "Common/Views/Design/DesignSystem.h"

#include "Common/Views/Design/ViewPieces.h"

namespace calverin::app {

namespace {

QLabel* rowLabel(const QString& value, QWidget* parent) {
  auto* label = inkLabel(value, DesignSystem::subheadlineSemiboldFont(), DesignSystem::inkTertiary(), parent);
  label->setWordWrap(false);
  // The rows line up at 80 points; a larger text size widens the labels to their whole word.
  label->setFixedWidth(std::max(80, label->fontMetrics().horizontalAdvance(value) + 4));
  return label;
}

// A hairline border drawn inside the frame.
void hairline(QWidget* widget) {
  const QString color = DesignSystem::resolve(DesignSystem::rule()).name();
  const QString width = DesignSystem::increaseContrast() ? QStringLiteral("1px") : QStringLiteral("0.5px");
  // The rule has no selector, so Qt applies it to child widgets too; a child that should have no
  // border must say so itself, as restored_ does.
  widget->setStyleSheet(QStringLiteral("border: %1 solid %2; background: transparent;").arg(width, color));
}

// The dialog gives an empty string when it is cancelled. That becomes nullopt, which callers take
// as "leave things as they are".
std::optional<std::filesystem::path> openPanel(const QString& title, const QString& filter) {
  const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QString(), filter);
  if (chosen.isEmpty()) return std::nullopt;
  return std::filesystem::path(chosen.toStdString());
}

}  // namespace

// Ties the panel to the standard key store and the system dialog. A caller that builds its own
// Hooks may leave keyFolder empty; the key menu then offers just the file chooser.
ReidentifyPanel::Hooks ReidentifyPanel::appHooks() {
  Hooks hooks;
  hooks.keyFolder = kit::PseudonymKeyStore::standard().folder();
  hooks.chooser = openPanel;
  return hooks;
}

ReidentifyPanel::ReidentifyPanel(Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
  // Later calls use hooks_.chooser without a check, and calling an empty std::function throws, so
  // a missing one is filled in here.
  if (!hooks_.chooser) hooks_.chooser = openPanel;
  setMinimumSize(640, 560);
  resize(680, 640);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, DesignSystem::resolve(DesignSystem::surface()));
  setPalette(palette);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);

  auto* intro =
      inkLabel(tr("Paste an answer that refers to (PERSON-1) and the like, and Calverin puts the values back, "
                  "on this computer."),
               DesignSystem::bodyFont(), DesignSystem::inkSecondary(), this);
  intro->setObjectName(QStringLiteral("intro"));
  column->addWidget(intro);

  auto* keyRow = new QHBoxLayout;
  keyRow->setSpacing(8);
  keyRow->addWidget(rowLabel(tr("Key"), this));
  keyName_ = inkLabel(QString(), DesignSystem::bodyFont(), DesignSystem::inkTertiary(), this);
  keyName_->setWordWrap(false);
  // With the Ignored policy a long file name does not widen the window: the label takes the width
  // the row leaves it, and refresh shortens the name to fit.
  keyName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  keyRow->addWidget(keyName_, 1);
  keyMenu_ = new QToolButton(this);
  keyMenu_->setText(tr("Choose…"));
  keyMenu_->setAccessibleName(tr("Choose pseudonym key"));
  keyMenu_->setPopupMode(QToolButton::InstantPopup);
  keyMenu_->setMenu(new QMenu(keyMenu_));
  // The menu is filled each time it opens, so a key stored since the last opening is listed.
  connect(keyMenu_->menu(), &QMenu::aboutToShow, this, &ReidentifyPanel::rebuildKeyMenu);
  keyRow->addWidget(keyMenu_);
  column->addLayout(keyRow);

  auto* passRow = new QHBoxLayout;
  passRow->setSpacing(8);
  passRow->addWidget(rowLabel(tr("Passphrase"), this));
  passphrase_ = new QLineEdit(this);
  passphrase_->setEchoMode(QLineEdit::Password);
  passphrase_->setFixedHeight(24);
  passphrase_->setAccessibleName(tr("Passphrase"));
  // No undo history and no drag-out of what is typed.
  passphrase_->setDragEnabled(false);
  hairline(passphrase_);
  // The model follows the field through this signal alone, so code that clears the field must
  // block it if the model is to keep its passphrase.
  connect(passphrase_, &QLineEdit::textChanged, this, [this](const QString& typed) { model_.setPassphrase(typed); });
  connect(passphrase_, &QLineEdit::returnPressed, this, &ReidentifyPanel::openKey);
  passRow->addWidget(passphrase_, 1);
  openButton_ = new QPushButton(tr("Open key"), this);
  openButton_->setAccessibleName(tr("Open key"));
  connect(openButton_, &QPushButton::clicked, this, &ReidentifyPanel::openKey);
  passRow->addWidget(openButton_);
  column->addLayout(passRow);

  problemRow_ = new QWidget(this);
  auto* problemLayout = new QHBoxLayout(problemRow_);
  problemLayout->setContentsMargins(0, 0, 0, 0);
  problemLayout->setSpacing(8);
  problemLayout->setAlignment(Qt::AlignTop);
  auto* bar = new QWidget(problemRow_);
  bar->setFixedWidth(3);
  // A plain child QWidget paints no background of its own; without this the palette colour set
  // below would not show.
  bar->setAutoFillBackground(true);
  QPalette barPalette = bar->palette();
  barPalette.setColor(QPalette::Window, DesignSystem::resolve(DesignSystem::danger()));
  bar->setPalette(barPalette);
  problem_ = secondaryLabel(QString(), problemRow_);
  problem_->setObjectName(QStringLiteral("problem"));
  problemLayout->addWidget(bar);
  problemLayout->addWidget(problem_, 1);
  column->addWidget(problemRow_);

  // The label and the restore button are children of this row, so refresh hides both by hiding the
  // row.
  loadedRow_ = new QWidget(this);
  auto* loadedLayout = new QHBoxLayout(loadedRow_);
  loadedLayout->setContentsMargins(0, 0, 0, 0);
  loaded_ = inkLabel(QString(), DesignSystem::calloutFont(), DesignSystem::success(), loadedRow_);
  loaded_->setWordWrap(false);
  restoreButton_ = new QPushButton(tr("Restore a PDF…"), loadedRow_);
  connect(restoreButton_, &QPushButton::clicked, this, &ReidentifyPanel::restorePDF);
  loadedLayout->addWidget(loaded_);
  loadedLayout->addStretch(1);
  loadedLayout->addWidget(restoreButton_);
  column->addWidget(loadedRow_);
  saved_ = secondaryLabel(QString(), this);
  saved_->setObjectName(QStringLiteral("saved"));
  column->addWidget(saved_);
  standardFont_ = inkLabel(QString(), DesignSystem::calloutFont(), DesignSystem::warning(), this);
  column->addWidget(standardFont_);

  column->addWidget(new Rule(Qt::Horizontal, this));
  column->addWidget(new SectionLabel(tr("The answer"), std::nullopt, true, this));
  answer_ = new QPlainTextEdit(this);
  answer_->setFont(DesignSystem::font(DesignSystem::monoCalloutFont()));
  answer_->setMinimumHeight(120);
  answer_->setAccessibleName(tr("The answer to read back"));
  // Tab moves on to the next control instead of typing a tab, so the window can be walked by
  // keyboard.
  answer_->setTabChangesFocus(true);
  hairline(answer_);
  connect(answer_, &QPlainTextEdit::textChanged, this, [this] { model_.setInput(answer_->toPlainText()); });
  column->addWidget(answer_, 1);

  column->addWidget(new SectionLabel(tr("With the names back"), std::nullopt, true, this));
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setMinimumHeight(100);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  hairline(scroll);
  restored_ = inkLabel(QString(), DesignSystem::monoCalloutFont(), DesignSystem::ink(), scroll);
  restored_->setObjectName(QStringLiteral("restoredText"));
  restored_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  restored_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Undoes the border that the scroll area's style sheet would otherwise hand down to this label.
  restored_->setStyleSheet(QStringLiteral("border: none;"));
  restored_->setAccessibleName(tr("With the names back"));
  scroll->setWidget(restored_);
  column->addWidget(scroll, 1);

  auto* copyRow = new QHBoxLayout;
  copyRow->addStretch(1);
  copyButton_ = new QPushButton(tr("Copy"), this);
  copyButton_->setAccessibleName(tr("Copy the text with names restored"));
  connect(copyButton_, &QPushButton::clicked, this, &ReidentifyPanel::copyRestoredText);
  copyRow->addWidget(copyButton_);
  column->addLayout(copyRow);

  // refresh uses the widgets made above without null checks, so both the connection and the first
  // call come after the last of them exists.
  connect(&model_, &ReidentifyModel::changed, this, &ReidentifyPanel::refresh);
  refresh();
}

// Covers a panel destroyed without a Close event. After a reset copied_ is empty and this does
// nothing.
ReidentifyPanel::~ReidentifyPanel() { clearOwnClipboard(); }

void ReidentifyPanel::rebuildKeyMenu() {
  QMenu* menu = keyMenu_->menu();
  menu->clear();
  if (hooks_.keyFolder) {
    for (const auto& key : kit::PseudonymKeyStore(*hooks_.keyFolder).keys()) {
      QString title = QString::fromStdString(key.name);
      if (key.savedAt) {
        // QDateTime counts from the epoch in whole seconds, so fractions are cut off; the title
        // shows the moment in local time, in the locale's short form.
        const QDateTime at = QDateTime::fromSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::seconds>(key.savedAt->time_since_epoch()).count());
        title += QStringLiteral(" — ") + QLocale().toString(at.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                 QLocale().toString(at.time(), QLocale::ShortFormat);
      }
      // The action runs long after the loop, when the reference to key is gone, so the lambda
      // holds its own copy.
      const auto url = key.url;
      menu->addAction(title, this, [this, url] { model_.setKeyURL(url); });
    }
  }
  menu->addSeparator();
  menu->addAction(tr("Another File…"), this, [this] {
    // Cancelling leaves the key chosen before in place.
    if (auto chosen = hooks_.chooser(tr("Choose a pseudonym key"), tr("Pseudonym keys (*.json)")))
      model_.setKeyURL(std::move(chosen));
  });
}

void ReidentifyPanel::openKey() {
  model_.openKey();
  if (model_.keyOpen()) {
    // Once the key is open the typed passphrase leaves the field. The blocker keeps textChanged
    // from sending an empty passphrase to the model. If opening fails, the text stays so that it
    // can be corrected.
    const QSignalBlocker quiet(passphrase_);
    passphrase_->clear();
  }
  refresh();
}

void ReidentifyPanel::copyRestoredText() {
  const QString value = model_.restoredText();
  // An empty result returns before the clipboard is touched, so what the user had there survives.
  if (value.isEmpty()) return;
  auto* data = new QMimeData;
  data->setText(value);
  // Clipboard managers keep no history of what carries this hint.
  data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
  QApplication::clipboard()->clear();
  // The clipboard takes ownership of data, so it must not be deleted or used after this call.
  QApplication::clipboard()->setMimeData(data);
  // clearOwnClipboard compares the clipboard with this exact text to tell whether the copy is
  // still the panel's own.
  copied_ = value;
}

void ReidentifyPanel::clearOwnClipboard() {
  // The destructor also comes here, possibly after the application object is gone, and the
  // clipboard cannot be used without one.
  if (copied_.isEmpty() || QApplication::instance() == nullptr) return;
  // Only what this window put there is taken away.
  if (QApplication::clipboard()->text() == copied_) QApplication::clipboard()->clear();
  // Forgotten even when the clipboard holds something else by now, so a later call has nothing
  // left to match.
  copied_.clear();
}

void ReidentifyPanel::restorePDF() {
  // Checked before the dialog opens, so a second file cannot be picked while one is being
  // restored.
  if (model_.restoring()) return;
  auto chosen = hooks_.chooser(tr("Restore a PDF"), tr("PDF documents (*.pdf)"));
  if (!chosen) return;
  model_.restorePDF(*chosen);
}

// The fields are cleared with their signals blocked, because the model has just been wiped and
// needs no edits sent back to it. The closing refresh brings the labels and buttons in line with
// the emptied model.
void ReidentifyPanel::reset() {
  clearOwnClipboard();
  model_.wipe();
  const QSignalBlocker quietPass(passphrase_);
  passphrase_->clear();
  const QSignalBlocker quietAnswer(answer_);
  answer_->clear();
  refresh();
}

// Rebuilds the visible state from the model and writes nothing back to it, so it may be called at
// any time and repeated without harm.
void ReidentifyPanel::refresh() {
  const auto& key = model_.keyURL();
  const QString name = key ? QString::fromStdString(key->filename().string()) : tr("None chosen");
  // Before the first layout the label may be very narrow, so at least 60 is assumed: a width of 30
  // shortens the name to 60, a width of 300 to 300.
  keyName_->setText(keyName_->fontMetrics().elidedText(name, Qt::ElideMiddle, std::max(keyName_->width(), 60)));
  keyName_->setToolTip(key ? name : QString());
  setInk(keyName_, key ? DesignSystem::ink() : DesignSystem::inkTertiary());
  // The visible text may be shortened in the middle, so screen readers are given the whole name.
  keyName_->setAccessibleName(tr("Key: %1").arg(key ? name : tr("none chosen")));
  openButton_->setEnabled(model_.canOpenKey());

  problemRow_->setVisible(model_.problem().has_value());
  problem_->setText(model_.problem().value_or(QString()));

  loadedRow_->setVisible(model_.keyOpen());
  // A count of 1 reads "1 label loaded." and a count of 3 "3 labels loaded."
  loaded_->setText(Plural::format(tr("{0, plural, one {# label loaded.} other {# labels loaded.}}"),
                                  {static_cast<long long>(model_.assignmentCount())}));
  restoreButton_->setText(model_.restoring() ? tr("Restoring…") : tr("Restore a PDF…"));
  restoreButton_->setEnabled(!model_.restoring());
  restoreButton_->setAccessibleName(restoreButton_->text());
  // A saved path is not enough: the notice also needs the key to be open, so it goes away together
  // with the loaded row.
  const bool restored = model_.keyOpen() && model_.restoredTo().has_value();
  saved_->setVisible(restored);
  if (restored)
    saved_->setText(tr("Saved as %1, beside the pseudonymised file. It holds the values: keep it with you.")
                        .arg(QString::fromStdString(model_.restoredTo()->filename().string())));
  // With a count of 0 the line is hidden, although its text is still set below.
  standardFont_->setVisible(restored && model_.setAsText() >= 1);
  standardFont_->setText(
      tr("%1 set in a standard font: this key holds no original for them in this file.").arg(model_.setAsText()));

  const QString value = model_.restoredText();
  restored_->setText(value);
  // Matches the early return in copyRestoredText: with no text there is nothing to copy.
  copyButton_->setEnabled(!value.isEmpty());
}

void ReidentifyPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Done on showing, because the panel may be placed in its window after it was built. eventFilter
  // compares against watchedWindow_.
  filterTopWindow(this, watchedWindow_);
}

bool ReidentifyPanel::eventFilter(QObject* watched, QEvent* event) {
  // The filter runs before the window handles its own Close event, and the event is then passed
  // on, so the wipe does not stop the window from closing.
  if (watched == watchedWindow_ && event->type() == QEvent::Close) reset();
  return QWidget::eventFilter(watched, event);
}

}  // namespace calverin::app
