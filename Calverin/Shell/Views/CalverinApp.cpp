#include "Shell/Views/CalverinApp.h"

#include "Batch/Model/ReviewPageReviewer.h"
#include "Batch/Views/BatchWindow.h"

#include "calverin/detect/TextModel/TextModel.h"
#include "calverin/kit/Intake/LoadedDocument.h"
#include "calverin/platform/LaunchArguments.h"
#include "calverin/platform/ManagedSettings.h"
#include "calverin/platform/Resources.h"
#include "Check/Views/ReidentifyPanel.h"
#include "Check/Views/VerifyPanel.h"
#include "Common/Model/AppSettings.h"
#include "Common/Model/Plural.h"
#include "Common/Views/Design/AppearanceSetting.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/SplitPanes.h"
#include "Common/Views/Identity/Identity.h"
#include "Common/Views/Viewer/ReadingText.h"
#include "Common/Views/Window/FramePacer.h"
#include "Common/Views/Window/ShowInFolder.h"
#include "Common/Views/Window/StartScreen.h"
#include "Common/Views/Window/WindowFocus.h"
#include "Common/Views/Wording/PackageText.h"
#include "Office/Model/OfficeProjectLabels.h"
#include "Office/Views/ReziWindow.h"
#include "Profiles/Views/ProfilePanel.h"
#include "Profiles/Views/ReasonCodePanel.h"
#include "Review/Views/Commands/KeyboardShortcutsView.h"
#include "Review/Views/Finish/ExportIdentity.h"
#include "Review/Views/ReviewWindow.h"
#include "Review/Views/Viewer/PageCanvasView.h"
#include "Settings/Model/SharedSettings.h"
#include "Settings/Model/UpdateSource.h"
#include "Settings/Views/SettingsView.h"
#include "Shell/Views/AppMenus.h"
#include "Shell/Views/CommandLineTool.h"
#include "Shell/Views/TourLink.h"
#include "Tour/Views/TourAnchors.h"
#include "Watch/Views/WatchPanel.h"
#include "Watch/Views/WatchQueueList.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QThread>
#include <QToolBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cassert>
#include <utility>

namespace calverin::app {

namespace {

[[maybe_unused]] bool onMainThread() {  // only asserts use it
  return QCoreApplication::instance() == nullptr || QThread::currentThread() == QCoreApplication::instance()->thread();
}

// A window as large as its content, but never past the screen: what does not fit scrolls.
void fitToScreen(SceneWindow* window) {
  QWidget* content = window->takeCentralWidget();
  auto* scroll = new QScrollArea(window);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  window->setCentralWidget(scroll);
  content->adjustSize();
  const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  QSize wanted = content->size().expandedTo(content->minimumSizeHint());
  if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
    // Room for the window's frame and title bar, which the window system adds around it.
    const QSize room = screen->availableGeometry().size() - QSize(16, 48);
    if (wanted.height() > room.height()) wanted.rwidth() += bar;
    if (wanted.width() > room.width()) wanted.rheight() += bar;
    wanted = wanted.boundedTo(room);
  }
  window->resize(wanted);
}

// Registers the bundled text model; true when there is one to load.
bool registerTextModel() {
  try {
    const auto resources = platform::Resources::locate();
    if (const auto folder = resources.findFolder("TextModel")) {
      detect::TextModel::registerDirectory(*folder);
      return true;
    }
  } catch (const platform::ResourceError&) {
    // No resource folder: the app starts without a text model.
  }
  return false;
}

// Runs `then` once, on the turn of the event loop after `window` is first drawn.
class AfterFirstPaint : public QObject {
public:
  AfterFirstPaint(QWidget* window, std::function<void()> then) : QObject(window), then_(std::move(then)) {
    window->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && then_) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, QCoreApplication::instance(), std::move(then_));
      then_ = nullptr;
      deleteLater();
    }
    return false;
  }

private:
  std::function<void()> then_;
};

}  // namespace

