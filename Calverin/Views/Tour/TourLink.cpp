/*
 * Connects the guided tour to the running app. install() builds the tour's review model, fills the
 * router with callbacks into the app shell and hands the tour a stage made of real widgets.
 * start() and invite() then run the tour script over that router and a fresh environment, and both
 * depend on the stage being there.
 */
#include "Tour/TourLink.h"

#include "App/AppSettings.h"
#include "App/CalverinApp.h"
#include "Models/Tour/TourModels.h"
#include "Review/ReviewWindow.h"
#include "Tour/TourAnchors.h"
#include "Tour/WidgetTourStage.h"
#include "Wording/Localized.h"

#include <QCoreApplication>

namespace calverin::app {

TourLink& TourLink::shared() {
  static TourLink link;
  return link;
}

void TourLink::install(CalverinApp& app) {
  // The stage doubles as the sign that installation is done, so a second call changes nothing.
  if (stage_) return;
  settings_ = userSettings();
  CalverinApp* shell = &app;
  review_ = std::make_unique<ReviewTourModel>(app.review().model(), [shell] {
    // The review window's own settings, so that its columns follow at once.
    if (SceneWindow* window = shell->window(QStringLiteral("review"))) {
      if (auto* review = window->findChild<ReviewWindow*>()) {
        review->settings().setShowWorkbench(true);
        return;
      }
    }
    // Reached when there is no review window, or it holds no ReviewWindow; the choice is then only
    // stored.
    userSettings()->setValue(QStringLiteral("showWorkbench"), true);
  });
  router_->review = review_.get();
  router_->open = [shell](const QStringList& paths) { shell->router().open(paths); };
  router_->openWindow = [shell](const QString& identifier) { shell->router().openWindow(identifier); };
  stage_ = new WidgetTourStage(Tour::shared(), TourAnchors::shared(),
                               [shell]() -> QWidget* { return shell->window(QStringLiteral("review")); }, &app);
  Tour::shared().setStage(stage_);
  Tour::shared().begin = [this] { start(); };
  // Comes last because invite() needs stage_; several early invitations are remembered as one.
  if (inviteWaiting_) {
    inviteWaiting_ = false;
    invite();
  }
}

TourScript::Environment TourLink::environment() const {
  TourScript::Environment environment = TourScript::appEnvironment(settings_.get());
  // A callback, so the wording is looked up when the claim is asked for, not when the environment
  // is built.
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
