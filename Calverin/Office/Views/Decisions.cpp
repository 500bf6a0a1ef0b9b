/*
 * Builds the column of questions and buttons a user works through before one file is cleaned or
 * pseudonymised. build() draws it from the model's item: rows for the questions its inventory
 * asks, saved profiles, the action strip, notices and errors. ChoiceRow is the shared widget for a
 * question; it reports the clicked index and keeps no answer of its own beyond the checked
 * segment. Edits travel through state_.changeChoices() and runs through model_, so what is shown
 * here is a snapshot of the item taken when build() ran.
 */
#include "Office/Views/Decisions.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Wording/Localized.h"

namespace calverin::app {

using namespace office;
using duzadezi::CleanChoices;

// A question with one button per option. selection is the index to show as chosen, and -1 leaves
// the row unanswered. choose hears about user clicks and not about the setChecked() calls made
// while building, so creating a row does not write a choice back.
ChoiceRow::ChoiceRow(const QString& question, const QString& detail, const QStringList& options, int selection,
                     std::function<void(int)> choose, const QString& name, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
  setObjectName(name);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(text(question, DesignSystem::bodyMediumFont(), DesignSystem::ink(), this));
  layout->addWidget(text(detail, DesignSystem::calloutFont(), DesignSystem::inkTertiary(), this));
  // Long labels stand one under another, so nothing is cut off in a narrow column.
  const bool stacked = std::any_of(options.begin(), options.end(), [](const QString& o) { return o.size() > 14; });
  auto* segments = new QBoxLayout(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  segments->setSpacing(stacked ? 2 : 0);
  // Checking one segment clears the others, and a click on the checked one does not clear it, so
  // an answered row cannot go back to unanswered by hand.
  group_->setExclusive(true);
  for (int i = 0; i < options.size(); ++i) {
    auto* segment = new QPushButton(options[i], this);
    segment->setObjectName(name + QStringLiteral(":") + QString::number(i));
    segment->setCheckable(true);
    segment->setChecked(i == selection);
    // The question with the option, so the screen reader says what the segment answers.
    segment->setAccessibleName(question + QStringLiteral(": ") + options[i]);
    group_->addButton(segment, i);
    segments->addWidget(segment);
  }
  if (!stacked) segments->addStretch(1);
  layout->addLayout(segments);
  // choose and the option count are held by the lambda, because the constructor's arguments are
  // gone by the time a click arrives. Clicking the segment that is already checked calls choose
  // again with the same index.
  connect(group_, &QButtonGroup::idClicked, this, [choose = std::move(choose), count = options.size()](int i) {
    if (i >= 0 && i < count) choose(i);
  });
}

Decisions::Decisions(ReziModel& model, OfficeWindowState& state, ReziModel::Id id, Action action, QWidget* parent)
    : FilePane(model, std::move(id), QStringLiteral("decisions"), parent), state_(state), action_(action) {
  refresh();
}

// Asks the model for the formula impact when the choices differ from those last asked for. build()
// calls this at its end, so without the comparison a rebuild caused by the new impact could ask
// again and again. One set of choices is remembered: going from one set to another and back asks
// again.
void Decisions::refreshImpactIfNeeded() {
  const ReziModel::Item* item = model_.item(id_);
  if (!item || (impactAskedFor_ && *impactAskedFor_ == item->choices)) return;
  // Recorded before the call, so that a rebuild set off from inside refreshImpact() already finds
  // the choices marked as asked.
  impactAskedFor_ = item->choices;
  model_.refreshImpact(id_);
}

// Asks for a name and saves the file's choices under it. answer, when given, takes the place of
// exec(): it gets the finished dialog, may fill it in, and returns the dialog's result code.
void Decisions::nameProfile(std::function<int(QDialog&)> answer) {
  QDialog dialog(window());
  dialog.setObjectName(QStringLiteral("nameProfile"));
  dialog.setWindowTitle(words(QStringLiteral("Save as a profile")));
  dialog.setWindowModality(Qt::WindowModal);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(
      text(words(QStringLiteral("Save as a profile")), DesignSystem::titleFont(), DesignSystem::ink(), &dialog));
  layout->addWidget(
      text(words(QStringLiteral(
               "The choices below, including comments and the title, under a name you can pick for another "
               "file. Questions this file does not ask are saved as they stand. Saved for watch folders, the "
               "profile cleans Office files dropped into a watched folder with no one reviewing them, and each "
               "report says so.")),
           DesignSystem::calloutFont(), DesignSystem::inkSecondary(), &dialog));
  auto* name = new QLineEdit(&dialog);
  name->setObjectName(QStringLiteral("profileName"));
  name->setPlaceholderText(words(QStringLiteral("Name")));
  name->setAccessibleName(words(QStringLiteral("Name")));
  layout->addWidget(name);
  auto* buttons = new QDialogButtonBox(&dialog);
  auto* save = buttons->addButton(words(QStringLiteral("Save")), QDialogButtonBox::AcceptRole);
  auto* forWatch = buttons->addButton(words(QStringLiteral("Save for Watch Folders")), QDialogButtonBox::ActionRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  // Both save buttons end in Accepted, so this flag is what tells them apart. It can be captured
  // by reference because dialog and flag live in this function until the answer is in.
  bool watch = false;
  connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
  connect(forWatch, &QPushButton::clicked, &dialog, [&] {
    watch = true;
    dialog.accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  const int result = answer ? answer(dialog) : dialog.exec();
  if (result == QDialog::Accepted) state_.saveProfile(name->text().toStdString(), id_, watch);
}

// Lays out the pane from top to bottom in the numbered order. Nothing is built when the model has
// no such item or the item has no inventory, since the inventory decides which questions appear.
void Decisions::build() {
  const ReziModel::Item* item = model_.item(id_);
  if (!item || !item->inventory) return;
  const duzadezi::Inventory& inventory = *item->inventory;
  const CleanChoices choices = item->choices;
  column()->addWidget(new SectionLabel(words(QStringLiteral("Before export")), std::nullopt, false, this));
  auto* body = indented(12);

  // Captured by value in the rows' callbacks, which run after build() has returned. It hands
  // state_ an edit to run rather than a finished set of choices, so a click on a single question
  // changes one field and does not write back the copy taken above.
  const auto change = [this](const char* actionName, std::function<void(CleanChoices&)> edit) {
    state_.changeChoices(id_, actionName, edit);
  };

  // 1. Starting point.
  body->addWidget(new ChoiceRow(
      words(QStringLiteral("Start from")), words(startingPointDetail(choices)),
      {words(QStringLiteral("Remove all hidden content")),
       words(QStringLiteral("Remove hidden content, keep comments"))},
      startingPointSelection(choices).value_or(-1),
      [change](int option) {
        // Unlike the rows below, this replaces the whole set; the current choices are passed in
        // for startingPoint() to work from. When startingPointSelection() finds no match and comes
        // back empty, the -1 leaves both segments unchecked.
        change("Starting Point Choice", [option](CleanChoices& c) { c = startingPoint(option, c); });
      },
      QStringLiteral("startFrom"), this));

  addProfilesRow(body);

  // 3. The questions the file asks.
  const auto asks = [&](duzadezi::Choice choice) {
    // A question the file does not ask gets no row, and its value in the choices stays as it is.
    return std::find(inventory.required.begin(), inventory.required.end(), choice) != inventory.required.end();
  };
  using TC = CleanChoices::TrackedChanges;
  using HS = CleanChoices::HiddenSheets;
  using HC = CleanChoices::HiddenCells;
  using IV = CleanChoices::Invisible;
  if (asks(duzadezi::Choice::trackedChanges)) {
    // Unset gives -1, acceptAll 0 and rejectAll 1. The numbers follow the order of the labels, and
    // the callback reads them back the same way, so the three must change together.
    const int at = !choices.trackedChanges ? -1 : *choices.trackedChanges == TC::acceptAll ? 0 : 1;
    body->addWidget(new ChoiceRow(
        words(QStringLiteral("Tracked changes")), say(trackedChangesDetail(inventory)),
        {words(QStringLiteral("Accept all")), words(QStringLiteral("Reject all"))}, at,
        [change](int i) {
          change("Tracked Changes Choice",
                 [i](CleanChoices& c) { c.trackedChanges = i == 0 ? TC::acceptAll : TC::rejectAll; });
        },
        QStringLiteral("trackedChanges"), this));
  }
  if (asks(duzadezi::Choice::hiddenSheets)) {
    const int at = !choices.hiddenSheets ? -1 : *choices.hiddenSheets == HS::remove ? 0 : 1;
    body->addWidget(new ChoiceRow(
        words(QStringLiteral("Hidden sheets")), words(QStringLiteral("Formulas that read them become their values.")),
        {words(QStringLiteral("Remove")), words(QStringLiteral("Keep"))}, at,
        [change](int i) {
          change("Hidden Sheets Choice", [i](CleanChoices& c) { c.hiddenSheets = i == 0 ? HS::remove : HS::keep; });
        },
        QStringLiteral("hiddenSheets"), this));
  }
  if (asks(duzadezi::Choice::hiddenRowsAndColumns)) {
    // Here the enumerator value itself is the segment index, so CleanChoices::HiddenCells must
    // keep the order of the labels: Clear 0, Unhide 1, Keep 2. Reordering either side would store
    // a different choice from the one clicked, with no compile error.
    const int at = !choices.hiddenRowsAndColumns ? -1 : static_cast<int>(*choices.hiddenRowsAndColumns);
    body->addWidget(new ChoiceRow(
        words(QStringLiteral("Hidden rows and columns")),
        words(QStringLiteral("Clearing empties the cells; nothing moves.")),
        {words(QStringLiteral("Clear")), words(QStringLiteral("Unhide")), words(QStringLiteral("Keep"))}, at,
        [change](int i) {
          change("Hidden Rows and Columns Choice",
                 [i](CleanChoices& c) { c.hiddenRowsAndColumns = static_cast<HC>(i); });
        },
        QStringLiteral("hiddenRowsAndColumns"), this));
  }
  if (asks(duzadezi::Choice::invisibleContent)) {
    const int at = !choices.invisibleContent ? -1 : *choices.invisibleContent == IV::remove ? 0 : 1;
    body->addWidget(new ChoiceRow(
        words(QStringLiteral("Invisible content")),
        words(QStringLiteral("Text coloured like its background or too small to read, values hidden by a cell format, "
                             "headers never shown.")),
        {words(QStringLiteral("Remove")), words(QStringLiteral("Keep"))}, at,
        [change](int i) {
          change("Invisible Content Choice",
                 [i](CleanChoices& c) { c.invisibleContent = i == 0 ? IV::remove : IV::keep; });
        },
        QStringLiteral("invisibleContent"), this));
  }
  // 4-5. Comments and the title.
  if (showsCommentsRow(inventory)) {
    // keepComments is a plain yes or no with no unset state, so this row and the title row below
    // start with an answer: false selects Remove.
    body->addWidget(new ChoiceRow(
        words(QStringLiteral("Comments")),
        words(QStringLiteral("Kept comments name each author Author 1, Author 2…, without dates.")),
        {words(QStringLiteral("Remove")), words(QStringLiteral("Keep, authors anonymised"))},
        choices.keepComments ? 1 : 0,
        [change](int i) { change("Comments Choice", [i](CleanChoices& c) { c.keepComments = i == 1; }); },
        QStringLiteral("comments"), this));
  }
  body->addWidget(new ChoiceRow(
      words(QStringLiteral("Document title")), words(QStringLiteral("Removed unless you choose to keep it.")),
      {words(QStringLiteral("Remove")), words(QStringLiteral("Keep"))}, choices.keepTitle ? 1 : 0,
      [change](int i) { change("Document Title Choice", [i](CleanChoices& c) { c.keepTitle = i == 1; }); },
      QStringLiteral("documentTitle"), this));

  // 6-7. Macros and formulas.
  if (inventory.macroEnabled) {
    body->addWidget(
        new Notice(say({QStringLiteral("This file has macros. It will be written as a .%@ file, without them."),
                        {macroExtension(inventory.format)},
                        {}}),
                   DesignSystem::warning(), this));
  }
  // The block is left out both when there is no impact result and when the result lists no
  // formulas.
  if (item->impact && !item->impact->empty()) {
    body->addWidget(text(say({QStringLiteral("Formulas that will hold their values (%lld)"),
                              {static_cast<long long>(item->impact->size())},
                              {}}),
                         DesignSystem::subheadlineSemiboldFont(), DesignSystem::inkSecondary(), this));
    auto* cells =
        text(formulaList(*item->impact, true), DesignSystem::monoSubheadlineFont(), DesignSystem::inkSecondary(), this);
    cells->setObjectName(QStringLiteral("formulaCells"));
    body->addWidget(cells);
    body->addWidget(
        text(words(QStringLiteral("They read something that is being removed. Their current values stay; they "
                                  "will no longer recalculate.")),
             DesignSystem::calloutFont(), DesignSystem::inkTertiary(), this));
  }

  const bool pseudonymize = action_ == Action::pseudonymize;
  addActionStrip(body, *item);

  // 9. Pseudonymise notices.
  if (pseudonymize) {
    // copiedText() is compared with this file's id, so the notice stays off the panes of other
    // files.
    if (model_.copiedText() == id_) {
      body->addWidget(
          new Notice(words(QStringLiteral("Copied. Paste it where you need it.")), DesignSystem::success(), this));
    }
    body->addWidget(text(Localized::safety(QStringLiteral("pseudonymizedNotice"),
                                           QStringLiteral("Pseudonymised, not anonymous. Surrounding details can still "
                                                          "identify people, and under GDPR pseudonymised data is still "
                                                          "personal data.")),
                         DesignSystem::calloutFont(), DesignSystem::inkTertiary(), this));
  }
  // 10. The last run's error.
  if (item->exportError) {
    auto* error = new Notice(QString::fromStdString(*item->exportError), DesignSystem::danger(), this);
    error->setObjectName(QStringLiteral("exportError"));
    body->addWidget(error);
  }
  // Has to stay last: item points into the model, and the request may change the model, so nothing
  // after this should use it.
  refreshImpactIfNeeded();
}

// The saved profiles of cleaning choices: apply, save, delete.
void Decisions::addProfilesRow(QVBoxLayout* body) {
  auto* profilesRow = new QHBoxLayout;
  profilesRow->setSpacing(8);
  auto* profiles = new QToolButton(this);
  profiles->setObjectName(QStringLiteral("savedProfiles"));
  profiles->setText(words(QStringLiteral("Saved Profiles")));
  profiles->setAccessibleName(words(QStringLiteral("Saved Profiles")));
  profiles->setToolTip(words(QStringLiteral("The choices below, saved under a name for the next file like this one.")));
  profiles->setPopupMode(QToolButton::InstantPopup);
  setCompact(profiles);
  auto* menu = new QMenu(profiles);
  // The name is copied into the callback, since the list it comes from may change before the menu
  // is used.
  for (const std::string& name : state_.profiles()) {
    menu->addAction(QString::fromStdString(name), this, [this, name] { state_.applyProfile(name, id_); });
  }
  if (!state_.profiles().empty()) menu->addSeparator();
  menu->addAction(words(QStringLiteral("Save These Choices as a Profile…")), this, [this] { nameProfile(); });
  if (!state_.profiles().empty()) {
    QMenu* remove = menu->addMenu(words(QStringLiteral("Delete")));
    for (const std::string& name : state_.profiles()) {
      remove->addAction(QString::fromStdString(name), this, [this, name] { state_.deleteProfile(name); });
    }
  }
  profiles->setMenu(menu);
  profilesRow->addWidget(profiles);
  profilesRow->addStretch(1);
  body->addLayout(profilesRow);
  if (const auto& problem = state_.profileProblem()) {
    body->addWidget(new Notice(QString::fromStdString(*problem), DesignSystem::danger(), this));
  }
}

// The action strip: run and verify, stop, and for pseudonymising, copy the text.
void Decisions::addActionStrip(QVBoxLayout* body, const ReziModel::Item& item) {
  auto* strip = new QHBoxLayout;
  strip->setSpacing(12);
  const bool pseudonymize = action_ == Action::pseudonymize;
  const QString title =
      pseudonymize ? (item.working ? QStringLiteral("Pseudonymising…") : QStringLiteral("Pseudonymise and Verify…"))
                   : (item.working ? QStringLiteral("Cleaning…") : QStringLiteral("Clean and Verify…"));
  auto* run = button(words(title), QStringLiteral("run"), this);
  run->setDefault(true);
  // Evaluated when the strip is built, like the other button states in it, so a change in the
  // model shows after the next build.
  run->setEnabled(model_.canRun(id_, pseudonymize ? ReziModel::Mode::pseudonymize : ReziModel::Mode::clean));
  connect(run, &QPushButton::clicked, this, [this, pseudonymize] {
    if (pseudonymize)
      model_.pseudonymizeAndVerify(id_, false, std::nullopt);
    else
      model_.cleanAndVerify(id_, false, std::nullopt);
  });
  strip->addWidget(run);
  if (model_.isStoppable(id_)) {
    auto* stop = button(words(QStringLiteral("Stop")), QStringLiteral("stop"), this);
    stop->setToolTip(words(QStringLiteral("Stop the export. Nothing is written.")));
    connect(stop, &QPushButton::clicked, this, [this] { model_.stop(id_); });
    strip->addWidget(stop);
  }
  const auto open = item.openQuestions().size();
  if (pseudonymize) {
    auto* copy = button(words(QStringLiteral("Copy Text")), QStringLiteral("copyText"), this);
    copy->setToolTip(words(
        QStringLiteral("The pseudonymised text on the clipboard, for pasting into an AI tool. No file is written.")));
    // Copying needs no open questions and something in the mapping: two open questions turn the
    // button off, and so does an empty entity list with none open.
    copy->setEnabled(open == 0 && !model_.mapping().entities.empty());
    connect(copy, &QPushButton::clicked, this, [this] { model_.copyText(id_); });
    strip->addWidget(copy);
  }
  strip->addStretch(1);
  body->addLayout(strip);
  if (const auto line = openQuestionsLine(open)) {
    auto* label = text(say(*line), DesignSystem::calloutFont(), DesignSystem::inkTertiary(), this);
    label->setObjectName(QStringLiteral("openQuestions"));
    body->addWidget(label);
  }
}

}  // namespace calverin::app