const std::vector<Scene>& CalverinApp::scenes() {
  static const std::vector<Scene> all = {
      {QStringLiteral("review"), tr("Calverin"), QSize(1440, 900), QSize(), true},
      {QStringLiteral("settings"), tr("Settings"), QSize(), QSize(), false},
      {QStringLiteral("verify"), tr("Check a Redacted Document"), QSize(), QSize(), false},
      {QStringLiteral("reidentify"), tr("Restore True Values"), QSize(), QSize(), false},
      {QStringLiteral("shortcuts"), tr("Keyboard Shortcuts"), QSize(), QSize(), false},
      {QStringLiteral("batch"), tr("Batch"), QSize(1200, 800), QSize(), true},
      {QStringLiteral("rezi"), tr("Office Files"), QSize(), QSize(960, 600), true},
  };
  return all;
}

bool CalverinApp::updatesEnabled(const std::vector<std::string>& arguments) {
  return !platform::LaunchArguments::contains(arguments, "--render") &&
         !platform::LaunchArguments::contains(arguments, "--verifier-probe");
}

CalverinApp::CalverinApp(std::vector<std::string> arguments, Options options, QObject* parent)
    : QObject(parent), arguments_(std::move(arguments)), useStartingProfile_(options.useStartingProfile) {
  assert(onMainThread());
  const kit::SealedStore::Environment stores =
      options.stores ? *options.stores : kit::SealedStore::Environment::system();
  delegate_ = std::make_unique<AppDelegate>(arguments_, stores);
  // No character palette entry in edit menus, as on every start.
  userSettings()->setValue(QStringLiteral("NSDisabledCharacterPaletteMenuItem"), true);
  // The model's load starts once the first window is on screen (see launch()).
  if (options.loadTextModel && registerTextModel() && !options.prepareTextModel)
    options.prepareTextModel = [] { detect::TextModel::prepareInBackground(); };
  prepareTextModel_ = std::move(options.prepareTextModel);
  // Every review is saved for resuming, and File ▸ Open runs the router's panel.
  if (!options.review.resumeStore) options.review.resumeStore = std::make_shared<kit::DocumentResume>(stores);
  if (!options.review.presentOpenPanel) {
    options.review.presentOpenPanel = [this] {
      if (router_) router_->presentOpenPanel();
    };
  }
  review_ = std::make_shared<LiveReview>(std::move(options.review));
  // Exports are signed by the app's identity and worded by the app.
  const auto reviewServices = std::make_shared<ExportIdentity>();
  review_->model().setExportServices(reviewServices);
  profiles_ = std::make_unique<ProfileStore>();
  ReasonCodeStore::shared().setProblemWording(&PackageText::reasonCodeSetProblem);
  // --- Office Files window: files that are not Office documents go back through the router ---
  rezi_ = std::make_shared<OfficeFiles>([this](const QStringList& paths) { router_->open(paths); },
                                        [this]() -> std::optional<detect::EngineConfiguration> {
                                          return review_->model().chosenProfile().engineConfiguration();
                                        });
  const auto batchServices = std::make_shared<ExportIdentity>();
  batch_ = std::make_shared<LiveBatch>(batchServices);
  // Placeholders from an Office project: the Office window shows the values a PDF export adds.
  // Nothing joins a project unasked: the person hears how many values an export would add.
  const auto projects = OfficeProjectLabels::host(rezi_->model(), [](const std::string& project, std::size_t count) {
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(tr("Add Values to the Project"));
    box.setText(Plural::format(tr("{0, plural, one {Add # value to the project \u201c{1}\u201d?} "
                                  "other {Add # values to the project \u201c{1}\u201d?}}"),
                               {static_cast<long long>(count), QString::fromStdString(project)}));
    box.setInformativeText(
        tr("This export gives its values the placeholders of the Office project. What the "
           "project does not know yet joins it, and its Office files use it from then on. "
           "Values nobody decided never join it."));
    QPushButton* add = box.addButton(tr("Add and Export"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(add);
    box.exec();
    return box.clickedButton() == add;
  });
  reviewServices->setProjectHost(projects);
  batchServices->setProjectHost(projects);
  router_ = std::make_unique<AppRouter>(review_, rezi_, batch_);
  // --- watched folders: created after the other models, started at the first main window ---
  {
    WatchService::Environment env = WatchService::Environment::standard();
    env.signingKey = [] {
      const Identity::SigningKey key = Identity::shared().signingKey();
      return std::vector<std::uint8_t>(key.privateKey.view().begin(), key.privateKey.view().end());
    };
    env.signedOnce = [](const duzadezi::Report& report) { return Identity::shared().signedWithOneTimeKey(report); };
    env.packageMessage = [](std::exception_ptr error) -> std::string {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& failure) {
        return PackageText::message(failure).toStdString();
      } catch (...) {
        return kit::LoaderError::message(std::current_exception());
      }
    };
    notices_ = std::make_unique<DesktopNotices>();
    watch_ = std::make_unique<WatchService>(std::move(env));
    watch_->setDesktop(notices_.get());
  }
  makeCommands();
  restyleRetry_.setSingleShot(true);
  restyleRetry_.setInterval(250);
  connect(&restyleRetry_, &QTimer::timeout, this, &CalverinApp::restyleStale);
  connect(&SharedSettings::shared(), &SharedSettings::changed, this, [this](const QString& key) {
    if (key == QLatin1String("textSizeStep") || key == QLatin1String("appearance")) scheduleRestyle();
  });
}

// ---- Review commands
void CalverinApp::makeCommands() {
  ReviewCommandSet::Hooks hooks;
  hooks.focus = [] {
    const WindowFocus& focus = WindowFocus::shared();
    ReviewCommandSet::Focus f;
    if (focus.key()) {
      switch (*focus.key()) {
        case WindowFocus::Kind::review:
          f.key = ReviewCommandSet::WindowKind::review;
          break;
        case WindowFocus::Kind::batch:
          f.key = ReviewCommandSet::WindowKind::batch;
          break;
        case WindowFocus::Kind::office:
          f.key = ReviewCommandSet::WindowKind::office;
          break;
      }
    }
    f.pageArea = focus.pageArea();
    return f;
  };
  hooks.openWindow = [this](const QString& identifier) { openWindow(identifier); };
  hooks.isBatchReview = [this] { return review_->model().batchReview().has_value(); };  // batch page review
  hooks.batchUndo = [this] { return &batch_->undo(); };
  hooks.closeKeyWindow = [] {
    if (QWidget* active = QApplication::activeWindow()) active->close();
  };
  // Updates come from the package manager: the controller says that checks never run here.
  hooks.updatesRunning = [this] { return updates().isRunning(); };
  hooks.canCheckForUpdates = [this] { return updates().canCheckNow(); };
  hooks.showSettings = [this] { openWindow(QStringLiteral("settings")); };
  hooks.installCommandLineTools = [] { CommandLineTool::offerInstallation(); };
  hooks.confirmStopExport = [] {
    return QMessageBox::question(QApplication::activeWindow(), tr("Stop the export?"),
                                 tr("The document is being exported. Closing it stops the export."),
                                 QMessageBox::Close | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Close;
  };
  hooks.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
  // Find, Find Next and Find Previous with the Office Files window in front search its text.
  hooks.officeFinder = [this](const QString& action) {
    const int number = action == QLatin1String("nextMatch")       ? ReadingText::nextMatch
                       : action == QLatin1String("previousMatch") ? ReadingText::previousMatch
                                                                  : ReadingText::showFind;
    ReadingText::performFinderAction(number, window(QStringLiteral("rezi")));
  };
  // Open… with the batch or Office files window key adds to that window.
  hooks.chooseBatchDocuments = [this] { batch_->model().chooseDocuments(); };
  hooks.newBatch = [this] { newBatch(); };
  hooks.chooseOfficeFiles = [this] { rezi_->model().chooseFiles(); };
  hooks.writeSetting = [this](const QString& key, const QVariant& value) {
    auto* host = window(QStringLiteral("review"));
    auto* reviewWindow = host ? qobject_cast<ReviewWindow*>(host->centralWidget()) : nullptr;
    if (reviewWindow == nullptr) {
      userSettings()->setValue(key, value);
      return;
    }
    // Through the window's settings, so the page and the toolbar follow at once.
    WindowSettings& settings = reviewWindow->settings();
    if (key == QLatin1String(viewModeSetting))
      settings.setViewMode(viewModeFromRaw(value.toString().toStdString()));
    else if (key == QLatin1String(suggestionDisplaySetting))
      settings.setSuggestions(suggestionDisplayFromRaw(value.toString().toStdString()));
    else if (key == QLatin1String("outlineRedactions"))
      settings.setOutlined(value.toBool());
    else if (key == QLatin1String("showLowConfidence"))
      settings.setShowLowConfidence(value.toBool());
    else if (key == QLatin1String("showWorkbench"))
      settings.setShowWorkbench(value.toBool());
    else
      settings.store()->setValue(key, value);
  };
  hooks.showValuePicker = [this] {
    auto* host = window(QStringLiteral("review"));
    if (auto* reviewWindow = host ? qobject_cast<ReviewWindow*>(host->centralWidget()) : nullptr)
      reviewWindow->showValuePicker();
  };
  commands_ =
      std::make_unique<ReviewCommands>(review_->model(), review_->state(), std::shared_ptr<QSettings>(userSettings()),
                                       std::move(hooks), profiles_.get(), &ReasonCodeStore::shared());
  QObject::connect(&WindowFocus::shared(), &WindowFocus::keyChanged, commands_.get(), &ReviewCommands::scheduleRefresh);
  QObject::connect(&batch_->undo(), &UndoManager::changed, commands_.get(), &ReviewCommands::scheduleRefresh);
  QObject::connect(&WindowFocus::shared(), &WindowFocus::pageAreaChanged, commands_.get(),
                   &ReviewCommands::scheduleRefresh);
}
// ---- End of review commands

CalverinApp::~CalverinApp() {
  for (auto& [identifier, window] : windows_) delete window.data();
}

UpdateController& CalverinApp::updates() {
  if (!updates_) updates_ = std::make_unique<UpdateController>(updatesEnabled(arguments_), platform::ManagedSettings());
  return *updates_;
}

SceneWindow* CalverinApp::window(const QString& identifier) const {
  const auto it = windows_.find(identifier);
  return it == windows_.end() ? nullptr : it->second.data();
}

SceneWindow* CalverinApp::makeWindow(const Scene& scene) {
  auto* window = new SceneWindow(scene.identifier);
  window->setWindowTitle(scene.title);
  if (!scene.defaultSize.isEmpty()) {
    // On a screen smaller than the default size the window starts at the screen's size, so that no
    // part of it (the inspector on the right) opens off the screen.
    QSize size = scene.defaultSize;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      size = size.boundedTo(screen->availableGeometry().size());
    window->resize(size);
  }
  buildContent(window, scene, false);
  if (scene.identifier == QLatin1String("review")) installMenus(*window, *this);
  if (!scene.mainWindow) {
    // No menus of its own, so no File ▸ Close: the platform's Close key is bound here instead.
    auto* close = new QAction(window);
    // Ctrl+W as the File menus show it, and the platform's own Close key where that is another.
    QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Close))
      if (!keys.contains(key)) keys << key;
    close->setShortcuts(keys);
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, window, &QWidget::close);
    window->addAction(close);
  }
  if (!scene.minimumSize.isEmpty()) {
    // The minimum is the content's: the window's own menu bar comes on top of it. Held by the whole
    // window instead, the content was squeezed by the bar's height and lost its bottom edge (the
    // Office window's status line, where a stopped export is reported).
    QWidget* content = window->centralWidget();
    content->setMinimumSize(content->minimumSize().expandedTo(scene.minimumSize));
    window->setMinimumSize(window->minimumSizeHint().expandedTo(scene.minimumSize));
    window->resize(window->size().expandedTo(window->minimumSize()));
  }
  window->setLastWindowCheck([this] { return delegate_->quitConfirmed() || delegate_->confirmQuit(); });
  if (scene.identifier == QLatin1String("review"))
    WindowFocus::shared().registerWindow(window, WindowFocus::Kind::review);
  if (scene.identifier == QLatin1String("batch"))
    WindowFocus::shared().registerWindow(window, WindowFocus::Kind::batch);
  if (scene.identifier == QLatin1String("rezi"))
    WindowFocus::shared().registerWindow(window, WindowFocus::Kind::office);
  // A window that kept its look while it held work takes the new one once closed.
  connect(window, &SceneWindow::hidden, this, [this] { QTimer::singleShot(0, this, &CalverinApp::restyleStale); });
  if (scene.mainWindow) {
    connect(window, &SceneWindow::shown, this, [this] {
      // Window opening goes through whichever main window was shown last.
      router_->setOpenWindow([this](const QString& identifier) { openWindow(identifier); });
      QTimer::singleShot(0, this, &CalverinApp::onFirstAppearance);
    });
  }
  return window;
}

