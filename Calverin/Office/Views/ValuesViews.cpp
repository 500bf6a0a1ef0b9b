/*
 * Fills two lists from the model each time build() runs: values suggested from one file, and the
 * values already in the project's mapping. The buttons do not touch the rows themselves; they call
 * the model, and a later refresh shows the result. SuggestedValues carries its shown rows from one
 * build to the next to keep their order. ValuesList instead carries its typing row, and takes the
 * chosen type from the window state.
 */
#include "Office/Views/ValuesViews.h"

#include <algorithm>
#include <set>

#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>

#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Wording/Localized.h"
#include "Office/Views/OfficeWording.h"

namespace calverin::app {

using namespace office;

// refresh() is called here because a base constructor cannot reach this class's build().
// shownRows_ is still empty then, so the first list follows the model's own order.
SuggestedValues::SuggestedValues(ReziModel& model, ReziModel::Id id, QWidget* parent)
    : FilePane(model, std::move(id), QStringLiteral("suggestedValues"), parent) {
  refresh();
}

// Merges the remembered rows with the model's present suggestions. With A, B and C shown, adding B
// leaves the model offering A, C and perhaps a new D; the list then reads A, B (marked added), C,
// D.
void SuggestedValues::build() {
  const auto current = model_.suggestions(id_);
  // The rows shown before stay where they were; those the project now knows show as added, and
  // new suggestions come after them.
  std::vector<duzadezi::Suggestions::Suggestion> suggestions;
  std::set<std::string> added;
  std::set<std::string> now;
  for (const auto& s : current) now.insert(s.id());
  for (const auto& row : shownRows_) {
    const auto same = std::find_if(current.begin(), current.end(),
                                   [&](const duzadezi::Suggestions::Suggestion& s) { return s.id() == row.id(); });
    if (same != current.end()) {
      // The model's fresh copy replaces the remembered one, so the occurrence count and certainty
      // are current while the place stays the same.
      suggestions.push_back(*same);
    } else {
      // The model no longer offers this one, so the remembered copy is the only source for its
      // text.
      suggestions.push_back(row);
      added.insert(row.id());
    }
  }
  for (const auto& s : current) {
    const bool shown = std::any_of(shownRows_.begin(), shownRows_.end(),
                                   [&](const duzadezi::Suggestions::Suggestion& r) { return r.id() == s.id(); });
    if (!shown) suggestions.push_back(s);
  }
  // Once nothing the list offers is left, it starts afresh.
  if (current.empty()) suggestions.clear();
  // Only rows within the limit are remembered, since only those were on screen; later ones may
  // still change order. An empty list clears the memory too.
  shownRows_.assign(suggestions.begin(),
                    suggestions.begin() + static_cast<std::ptrdiff_t>(std::min(suggestions.size(), kSuggestionRows)));
  if (!suggestions.empty()) {
    // Counts what is still offered, including suggestions beyond the row limit but not the rows
    // marked as added.
    column()->addWidget(
        new SectionLabel(words(QStringLiteral("Suggested")), QString::number(current.size()), false, this));
    auto* list = indented(4);
    // Collected from the model's full list, not from the visible rows. With 5 certain values of
    // which 3 lie beyond the row limit, the button below says 5 and adds 5.
    std::vector<ReziModel::SuggestedValue> certain;
    for (const auto& suggestion : current) {
      if (suggestion.certain) certain.push_back({suggestion.type, suggestion.value});
    }
    for (std::size_t i = 0; i < suggestions.size() && i < kSuggestionRows; ++i) {
      const auto& suggestion = suggestions[i];
      auto* row = new QWidget(this);
      row->setObjectName(QStringLiteral("suggestion"));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(8);
      const QString type = valueTypeName(QString::fromStdString(suggestion.type));
      auto* typeLabel = text(type, DesignSystem::monoSubheadlineFont(), DesignSystem::inkSecondary(), row, false);
      // A common width lines up the values of all rows; measuring a long type name lets it grow
      // with the font, and 96 is the least.
      typeLabel->setFixedWidth(
          std::max(96, typeLabel->fontMetrics().horizontalAdvance(QStringLiteral("Organisation "))));
      line->addWidget(typeLabel);
      // A value longer than the column ends in "…" and is whole in its tooltip, never cut off unseen.
      auto* value = new ElidedLabel(row);
      value->setObjectName(QStringLiteral("suggestionValue"));
      value->setFont(DesignSystem::font(DesignSystem::bodyFont()));
      setInk(value, suggestion.certain ? DesignSystem::ink() : DesignSystem::inkSecondary());
      value->setFullText(QString::fromStdString(suggestion.value));
      line->addWidget(value, 1);
      line->addWidget(text(QStringLiteral("%1×").arg(suggestion.occurrences), DesignSystem::bodyFont(),
                           DesignSystem::inkTertiary(), row, false));
      const bool wasAdded = added.contains(suggestion.id());
      auto* add = button(words(wasAdded ? QStringLiteral("Added") : QStringLiteral("Add")),
                         QStringLiteral("addSuggestion:") + QString::number(i), row);
      add->setAccessibleName(words(wasAdded ? QStringLiteral("Added") : QStringLiteral("Add")) + QStringLiteral(" ") +
                             type + QStringLiteral(" ") + QString::fromStdString(suggestion.value));
      // An added row stays visible but its button is disabled, so a second click in the same spot
      // does nothing.
      add->setEnabled(!wasAdded);
      setCompact(add);
      // The suggestion is captured by value because the vector it comes from is gone once build()
      // returns, long before a click.
      connect(add, &QPushButton::clicked, this, [this, s = suggestion] { model_.addSuggestion({s.type, s.value}); });
      line->addWidget(add);
      row->setToolTip(words(suggestion.certain ? QStringLiteral("Found by a pattern or a checksum")
                                               : QStringLiteral("A guess: check it before adding")));
      list->addWidget(row);
    }
    if (certain.size() >= 2) {
      auto* all = button(say({QStringLiteral("Add All %lld Certain"), {static_cast<long long>(certain.size())}, {}}),
                         QStringLiteral("addAllCertain"), this);
      setCompact(all);
      connect(all, &QPushButton::clicked, this, [this, certain] { model_.addSuggestions(certain); });
      list->addWidget(all, 0, Qt::AlignLeft);
    }
  }
  // Stands outside the block above, so the warning also appears when there are no suggestions,
  // where an empty list could be taken to mean that nothing is there.
  if (const auto notRead = model_.notReadByTextModel(id_); notRead >= 1) {
    column()->addWidget(
        new SectionLabel(words(QStringLiteral("Not read by the text model")), QString::number(notRead), false, this));
    auto* note = indented(4);
    note->addWidget(
        text(Localized::safety(QStringLiteral("SuggestedValues.textModel"),
                               QStringLiteral("Some lines of this file hold a run of text too long for the text "
                                              "model, which finds names, organisations, places and addresses, "
                                              "so it suggested nothing from them. The pattern detectors did "
                                              "read and check them. Read those lines for a name before you "
                                              "pseudonymise.")),
             DesignSystem::calloutFont(), DesignSystem::warning(), this));
  }
}

// The typing row and its connections must exist before refresh(), since build() places the row in
// the list and sets its menu.
ValuesList::ValuesList(ReziModel& model, OfficeWindowState& state, QWidget* parent)
    : Pane(parent), model_(model), state_(state) {
  setObjectName(QStringLiteral("valuesList"));
  typingRow_ = new QWidget(this);
  typingRow_->setProperty("officeKeep", true);
  auto* row = new QHBoxLayout(typingRow_);
  row->setContentsMargins(0, 0, 0, 0);
  type_ = new QComboBox(typingRow_);
  type_->setObjectName(QStringLiteral("valueType"));
  type_->setAccessibleName(words(QStringLiteral("Type")));
  for (const QString& key : valueTypeKeys()) type_->addItem(valueTypeName(key), key);
  // Connected only after the menu is filled: the first addItem() makes index 0 current and signals
  // it, which would overwrite the draft type held in the window state.
  connect(type_, &QComboBox::currentIndexChanged, this,
          [this](int) { state_.setDraftType(type_->currentData().toString().toStdString()); });
  row->addWidget(type_);
  spellings_ = new QLineEdit(typingRow_);
  spellings_->setObjectName(QStringLiteral("spellings"));
  spellings_->setAccessibleName(words(QStringLiteral("Spellings of a value")));
  spellings_->setPlaceholderText(QStringLiteral("Maria Jansen | M. Jansen"));
  row->addWidget(spellings_, 1);
  add_ = new QPushButton(words(QStringLiteral("Add")), typingRow_);
  add_->setObjectName(QStringLiteral("addValue"));
  add_->setAccessibleName(words(QStringLiteral("Add value")));
  row->addWidget(add_);
  connect(spellings_, &QLineEdit::textChanged, this,
          [this] { add_->setEnabled(spellingsAddable(spellings_->text())); });
  connect(spellings_, &QLineEdit::returnPressed, this, &ValuesList::addTypedValue);
  connect(add_, &QPushButton::clicked, this, &ValuesList::addTypedValue);
  // textChanged has not fired for the empty field yet, so the starting state is set by hand.
  add_->setEnabled(false);
  refresh();
}

// The type comes from the window state, which the menu's handler keeps up to date. The text is
// read before clear(), and clearing fires textChanged, which checks the Add button again.
void ValuesList::addTypedValue() {
  model_.addValue(state_.draftType(), spellingPieces(spellings_->text()));
  spellings_->clear();
}

void ValuesList::build() {
  // Stays empty when no file is selected or there is no preview, so each value then shows a count
  // of 0.
  std::map<std::string, std::size_t> counts;
  if (const auto selection = model_.selection()) {
    if (auto preview = model_.preview(*selection)) counts = preview->counts;
  }
  const auto& mapping = model_.mapping();
  column()->addWidget(
      new SectionLabel(words(QStringLiteral("Values")), QString::number(mapping.entities.size()), false, this));
  auto* list = indented(8);
  if (mapping.entities.empty()) {
    list->addWidget(
        text(words(QStringLiteral("Each value you add becomes a placeholder such as (PERSON-1), the same in "
                                  "every file of the project.")),
             DesignSystem::calloutFont(), DesignSystem::inkTertiary(), this));
  }
  // Gives the first spelling, so a placeholder with the spellings Maria Jansen and M. Jansen reads
  // as Maria Jansen. An unknown placeholder, or one without spellings, is returned as it is.
  const auto labelOf = [&](const std::string& placeholder) {
    for (const auto& entity : mapping.entities) {
      if (entity.placeholder == placeholder && !entity.variants.empty()) return entity.variants.front();
    }
    return placeholder;
  };
  const auto links = model_.nameLinkSuggestions();
  for (std::size_t i = 0; i < links.size() && i < kLinkRows; ++i) {
    const auto& link = links[i];
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("link"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(text(QString::fromStdString(link.from) + QStringLiteral(" ") + words(QStringLiteral("could be ")) +
                             QString::fromStdString(link.into),
                         DesignSystem::calloutFont(), DesignSystem::ink(), row, false));
    if (link.othersWithSameSurname >= 1) {
      line->addWidget(text(QStringLiteral("⚠ ") + words(QStringLiteral("Check first")), DesignSystem::calloutFont(),
                           DesignSystem::warning(), row, false));
    }
    line->addStretch(1);
    auto* keep =
        button(words(QStringLiteral("Keep Separate")), QStringLiteral("keepSeparate:") + QString::number(i), row);
    auto* merge = button(words(QStringLiteral("Merge")), QStringLiteral("merge:") + QString::number(i), row);
    setCompact(keep);
    setCompact(merge);
    // Both handlers copy the link, as the list it comes from does not outlive this build.
    connect(keep, &QPushButton::clicked, this, [this, link] { model_.dismissSuggestion(link); });
    connect(merge, &QPushButton::clicked, this, [this, link] { model_.acceptSuggestion(link); });
    line->addWidget(keep);
    line->addWidget(merge);
    row->setToolTip(plainToolTip(QString::fromStdString(link.explanation(labelOf(link.from), labelOf(link.into)))));
    list->addWidget(row);
  }
  for (const auto& entity : mapping.entities) {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("value"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* placeholder = text(QString::fromStdString(entity.placeholder), DesignSystem::monoSubheadlineFont(),
                             DesignSystem::accent(), row, false);
    placeholder->setFixedWidth(
        std::max(96, placeholder->fontMetrics().horizontalAdvance(QStringLiteral("(PERSON-00)"))));
    line->addWidget(placeholder, 0, Qt::AlignTop);
    QStringList variants;
    for (const auto& variant : entity.variants) variants << QString::fromStdString(variant);
    auto* spellings = text(variants.join(QStringLiteral(" · ")), DesignSystem::bodyFont(), DesignSystem::ink(), row);
    // Leaves room for two lines plus 2 pixels: 36 at a line spacing of 17. Spellings beyond that
    // are not visible in the row, but its accessible name still lists them.
    spellings->setMaximumHeight(spellings->fontMetrics().lineSpacing() * 2 + 2);
    line->addWidget(spellings, 1);
    // A placeholder absent from the counts is shown as 0 in the paler ink, not left blank.
    const auto found = counts.find(entity.placeholder);
    const std::size_t count = found == counts.end() ? 0 : found->second;
    auto* countLabel = text(QString::number(count), DesignSystem::monoSubheadlineFont(),
                            count == 0 ? DesignSystem::inkTertiary() : DesignSystem::ink(), row, false);
    countLabel->setObjectName(QStringLiteral("count"));
    countLabel->setToolTip(words(QStringLiteral("Times it appears in this file")));
    line->addWidget(countLabel, 0, Qt::AlignTop);
    row->setAccessibleName(QString::fromStdString(entity.placeholder) + QStringLiteral(", ") +
                           variants.join(QStringLiteral(", ")));
    list->addWidget(row);
  }
  list->addWidget(new Rule(Qt::Horizontal, this));
  // The same widget is added again on each build, below the values, so half-typed text survives a
  // refresh.
  list->addWidget(typingRow_);
  typingRow_->show();
  // Brings the menu in line with the window state. findData() gives -1 for a type the menu does
  // not have, and the menu then stays as it is.
  const int at = type_->findData(QString::fromStdString(state_.draftType()));
  if (at >= 0 && at != type_->currentIndex()) {
    // Without the blocker, this change would run the menu's handler and write the type back to the
    // window state in the middle of a build.
    const QSignalBlocker block(type_);
    type_->setCurrentIndex(at);
  }
  list->addWidget(text(words(QStringLiteral("Separate spellings of one value with |; whole words only, so “Jan” is not "
                                            "found in “January”.")),
                       DesignSystem::calloutFont(), DesignSystem::inkTertiary(), this));
}

}  // namespace calverin::app
