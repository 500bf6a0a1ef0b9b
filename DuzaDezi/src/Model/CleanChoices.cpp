/*
 * Holds the answers to the cleaning questions, offers two presets for common recipients, and
 * converts the answers to and from their raw names. An answer is optional, and an empty one means
 * the question is still open, which differs from an answer of "keep".
 */
#include "duzadezi/Model/CleanChoices.h"

namespace duzadezi {

// Tests whether an answer is present, not what it is: HiddenSheets::keep counts as answered. A new
// Choice needs a case here, or it would always be reported as unanswered.
bool CleanChoices::answers(Choice choice) const noexcept {
  switch (choice) {
    case Choice::trackedChanges:
      return trackedChanges.has_value();
    case Choice::hiddenSheets:
      return hiddenSheets.has_value();
    case Choice::hiddenRowsAndColumns:
      return hiddenRowsAndColumns.has_value();
    case Choice::invisibleContent:
      return invisibleContent.has_value();
  }
  return false;
}

// True only when none of the four optionals is empty. A fifth choice would have to be added here
// as well as in answers.
bool CleanChoices::recordsEveryChoice() const noexcept {
  return trackedChanges && hiddenSheets && hiddenRowsAndColumns && invisibleContent;
}

// Fills in the strictest answer for three questions. Tracked changes are left to the caller
// because accepting and rejecting give different text; passing nullopt leaves that question open,
// and recordsEveryChoice then returns false.
CleanChoices CleanChoices::sendingToTheOtherSide(std::optional<TrackedChanges> tracked) {
  CleanChoices c;
  c.trackedChanges = tracked;
  c.hiddenSheets = HiddenSheets::remove;
  c.hiddenRowsAndColumns = HiddenCells::clear;
  c.invisibleContent = Invisible::remove;
  return c;
}

// Built from the stricter preset, so a change there carries over; the only difference is that
// comments are kept.
CleanChoices CleanChoices::sendingToAColleague(std::optional<TrackedChanges> tracked) {
  CleanChoices c = sendingToTheOtherSide(tracked);
  c.keepComments = true;
  return c;
}

std::string_view rawValue(CleanChoices::TrackedChanges v) noexcept {
  return v == CleanChoices::TrackedChanges::acceptAll ? "accept_all" : "reject_all";
}
std::string_view rawValue(CleanChoices::HiddenSheets v) noexcept {
  return v == CleanChoices::HiddenSheets::remove ? "remove" : "keep";
}
std::string_view rawValue(CleanChoices::HiddenCells v) noexcept {
  switch (v) {
    case CleanChoices::HiddenCells::clear:
      return "clear";
    case CleanChoices::HiddenCells::unhide:
      return "unhide";
    case CleanChoices::HiddenCells::keep:
      return "keep";
  }
  // A value outside the enumerators is written as "keep".
  return "keep";
}
std::string_view rawValue(CleanChoices::Invisible v) noexcept {
  return v == CleanChoices::Invisible::remove ? "remove" : "keep";
}

// The four readers below try their candidates against rawValue, so a new enumerator must be added
// to the list here too or its name will be rejected. Unknown text gives nullopt, not a default.
template <>
std::optional<CleanChoices::TrackedChanges> fromRaw<CleanChoices::TrackedChanges>(std::string_view raw) {
  using T = CleanChoices::TrackedChanges;
  for (T v : {T::acceptAll, T::rejectAll})
    if (rawValue(v) == raw) return v;
  return std::nullopt;
}
template <>
std::optional<CleanChoices::HiddenSheets> fromRaw<CleanChoices::HiddenSheets>(std::string_view raw) {
  using T = CleanChoices::HiddenSheets;
  for (T v : {T::remove, T::keep})
    if (rawValue(v) == raw) return v;
  return std::nullopt;
}
template <>
std::optional<CleanChoices::HiddenCells> fromRaw<CleanChoices::HiddenCells>(std::string_view raw) {
  using T = CleanChoices::HiddenCells;
  for (T v : {T::clear, T::unhide, T::keep})
    if (rawValue(v) == raw) return v;
  return std::nullopt;
}
template <>
std::optional<CleanChoices::Invisible> fromRaw<CleanChoices::Invisible>(std::string_view raw) {
  using T = CleanChoices::Invisible;
  for (T v : {T::remove, T::keep})
    if (rawValue(v) == raw) return v;
  return std::nullopt;
}

}  // namespace duzadezi