void CalverinApp::buildContent(SceneWindow* window, const Scene& scene, bool again) {
  if (again) {
    // The old content goes first, and with it what it keeps on the window: its toolbars (the
    // review's and the batch's), which it would otherwise go on updating after they are gone.
    delete window->takeCentralWidget();
    for (QToolBar* bar : window->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
      window->removeToolBar(bar);
      delete bar;
    }
  }
  if (scene.identifier == QLatin1String("review")) {
    buildReviewWindow(window);
  } else if (scene.identifier == QLatin1String("shortcuts")) {
    // ---- Review commands: the keyboard-shortcut window
    window->setCentralWidget(new KeyboardShortcutsView(std::shared_ptr<QSettings>(userSettings()),
                                                       [this] { commands_->scheduleRefresh(); }));
    fitToScreen(window);
    // ---- End of review commands
  } else if (scene.identifier == QLatin1String("batch")) {
    buildBatchWindow(window, again);
  } else if (scene.identifier == QLatin1String("rezi")) {
    // --- Office Files window ---
    auto* office = new ReziWindow(&rezi_->model(), std::shared_ptr<QSettings>(userSettings()), window,
                                  TourAnchors::shared().marker());
    window->setCentralWidget(office);
    // What the Office model announces (a stopped export, for one) goes to this window's status line,
    // where the screen reader reads it out.
    rezi_->announcer().setLabel(office->liveStatus());
    // Its own menus: the review's commands have nothing to act on here. Built anew, they act on
    // the new content.
    if (again) {
      // The old bar goes at once: its items listen to the Office model and the window focus.
      QMenuBar* old = window->menuBar();
      window->setMenuBar(new QMenuBar(window));
      delete old;
    }
    installOfficeMenus(*window, *this, *office);
  } else if (scene.identifier == QLatin1String("settings")) {
    window->setCentralWidget(makeSettingsView());
    fitToScreen(window);
  } else if (scene.identifier == QLatin1String("verify") || scene.identifier == QLatin1String("reidentify")) {
    // The check and restore tools.
    if (scene.identifier == QLatin1String("verify")) {
      auto hooks = VerifyPanel::appHooks();
      hooks.dismiss = [window] { window->close(); };
      window->setCentralWidget(new VerifyPanel(std::move(hooks), window));
    } else {
      window->setCentralWidget(new ReidentifyPanel(ReidentifyPanel::appHooks(), window));
    }
    window->adjustSize();
  } else {
    auto* body = new QLabel(scene.title, window);
    body->setObjectName(QStringLiteral("placeholder"));
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    body->setFont(DesignSystem::font(DesignSystem::bodyFont()));
    window->setCentralWidget(body);
  }
  if (again && !scene.minimumSize.isEmpty()) {
    QWidget* content = window->centralWidget();
    content->setMinimumSize(content->minimumSize().expandedTo(scene.minimumSize));
  }
}

