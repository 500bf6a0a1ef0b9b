#pragma once
// The right-click menu of one box on a page: the finding's commands, its reason code, the
// commands of boxes the review made (category, naming, deleting) and "Show in Values".
#include "Review/Model/Commands/MenuEntry.h"
#include "Review/Model/ReviewModel.h"

#include <calverin/kit/Evidence/ReasonCodeSet.h>

namespace calverin::app {

class ReasonCodeStore;

namespace MarkMenu {
// Groups that do not apply are left out with their separator.
std::vector<MenuEntry> make(ReviewModel& model, const platform::Uuid& id, const ReviewMenuItems::Hooks& hooks,
                            const std::vector<kit::ReasonCodeSet>& reasonCodeSets);
// As above over the app's reason-code store.
std::vector<MenuEntry> make(ReviewModel& model, const platform::Uuid& id, const ReviewMenuItems::Hooks& hooks,
                            const ReasonCodeStore& store);
}  // namespace MarkMenu

}  // namespace calverin::app
