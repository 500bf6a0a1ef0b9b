#pragma once
// The app's one store of reason-code sets: those shipped with the app, then those the user
// installed (one JSON file each). Readers look a set up by id, shipped sets first. Main thread only.
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include <calverin/kit/Evidence/ReasonCodeSet.h>

namespace calverin::app {

class ReasonCodeStore : public QObject {
  Q_OBJECT
public:
  using ProblemWording = std::function<QString(const kit::ReasonCodeSet::Problem&)>;
  using ShippedSets = std::function<std::vector<kit::ReasonCodeSet>()>;

  // `directory` defaults to "ReasonCodeSets" in the application support folder; `wording` turns a
  // validation problem into its sentence (the views pass the app's wording); `shipped` defaults
  // to the sets in the app's resources.
  explicit ReasonCodeStore(std::optional<std::filesystem::path> directory = std::nullopt, ProblemWording wording = {},
                           ShippedSets shipped = {}, QObject* parent = nullptr);

  // The store the app's start-up keeps; made on first use over the default folder.
  static ReasonCodeStore& shared();

  const std::vector<kit::ReasonCodeSet>& bundled() const noexcept { return bundled_; }
  const std::vector<kit::ReasonCodeSet>& installed() const noexcept { return installed_; }
  const std::optional<QString>& problem() const noexcept { return problem_; }
  const std::optional<QString>& notice() const noexcept { return notice_; }
  const std::filesystem::path& directory() const noexcept { return directory_; }

  // The app's wording of validation problems, set once at start-up.
  void setProblemWording(ProblemWording wording) {
    if (wording) wording_ = std::move(wording);
  }

  void reload();
  bool install(const std::filesystem::path& file);
  void remove(const kit::ReasonCodeSet& set);
  bool isInstalled(const kit::ReasonCodeSet& set) const;
  // Shipped sets first, then installed ones; the first with `id` wins.
  const kit::ReasonCodeSet* set(const std::string& id) const;

  static std::filesystem::path defaultDirectory();

signals:
  void bundledChanged();
  void installedChanged();
  void problemChanged();
  void noticeChanged();

private:
  bool refuse(QString problem);
  void setProblem(std::optional<QString> problem);
  void setNotice(std::optional<QString> notice);

  std::vector<kit::ReasonCodeSet> bundled_;
  std::vector<kit::ReasonCodeSet> installed_;
  std::optional<QString> problem_;
  std::optional<QString> notice_;
  std::filesystem::path directory_;
  ProblemWording wording_;
  ShippedSets shipped_;
};

}  // namespace calverin::app