void CalverinApp::scheduleRestyle() {
  if (restyleQueued_) return;
  restyleQueued_ = true;
  // After the control or menu item that made the change has finished with its event.
  QTimer::singleShot(0, this, [this] {
    restyleQueued_ = false;
    for (const auto& [identifier, window] : windows_) {
      // Settings builds its panes anew itself.
      if (window && identifier != QLatin1String("settings")) stale_.insert(identifier);
    }
    restyleStale();
  });
}

bool CalverinApp::busy(const SceneWindow* window) const {
  // A sheet or dialog over the window belongs to what is under it: the content waits for it.
  if (QApplication::activeModalWidget() != nullptr) return true;
  for (const QWidget* child : window->findChildren<QWidget*>()) {
    if (child->isWindow() && child->isVisible() && qobject_cast<const QMenu*>(child) == nullptr) return true;
  }
  return false;
}

bool CalverinApp::holdsWork(const SceneWindow* window) {
  // The check and restore tools hold their check and its outcome: while shown they keep them, and
  // they take the new look when next opened (closing them forgets the check anyway).
  return window->isVisible() &&
         (window->identifier() == QLatin1String("verify") || window->identifier() == QLatin1String("reidentify"));
}

void CalverinApp::restyleStale() {
  bool waiting = false;
  for (auto it = stale_.begin(); it != stale_.end();) {
    SceneWindow* window = this->window(*it);
    if (window == nullptr) {
      it = stale_.erase(it);
      continue;
    }
    if (holdsWork(window)) {
      ++it;
      continue;
    }
    if (busy(window)) {
      waiting = true;
      ++it;
      continue;
    }
    for (const Scene& scene : scenes()) {
      if (scene.identifier == *it) buildContent(window, scene, true);
    }
    it = stale_.erase(it);
  }
  if (waiting && !restyleRetry_.isActive()) restyleRetry_.start();
}

