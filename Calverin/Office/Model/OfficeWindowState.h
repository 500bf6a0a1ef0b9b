#pragma once
// What the Office Files window keeps beside the shared model while the app runs: the document
// pane's two switches, the value being typed, and the saved cleaning profiles with the last
// profile failure. Answers change only through the model, as named undo steps.
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "duzadezi/Clean.h"
#include "Office/Model/ReziModel.h"

namespace calverin::app {

class OfficeWindowState : public QObject {
  Q_OBJECT
public:
  explicit OfficeWindowState(ReziModel& model, duzadezi::CleanProfiles profiles = duzadezi::CleanProfiles::standard(),
                             QObject* parent = nullptr);

  bool showOriginal() const { return showOriginal_; }
  void setShowOriginal(bool on);
  bool showPlaceholders() const { return showPlaceholders_; }
  void setShowPlaceholders(bool on);
  const std::string& draftType() const { return draftType_; }
  void setDraftType(std::string type);

  // Applies `change` to the file's answers as the model holds them now, as one step named
  // `actionName`; nothing for a missing or working file or when nothing changes.
  void changeChoices(const ReziModel::Id& id, const std::string& actionName,
                     const std::function<void(duzadezi::CleanChoices&)>& change);

  const std::vector<std::string>& profiles() const { return profileNames_; }
  const std::optional<std::string>& profileProblem() const { return profileProblem_; }
  void refreshProfiles();
  void applyProfile(const std::string& name, const ReziModel::Id& id);
  void saveProfile(const std::string& name, const ReziModel::Id& id, bool forWatchFolders);
  void deleteProfile(const std::string& name);
  const duzadezi::CleanProfiles& profileStore() const { return store_; }

signals:
  void changed();

private:
  void setProblem(std::optional<std::string> problem);

  ReziModel& model_;
  duzadezi::CleanProfiles store_;
  bool showOriginal_ = false;
  bool showPlaceholders_ = false;
  std::string draftType_ = "PERSON";
  std::vector<std::string> profileNames_;
  std::optional<std::string> profileProblem_;
};

}  // namespace calverin::app
