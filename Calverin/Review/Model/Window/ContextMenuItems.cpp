/*
 * Builds the right-click menus as lists of commands from the model's state at the moment of the
 * call. Titles, enabled flags and counts are fixed then, while the closures act on the model
 * later, when the user picks an entry. They hold the model through a guarded pointer and copy the
 * ids, text and hooks they need, so a list may outlive the selection it was built from. Commands
 * that change the review are enabled only while the model is reviewing. Both menus take their
 * lists of values from the same helper.
 */
#include "Review/Model/Window/ContextMenuItems.h"

#include <QCoreApplication>
#include <QPointer>

namespace calverin::app::ReviewMenuItems {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("ReviewMenuItems", text); }
}  // namespace

QString actionTitle(kit::Handling handling) {
  return handling == kit::Handling::pseudonymise ? tr("Pseudonymise") : tr("Redact");
}

QString outcomeTitle(kit::Handling handling) {
  return handling == kit::Handling::pseudonymise ? tr("Will be pseudonymised") : tr("Will be redacted");
}

std::vector<MenuCommand> valueChoices(const ReviewModel& model, const std::optional<std::string>& excluding,
                                      const std::function<void(const std::string&)>& action) {
  std::vector<MenuCommand> commands;
  const bool reviewing = model.isReviewing();
  for (const ValueGroup& value : model.pickableValues()) {
    // The left-out value is skipped before the limit is tested and adds no command, so twelve
    // others can still be listed.
    if (excluding && value.id == *excluding) continue;
    if (commands.size() == 12) break;
    // The closure runs after this loop has ended, so it keeps its own copy of the id rather than a
    // reference into the model's values.
    const std::string id = value.id;
    commands.push_back({QString::fromStdString(model.displayLabel(value)), reviewing, std::nullopt, false,
                        [action, id] { action(id); }});
  }
  return commands;
}

// A text of 31 characters becomes its first 29 and the ellipsis, 30 in all; one of exactly 30 is
// left whole. Lengths are in UTF-16 units.
QString quotedSelection(const QString& text) { return text.size() <= 30 ? text : text.left(29) + QChar(0x2026); }

std::vector<MenuCommand> textSelectionCommands(ReviewModel& model, const Hooks& hooks) {
  std::vector<MenuCommand> commands;
  const auto& selection = model.textSelection();
  if (!selection) return commands;
  const bool r = model.isReviewing();
  QPointer<ReviewModel> m(&model);
  // Wraps an operation so that it runs on the model if that still exists and does nothing
  // otherwise.
  const auto call = [m](auto&& f) {
    return [m, f] {
      if (m) f(*m);
    };
  };
  commands.push_back({tr("Redact"), r, std::nullopt, false, call([](ReviewModel& x) { x.redactSelectedText(); })});
  std::vector<MenuCommand> asNew;
  const std::pair<const char*, PIICategory> kinds[] = {{"Person", PIICategory::personalName},
                                                       {"Organisation", PIICategory::organisationName},
                                                       {"Place", PIICategory::locationName},
                                                       {"Other", PIICategory::manualRedaction}};
  for (const auto& [title, category] : kinds) {
    // A lambda can't capture a structured binding before C++20, so the category is copied to a
    // plain variable first.
    const PIICategory c = category;
    asNew.push_back({tr(title), r, std::nullopt, false, call([c](ReviewModel& x) { x.pseudonymiseSelectedText(c); })});
  }
  commands.push_back({tr("Pseudonymise as New"), r, asNew, false, [] {}});
  // The submenu below always ends with the search entry and so is never empty; whether there is a
  // value to attach to has to be asked of the model separately.
  const bool hasValues = !model.pickableValues().empty();
  auto sameAs = valueChoices(model, std::nullopt, [hooks](const std::string& id) {
    // Calling an empty std::function throws, so each hook is tested and one that was not set makes
    // its command do nothing.
    if (hooks.attachSelectedText) hooks.attachSelectedText(id);
  });
  sameAs.push_back({tr("Find a Value…"), r, std::nullopt, false, [hooks] {
                      if (hooks.showValuePicker) hooks.showValuePicker();
                    }});
  commands.push_back({tr("Same As"), r && hasValues, sameAs, false, [] {}});
  const auto matches = model.selectionMatches();
  if (!matches.empty()) {
    commands.push_back(MenuCommand::separator());
    std::vector<MenuCommand> all;
    all.push_back(
        {tr("Redact"), r, std::nullopt, false, call([](ReviewModel& x) { x.redactAllMatchesOfSelection(); })});
    all.push_back({tr("Same As"), r && hasValues,
                   valueChoices(model, std::nullopt,
                                [hooks](const std::string& id) {
                                  if (hooks.attachAllMatchesOfSelection) hooks.attachAllMatchesOfSelection(id);
                                }),
                   false, [] {}});
    // The number shown is one more than the matches found: 3 matches read as "All 4 of". The count
    // is filled in before the quoted text, so a "%1" inside the selected text is not taken for a
    // placeholder.
    commands.push_back({tr("All %1 of “%2”")
                            .arg(static_cast<qulonglong>(matches.size() + 1))
                            .arg(quotedSelection(QString::fromStdString(selection->text))),
                        r, all, false, [] {}});
  }
  commands.push_back(MenuCommand::separator());
  // Copy and Find use the text as it was when the menu was built, even if the selection changes
  // before the click. They change no decision and stay enabled outside reviewing.
  const QString text = QString::fromStdString(selection->text);
  commands.push_back({tr("Copy"), true, std::nullopt, false, [hooks, text] {
                        if (hooks.copyText) hooks.copyText(text);
                      }});
  commands.push_back({tr("Find in Document"), true, std::nullopt, false, call([text](ReviewModel& x) {
                        x.showWorkbench(WorkbenchTab::find);
                        x.setSearchTerm(text);
                      })});
  return commands;
}

