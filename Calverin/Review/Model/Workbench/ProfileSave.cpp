/*
 * Moves review rules from the open document into stored profiles: as a new profile, over the
 * current one, or merged into another. Each write follows the same path: take a profile, give it
 * rules passed through savable, store it, and turn the result into an Outcome. The two functions
 * that save to a new or the current profile also switch the document to what was stored, while
 * addRules leaves the document as it was. controls uses the same filter to decide which of these
 * actions to offer.
 */
#include "Review/Model/Workbench/ProfileSave.h"

#include <algorithm>

#include <QCoreApplication>

#include <calverin/platform/Uuid.h>

#include "Profiles/Model/ProfileStore.h"
#include "Review/Model/ReviewModel.h"

namespace calverin::app::ProfileSave {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("RulesTab", text); }

// Returns a copy of the store's version, which can differ from the profile the document holds
// under the same id.
std::optional<kit::RedactionProfile> stored(const ProfileStore& store, const std::string& id) {
  for (const auto& p : store.profiles())
    if (p.id == id) return p;
  return std::nullopt;
}

Outcome failed(const ProfileStore& store) {
  return {std::nullopt, store.problem().value_or(tr("That profile could not be saved."))};
}

// The document runs under the saved profile; its copy keeps the document's own rules, so the
// requester's names stay in force although the stored profile leaves them out.
void runUnder(ReviewModel& model, kit::RedactionProfile saved) {
  saved.reviewRules = model.rules();
  model.adoptProfile(saved);
}

}  // namespace

// Filters a copy, so the document's rules keep the names. Terms are compared in normalised form,
// which means the requester set must hold normalised entries too. Only neverRedact is filtered.
kit::ReviewRules savable(const kit::ReviewRules& rules, const RulesTabRules::RequesterNames& requester) {
  kit::ReviewRules out = rules;
  std::erase_if(out.neverRedact,
                [&](const std::string& t) { return requester.contains(kit::ReviewRules::normalised(t)); });
  return out;
}

// The chosen profile must still be in the store and must not be a managed one.
bool canSaveToCurrentProfile(const ReviewModel& model, const ProfileStore& store) {
  return stored(store, model.chosenProfile().id).has_value() && !store.isManaged(model.chosenProfile());
}

std::vector<kit::RedactionProfile> otherProfiles(const ReviewModel& model, const ProfileStore& store) {
  std::vector<kit::RedactionProfile> out;
  for (const auto& p : store.profiles())
    if (p.id != model.chosenProfile().id && !store.isManaged(p)) out.push_back(p);
  return out;
}

Controls controls(const ReviewModel& model, const ProfileStore& store, const RulesTabRules::RequesterNames& requester) {
  Controls c;
  c.shown = !store.onlyManaged();
  const auto rules = savable(model.rules(), requester);
  // Both sides are filtered before they are compared, so a requester's name alone never makes the
  // document look changed against its profile.
  const auto profileRules = savable(model.chosenProfile().reviewRules, requester);
  const bool bothEmpty = rules.isEmpty() && profileRules.isEmpty();
  c.saveToShown = canSaveToCurrentProfile(model, store);
  c.saveToTitle = tr("Save to “%1”").arg(ProfileStore::displayName(model.chosenProfile()));
  // If the document has no rules but the profile has some, saving is enabled and clears the
  // profile's rules, whereas adding to another profile stays disabled.
  c.saveToEnabled = !bothEmpty && rules != profileRules;
  c.saveAsNewEnabled = !bothEmpty;
  c.addTo = otherProfiles(model, store);
  c.addToEnabled = !rules.isEmpty();
  return c;
}

QString addToHelp() { return tr("Add these rules to another saved profile. This document keeps its own."); }

QString footnote() {
  return tr("A rule decides only what nobody has decided by hand, and the report says which boxes it decided.");
}

QString proposedName(const ReviewModel& model) {
  return tr("%1 with rules").arg(ProfileStore::displayName(model.chosenProfile()));
}

Outcome saveAsNewProfile(ReviewModel& model, ProfileStore& store, const QString& name,
                         const RulesTabRules::RequesterNames& requester) {
  const QString trimmed = name.trimmed();
  // A blank name gives an Outcome with neither text, which tells the caller nothing was attempted.
  if (trimmed.isEmpty()) return {};
  kit::RedactionProfile profile = model.chosenProfile();
  // Without a fresh id the copy would share the identity of the profile it came from.
  profile.id = platform::Uuid::random().toString();
  profile.name = trimmed.toStdString();
  profile.version = 1;
  // The copy starts without the permission to run unattended and without its acknowledgement, even
  // if the source profile had both.
  profile.allowUnattended = false;
  profile.acknowledgedUnattendedOn.reset();
  profile.reviewRules = savable(model.rules(), requester);
  const auto saved = store.save(profile);
  if (!saved) return failed(store);
  // Uses the profile the store returned, not the one passed in, so the document holds what was
  // really saved.
  runUnder(model, *saved);
  return {tr("Saved as %1. This document now runs under it.").arg(trimmed), std::nullopt};
}

Outcome saveToCurrentProfile(ReviewModel& model, ProfileStore& store, const RulesTabRules::RequesterNames& requester) {
  // Starts from the store's version, so settings changed there since the document took its profile
  // are kept and only the rules are replaced.
  auto profile = stored(store, model.chosenProfile().id);
  if (!profile) return {};
  profile->reviewRules = savable(model.rules(), requester);
  const auto saved = store.save(*profile);
  if (!saved) return failed(store);
  // Version and rules can differ simply because of this save, so both are levelled before
  // comparing. What remains is whether any other setting differs.
  kit::RedactionProfile compared = *saved;
  compared.version = model.chosenProfile().version;
  compared.reviewRules = model.chosenProfile().reviewRules;
  if (compared == model.chosenProfile()) {
    runUnder(model, *saved);
  } else {
    // The stored settings differ from the document's: the model applies them, or holds the switch
    // back for the window to ask about when decisions are at risk.
    auto switched = *saved;
    switched.reviewRules = model.rules();
    model.chooseProfile(switched);
  }
  return {tr("Saved to %1, version %2.").arg(ProfileStore::displayName(*saved)).arg(saved->version), std::nullopt};
}

Outcome addRules(ReviewModel& model, ProfileStore& store, const kit::RedactionProfile& to,
                 const RulesTabRules::RequesterNames& requester) {
  auto profile = stored(store, to.id);
  if (!profile) return {};  // it left the store meanwhile
  // Merges into the target's existing rules rather than replacing them.
  profile->reviewRules = profile->reviewRules.merging(savable(model.rules(), requester));
  const auto saved = store.save(*profile);
  if (!saved) return failed(store);
  return {tr("Added to %1, version %2.").arg(ProfileStore::displayName(*saved)).arg(saved->version), std::nullopt};
}

}  // namespace calverin::app::ProfileSave
