/*
 * Lists the profiles a document can use as alternatives with the current one ticked, and hands the
 * chosen profile to the caller's function.
 */
#include "Review/Model/Commands/ProfileMenuItems.h"

#include "Profiles/Model/ProfileStore.h"

#include <calverin/kit/Profiles/Presets.h>

#include <QCoreApplication>

namespace calverin::app::ProfileMenuItems {

std::vector<MenuEntry> make(const kit::RedactionProfile& current, const std::vector<kit::RedactionProfile>& stored,
                            bool onlyManaged, const Choose& choose) {
  std::vector<MenuEntry> entries;
  const auto add = [&](const kit::RedactionProfile& profile) {
    // The tick compares ids only, so a current profile with edited settings still matches its
    // entry. Function and profile are copied because the entry outlives this call.
    entries.push_back(
        MenuEntry::choice(ProfileStore::displayName(profile), profile.id == current.id, true, [choose, profile] {
          if (choose) choose(profile);
        }));
  };
  // When only managed profiles are allowed, the standard profile, the presets and both headers are
  // left out.
  if (onlyManaged) {
    for (const auto& p : stored) add(p);
    return entries;
  }
  add(kit::RedactionProfile::standard());
  entries.push_back(MenuEntry::header(QCoreApplication::translate("ProfileMenuItems", "Presets")));
  for (const auto& p : kit::Presets::all()) add(p);
  // Avoids a "Saved" header with nothing beneath it.
  if (!stored.empty()) {
    entries.push_back(MenuEntry::header(QCoreApplication::translate("ProfileMenuItems", "Saved")));
    for (const auto& p : stored) add(p);
  }
  return entries;
}

std::vector<MenuEntry> make(const kit::RedactionProfile& current, const ProfileStore& profiles, const Choose& choose) {
  return make(current, profiles.profiles(), profiles.onlyManaged(), choose);
}

}  // namespace calverin::app::ProfileMenuItems
