#include "Review/Views/Commands/ReviewCommands.h"

#include "Profiles/Model/ProfileStore.h"
#include "Profiles/Model/ReasonCodeStore.h"
#include "Review/Model/Window/Mnemonics.h"
#include "Review/Views/Commands/MenuFill.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>

#include <optional>
#include <vector>

namespace calverin::app {

namespace {

// The titles of one menu level with their Alt-key letters, one per entry (empty for separators
// and headers), so the letters stay the same at every refresh while the titles do.
std::vector<QString> levelTitles(const std::vector<MenuEntry>& entries) {
  std::vector<QString> titles;
  titles.reserve(entries.size());
  for (const MenuEntry& e : entries)
    titles.push_back(e.kind == MenuEntry::Kind::item || e.kind == MenuEntry::Kind::submenu ? e.title : QString());
  return withMnemonics(titles);
}

// Review model signals of what no menu shows (the page images, where the view is and what it is
// asked to scroll to), which come several times a page turn.
bool showsInNoMenu(const QByteArray& signal) {
  static const QByteArrayList names{"rastersChanged",          "rasterOrderChanged",   "rastersInFlightChanged",
                                    "visibleFractionsChanged", "scrollRequestChanged", "readingThumbnailsChanged"};
  return names.contains(signal);
}

// Review model signals of what only the Go menu shows.
bool showsInGoMenuOnly(const QByteArray& signal) {
  static const QByteArrayList names{"currentIndexChanged", "backStackChanged", "forwardStackChanged"};
  return names.contains(signal);
}

ReviewCommandSet::Hooks withEvidence(ReviewCommandSet::Hooks hooks, EvidenceCommandItems* evidence) {
  if (!hooks.evidenceItems) hooks.evidenceItems = [evidence] { return evidence->entries(); };
  return hooks;
}

}  // namespace

ReviewCommands::ReviewCommands(ReviewModel& model, ReviewWindowState& state, std::shared_ptr<QSettings> settings,
                               ReviewCommandSet::Hooks hooks, const ProfileStore* profiles,
                               const ReasonCodeStore* reasonCodes, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      evidence_(std::make_unique<EvidenceCommandItems>(model.evidence())),
      set_(model, state, *settings_, withEvidence(std::move(hooks), evidence_.get()), profiles, reasonCodes) {
  // Every observed change asks for one refresh on the next turn of the event loop.
  watch(&model);
  watch(&state);
  if (model.undoManager() != nullptr) watch(model.undoManager());
  if (profiles != nullptr) watch(const_cast<ProfileStore*>(profiles));
  if (reasonCodes != nullptr) watch(const_cast<ReasonCodeStore*>(reasonCodes));
}

ReviewCommands::~ReviewCommands() {
  // The shared submenus are owned here; menus that still show them lose them first.
  for (auto& [id, menu] : submenus_) {
    if (menu) {
      const auto widgets = menu->menuAction()->associatedObjects();
      for (QObject* w : widgets)
        if (auto* m = qobject_cast<QWidget*>(w)) m->removeAction(menu->menuAction());
    }
  }
}

void ReviewCommands::watch(QObject* source) {
  const QMetaObject* meta = source->metaObject();
  const QMetaMethod refresh = metaObject()->method(metaObject()->indexOfSlot("scheduleRefresh()"));
  const QMetaMethod refreshGo = metaObject()->method(metaObject()->indexOfSlot("scheduleGoRefresh()"));
  const bool review = qobject_cast<ReviewModel*>(source) != nullptr;
  for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
    const QMetaMethod m = meta->method(i);
    if (m.methodType() != QMetaMethod::Signal || m.parameterCount() != 0) continue;
    if (review && showsInNoMenu(m.name())) continue;
    connect(source, m, this, review && showsInGoMenuOnly(m.name()) ? refreshGo : refresh);
  }
}

void ReviewCommands::scheduleRefresh() {
  everyMenuPending_ = true;
  refreshTurn_.schedule();
}

void ReviewCommands::scheduleGoRefresh() { refreshTurn_.schedule(); }

bool ReviewCommands::isDynamic(const MenuEntry& submenu) {
  for (const MenuEntry& c : submenu.children)
    if (c.kind == MenuEntry::Kind::item && c.identifier.isEmpty()) return true;
  return submenu.children.empty();
}

QAction* ReviewCommands::action(const QString& identifier) const {
  const auto it = actions_.find(identifier);
  if (it != actions_.end()) return it->second;
  const auto sub = submenus_.find(identifier);
  return sub == submenus_.end() ? nullptr : sub->second->menuAction();
}

QMenu* ReviewCommands::submenu(const QString& identifier) const {
  const auto it = submenus_.find(identifier);
  return it == submenus_.end() ? nullptr : it->second.get();
}

void ReviewCommands::apply(QAction& action, const MenuEntry& entry, const QString& title) {
  action.setText(title);
  action.setEnabled(entry.enabled);
  action.setVisible(entry.visible);
  action.setCheckable(entry.checkable);
  action.setChecked(entry.checked);
  action.setShortcuts(keySequences(entry.keys));
  action.setShortcutContext(entry.pageKeys ? Qt::WidgetShortcut : Qt::WindowShortcut);
}

ReviewCommands::Shown ReviewCommands::shown(const MenuEntry& entry, const QString& title) {
  return {title, entry.keys, entry.enabled, entry.visible, entry.checkable, entry.checked, entry.pageKeys};
}

QAction* ReviewCommands::actionFor(const MenuEntry& entry) {
  auto& slot = actions_[entry.identifier];
  if (slot == nullptr) {
    slot = new QAction(entry.title, this);
    slot->setObjectName(entry.identifier);
    const QString id = entry.identifier;
    connect(slot, &QAction::triggered, this, [this, id] { run(id); });
    if (entry.pageKeys)
      for (const auto& page : pages_)
        if (page) page->addAction(slot);
  }
  return slot;
}

QMenu* ReviewCommands::submenuFor(const MenuEntry& entry) {
  auto& slot = submenus_[entry.identifier];
  if (!slot) {
    slot = std::make_unique<QMenu>(entry.title);
    slot->setObjectName(entry.identifier);
    if (isDynamic(entry)) {
      // Rebuilt when it opens, from the model as it is then.
      const QString id = entry.identifier;
      connect(slot.get(), &QMenu::aboutToShow, this, [this, id] {
        auto menus = set_.menus();
        for (auto& m : menus) {
          if (MenuEntry* e = findIdentifier(m.entries, id)) dynamic_[id].fill(*submenus_[id], e->children, true);
        }
      });
      std::vector<MenuEntry> children = entry.children;
      dynamic_[entry.identifier].fill(*slot, children, true);
    } else {
      build(*slot, entry.children);
    }
  }
  slot->setTitle(entry.title);
  slot->menuAction()->setEnabled(entry.enabled);
  slot->menuAction()->setVisible(entry.visible);
  return slot.get();
}

void ReviewCommands::build(QMenu& menu, const std::vector<MenuEntry>& entries) {
  addEntries(
      menu, entries, levelTitles(entries), false,
      [&](const MenuEntry& e, const QString& title) {
        QMenu* sub = submenuFor(e);
        sub->setTitle(title);
        menu.addAction(sub->menuAction());
      },
      [&](const MenuEntry& e, const QString& title) {
        QAction* action = actionFor(e);
        apply(*action, e, title);
        applied_[e.identifier] = shown(e, title);
        menu.addAction(action);
      });
}

std::map<QString, QMenu*> ReviewCommands::install(QMainWindow& window) {
  std::map<QString, QMenu*> out;
  QMenuBar* bar = window.menuBar();
  for (const auto& m : set_.menus()) {
    QMenu* menu = bar->addMenu(m.title);
    menu->setObjectName(m.identifier);
    build(*menu, m.entries);
    // Opening a menu shows the state of this moment, whatever refresh is pending.
    connect(menu, &QMenu::aboutToShow, this, &ReviewCommands::refresh);
    out[m.identifier] = menu;
  }
  return out;
}

void ReviewCommands::attachPage(QWidget* canvas) {
  if (canvas == nullptr) return;
  pages_.erase(std::remove_if(pages_.begin(), pages_.end(), [](const QPointer<QWidget>& p) { return !p; }),
               pages_.end());
  pages_.push_back(canvas);
  for (const auto& [id, a] : actions_)
    if (a->shortcutContext() == Qt::WidgetShortcut) canvas->addAction(a);
}

void ReviewCommands::applyAll(std::vector<MenuEntry>& entries) {
  const std::vector<QString> titles = levelTitles(entries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    MenuEntry& e = entries[i];
    if (e.identifier.isEmpty()) continue;
    if (e.kind == MenuEntry::Kind::item) {
      if (const auto it = actions_.find(e.identifier); it != actions_.end()) {
        // Most keys change a few entries: the others keep their actions untouched, since every
        // change of an action is passed on to each menu and canvas that shows it.
        Shown now = shown(e, titles[i]);
        const auto before = applied_.find(e.identifier);
        if (before != applied_.end() && before->second == now) continue;
        apply(*it->second, e, titles[i]);
        applied_[e.identifier] = std::move(now);
        if (e.pageKeys)
          for (const auto& page : pages_)
            if (page && !page->actions().contains(it->second)) page->addAction(it->second);
      }
    } else if (e.kind == MenuEntry::Kind::submenu) {
      const auto it = submenus_.find(e.identifier);
      if (it == submenus_.end()) continue;
      QMenu& menu = *it->second;
      menu.setTitle(titles[i]);
      menu.menuAction()->setEnabled(e.enabled);
      menu.menuAction()->setVisible(e.visible);
      if (isDynamic(e)) {
        if (!menu.isVisible()) dynamic_[e.identifier].fill(menu, e.children, true);
      } else {
        applyAll(e.children);
      }
    }
  }
}

void ReviewCommands::refresh() {
  refreshTurn_.cancel();
  everyMenuPending_ = false;
  ++refreshCount_;
  // The entries are made for this refresh alone: the hidden submenus take their commands.
  auto menus = set_.menus();
  for (auto& m : menus) applyAll(m.entries);
}

void ReviewCommands::refreshMenu(const QString& identifier) {
  refreshTurn_.cancel();
  ++refreshCount_;
  if (auto menu = set_.menu(identifier)) applyAll(menu->entries);
}

void ReviewCommands::run(const QString& identifier) {
  // Actions read the model as it is now, not as it was when the menus were last brought up to date.
  // A key held down runs its command many times a second: only the menu that holds it is built.
  bool ran = false;
  QString menu;
  if (const auto home = homes_.find(identifier); home != homes_.end()) {
    // A Go command is made on its own: a run of page turns comes a key at a time.
    std::optional<std::vector<MenuEntry>> entries;
    if (home->second == QLatin1String("go"))
      entries = set_.goMenu(identifier);
    else if (auto m = set_.menu(home->second))
      entries = std::move(m->entries);
    if (const MenuEntry* e = entries ? findIdentifier(*entries, identifier) : nullptr) {
      e->trigger();
      ran = true;
      menu = home->second;
    }
  }
  if (!ran) {
    for (const auto& m : set_.menus()) {
      if (const MenuEntry* e = findIdentifier(m.entries, identifier)) {
        homes_[identifier] = m.identifier;
        menu = m.identifier;
        e->trigger();
        break;
      }
    }
  }
  if (identifier == QLatin1String("find.find")) focusSearchField();
  // What a page turn or a step back or forward changes reaches the other menus, if at all, through
  // the signals of what it changed.
  if (menu == QLatin1String("go"))
    scheduleGoRefresh();
  else
    scheduleRefresh();
}

void ReviewCommands::focusSearchField() {
  // Every Find… takes the keyboard to the review window's search field, not only the one that
  // first presents the search: letters typed next must never reach the page's single keys.
  if (set_.focus().key != ReviewCommandSet::WindowKind::review) return;
  QWidget* window = QApplication::activeWindow();
  auto* field = window ? window->findChild<QLineEdit*>(QStringLiteral("findInDocument")) : nullptr;
  if (field == nullptr || !field->isEnabled()) return;
  field->setFocus(Qt::ShortcutFocusReason);
  field->selectAll();
}

}  // namespace calverin::app
