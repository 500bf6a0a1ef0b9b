#pragma once
// The review's right-click menus as plain values: one for selected text, one for a finding. The
// page view and the review menus draw the same lists; every entry calls the review model.
#include "Review/Model/ReviewModel.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace calverin::app {

struct MenuCommand {
  QString title;  // already in the user's language
  bool enabled = true;
  // When present the command opens a submenu and its own `run` is never called.
  std::optional<std::vector<MenuCommand>> children;
  bool isSeparator = false;
  std::function<void()> run;

  static MenuCommand separator() {
    return {QString(), true, std::nullopt, true, [] {}};
  }
};

namespace ReviewMenuItems {

// What the menus need beyond the model's own operations.
struct Hooks {
  std::function<void(const QString&)> copyText;
  std::function<void()> showValuePicker;
  std::function<void(const std::string& value)> renameValue;
  std::function<void(const std::string& value)> attachSelectedText;
  std::function<void(const std::string& value)> attachAllMatchesOfSelection;
};

QString actionTitle(kit::Handling handling);
QString outcomeTitle(kit::Handling handling);
// At most 12 pickable values, leaving one out; each calls `action` with its id.
std::vector<MenuCommand> valueChoices(const ReviewModel& model, const std::optional<std::string>& excluding,
                                      const std::function<void(const std::string&)>& action);
// The text quoted in "All n of “…”": at most 30 characters, cut with an ellipsis.
QString quotedSelection(const QString& text);
std::vector<MenuCommand> textSelectionCommands(ReviewModel& model, const Hooks& hooks);
std::vector<MenuCommand> findingCommands(ReviewModel& model, const platform::Uuid& finding, const Hooks& hooks);

}  // namespace ReviewMenuItems
}  // namespace calverin::app
