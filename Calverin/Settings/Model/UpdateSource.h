#pragma once
// What the Updates pane reads and drives: the status, whether checks run at all, the automatic
// check setting, the last check and starting one, and answering an offered update. The app's own
// source says that the distribution's package manager updates it and never checks by itself;
// tests drive the pane with a scripted source.
#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

#include "calverin/platform/UpdateStatus.h"

namespace calverin::platform {
class Settings;
}

namespace calverin::app {

class UpdateSource : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  ~UpdateSource() override;

  virtual platform::UpdateStatus status() const = 0;
  // The source checks at all; false when the organisation turned checks off or nothing checks.
  virtual bool isRunning() const = 0;
  virtual bool turnedOffByOrganisation() const = 0;
  virtual bool automaticChecks() const = 0;
  virtual void setAutomaticChecks(bool on) = 0;
  virtual std::optional<QDateTime> lastCheck() const = 0;
  virtual bool canCheckNow() const = 0;
  virtual void checkNow() = 0;
  virtual void respond(platform::UpdateAction action) = 0;
  // A sentence saying who installs updates instead, when this source never does.
  virtual std::optional<QString> updatedBy() const { return std::nullopt; }

signals:
  void statusChanged();
};

// The app's source: updates come from the system's package manager, so nothing is checked,
// downloaded or installed here; the organisation's "updateChecksDisabled" is still honoured.
class PackageManagedUpdates final : public UpdateSource {
  Q_OBJECT
public:
  explicit PackageManagedUpdates(const platform::Settings& managed, QObject* parent = nullptr);
  ~PackageManagedUpdates() override;

  platform::UpdateStatus status() const override { return {}; }
  bool isRunning() const override { return false; }
  bool turnedOffByOrganisation() const override { return turnedOff_; }
  bool automaticChecks() const override { return false; }
  void setAutomaticChecks(bool) override {}
  std::optional<QDateTime> lastCheck() const override { return std::nullopt; }
  bool canCheckNow() const override { return false; }
  void checkNow() override {}
  void respond(platform::UpdateAction) override {}
  std::optional<QString> updatedBy() const override;

private:
  bool turnedOff_ = false;
};

// Whether "Check Now" can be pressed: the source runs, can check now and is not busy.
bool checkNowEnabled(const UpdateSource& source);

}  // namespace calverin::app
