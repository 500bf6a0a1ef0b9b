/*
 * Gives the four questions a user may have to answer a stable raw name and a wording to show, with
 * fromRaw turning a raw name back into its choice.
 */
#include "duzadezi/Model/Choice.h"

namespace duzadezi {

std::string_view rawValue(Choice choice) noexcept {
  switch (choice) {
    case Choice::trackedChanges:
      return "trackedChanges";
    case Choice::hiddenSheets:
      return "hiddenSheets";
    case Choice::hiddenRowsAndColumns:
      return "hiddenRowsAndColumns";
    case Choice::invisibleContent:
      return "invisibleContent";
  }
  // Reached only by a value outside the enumerators.
  return "trackedChanges";
}

// Searches allChoices using rawValue, so the names are spelled in one place. A choice missing from
// allChoices could not be read back. Matching is exact, and unknown text gives nullopt.
template <>
std::optional<Choice> fromRaw<Choice>(std::string_view raw) {
  for (Choice c : allChoices)
    if (rawValue(c) == raw) return c;
  return std::nullopt;
}

std::string_view question(Choice choice) noexcept {
  switch (choice) {
    case Choice::trackedChanges:
      return "This file has tracked changes. Accept all or reject all? Either one changes what the "
             "document says.";
    case Choice::hiddenSheets:
      return "This workbook has hidden sheets. Remove them, or keep them?";
    case Choice::hiddenRowsAndColumns:
      return "This file has hidden rows or columns. Clear them, unhide them, or keep them?";
    case Choice::invisibleContent:
      return "This file has content no one would see: text coloured like its background or too "
             "small to read, values hidden by a cell format, or headers the document never shows. "
             "Remove it, or keep it?";
  }
  // A value outside the enumerators has no question, so the text is empty.
  return "";
}

}  // namespace duzadezi
