#pragma once
// The right-click menu of one value in the Values tab: decide every occurrence, switch between
// redacting and pseudonymising, rename the placeholder, step through the occurrences, merge, split
// by spelling and give hand-drawn boxes another category. Rebuilt from the model each time it opens.
#include "Review/Model/Commands/MenuEntry.h"
#include "Review/Model/ReviewModel.h"

#include <functional>
#include <string>
#include <vector>

namespace calverin::app::ValueMenu {

// At most this many values in one "Merge Into" list.
inline constexpr std::size_t mergeLimit = 40;

// A document text as a menu title: "&" is doubled so it is never a mnemonic, tabs are dropped so
// nothing reads as a shortcut column.
QString menuTitle(const QString& text);

// The detection ids of the value's occurrences that are boxes drawn by hand, in occurrence order.
std::vector<platform::Uuid> drawnBoxes(const ReviewModel& model, const ValueGroup& group);

// `rename` opens the rename-placeholder sheet for a value; none leaves the item without effect.
std::vector<MenuEntry> make(ReviewModel& model, const ValueGroup& group,
                            std::function<void(const std::string&)> rename);

}  // namespace calverin::app::ValueMenu
