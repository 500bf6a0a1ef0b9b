/*
 * Edits the redaction rules of one document and saves them into profiles. The tab holds no copy of
 * the rules: each section is built from the model, and edits go to it through RulesTabRules. A
 * change reported by the model's feed or the profile store leads to rebuild, which replaces every
 * section, at once when the tab is visible and otherwise when it is next shown. Whatever must
 * outlast that, such as half-typed text, the requester's names and the last save result, lives in
 * members of RulesTab. The save methods call ProfileSave and hand the outcome to take, which
 * stores it and rebuilds.
 */
#include "Review/Views/Workbench/RulesTab.h"

#include <QScrollArea>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "Common/Views/Design/ViewPieces.h"
#include "Profiles/Model/ProfileStore.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Model/Workbench/ProfileSave.h"
#include "Review/Views/Commands/MenuFill.h"
#include "Review/Views/Workbench/FitLayout.h"
#include "Review/Views/Workbench/WorkbenchPieces.h"

namespace calverin::app {

namespace {

// A profile's name as a menu title: no mnemonic from "&", no column break from a tab.
QString menuTitle(QString text) {
  // The title "A & B" becomes "A && B", which the menu draws as "A & B".
  text.remove(QLatin1Char('\t'));
  return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QLabel* caption(const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, DesignSystem::calloutFont(), DesignSystem::inkTertiary(), true, parent);
  return label;
}

// Adding inner to the layout makes box its parent, so whatever parent inner was created with no
// longer matters.
QWidget* padded(QWidget* inner, int horizontal, int top, int bottom, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(horizontal, top, horizontal, bottom);
  layout->addWidget(inner);
  return box;
}

}  // namespace

// Only asks for the name and saves nothing itself: the caller waits for finished and reads
// nameField(). The texts use RulesTab::tr, so their translations belong to the RulesTab context.
ProfileNameDialog::ProfileNameDialog(const QString& proposed, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("profileNameDialog"));
  setWindowTitle(RulesTab::tr("Save as a new profile"));
  setWindowModality(Qt::WindowModal);
  auto* column = new QVBoxLayout(this);
  auto* title = plainLabel(RulesTab::tr("Save as a new profile"), DesignSystem::bodySemiboldFont(), DesignSystem::ink(),
                           true, this);
  column->addWidget(title);
  column->addWidget(
      secondaryLabel(RulesTab::tr("The new profile has this document's profile settings and these rules."), this));
  name_ = new QLineEdit(proposed, this);
  name_->setObjectName(QStringLiteral("profileName"));
  name_->setAccessibleName(RulesTab::tr("Name"));
  name_->setPlaceholderText(RulesTab::tr("Name"));
  column->addWidget(name_);
  auto* buttons = new QDialogButtonBox(this);
  save_ = buttons->addButton(RulesTab::tr("Save"), QDialogButtonBox::AcceptRole);
  // Return in the name field presses the default button, so the dialog can be accepted from the
  // keyboard.
  save_->setDefault(true);
  buttons->addButton(RulesTab::tr("Cancel"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
}

RulesTab::RulesTab(ReviewModel& model, ProfileStore* profiles, QWidget* parent)
    : QWidget(parent), model_(model), profiles_(profiles) {
  setObjectName(QStringLiteral("rulesTab"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The column's own width rules; a long profile name never widens it.
  outer->setSizeConstraint(QLayout::SetNoConstraint);
  // Ignored makes the parent layout disregard this widget's width hint.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  content_ = new QWidget;
  column_ = new QVBoxLayout(content_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  // The scrolling column takes the tab's width; a long label is cut off rather than pushing the
  // fields and their buttons out of sight.
  column_->setSizeConstraint(QLayout::SetNoConstraint);
  content_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* scrolling = new ScrollColumn(content_, isStaticRender(parent), this);
  // The scroll area takes the keyboard: a screen reader names it.
  if (auto* area = scrolling->findChild<QScrollArea*>()) area->setAccessibleName(tr("Rules"));
  outer->addWidget(scrolling);
  feed_ = new ChangeFeed(model_, this);
  // A hidden tab only notes that it is out of date, so a run of changes costs one rebuild, done by
  // showEvent. A visible tab rebuilds for each signal.
  const auto changed = [this] {
    dirty_ = true;
    if (isVisible()) rebuild();
  };
  connect(feed_, &ChangeFeed::changed, this, changed);
  // The store is optional. Without it there is nothing to watch, and the save methods return
  // early.
  if (profiles_) {
    connect(profiles_, &ProfileStore::profilesChanged, this, changed);
    connect(profiles_, &ProfileStore::managedChanged, this, changed);
  }
  // Fills the tab before it is first shown and clears dirty_, so the first show does not build it
  // again unless something changed in between.
  rebuild();
}

void RulesTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (dirty_) rebuild();
}

// Throws away all sections and builds them anew, so no pointer to a widget inside content_ may be
// kept across a call. New state that the user can type or see must go into a member and be read
// back by its section.
void RulesTab::rebuild() {
  dirty_ = false;
  // Keyboard focus survives the rebuild: the field or button with the same name gets it back.
  QString focused;
  // Focus is remembered as an object name because the widget itself is about to go. A widget
  // without a name yields an empty string, and focus is then not restored, so a new field or
  // button needs a name that stays the same between rebuilds.
  if (QWidget* f = focusWidget(); f && content_->isAncestorOf(f)) focused = f->objectName();
  clearLayout(column_);
  if (RulesTabRules::showsRequesterSection(model_)) column_->addWidget(padded(requesterSection(), 16, 0, 12, content_));
  column_->addWidget(new SectionLabel(tr("Categories in this document"), std::nullopt, false, content_));
  column_->addWidget(padded(categoryTable(), 16, 0, 0, content_));
  column_->addWidget(termSection(false));
  column_->addWidget(termSection(true));
  column_->addWidget(new SectionLabel(tr("Keep these rules"), std::nullopt, false, content_));
  column_->addWidget(saveSection());
  column_->addStretch(1);
  if (!focused.isEmpty())
    // The newest of that name: the old one waits for deletion.
    if (const auto same = content_->findChildren<QWidget*>(focused); !same.isEmpty())
      same.last()->setFocus(Qt::OtherFocusReason);
}

// Built only when showsRequesterSection allows it. requester_ holds the text being typed, while
// requesterNames_ is filled in here and later passed to every ProfileSave call that checks or
// saves.
QWidget* RulesTab::requesterSection() {
  auto* box = new QWidget(content_);
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(4);
  stack->addWidget(new SectionLabel(tr("Whose request is this?"), std::nullopt, true, box));
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  // Starting from requester_ keeps a half-typed name when a change elsewhere rebuilds the tab.
  auto* field = new QLineEdit(requester_, box);
  field->setObjectName(QStringLiteral("requesterName"));
  field->setPlaceholderText(tr("The requester's name, as it is written"));
  field->setAccessibleName(tr("The requester's name, as it is written"));
  auto* keep = new QPushButton(tr("Keep Visible"), box);
  keep->setObjectName(QStringLiteral("keepVisible"));
  keep->setEnabled(RulesTabRules::canKeepVisible(model_, requester_));
  // If this call sets off a rebuild, field is already the replaced one, but it still exists until
  // its delayed deletion, so setText remains valid. The new field takes its text from requester_
  // on its own.
  const auto run = [this, field] {
    RulesTabRules::keepRequesterVisible(model_, requester_, requesterNames_);
    field->setText(requester_);
  };
  // textEdited fires for typing but not for setText, so the handler above does not come back
  // through here.
  connect(field, &QLineEdit::textEdited, this, [this, keep](const QString& text) {
    requester_ = text;
    keep->setEnabled(RulesTabRules::canKeepVisible(model_, requester_));
  });
  // Return reaches the field even while the button is disabled, so the condition is checked again.
  connect(field, &QLineEdit::returnPressed, this, [this, run] {
    if (RulesTabRules::canKeepVisible(model_, requester_)) run();
  });
  connect(keep, &QPushButton::clicked, this, run);
  row->addWidget(field, 1);
  row->addWidget(keep);
  stack->addLayout(row);
  stack->addWidget(
      caption(tr("Their name stays visible; everyone else's is redacted. Add each way it is written, such as "
                 "J. Smith and John Smith. It goes under Never redact, and never into the evidence."),
              box));
  return box;
}

// Lays out one grid row per category, with the headers in row 0 and categories from row 1. Columns
// 0 to 2 are name, count and rule; column 3 is used only by rows that have a note on what stays
// visible.
QWidget* RulesTab::categoryTable() {
  const auto rows = RulesTabRules::categoryRows(model_);
  auto* box = new QWidget(content_);
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(0, 0, 0, 0);
  // The headers and the grid are still added below the note when there are no rows.
  if (rows.empty()) stack->addWidget(new EmptyNote(RulesTabRules::nothingFoundNote(), box));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(4);
  const QStringList headers{tr("Category"), tr("Found"), tr("Rule")};
  for (int c = 0; c < headers.size(); ++c) {
    auto* h = plainLabel(headers[c], DesignSystem::subheadlineSemiboldFont(), DesignSystem::inkTertiary(), false, box);
    grid->addWidget(h, 0, c, c == 1 ? Qt::AlignRight : Qt::AlignLeft);
  }
  const bool small = DesignSystem::textSizeStep() < 1;
  int r = 1;
  for (const auto& row : rows) {
    auto* name = plainLabel(row.name, DesignSystem::bodyFont(), DesignSystem::ink(), true, box);
    // Limits a wrapped name to two lines plus 2 pixels: with a line spacing of 17 the label is at
    // most 36 high.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
    grid->addWidget(name, r, 0, Qt::AlignLeft);
    auto* count =
        plainLabel(QString::number(row.count), DesignSystem::calloutFont(), DesignSystem::inkTertiary(), false, box);
    grid->addWidget(count, r, 1, Qt::AlignRight);
    auto* menu = new QComboBox(box);
    // The category's raw value makes the name unique to its row, so after a choice rebuilds the
    // table, focus returns to the same category's menu.
    menu->setObjectName(QStringLiteral("rule-") + QString::fromUtf8(detect::rawValue(row.category).data()));
    menu->setAccessibleName(row.name);
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    if (small) menu->setFont(DesignSystem::font(DesignSystem::subheadlineFont()));
    // Each item carries its action as data, so an item's position and the action's numeric value
    // need not match. Both the selection below and the handler go through that data and never
    // through the position alone.
    for (const auto action : RulesTabRules::menuOrder())
      menu->addItem(RulesTabRules::title(action), static_cast<int>(action));
    menu->setCurrentIndex(menu->findData(static_cast<int>(row.action)));
    // row refers into a local list that is gone when the user chooses, so the handler needs its
    // own copy.
    const PIICategory category = row.category;
    // The pointer becomes null when the model is destroyed, and a late choice then does nothing.
    QPointer<ReviewModel> model(&model_);
    // activated fires only when the user picks an item. Setting the index from code, as above,
    // therefore never writes a rule back to the model.
    connect(menu, &QComboBox::activated, this, [model, menu, category](int index) {
      if (model)
        RulesTabRules::chooseAction(*model, category,
                                    static_cast<RulesTabRules::Action>(menu->itemData(index).toInt()));
    });
    grid->addWidget(menu, r, 2, Qt::AlignLeft);
    if (row.visible) {
      auto* visible = plainLabel(*row.visible, DesignSystem::calloutFont(),
                                 row.visibleWarns ? DesignSystem::warning() : DesignSystem::inkSecondary(), false, box);
      grid->addWidget(visible, r, 3, Qt::AlignLeft);
    }
    ++r;
  }
  // Column 4 holds no widget and takes the spare width, which keeps the other columns together on
  // the left.
  grid->setColumnStretch(4, 1);
  stack->addLayout(grid);
  return box;
}

// Builds either list; never selects the model's terms, the draft text, the object names and the
// wording together. Each use of the flag has to pick the same side, or text typed in one list
// would end up in the other.
QWidget* RulesTab::termSection(bool never) {
  const auto& terms = never ? model_.rules().neverRedact : model_.rules().alwaysRedact;
  QString& text = never ? newNever_ : newAlways_;
  auto* box = new QWidget(content_);
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->addWidget(new SectionLabel(never ? tr("Never redact") : tr("Always redact"),
                                    QString::number(static_cast<qlonglong>(terms.size())), false, box));
  auto* list = new QWidget(box);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(16, 0, 16, 0);
  rows->setSpacing(4);
  // terms is a reference to the model's own list, so it is only read while building, and nothing
  // here edits the model before a click.
  for (const auto& term : terms) {
    auto* row = new QHBoxLayout;
    const QString shown = QString::fromStdString(term);
    auto* label = plainLabel(shown, DesignSystem::bodyFont(), DesignSystem::ink(), false, list);
    // With its width hint ignored and a stretch of 1, a long term is cut off instead of pushing
    // the remove button out of view.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* remove = new QToolButton(list);
    remove->setAutoRaise(true);
    remove->setText(QStringLiteral("−"));
    remove->setToolTip(tr("Remove “%1”").arg(shown));
    remove->setAccessibleName(tr("Remove %1").arg(shown));
    QPointer<ReviewModel> model(&model_);
    // The term is captured by value: the string in the model's list may be gone by the time of the
    // click, and it is the one being removed.
    connect(remove, &QToolButton::clicked, this, [model, term, never] {
      if (model) RulesTabRules::removeTerm(*model, term, never);
    });
    row->addWidget(label, 1);
    row->addWidget(remove);
    rows->addLayout(row);
  }
  auto* addRow = new QHBoxLayout;
  auto* field = new QLineEdit(text, list);
  field->setObjectName(never ? QStringLiteral("newNever") : QStringLiteral("newAlways"));
  field->setPlaceholderText(never ? tr("Such as your organisation's name") : tr("Add a name or phrase"));
  field->setAccessibleName(field->placeholderText());
  auto* add = new QPushButton(tr("Add"), list);
  add->setObjectName(never ? QStringLiteral("addNever") : QStringLiteral("addAlways"));
  // Judged from the remembered draft, so after a rebuild the button matches the text that the
  // field gets back.
  add->setEnabled(RulesTabRules::canAdd(model_, text));
  connect(field, &QLineEdit::textEdited, this, [this, add, never](const QString& typed) {
    (never ? newNever_ : newAlways_) = typed;
    add->setEnabled(RulesTabRules::canAdd(model_, typed));
  });
  // Return and the Add button share this handler. The draft is handed to addTerm and the field
  // then shows whatever addTerm left in it, so field and member stay equal even when no rebuild
  // follows.
  const auto run = [this, field, never] {
    QString& own = never ? newNever_ : newAlways_;
    if (!RulesTabRules::canAdd(model_, own)) return;  // Return while disabled changes nothing
    RulesTabRules::addTerm(model_, own, never);
    field->setText(own);
  };
  connect(field, &QLineEdit::returnPressed, this, run);
  connect(add, &QPushButton::clicked, this, run);
  addRow->addWidget(field, 1);
  addRow->addWidget(add);
  rows->addLayout(addRow);
  stack->addWidget(list);
  auto* note = caption(
      never ? tr("A finding with exactly this value is left visible.") : tr("Covered wherever it appears."), box);
  stack->addWidget(padded(note, 16, 4, 0, box));
  return box;
}

// Builds the save buttons and the notices of the last attempt. What is shown and enabled comes
// from ProfileSave::controls, asked anew at each rebuild, which is why changes in the profile
// store also trigger one.
QWidget* RulesTab::saveSection() {
  auto* box = new QWidget(content_);
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(16, 0, 16, 16);
  stack->setSpacing(8);
  if (profiles_) {
    const auto c = ProfileSave::controls(model_, *profiles_, requesterNames_);
    if (c.shown) {
      // In a row when that fits the column, else in a column: two copies, the fitting one shown.
      auto* controls = new FitLayout(box);
      controls->setObjectName(QStringLiteral("saveControls"));
      // Each button therefore exists twice under one object name, once per arrangement. A setting
      // given to one copy has to be given to the other, which building both in the same loop
      // ensures.
      for (const bool row : {true, false}) {
        auto* holder = new QWidget;
        auto* line = new QBoxLayout(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        const Qt::Alignment align = row ? Qt::AlignVCenter : Qt::AlignLeft;
        if (c.saveToShown) {
          auto* saveTo = new QPushButton(c.saveToTitle, holder);
          saveTo->setObjectName(QStringLiteral("saveToProfile"));
          saveTo->setEnabled(c.saveToEnabled);
          connect(saveTo, &QPushButton::clicked, this, &RulesTab::saveToCurrentProfile);
          line->addWidget(saveTo, 0, align);
        }
        auto* saveAsNew = new QPushButton(tr("Save as New Profile…"), holder);
        saveAsNew->setObjectName(QStringLiteral("saveAsNewProfile"));
        saveAsNew->setEnabled(c.saveAsNewEnabled);
        connect(saveAsNew, &QPushButton::clicked, this, &RulesTab::startSavingAsNew);
        line->addWidget(saveAsNew, 0, align);
        // With no profile to add to, the button is left out, so it never opens an empty menu.
        if (!c.addTo.empty()) {
          auto* addTo = new QPushButton(tr("Add to Profile"), holder);
          addTo->setObjectName(QStringLiteral("addToProfile"));
          addTo->setEnabled(c.addToEnabled);
          addTo->setToolTip(ProfileSave::addToHelp());
          // setMenu does not take ownership, so the button is made the menu's parent and the two
          // are deleted together.
          auto* menu = new QMenu(addTo);
          for (const auto& profile : c.addTo) {
            QAction* item = menu->addAction(menuTitle(ProfileStore::displayName(profile)));
            // The profile is copied into the handler, since c and its list end with this function.
            connect(item, &QAction::triggered, this, [this, profile] { addRules(profile); });
          }
          addTo->setMenu(menu);
          line->addWidget(addTo, 0, align);
        }
        // The stretch packs the row to the left; in the column, the alignment of each button does
        // that.
        if (row) line->addStretch(1);
        controls->addAlternative(holder);
      }
      stack->addWidget(controls);
    }
  }
  // Both notices are drawn from members, so they reappear after rebuilds caused by other changes
  // and stay until a later outcome replaces them.
  if (saved_) {
    auto* notice = new Notice(*saved_, DesignSystem::success(), box);
    notice->setObjectName(QStringLiteral("savedNotice"));
    stack->addWidget(notice);
  }
  if (problem_) {
    auto* notice = new Notice(*problem_, DesignSystem::danger(), box);
    notice->setObjectName(QStringLiteral("saveProblemNotice"));
    stack->addWidget(notice);
  }
  stack->addWidget(caption(ProfileSave::footnote(), box));
  return box;
}

// Common end of all save methods. Both members are replaced together: after a success, a later
// outcome with only a problem leaves saved_ empty and problem_ set. An outcome with neither keeps
// the notices of the attempt before it.
void RulesTab::take(std::optional<QString> saved, std::optional<QString> problem) {
  if (!saved && !problem) return;  // nothing was attempted
  // A failed save clears the last success line: the old text would claim what did not happen.
  saved_ = std::move(saved);
  problem_ = std::move(problem);
  // saved_ and problem_ are not part of the model or the store, so the change signals cannot be
  // relied on to show them.
  rebuild();
}

// Opens the name dialog without blocking; the answer arrives later through finished. naming_ is
// set exactly while a dialog is open, so asking again does not open a second one.
void RulesTab::startSavingAsNew() {
  if (naming_) return;
  // The parent is the tab and not content_, so a rebuild while the user is typing leaves the
  // dialog alone.
  naming_ = new ProfileNameDialog(ProfileSave::proposedName(model_), this);
  connect(naming_, &QDialog::finished, this, [this](int result) {
    // The name is read while the dialog is still at hand. naming_ is then cleared before saving,
    // and on cancel too, so the question can be asked again. deleteLater is used because the
    // dialog is still sending this signal.
    const QString name = naming_->nameField()->text();
    naming_->deleteLater();
    naming_ = nullptr;
    if (result == QDialog::Accepted) saveAsNewProfile(name);
  });
  naming_->open();
}

// Can also be called without the dialog. ProfileSave receives the name as given and reports
// through the outcome, so a refusal appears as a notice in the tab.
void RulesTab::saveAsNewProfile(const QString& name) {
  if (!profiles_) return;
  auto outcome = ProfileSave::saveAsNewProfile(model_, *profiles_, name, requesterNames_);
  take(std::move(outcome.saved), std::move(outcome.problem));
}

// Passes no profile: ProfileSave works out the target from the model and the store.
void RulesTab::saveToCurrentProfile() {
  if (!profiles_) return;
  auto outcome = ProfileSave::saveToCurrentProfile(model_, *profiles_, requesterNames_);
  take(std::move(outcome.saved), std::move(outcome.problem));
}

// Unlike saveToCurrentProfile, the target is the profile picked from the menu, as it was when the
// menu was built.
void RulesTab::addRules(const kit::RedactionProfile& to) {
  if (!profiles_) return;
  auto outcome = ProfileSave::addRules(model_, *profiles_, to, requesterNames_);
  take(std::move(outcome.saved), std::move(outcome.problem));
}

}  // namespace calverin::app
