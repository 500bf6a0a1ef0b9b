/*
 * Holds the window's switches, the draft value type and the list of saved cleaning profiles, and
 * emits one shared signal when they change. Answers are not kept here: profile loading and other
 * edits go through changeChoices, which hands the model a changed copy as a named undo step.
 * Failures of the profile store become a message that stays until a later profile action replaces
 * or clears it.
 */
#include "Office/Model/OfficeWindowState.h"

#include <QCoreApplication>

namespace calverin::app {

namespace {

// Line ends are not trimmed. A name of nothing but blanks comes back empty, and saveProfile then
// saves nothing.
std::string trimSpacesAndTabs(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

// The model is held by reference and must outlive this object; the profile store is owned. The
// name list stays empty until refreshProfiles is called.
OfficeWindowState::OfficeWindowState(ReziModel& model, duzadezi::CleanProfiles profiles, QObject* parent)
    : QObject(parent), model_(model), store_(std::move(profiles)) {}

void OfficeWindowState::setShowOriginal(bool on) {
  if (on == showOriginal_) return;
  showOriginal_ = on;
  emit changed();
}

void OfficeWindowState::setShowPlaceholders(bool on) {
  if (on == showPlaceholders_) return;
  showPlaceholders_ = on;
  emit changed();
}

void OfficeWindowState::setDraftType(std::string type) {
  if (type == draftType_) return;
  draftType_ = std::move(type);
  emit changed();
}

void OfficeWindowState::changeChoices(const ReziModel::Id& id, const std::string& actionName,
                                      const std::function<void(duzadezi::CleanChoices&)>& change) {
  const ReziModel::Item* item = model_.item(id);
  // A file being cleaned or pseudonymised keeps the answers its run started with.
  if (!item || item->working) return;
  duzadezi::CleanChoices choices = item->choices;
  change(choices);
  // The change worked on a copy, so comparing it with the original keeps edits without effect out
  // of the undo list.
  if (choices == item->choices) return;
  model_.setChoices(id, choices, actionName);
}

void OfficeWindowState::setProblem(std::optional<std::string> problem) {
  profileProblem_ = std::move(problem);
  emit changed();
}

void OfficeWindowState::refreshProfiles() {
  profileNames_ = store_.names();
  emit changed();
}

void OfficeWindowState::applyProfile(const std::string& name, const ReziModel::Id& id) {
  duzadezi::CleanChoices loaded;
  try {
    // Loaded into a local first, so a profile that cannot be read leaves the file's answers
    // untouched.
    loaded = store_.load(name);
  } catch (...) {
    setProblem(ReziModel::message(std::current_exception()));
    return;
  }
  // Permission to run unattended belongs to the saved profile and is not carried into the answers
  // of a single file.
  loaded.allowUnattended = false;
  changeChoices(id, "Profile Choice", [&](duzadezi::CleanChoices& choices) { choices = loaded; });
  setProblem(std::nullopt);
}

void OfficeWindowState::saveProfile(const std::string& name, const ReziModel::Id& id, bool forWatchFolders) {
  const std::string trimmed = trimSpacesAndTabs(name);
  if (trimmed.empty()) return;
  const ReziModel::Item* item = model_.item(id);
  if (!item) return;
  duzadezi::CleanChoices copy = item->choices;
  if (forWatchFolders) {
    if (!copy.recordsEveryChoice()) {
      setProblem(QCoreApplication::translate(
                     "ReziModel",
                     "A profile for watch folders decides every question, tracked changes included. This file does not "
                     "ask them all, so save it from a file that does.")
                     .toStdString());
      return;
    }
    // Set on the copy alone; the file in the window keeps its own answers.
    copy.allowUnattended = true;
  }
  try {
    store_.save(copy, trimmed);
    // Cleared directly and not through setProblem, because refreshProfiles below emits the signal
    // once for both changes.
    profileProblem_.reset();
  } catch (...) {
    profileProblem_ = ReziModel::message(std::current_exception());
  }
  refreshProfiles();
}

void OfficeWindowState::deleteProfile(const std::string& name) {
  try {
    store_.remove(name);
    profileProblem_.reset();
  } catch (...) {
    profileProblem_ = ReziModel::message(std::current_exception());
  }
  // The names are read again after a failure too, so the list shows what the store holds now.
  refreshProfiles();
}

}  // namespace calverin::app