void CalverinApp::buildReviewWindow(SceneWindow* window) {
  ReviewWindow::Hooks hooks;
  hooks.routeFiles = [this](const QStringList& paths) { router_->open(paths); };
  hooks.openWindow = [this](const QString& identifier) { openWindow(identifier); };
  hooks.openSettings = [this] { openWindow(QStringLiteral("settings")); };
  hooks.onCheckDocument = [this] { openWindow(QStringLiteral("verify")); };
  hooks.chooseDocument = [this] { router_->presentOpenPanel(); };
  hooks.showInFolder = [](const std::vector<QUrl>& urls) { showInFolder(urls); };
  hooks.profiles = [this] { return profiles_ ? profiles_->listed() : std::vector<kit::RedactionProfile>{}; };
  hooks.profileStore = profiles_.get();
  hooks.takeTour = [] { TourLink::shared().start(); };
  hooks.inviteTour = [] { TourLink::shared().invite(); };
  hooks.markSpot = TourAnchors::shared().marker();
  // The panel comes up over the Batch window once that window is shown.
  hooks.chooseBatchDocuments = [this] {
    QMetaObject::invokeMethod(
        this, [this] { batch_->model().chooseDocuments(); }, Qt::QueuedConnection);
  };
  // ---- Batch: several dropped documents go to the batch on request.
  hooks.addToBatch = [this](const std::vector<QUrl>& urls) {
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : urls) {
      if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
    }
    batch_->model().add(files);
  };
  // ---- end Batch
  hooks.startExtra = [this](QWidget* parent) -> QWidget* {
    return new WatchQueueList(
        *watch_, [this](const std::filesystem::path& url) { router_->open({QString::fromStdString(url.string())}); }, 5,
        parent);
  };
  auto* reviewWindow = new ReviewWindow(*review_, std::move(hooks), window);
  window->setCentralWidget(reviewWindow);
  // ---- Review commands: page keys on the canvas, single keys through the monitor
  commands_->attachPage(reviewWindow->canvas());
  QPointer<ReviewWindow> weak(reviewWindow);
  ReviewKeyMonitor::Environment keys;
  keys.reviewWindow = [weak]() -> QWidget* { return weak ? weak->window() : nullptr; };
  keys.sheetShown = [weak] { return weak && weak->sheet() && weak->sheet()->isVisible(); };
  keys.showValuePicker = [weak] {
    if (weak) weak->showValuePicker();
  };
  keyMonitor_ = ReviewKeyMonitor::install(review_->model(), commands_->commands(), std::move(keys));
  // ---- End of review commands
}

