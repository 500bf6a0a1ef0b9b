#pragma once
// The app's one store of redaction profiles: the user's saved profiles (one JSON file each), the
// organisation's locked ones, unsaved drafts, and the Profiles pane's selection. Main thread only.
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include <calverin/kit/Profiles/ManagedConfiguration.h>
#include <calverin/kit/Profiles/RedactionProfile.h>

namespace calverin::app {

class ProfileStore : public QObject {
  Q_OBJECT
public:
  using ManagedReader = std::function<kit::ManagedConfiguration(const kit::ManagedConfiguration::Report&)>;

  // `directory` defaults to "Profiles" in the application support folder; `managedReader` to the
  // organisation's managed settings file.
  explicit ProfileStore(std::optional<std::filesystem::path> directory = std::nullopt, ManagedReader managedReader = {},
                        QObject* parent = nullptr);

  const std::vector<kit::RedactionProfile>& profiles() const noexcept { return profiles_; }
  const std::optional<QString>& problem() const noexcept { return problem_; }
  const std::vector<kit::RedactionProfile>& managed() const noexcept { return managed_; }
  bool onlyManaged() const noexcept { return onlyManaged_; }
  const QStringList& managementNotices() const noexcept { return managementNotices_; }
  const std::vector<kit::RedactionProfile>& drafts() const noexcept { return drafts_; }
  const std::optional<std::string>& editing() const noexcept { return editing_; }
  const std::filesystem::path& directory() const noexcept { return directory_; }
  void setEditing(std::optional<std::string> id);

  void load();
  std::optional<kit::RedactionProfile> save(const kit::RedactionProfile& profile);
  void remove(const kit::RedactionProfile& profile);
  kit::RedactionProfile duplicate(const kit::RedactionProfile& profile);
  void setDraft(const kit::RedactionProfile& draft);
  void discardDraft(const std::string& id);
  std::optional<kit::RedactionProfile> current(const std::string& id) const;
  bool hasDraft(const std::string& id) const;
  bool isManaged(const kit::RedactionProfile& profile) const;
  std::optional<kit::RedactionProfile> defaultProfile() const;
  std::vector<kit::RedactionProfile> listed() const;

  // A profile made from nothing: the standard settings under `id` and `name`.
  static kit::RedactionProfile standardProfile(std::string id, std::string name);
  // The stored name, translated when it is a key of the app's wording.
  static QString displayName(const kit::RedactionProfile& profile);
  static std::filesystem::path defaultDirectory();

signals:
  void profilesChanged();
  void problemChanged();
  void managedChanged();
  void noticesChanged();
  void draftsChanged();
  void editingChanged();

private:
  void setProblem(std::optional<QString> problem);
  void setProfiles(std::vector<kit::RedactionProfile> profiles);
  bool setDefaultAside();

  std::vector<kit::RedactionProfile> profiles_;
  std::optional<QString> problem_;
  std::vector<kit::RedactionProfile> managed_;
  bool onlyManaged_ = false;
  QStringList managementNotices_;
  std::vector<kit::RedactionProfile> drafts_;
  std::optional<std::string> editing_;
  std::filesystem::path directory_;
  ManagedReader managedReader_;
};

}  // namespace calverin::app
