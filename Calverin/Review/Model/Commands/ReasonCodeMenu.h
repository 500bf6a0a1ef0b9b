#pragma once
// The reason-code submenu: "None", then one section per reason-code set. Once a code is in use
// the other sets are shown blocked, as the model would refuse their codes anyway.
#include "Review/Model/Commands/MenuEntry.h"
#include "Review/Model/ReviewModel.h"

#include <calverin/kit/Evidence/ReasonCodeSet.h>

#include <functional>
#include <optional>
#include <vector>

namespace calverin::app {

class ReasonCodeStore;

namespace ReasonCodeSections {
using Choose = std::function<void(const kit::ReasonCode&, const kit::ReasonCodeSet&)>;
// One header and one item per code for each set; `language` picks the labels.
std::vector<MenuEntry> make(const std::vector<kit::ReasonCodeSet>& sets, const std::optional<kit::ReasonCodeSet>& inUse,
                            const Choose& choose, const QString& language);
// The first of the app's preferred languages, "en" when it reports none.
QString preferredLanguage();
}  // namespace ReasonCodeSections

namespace ReasonCodeMenu {
QString title(const std::optional<platform::Uuid>& target);
// The set the document draws codes from, when any code (default or a box's) is in use.
std::optional<kit::ReasonCodeSet> setInUse(const ReviewModel& model);
// The entries of the submenu for a box (or, without one, the document's default code).
std::vector<MenuEntry> entries(ReviewModel& model, const std::optional<platform::Uuid>& target,
                               const std::vector<kit::ReasonCodeSet>& sets,
                               const QString& language = ReasonCodeSections::preferredLanguage());
// The submenu itself over the store's shipped then installed sets.
MenuEntry make(ReviewModel& model, const std::optional<platform::Uuid>& target, const ReasonCodeStore& store,
               bool enabled = true);
// The store's shipped sets followed by its installed ones.
std::vector<kit::ReasonCodeSet> storeSets(const ReasonCodeStore& store);
}  // namespace ReasonCodeMenu

}  // namespace calverin::app
