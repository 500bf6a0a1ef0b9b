/*
 * Builds two window-modal dialogs that take page numbers as typed text and hand that text,
 * unparsed, to the shared ReviewWindowState. The state does the marking or the jump; the dialogs
 * keep no result of their own. Cancel does not close a dialog directly but clears the state's
 * current sheet, so the state stays the record of which sheet is up. Both dialogs hold the state
 * by reference, so it must outlive them.
 */
#include "Review/Views/ReviewSheets.h"

#include "Common/Model/Plural.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Wording/PackageText.h"
#include "Review/Model/Window/PageNavigation.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace calverin::app {

MarkPagesSheet::MarkPagesSheet(ReviewWindowState& state, QWidget* parent) : QDialog(parent), state_(state) {
  setObjectName(QStringLiteral("markPagesSheet"));
  setWindowTitle(tr("Redact whole pages"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(420);
  ReviewModel* model = state.model();
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(tr("Redact whole pages"), this);
  auto* form = new QFormLayout(group);
  field_ = new QLineEdit(group);
  field_->setAccessibleName(tr("Pages"));
  // currentIndex() counts from 0 and the field from 1, so index 4 shows as 5. It is a placeholder:
  // an untouched field still reads as empty text.
  field_->setPlaceholderText(QString::number(model->currentIndex() + 1));
  form->addRow(tr("Pages"), field_);
  layout->addWidget(group);
  footer_ =
      new QLabel(Plural::format(tr("Type pages and ranges, such as 4–9, 12. This document has {0, plural, one {# page} "
                                   "other {# pages}}. A withheld page keeps its Bates number."),
                                {static_cast<long long>(model->units().size())}),
                 this);
  footer_->setWordWrap(true);
  footer_->setFont(DesignSystem::font(DesignSystem::calloutFont()));
  layout->addWidget(footer_);
  problem_ = inkLabel(QString(), DesignSystem::calloutFont(), DesignSystem::danger(), this);
  problem_->setObjectName(QStringLiteral("problem"));
  // Hidden until redact() has a message, so the empty label takes no room in the layout.
  problem_->hide();
  layout->addWidget(problem_);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
  auto* redactButton = buttons->addButton(tr("Redact Pages"), QDialogButtonBox::AcceptRole);
  redactButton->setDefault(true);
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { state_.setSheet(std::nullopt); });
  connect(buttons, &QDialogButtonBox::accepted, this, &MarkPagesSheet::redact);
  connect(field_, &QLineEdit::returnPressed, this, &MarkPagesSheet::redact);
  layout->addWidget(buttons);
}

void MarkPagesSheet::redact() {
  // The callback turns the English problem text into the wording shown here. A returned value is
  // that wording; without one there is nothing to report and the label is left as it was.
  const auto problem = state_.markTypedPages(
      field_->text(), [](const QString& english) { return PackageText::pageRangeProblem(english); });
  if (problem) {
    problem_->setText(*problem);
    problem_->show();
  }
}

GoToPageSheet::GoToPageSheet(ReviewWindowState& state, QWidget* parent) : QDialog(parent), state_(state) {
  setObjectName(QStringLiteral("goToPageSheet"));
  setWindowTitle(tr("Go to Page"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(300);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  field_ = new QLineEdit(this);
  field_->setAccessibleName(tr("Page"));
  field_->setPlaceholderText(QStringLiteral("1–%1").arg(static_cast<qlonglong>(state.model()->units().size())));
  form->addRow(tr("Page"), field_);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
  go_ = buttons->addButton(tr("Go"), QDialogButtonBox::AcceptRole);
  go_->setDefault(true);
  // The field starts empty and textChanged has not fired yet, so the button has to be switched off
  // by hand.
  go_->setEnabled(false);
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { state_.setSheet(std::nullopt); });
  connect(buttons, &QDialogButtonBox::accepted, this, &GoToPageSheet::go);
  connect(field_, &QLineEdit::returnPressed, this, &GoToPageSheet::go);
  // The page count is read at each change rather than captured. The button follows whether
  // sheetTarget() finds a page in the text.
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
    go_->setEnabled(
        PageNavigation::sheetTarget(text, static_cast<std::int64_t>(state_.model()->units().size())).has_value());
  });
  layout->addWidget(buttons);
}

void GoToPageSheet::go() { state_.goToSheetPage(field_->text()); }

}  // namespace calverin::app
