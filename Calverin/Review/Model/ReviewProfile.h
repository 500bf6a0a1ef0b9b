#pragma once
// The profile a review reads documents under, and the two ways the review compares profiles.
#include <calverin/kit/Profiles/RedactionProfile.h>

namespace calverin::app {

using ReviewProfile = kit::RedactionProfile;

// Two profiles are the same profile when id and version agree.
inline bool sameProfile(const ReviewProfile& a, const ReviewProfile& b) noexcept {
  return a.id == b.id && a.version == b.version;
}

// Equal once identity and review rules are set aside: a change of rules alone re-reads nothing.
inline bool onlyRulesDiffer(const ReviewProfile& from, ReviewProfile to) {
  to.id = from.id;
  to.name = from.name;
  to.version = from.version;
  to.reviewRules = from.reviewRules;
  return to == from;
}

}  // namespace calverin::app
