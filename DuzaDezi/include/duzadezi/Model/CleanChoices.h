/*
 * Keeps one optional answer for each Choice, so a question nobody answered stays distinct from an
 * answer of keep. Each answer enumeration has its own rawValue and fromRaw overloads, through
 * which answers turn into text and back.
 */
#pragma once

#include "duzadezi/Model/Choice.h"
#include "duzadezi/Model/RawValue.h"

#include <optional>
#include <string_view>

namespace duzadezi {

// The user's answers for cleaning one or more files.
struct CleanChoices {
  enum class TrackedChanges { acceptAll, rejectAll };
  enum class HiddenSheets { remove, keep };
  enum class HiddenCells { clear, unhide, keep };
  enum class Invisible { remove, keep };

  // A default-built record has these four empty and the three flags below false.
  std::optional<TrackedChanges> trackedChanges;
  std::optional<HiddenSheets> hiddenSheets;
  std::optional<HiddenCells> hiddenRowsAndColumns;
  std::optional<Invisible> invisibleContent;
  bool keepTitle = false;
  bool keepComments = false;
  bool allowUnattended = false;

  bool answers(Choice choice) const noexcept;
  bool recordsEveryChoice() const noexcept;

  static CleanChoices sendingToTheOtherSide(std::optional<TrackedChanges> trackedChanges);
  static CleanChoices sendingToAColleague(std::optional<TrackedChanges> trackedChanges);

  // The flags count as well: records with equal answers but a different allowUnattended are
  // unequal.
  bool operator==(const CleanChoices&) const = default;
};

std::string_view rawValue(CleanChoices::TrackedChanges value) noexcept;
std::string_view rawValue(CleanChoices::HiddenSheets value) noexcept;
std::string_view rawValue(CleanChoices::HiddenCells value) noexcept;
std::string_view rawValue(CleanChoices::Invisible value) noexcept;
// The argument is only text, so callers must name the enumeration, as in
// fromRaw<CleanChoices::HiddenCells>(raw).
template <>
std::optional<CleanChoices::TrackedChanges> fromRaw<CleanChoices::TrackedChanges>(std::string_view raw);
template <>
std::optional<CleanChoices::HiddenSheets> fromRaw<CleanChoices::HiddenSheets>(std::string_view raw);
template <>
std::optional<CleanChoices::HiddenCells> fromRaw<CleanChoices::HiddenCells>(std::string_view raw);
template <>
std::optional<CleanChoices::Invisible> fromRaw<CleanChoices::Invisible>(std::string_view raw);

}  // namespace duzadezi