// ---- Batch window
void CalverinApp::newBatch() {
  openWindow(QStringLiteral("batch"));
  // As the start screen's row with the same key: the panel comes up over the window once it is
  // shown. A batch that holds documents is brought forward as it is.
  if (!batch_->model().documents().empty()) return;
  QMetaObject::invokeMethod(
      this, [this] { batch_->model().chooseDocuments(); }, Qt::QueuedConnection);
}

void CalverinApp::buildBatchWindow(SceneWindow* window, bool again) {
  window->setMinimumSize(QSize(900, 600));
  BatchWindowHooks hooks;
  // Page review: the document opens in the review window; what is there goes back first.
  hooks.openInReview = [this](const kit::BatchDocument& document) {
    batch_->model().openForPageReview(document, std::make_shared<ReviewPageReviewer>(review_->model()));
    openWindow(QStringLiteral("review"));
  };
  hooks.returnToBatch = [this] { review_->model().returnToBatch(); };
  hooks.openOfficeFiles = [this](const std::vector<std::filesystem::path>& files) {
    QStringList paths;
    for (const auto& f : files) paths << QString::fromStdString(f.string());
    router_->open(paths);
  };
  hooks.showInFolder = [](const std::vector<std::filesystem::path>& files) {
    std::vector<QUrl> urls;
    for (const auto& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f.string())));
    showInFolder(urls);
  };
  hooks.settings = std::shared_ptr<QSettings>(userSettings().release());
  // The profile picker offers the presets and saved profiles, or only the organisation's own.
  hooks.profileStore = profiles_.get();
  hooks.newBatch = [this] { newBatch(); };
  hooks.markSpot = TourAnchors::shared().marker();
  // The app's shared menus first; the window adds its Batch menu before Window. Built again, the
  // shared menus stay and the old Batch menu goes with the content it acted on.
  if (!again) {
    installMenus(*window, *this);
  } else if (auto* old = window->menuBar()->findChild<QMenu*>(QStringLiteral("batch"), Qt::FindDirectChildrenOnly)) {
    delete old;
  }
  window->setCentralWidget(new BatchWindow(batch_->model(), std::move(hooks), window, &batch_->undo(), window));
}
// ---- end Batch window

