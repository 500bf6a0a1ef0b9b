#pragma once
// The app's one Office files model with what it needs of the desktop: file panels, the clipboard,
// the screen reader and the way back to the review window. The shell routes Office files here.
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

#include "Common/Model/AppTargets.h"
#include "Office/Model/ReziModel.h"

#include <QLabel>

namespace calverin::app {

// Open and save panels, run modally over the window that is in front.
class OfficePanels final : public ReziModel::Panels {
public:
  using Path = ReziModel::Path;
  std::vector<Path> chooseOfficeFiles() override;
  std::optional<Path> chooseFolder(const Path& startIn, const std::string& message) override;
  std::optional<Path> chooseSaveLocation(const std::string& name, const std::string& message) override;
  std::optional<Path> chooseReturnedFile(const std::string& prompt, const std::string& message) override;
};

// Plain text on the desktop clipboard. Real values are marked as secret so that clipboard
// managers that honour the hint do not keep them.
class OfficeClipboard final : public ReziModel::Clipboard {
public:
  void setText(const std::string& text) override;
  static void setSecretText(const QString& text);
};

// Announcements as an alert on a live status label, which the screen reader reads out.
class LiveAnnouncer final : public Announcer {
public:
  void setLabel(QLabel* label) { label_ = label; }
  void announce(const QString& text) override;

private:
  QPointer<QLabel> label_;
};

class OfficeFiles final : public OfficeTarget, public ReziModel::Router {
public:
  // `toReview` takes files that are not Office documents to the review window.
  // `reviewConfiguration` gives the engine configuration of the review window's chosen profile.
  explicit OfficeFiles(std::function<void(const QStringList&)> toReview,
                       std::function<std::optional<detect::EngineConfiguration>()> reviewConfiguration = {});
  ~OfficeFiles() override;

  ReziModel& model() { return *model_; }
  LiveAnnouncer& announcer() { return announcer_; }

  void addFiles(const QStringList& paths) override;
  bool hasPreparedFiles() const override { return model_->hasPreparedFiles(); }
  void openInReview(const std::vector<ReziModel::Path>& files) override;
  std::optional<detect::EngineConfiguration> reviewConfiguration() const override;

private:
  std::function<void(const QStringList&)> toReview_;
  std::function<std::optional<detect::EngineConfiguration>()> reviewConfiguration_;
  OfficePanels panels_;
  OfficeClipboard clipboard_;
  LiveAnnouncer announcer_;
  std::unique_ptr<ReziModel> model_;
};

}  // namespace calverin::app
