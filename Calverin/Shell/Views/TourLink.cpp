/*
 * Wires the tour's router, stage and start action to the running app. install() has to come first:
 * it creates the settings and the stage that start() and invite() depend on. The router only
 * points at the review, batch and Office adapters, which this object owns, so whoever replaces an
 * adapter must also update the router.
 */
#include "Shell/Views/TourLink.h"

#include "Common/Model/AppSettings.h"
#include "Common/Views/Wording/Localized.h"
#include "Review/Views/ReviewWindow.h"
#include "Shell/Views/CalverinApp.h"
#include "Tour/Model/TourModels.h"
#include "Tour/Views/TourAnchors.h"
#include "Tour/Views/WidgetTourStage.h"

#include <QCoreApplication>

namespace calverin::app {

TourLink& TourLink::shared() {
  static TourLink link;
  return link;
}

void TourLink::install(CalverinApp& app) {
  // A repeat call for the same app changes nothing; another app, or a stage that has gone, runs
  // the whole set-up again.
  if (stage_ && app_ == &app) return;
  app_ = &app;
  // Kept for the process: an invitation or a tour already under way still reads it.
  if (!settings_) settings_ = userSettings();
  review_ = std::make_unique<ReviewTourModel>(app.review().model(), [this] {
    // The review window's own settings, so that its columns follow at once.
    if (SceneWindow* window = app_ ? app_->window(QStringLiteral("review")) : nullptr) {
      if (auto* review = window->findChild<ReviewWindow*>()) {
        review->settings().setShowWorkbench(true);
        return;
      }
    }
    userSettings()->setValue(QStringLiteral("showWorkbench"), true);
  });
  // On a second install the assignment above has destroyed the earlier adapter, so the router's
  // pointer must be renewed.
  router_->review = review_.get();
  router_->open = [this](const QStringList& paths) {
    // app_ is read when the tour calls, not captured, so once the app is gone the call does
    // nothing.
    if (app_) app_->router().open(paths);
  };
  router_->openWindow = [this](const QString& identifier) {
    if (app_) app_->router().openWindow(identifier);
  };
  stage_ = new WidgetTourStage(
      Tour::shared(), TourAnchors::shared(),
      [this]() -> QWidget* { return app_ ? app_->window(QStringLiteral("review")) : nullptr; }, &app);
  Tour::shared().setStage(stage_);
  Tour::shared().begin = [this] { start(); };
  if (inviteWaiting_) {
    // Cleared before the call, and stage_ is set by now, so the invitation goes out once instead
    // of being put off again.
    inviteWaiting_ = false;
    invite();
  }
}

void TourLink::useBatch(BatchModel& model) {
  batch_ = std::make_unique<BatchTourModel>(model);
  setBatch(batch_.get());
}

void TourLink::useOffice(ReziModel& model) {
  office_ = std::make_unique<ReziTourModel>(model);
  router_->office = office_.get();
}

TourScript::Environment TourLink::environment() const {
  TourScript::Environment environment = TourScript::appEnvironment(settings_.get());
  environment.privacyClaim = [] {
    return Localized::safety(QStringLiteral("AboutPanel.claim"),
                             QCoreApplication::translate("TourScript", "Your documents never leave this computer.",
                                                         "SAFETY — the privacy claim in the About panel: documents "
                                                         "never leave this computer, no more and no less."));
  };
  return environment;
}

void TourLink::start() {
  if (!stage_) return;
  TourScript::start(router_, environment());
}

void TourLink::invite() {
  // The start screen can come up before the first window's appearance has run.
  if (!stage_) {
    inviteWaiting_ = true;
    return;
  }
  TourScript::invite(router_, environment());
}

}  // namespace calverin::app