std::vector<MenuCommand> findingCommands(ReviewModel& model, const platform::Uuid& finding, const Hooks& hooks) {
  std::vector<MenuCommand> commands;
  const bool r = model.isReviewing();
  const ReviewUnit* unit = model.unit(finding);
  // A finding without a unit counts as undecided, which leaves both decisions open while
  // reviewing.
  const Decision d = unit ? unit->decision(finding) : Decision::undecided;
  const std::optional<std::string> v = model.entities().entityID(finding);
  // A finding that belongs to no value is treated as one to redact; this sets the title of the
  // first command.
  const kit::Handling h = v ? model.handling(*v) : kit::Handling::redact;
  const ValueGroup* g = v ? model.findValueGroup(*v) : nullptr;
  QPointer<ReviewModel> m(&model);
  const auto decide = [m, finding](Decision decision) {
    return [m, finding, decision] {
      if (!m) return;
      // The finding becomes the selection before it is decided, so the command also works on one
      // that was not selected.
      m->setSelection(finding);
      m->decide(finding, decision);
    };
  };
  commands.push_back({actionTitle(h), r && d != Decision::approved, std::nullopt, false, decide(Decision::approved)});
  commands.push_back(
      {tr("Leave Visible"), r && d != Decision::rejected, std::nullopt, false, decide(Decision::rejected)});
  if (v) {
    const auto* entity = model.entities().entity(*v);
    // The handling belongs to the value, not to this finding alone, and the switch is offered only
    // if the value's entity has a spelling.
    if (entity != nullptr && !entity->spellings.empty()) {
      const kit::Handling other = h == kit::Handling::redact ? kit::Handling::pseudonymise : kit::Handling::redact;
      const std::string value = *v;
      commands.push_back({h == kit::Handling::redact ? tr("Pseudonymise Instead") : tr("Redact Instead"), r,
                          std::nullopt, false, [m, other, value] {
                            if (m) m->setHandling(other, value);
                          }});
    }
  }
  const auto detection = model.detection(finding);
  const bool hasText = detection && detection->matchedText() && !detection->matchedText()->empty();
  // The finding's own value is left out. If it was the only one to pick, the list is empty and the
  // submenu is dropped altogether.
  auto choices = valueChoices(model, v, [m, finding](const std::string& id) {
    if (m) m->attach(finding, id);
  });
  if (!choices.empty() && hasText) commands.push_back({tr("Same As"), r, choices, false, [] {}});
  if (v && g && model.entities().isAttached(finding)) {
    commands.push_back({tr("Remove from %1").arg(QString::fromStdString(model.displayLabel(*g))), r, std::nullopt,
                        false, [m, finding] {
                          if (m) m->removeFromValue(finding);
                        }});
  }
  if (v && h == kit::Handling::pseudonymise) {
    const std::string value = *v;
    commands.push_back({tr("Rename Placeholder…"), r, std::nullopt, false, [hooks, value] {
                          if (hooks.renameValue) hooks.renameValue(value);
                        }});
  }
  if (v && g && g->occurrences.size() >= 2) {
    const auto count = static_cast<std::int64_t>(g->occurrences.size());
    // The closures keep the value's id, not the group pointer, because the model may have changed
    // its groups by the time the command runs.
    const std::string value = *v;
    commands.push_back(MenuCommand::separator());
    const QString label = QString::fromStdString(g->label);
    // Each bulk command is disabled once it would change nothing: with 5 occurrences, all
    // redacted, "Redact All 5" is greyed and "Leave All 5 Visible" stays enabled.
    commands.push_back({(h == kit::Handling::redact ? tr("Redact All %1 of “%2”") : tr("Pseudonymise All %1 of “%2”"))
                            .arg(static_cast<qlonglong>(count))
                            .arg(label),
                        r && g->redacted != count, std::nullopt, false, [m, value] {
                          // Approving serves both titles, since the value's handling is what tells
                          // redacting from pseudonymising.
                          if (m) m->decideEveryOccurrence(value, Decision::approved);
                        }});
    commands.push_back({tr("Leave All %1 Visible").arg(static_cast<qlonglong>(count)), r && g->left != count,
                        std::nullopt, false, [m, value] {
                          if (m) m->decideEveryOccurrence(value, Decision::rejected);
                        }});
  }
  return commands;
}

}  // namespace calverin::app::ReviewMenuItems
