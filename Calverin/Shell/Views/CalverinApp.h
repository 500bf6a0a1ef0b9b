#pragma once
// Owns the app's long-lived models, builds them in a fixed order and declares its windows.
#include "Batch/Views/LiveBatch.h"
#include "Office/Views/OfficeFiles.h"
#include "Profiles/Model/ProfileStore.h"
#include "Review/Views/Commands/ReviewCommands.h"
#include "Review/Views/Commands/ReviewKeyMonitor.h"
#include "Review/Views/LiveReview.h"
#include "Shell/Views/AppDelegate.h"
#include "Shell/Views/AppRouter.h"
#include "Shell/Views/SceneWindow.h"
#include "Shell/Views/StandInModels.h"
#include "Shell/Views/UpdateController.h"
#include "Watch/Model/WatchService.h"
#include "Watch/Views/DesktopNotices.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace calverin::app {

struct Scene {
  QString identifier;
  QString title;
  QSize defaultSize;        // empty: from the content
  QSize minimumSize;        // empty: from the content
  bool mainWindow = false;  // review, batch and Office Files: first appearance, window opening
};

class CalverinApp : public QObject {
  Q_OBJECT
public:
  struct Options {
    Options(bool loadTextModel = true) : loadTextModel(loadTextModel) {}  // NOLINT: Options{false} reads well
    // Registers the bundled text model and starts loading it in the background once the first
    // window has been drawn.
    bool loadTextModel = true;
    // What starts that load (tests give their own).
    std::function<void()> prepareTextModel;
    // How the review reads pages (tests pass a quick reader and their own scheduler).
    LiveReview::Options review;
    // Where saved reviews and batches live; none: this user's keyring and data folder.
    std::optional<kit::SealedStore::Environment> stores;
    // The profile store's starting profile is chosen at the first window (tests keep their own).
    bool useStartingProfile = true;
  };

  explicit CalverinApp(std::vector<std::string> arguments, Options options, QObject* parent = nullptr);
  explicit CalverinApp(std::vector<std::string> arguments, QObject* parent = nullptr)
      : CalverinApp(std::move(arguments), Options{}, parent) {}
  ~CalverinApp() override;

  // The seven scenes, in order; the first is shown at launch.
  static const std::vector<Scene>& scenes();
  // Updates stay off when "--render" or "--verifier-probe" is one of the arguments.
  static bool updatesEnabled(const std::vector<std::string>& arguments);

  AppDelegate& delegate() { return *delegate_; }
  AppRouter& router() { return *router_; }
  LiveReview& review() { return *review_; }
  // --- Office Files window: the one Office files model ---
  OfficeFiles& rezi() { return *rezi_; }
  // Built on first read.
  UpdateController& updates();
  bool updatesBuilt() const { return updates_ != nullptr; }
  // Watched folders: started at the first main window, shown in Settings and on the start screen.
  WatchService& watch() { return *watch_; }

  // Creates the window for `identifier` or brings it forward.
  SceneWindow* openWindow(const QString& identifier);
  SceneWindow* window(const QString& identifier) const;
  // Runs once per process, from whichever main window is shown first.
  void onFirstAppearance();
  // Finishes launching and shows the review window.
  void launch();
  // The Quit command: asks first when work would be lost, and closes nothing when the answer is no.
  void quit();
  ProfileStore& profiles() { return *profiles_; }

  // ---- Review commands: the one owner of the menu actions every window's menu bar shows.
  ReviewCommands& commands() { return *commands_; }
  ReviewKeyMonitor* keyMonitor() const { return keyMonitor_.get(); }
  // ---- End of review commands

private:
  SceneWindow* makeWindow(const Scene& scene);
  // The content, hooks and menus of the review and batch windows.
  void buildReviewWindow(SceneWindow* window);
  void buildBatchWindow(SceneWindow* window, bool again);
  // New Batch…: the Batch window, asking for the documents of a batch that has none yet.
  void newBatch();
  // The content of a scene's window; `again` when it replaces the content already there.
  void buildContent(SceneWindow* window, const Scene& scene, bool again);
  // A change of the text size or appearance builds every open window's content anew.
  void scheduleRestyle();
  void restyleStale();
  bool busy(const SceneWindow* window) const;
  static bool holdsWork(const SceneWindow* window);
  QWidget* makeSettingsView();

  std::vector<std::string> arguments_;
  bool useStartingProfile_ = true;
  std::function<void()> prepareTextModel_;
  std::unique_ptr<AppDelegate> delegate_;
  std::shared_ptr<LiveReview> review_;
  std::shared_ptr<OfficeFiles> rezi_;
  std::unique_ptr<AppRouter> router_;
  std::unique_ptr<UpdateController> updates_;
  std::shared_ptr<LiveBatch> batch_;
  std::unique_ptr<ProfileStore> profiles_;
  std::unique_ptr<DesktopNotices> notices_;
  std::unique_ptr<WatchService> watch_;
  std::map<QString, QPointer<SceneWindow>> windows_;
  bool restyleQueued_ = false;
  // Windows still to be built anew, and the timer that tries again while one has a sheet up.
  std::set<QString> stale_;
  QTimer restyleRetry_;
  // ---- Review commands
  void makeCommands();
  std::unique_ptr<ReviewCommands> commands_;
  std::unique_ptr<ReviewKeyMonitor> keyMonitor_;
  // ---- End of review commands
};

}  // namespace calverin::app
