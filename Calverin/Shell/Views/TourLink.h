#pragma once
// Joins the guided tour to the running app: the tour's stage in the app's windows, the app's
// router as the tour sees it, and the ways in (the Help menu, the start screen's command and its
// one-time invitation). The batch and Office files models join through setBatch and setOffice
// once the app owns them.
#include "Tour/Model/TourRouter.h"
#include "Tour/Model/TourScript.h"

#include <QPointer>
#include <QSettings>

#include <memory>

namespace calverin::app {

class BatchModel;
class CalverinApp;
class ReziModel;
class WidgetTourStage;

class TourLink {
public:
  static TourLink& shared();

  // Sets the tour's stage and Tour::shared().begin; runs once, at the first window's appearance.
  void install(CalverinApp& app);
  bool installed() const { return !stage_.isNull(); }

  void start();
  // The start screen came on screen.
  void invite();

  // The batch model as the tour sees it (kept by the caller); none ends the tour at chapter 2.
  void setBatch(TourBatch* batch) { router_->batch = batch; }
  void setOffice(TourOffice* office) { router_->office = office; }
  // The app's batch model; none ends the tour at chapter 2.
  void useBatch(BatchModel& model);
  // The app's Office files model; none ends the tour at chapter 3.
  void useOffice(ReziModel& model);
  std::shared_ptr<TourRouter> router() const { return router_; }
  TourScript::Environment environment() const;

private:
  std::shared_ptr<TourRouter> router_ = std::make_shared<TourRouter>();
  std::unique_ptr<TourReview> review_;
  std::unique_ptr<TourBatch> batch_;
  std::unique_ptr<TourOffice> office_;
  std::unique_ptr<QSettings> settings_;
  // Both go with the app that installed them; a later app installs anew.
  QPointer<CalverinApp> app_;
  QPointer<WidgetTourStage> stage_;
  bool inviteWaiting_ = false;
};

}  // namespace calverin::app
