/*
 * Lets the user give one value's placeholder a custom name or return it to the automatic one.
 * Every change, whether typing, a refused name or a signal from the model, ends in refresh(),
 * which recomputes the labels and enabled buttons from the field, the model and problemKind_. The
 * model decides whether a name is acceptable and throws when it is not. The sheet does not close
 * itself but calls the callback it was given.
 */
#include "Review/Views/RenamePlaceholderSheet.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/ViewPieces.h"

namespace calverin::app {

// The value is the key for lookups in the model, not the text shown; refresh() takes that from the
// value's group. The model is held by reference and must outlive the sheet.
RenamePlaceholderSheet::RenamePlaceholderSheet(ReviewModel& model, std::string value, std::function<void()> close,
                                               QWidget* parent)
    : QDialog(parent), model_(model), value_(std::move(value)), close_(std::move(close)) {
  setObjectName(QStringLiteral("renameSheet"));
  setWindowTitle(tr("Rename Placeholder"));
  setFixedWidth(380);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(10);
  column->setAlignment(Qt::AlignTop);
  // The sheet grows when a refusal is shown and never squeezes its controls.
  column->setSizeConstraint(QLayout::SetMinimumSize);

  auto* title = inkLabel(tr("Rename Placeholder"), DesignSystem::bodySemiboldFont(), DesignSystem::ink(), this);
  column->addWidget(title);
  current_ = secondaryLabel(QString(), this);
  current_->setObjectName(QStringLiteral("current"));
  column->addWidget(current_);

  auto* form = new QFormLayout;
  field_ = new QLineEdit(this);
  field_->setAccessibleName(tr("Name"));
  form->addRow(tr("Name"), field_);
  column->addLayout(form);

  preview_ = inkLabel(QString(), DesignSystem::monoSubheadlineFont(), DesignSystem::inkSecondary(), this);
  preview_->setObjectName(QStringLiteral("preview"));
  column->addWidget(preview_);
  problem_ = inkLabel(QString(), DesignSystem::calloutFont(), DesignSystem::danger(), this);
  problem_->setObjectName(QStringLiteral("problem"));
  column->addWidget(problem_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  automatic_ = new QPushButton(tr("Use the Automatic Name"), this);
  // Buttons in a dialog are auto-default, so a focused one would take over Return. Switching that
  // off leaves Return with "Rename".
  automatic_->setAutoDefault(false);
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setAutoDefault(false);
  rename_ = new QPushButton(tr("Rename"), this);
  rename_->setDefault(true);
  // Each button keeps its whole title inside the narrow sheet.
  for (QPushButton* button : {automatic_, cancel_, rename_}) {
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 20);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  buttons->addWidget(automatic_);
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  buttons->addWidget(rename_);
  column->addLayout(buttons);

  // The field starts with the value's custom name without its parentheses.
  if (const auto it = model_.placeholderNames().find(value_);
      it != model_.placeholderNames().end() && it->second.size() >= 2)
    field_->setText(QString::fromStdString(it->second.substr(1, it->second.size() - 2)));

  connect(field_, &QLineEdit::textChanged, this, [this] {
    // A refusal belongs to the text that was refused, so the first edit clears it.
    problemKind_.reset();
    refresh();
  });
  // Return in the field reaches the default button, "Rename", once.
  connect(rename_, &QPushButton::clicked, this, &RenamePlaceholderSheet::rename);
  connect(automatic_, &QPushButton::clicked, this, &RenamePlaceholderSheet::useAutomaticName);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (close_) close_();
  });
  // The phase or the names can change while the sheet is open, which affects the buttons and the
  // current name.
  connect(&model_, &ReviewModel::phaseChanged, this, &RenamePlaceholderSheet::refresh);
  connect(&model_, &ReviewModel::placeholderNamesChanged, this, &RenamePlaceholderSheet::refresh);
  refresh();
}

// " (anna) " and "anna" both give "(ANNA)"; an empty field gives "()". The length check keeps a
// lone parenthesis from being treated as a pair. This feeds the preview only: rename() passes on
// the text as typed.
QString RenamePlaceholderSheet::writtenForm(const QString& typed) {
  QString name = typed.trimmed();
  if (name.size() > 1 && name.startsWith(QLatin1Char('(')) && name.endsWith(QLatin1Char(')')))
    name = name.mid(1, name.size() - 2).trimmed();
  return QLatin1Char('(') + name.toUpper() + QLatin1Char(')');
}

QString RenamePlaceholderSheet::message(kit::PlaceholderName::Problem::Kind problem) {
  using Kind = kit::PlaceholderName::Problem::Kind;
  switch (problem) {
    case Kind::empty:
      return tr("Type a name.");
    case Kind::tooLong:
      return tr("A name has at most %1 characters.").arg(kit::PlaceholderName::maximumLength);
    case Kind::characters:
      return tr("Use letters A to Z, digits and hyphens, beginning with a letter.");
    case Kind::taken:
      // Leaves the switch for the return below, so the function returns a sentence for any value.
      break;
  }
  return tr("Another value in this document has this placeholder.");
}

void RenamePlaceholderSheet::rename() {
  // Checked again here, since the handler can be called in a phase where the button is disabled.
  if (model_.phase().kind != Phase::Kind::reviewing) return;
  try {
    model_.renamePlaceholder(value_, field_->text().toStdString());
  } catch (const kit::PlaceholderName::Problem& problem) {
    // The sheet stays open with the typed text in place, so the name can be corrected.
    problemKind_ = problem.kind();
    refresh();
    return;
  }
  if (close_) close_();
}

void RenamePlaceholderSheet::useAutomaticName() {
  // Without a custom name there is nothing to undo, so the sheet also stays open.
  if (model_.phase().kind != Phase::Kind::reviewing || !model_.placeholderNames().contains(value_)) return;
  model_.useAutomaticName(value_);
  if (close_) close_();
}

void RenamePlaceholderSheet::refresh() {
  const bool reviewing = model_.phase().kind == Phase::Kind::reviewing;
  // The value may have no group at the moment; the line is then hidden rather than left showing an
  // old name.
  if (const ValueGroup* group = model_.findValueGroup(value_)) {
    QString now;
    if (model_.handling(value_) == kit::Handling::pseudonymise)
      if (const auto label = model_.labelsNow().label(value_)) now = QString::fromStdString(*label);
    current_->setText(tr("For “%1”, now %2").arg(QString::fromStdString(group->label), now));
    current_->show();
  } else {
    current_->hide();
  }
  const QString form = writtenForm(field_->text());
  preview_->setText(form);
  preview_->setAccessibleName(tr("Will be written as %1").arg(form));
  problem_->setText(problemKind_ ? message(*problemKind_) : QString());
  // isVisibleTo() looks at the label's own state, even before the sheet is on screen, where
  // isVisible() would be false. This matters for the first refresh, which runs in the constructor.
  if (problem_->isVisibleTo(this) != problemKind_.has_value()) {
    problem_->setVisible(problemKind_.has_value());
  }
  // Outside the reviewing phase the field and all three buttons are off, Cancel included.
  field_->setEnabled(reviewing);
  automatic_->setEnabled(reviewing && model_.placeholderNames().contains(value_));
  cancel_->setEnabled(reviewing);
  rename_->setEnabled(reviewing);
}

}  // namespace calverin::app
