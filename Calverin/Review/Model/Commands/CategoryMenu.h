#pragma once
// The "Category" submenu that gives boxes drawn by the reviewer another data category: twelve
// everyday categories, four more for drawn areas without text, the boxes' category ticked.
#include "Review/Model/Commands/MenuEntry.h"
#include "Review/Model/ReviewModel.h"

#include <vector>

namespace calverin::app::CategoryMenu {

const std::vector<PIICategory>& everydayCategories();
const std::vector<PIICategory>& areaCategories();
// The app's translation of the category's key, else its sentence-case name.
QString title(PIICategory category);
// Enabled only while reviewing; a choice goes to the model, which changes only drawn boxes.
MenuEntry make(ReviewModel& model, std::vector<platform::Uuid> ids, PIICategory current, bool area);

}  // namespace calverin::app::CategoryMenu
