#pragma once
// The items that choose the profile a document (or a batch) is read under: "Standard", the
// presets and the saved profiles, or only the organisation's own when it allows nothing else.
#include "Review/Model/Commands/MenuEntry.h"
#include "Review/Model/ReviewProfile.h"

#include <functional>

namespace calverin::app {

class ProfileStore;

namespace ProfileMenuItems {
using Choose = std::function<void(const kit::RedactionProfile&)>;
// Profiles are told apart by id alone; choosing the ticked one does not call `choose`.
std::vector<MenuEntry> make(const kit::RedactionProfile& current, const ProfileStore& profiles, const Choose& choose);
// The same over plain lists, for callers with their own store.
std::vector<MenuEntry> make(const kit::RedactionProfile& current, const std::vector<kit::RedactionProfile>& stored,
                            bool onlyManaged, const Choose& choose);
}  // namespace ProfileMenuItems

}  // namespace calverin::app
