#pragma once
// "Keep these rules": writing the document's rules into a saved profile, as a new profile, or into
// another one. The requester's names never leave the document.
#include <optional>
#include <vector>

#include <QString>

#include <calverin/kit/Profiles/RedactionProfile.h>

#include "Review/Model/Workbench/RulesTabRules.h"

namespace calverin::app {

class ProfileStore;
class ReviewModel;

namespace ProfileSave {

// The rules as they may be saved: the document's, without the requester's names.
kit::ReviewRules savable(const kit::ReviewRules& rules, const RulesTabRules::RequesterNames& requester);

struct Controls {
  bool shown = true;  // false while the organisation allows only its own profiles
  bool saveToShown = false;
  QString saveToTitle;
  bool saveToEnabled = false;
  bool saveAsNewEnabled = false;
  std::vector<kit::RedactionProfile> addTo;  // "Add to Profile" is absent while empty
  bool addToEnabled = false;
};
bool canSaveToCurrentProfile(const ReviewModel& model, const ProfileStore& store);
std::vector<kit::RedactionProfile> otherProfiles(const ReviewModel& model, const ProfileStore& store);
Controls controls(const ReviewModel& model, const ProfileStore& store, const RulesTabRules::RequesterNames& requester);

QString addToHelp();
QString footnote();
// The name the naming alert proposes.
QString proposedName(const ReviewModel& model);

// What a save did: a success line, or the store's problem; neither when nothing was attempted.
struct Outcome {
  std::optional<QString> saved;
  std::optional<QString> problem;
};
Outcome saveAsNewProfile(ReviewModel& model, ProfileStore& store, const QString& name,
                         const RulesTabRules::RequesterNames& requester);
Outcome saveToCurrentProfile(ReviewModel& model, ProfileStore& store, const RulesTabRules::RequesterNames& requester);
Outcome addRules(ReviewModel& model, ProfileStore& store, const kit::RedactionProfile& to,
                 const RulesTabRules::RequesterNames& requester);

}  // namespace ProfileSave

}  // namespace calverin::app
