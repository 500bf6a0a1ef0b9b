#pragma once
// The app's one owner of the review commands' actions. Every window's menu bar shows the same
// actions (Linux has no app-wide menu bar); their titles, keys, check marks and enabled states are
// brought up to date at most once per turn of the event loop from the command values. Keys that
// act on the page are bound to the page canvas alone; the rest are window keys.
#include "Common/Model/OncePerTurn.h"
#include "Review/Model/Commands/ReviewCommandSet.h"
#include "Review/Views/Commands/EvidenceCommandItems.h"
#include "Review/Views/Commands/MenuFill.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

class QAction;
class QMainWindow;
class QMenu;
class QWidget;

namespace calverin::app {

class ReviewCommands : public QObject {
  Q_OBJECT
public:
  ReviewCommands(ReviewModel& model, ReviewWindowState& state, std::shared_ptr<QSettings> settings,
                 ReviewCommandSet::Hooks hooks, const ProfileStore* profiles = nullptr,
                 const ReasonCodeStore* reasonCodes = nullptr, QObject* parent = nullptr);
  ~ReviewCommands() override;

  ReviewCommandSet& commands() { return set_; }
  // File ▸ Export Evidence over the review model, unless the hooks bring their own items.
  EvidenceCommandItems& evidence() { return *evidence_; }
  // Adds the review menus (File, Edit, View, Go, Tools, Redact) to the window's menu bar and
  // returns them by identifier, so the window can add its own items.
  std::map<QString, QMenu*> install(QMainWindow& window);
  // Binds the page keys to the page canvas.
  void attachPage(QWidget* canvas);
  QAction* action(const QString& identifier) const;
  QMenu* submenu(const QString& identifier) const;

  bool refreshPending() const { return refreshTurn_.pending(); }
  int refreshCount() const { return refreshCount_; }

public slots:
  void scheduleRefresh();
  void refresh();

private slots:
  // For changes the Go menu alone shows (the current page, the way back and forward): a page turn
  // brings that menu up to date without building the others.
  void scheduleGoRefresh();

private:
  // What an action shows of its entry, as last applied.
  struct Shown {
    QString title;
    QStringList keys;
    bool enabled = false;
    bool visible = false;
    bool checkable = false;
    bool checked = false;
    bool pageKeys = false;
    bool operator==(const Shown&) const = default;
  };
  static Shown shown(const MenuEntry& entry, const QString& title);

  void build(QMenu& menu, const std::vector<MenuEntry>& entries);
  QAction* actionFor(const MenuEntry& entry);
  QMenu* submenuFor(const MenuEntry& entry);
  void apply(QAction& action, const MenuEntry& entry, const QString& title);
  void applyAll(std::vector<MenuEntry>& entries);
  void run(const QString& identifier);
  void focusSearchField();
  void watch(QObject* source);
  static bool isDynamic(const MenuEntry& submenu);

  std::shared_ptr<QSettings> settings_;
  std::unique_ptr<EvidenceCommandItems> evidence_;
  ReviewCommandSet set_;
  std::map<QString, QAction*> actions_;
  std::map<QString, Shown> applied_;
  std::map<QString, std::unique_ptr<QMenu>> submenus_;
  // The submenus filled from the model as it is (profiles, reason codes, recent documents).
  std::map<QString, KeptMenuFill> dynamic_;
  // The menu of the bar each command has been found in, so running it again builds only that menu.
  std::map<QString, QString> homes_;
  std::vector<QPointer<QWidget>> pages_;
  void refreshMenu(const QString& identifier);

  // Whether the pending refresh is of every menu, not the Go menu alone.
  bool everyMenuPending_ = false;
  OncePerTurn refreshTurn_{this, [this] {
                             if (everyMenuPending_)
                               refresh();
                             else
                               refreshMenu(QStringLiteral("go"));
                           }};
  int refreshCount_ = 0;
};

}  // namespace calverin::app
