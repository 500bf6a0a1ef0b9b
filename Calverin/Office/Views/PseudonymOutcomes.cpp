/*
 * Shows what pseudonymising a file led to, and what a restore put back. PseudonymOutcomeView looks
 * its outcome up in the model by id on each build, and continues below the verification block it
 * inherits with the replacement count, the output actions and the report. RestoredFile is built
 * once from the outcome it is given: it places a RestoreNotes on top and then says either why
 * nothing was written or where the copy is. In both outcomes a missing url means that no file was
 * delivered.
 */
#include "Office/Views/PseudonymOutcomes.h"

#include <QHBoxLayout>

#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Wording/Localized.h"
#include "Office/Views/OfficeWording.h"
#include "Office/Views/OutcomeView.h"

namespace calverin::app {

using namespace office;

namespace {

// The new layout belongs to outer once added. Callers still give their widgets a parent
// themselves.
QVBoxLayout* indentedColumn(QVBoxLayout* outer, int spacing) {
  auto* inner = new QVBoxLayout;
  inner->setContentsMargins(16, 4, 16, 4);
  inner->setSpacing(spacing);
  outer->addLayout(inner);
  return inner;
}

// Keeps a widget at its natural width at the start of the row; added straight to a column it could
// be stretched across it.
QHBoxLayout* leading(QWidget* widget) {
  auto* row = new QHBoxLayout;
  row->addWidget(widget);
  row->addStretch(1);
  return row;
}

}  // namespace

// refresh() is called in this constructor's body because virtual calls reach this class's build()
// only from here on, not while the base classes are being constructed.
PseudonymOutcomeView::PseudonymOutcomeView(ReziModel& model, ReziModel::Id id, QWidget* parent)
    : VerifiedFilePane(model, std::move(id), QStringLiteral("pseudonymOutcome"), parent) {
  refresh();
}

void PseudonymOutcomeView::build() {
  const auto found = model_.pseudonymOutcomes().find(id_);
  // With no outcome for this id the pane stays empty.
  if (found == model_.pseudonymOutcomes().end()) return;
  const auto& outcome = found->second;
  auto* body =
      addVerification(say(pseudonymHeadline(outcome.verification, outcome.url.has_value())), outcome.verification);
  const QString notice = Localized::safety(QStringLiteral("pseudonymizedNotice"),
                                           QStringLiteral("Pseudonymised, not anonymous. Surrounding details can still "
                                                          "identify people, and under GDPR pseudonymised data is still "
                                                          "personal data."));
  // The plural form is chosen by argument 0 and the notice follows as argument 1: a count of 1
  // gives "1 replacement. Pseudonymised, not anonymous. …", a count of 3 "3 replacements. …".
  auto* replacements = text(say({QStringLiteral("{0, plural, one {# replacement.} other {# replacements.}} {1}"),
                                 {static_cast<long long>(outcome.replacements), notice},
                                 {}}),
                            DesignSystem::calloutFont(), DesignSystem::inkTertiary(), this);
  replacements->setObjectName(QStringLiteral("replacements"));
  body->addWidget(replacements);
  // The callback captures only the pane and reads id_ when it runs, so it does not depend on the
  // outcome reference above still being valid. It runs the model's pseudonymise step again for the
  // same file, with the flag set and the current export folder.
  addOutputActions(body, outcome.url, [this] { model_.pseudonymizeAndVerify(id_, true, model_.exportFolder()); });
  column()->addWidget(
      new ReportSummary(outcome.report, outcome.url ? std::optional(fileName(*outcome.url)) : std::nullopt, this));
}

// The wording, the tint and the choice of notes come from restoreNotes(); this widget only turns
// each one into a Notice, in the order given. They share one object name, so a lookup by name
// finds them as a group.
RestoreNotes::RestoreNotes(std::int64_t exact, const std::vector<std::string>& tolerant,
                           const std::vector<std::string>& unknown, std::int64_t realValuesAlreadyPresent,
                           const QString& title, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("restoreNotes"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new SectionLabel(title, std::nullopt, false, this));
  auto* body = indentedColumn(layout, 8);
  for (const Note& note : restoreNotes(exact, tolerant, unknown, realValuesAlreadyPresent)) {
    auto* shown = new Notice(say(note.text), tintToken(note.tint), this);
    shown->setObjectName(QStringLiteral("note"));
    body->addWidget(shown);
  }
}

RestoredFile::RestoredFile(const duzadezi::Export::RestoreOutcome& outcome, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("restoredFile"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The count of real values already present is passed as 0 for a file.
  layout->addWidget(new RestoreNotes(outcome.exact, outcome.tolerant, outcome.unknown, 0,
                                     words(QStringLiteral("Restored file")), this));
  auto* body = indentedColumn(layout, 8);
  if (!outcome.url) {
    body->addWidget(
        new Notice(words(QStringLiteral("Not written: the restored copy still held a placeholder of the project, "
                                        "or was not sound.")),
                   DesignSystem::danger(), this));
    // Lists only the checks that failed, below the general reason, so the user sees what held the
    // copy back.
    for (const auto& check : outcome.verification.failures()) body->addWidget(new CheckRow(check, this));
  } else {
    body->addWidget(new Notice(say({QStringLiteral("Written as %@. %@ was not changed."),
                                    {fileName(*outcome.url), fileName(outcome.input)},
                                    {}}),
                               DesignSystem::success(), this));
    auto* show = button(words(QStringLiteral("Show in Folder")), QStringLiteral("showRestored"), this);
    // The path is copied into the callback because outcome is a reference that may be gone when
    // the button is clicked.
    connect(show, &QPushButton::clicked, this, [url = *outcome.url] { revealInFolder(url); });
    body->addLayout(leading(show));
  }
}

}  // namespace calverin::app