QWidget* CalverinApp::makeSettingsView() {
  SettingsView::Inputs inputs;
  inputs.settings = &SharedSettings::shared();
  // The one update source, shared with the menu's update command.
  inputs.updates = &updates().source();
  inputs.recentTurnedOff = [] {
    return platform::ManagedSettings().boolean("recentDocumentsDisabled").value_or(false);
  };
  inputs.openShortcuts = [this] { openWindow(QStringLiteral("shortcuts")); };
  inputs.clearRecent = [this] { review_->model().clearRecentDocuments(); };
  inputs.profilesPane = [this] { return new ProfilePanel(*profiles_); };
  inputs.reasonCodesPane = [] { return new ReasonCodePanel(ReasonCodeStore::shared()); };
  inputs.automationPane = [this] { return new WatchPanel(*watch_, *profiles_); };
  return new SettingsView(std::move(inputs));
}

SceneWindow* CalverinApp::openWindow(const QString& identifier) {
  SceneWindow* existing = window(identifier);
  if (existing == nullptr) {
    for (const Scene& scene : scenes()) {
      if (scene.identifier == identifier) {
        existing = makeWindow(scene);
        windows_[identifier] = existing;
        break;
      }
    }
  }
  if (existing == nullptr) return nullptr;
  existing->show();
  existing->raise();
  existing->activateWindow();
  return existing;
}

void CalverinApp::onFirstAppearance() {
  assert(onMainThread());
  if (delegate_->launched()) return;
  delegate_->markLaunched();
  delegate_->setRouter(router_.get());
  const QStringList pending = delegate_->takePending();
  if (!pending.isEmpty()) router_->open(pending);
  delegate_->setUnsavedProfileCount([this] { return profiles_ ? static_cast<int>(profiles_->drafts().size()) : 0; });
  TourLink::shared().install(*this);
  TourLink::shared().useOffice(rezi_->model());
  TourLink::shared().useBatch(batch_->model());
  watch_->start(watch_->folders(), profiles_->profiles());
  // The profile documents open under: the organisation's first, or the user's Default; a batch
  // not yet started reads under the same one, so both windows name the same profile.
  if (useStartingProfile_) {
    if (const auto starting = profiles_->defaultProfile()) {
      review_->model().chooseProfile(*starting);
      if (batch_->model().documents().empty()) batch_->model().selectProfile(*starting);
    }
  }
}

void CalverinApp::quit() {
  if (!delegate_->confirmQuit()) return;
  // Answered once: closing the windows on the way out asks nothing more.
  delegate_->setQuitConfirmed(true);
  QCoreApplication::quit();
}

void CalverinApp::launch() {
  // Views resolve their colours when they are built: the stored appearance comes first.
  AppearanceSetting::apply(*userSettings());
  delegate_->didFinishLaunching();
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { delegate_->willTerminate(); });
  SceneWindow* first = openWindow(QStringLiteral("review"));
  // The text model loads a large library: while the loader holds the process's library lock, the
  // window cannot be laid out or drawn (a first start with nothing in the disk cache waited 20
  // seconds for it). The window comes first, then the load.
  if (prepareTextModel_ && first != nullptr) new AfterFirstPaint(first, std::exchange(prepareTextModel_, nullptr));
  // Last, so it sees each key before the window's own key handling takes it.
  qApp->installEventFilter(new FramePacer({}, this));
}

}  // namespace calverin::app
