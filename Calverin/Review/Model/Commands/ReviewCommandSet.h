#pragma once
// The review window's menu-bar commands as values: every menu and item with its title, keys,
// enabled state and action, worked out from the review model, the window focus and the per-user
// settings at the moment the menus are built. Actions read the model again when they run. Main
// thread only; nothing here touches a widget.
#include "Review/Model/Commands/MenuEntry.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Model/Window/ReviewWindowState.h"
#include "Review/Model/Window/ViewMode.h"

#include <QPointer>
#include <QSettings>

#include <functional>
#include <optional>

namespace calverin::app {

class ProfileStore;
class ReasonCodeStore;

class ReviewCommandSet {
public:
  enum class WindowKind { review, batch, office };
  struct Focus {
    std::optional<WindowKind> key;  // the kind of the key window; none: no registered window
    bool pageArea = false;          // the review window's page canvas has the keyboard
  };
  // What the commands reach beyond the review model; the app fills them, tests record them.
  struct Hooks {
    std::function<Focus()> focus;
    std::function<void(const QString& identifier)> openWindow;
    std::function<void()> closeKeyWindow;
    std::function<void()> chooseBatchDocuments;
    // New Batch…; none: the Batch window is opened as it is.
    std::function<void()> newBatch;
    // The Office files window's open panel; none when the router is gone.
    std::function<void()> chooseOfficeFiles;
    // "showFindInterface", "nextMatch" or "previousMatch" on the Office window's reading text.
    std::function<void(const QString& action)> officeFinder;
    std::function<bool()> updatesRunning;
    std::function<bool()> canCheckForUpdates;
    std::function<void()> showSettings;
    std::function<void()> checkForUpdates;
    std::function<void()> installCommandLineTools;
    // Whether the review shows a document of a batch.
    std::function<bool()> isBatchReview;
    // The Batch window's undo manager: Edit ▸ Undo and Redo act on it while that window is key.
    std::function<UndoManager*()> batchUndo;
    // Asked before Close stops a running export; true to go ahead.
    std::function<bool()> confirmStopExport;
    // The content of File ▸ Export Evidence; none: the submenu is empty.
    std::function<std::vector<MenuEntry>()> evidenceItems;
    std::function<void(const QString&)> copyText;
    std::function<void()> showValuePicker;
    // Writes a per-user setting so that every place showing it follows; none: straight to the store.
    std::function<void(const QString& key, const QVariant& value)> writeSetting;
  };
  struct Menu {
    QString identifier;
    QString title;
    std::vector<MenuEntry> entries;
  };

  static constexpr double nudge = 0.004;

  ReviewCommandSet(ReviewModel& model, ReviewWindowState& state, QSettings& settings, Hooks hooks,
                   const ProfileStore* profiles = nullptr, const ReasonCodeStore* reasonCodes = nullptr);

  ReviewModel* model() const { return model_.data(); }
  ReviewWindowState* state() const { return state_.data(); }
  Hooks& hooks() { return hooks_; }
  Focus focus() const;

  // ---- Settings, read when the menus are built and written by the items
  bool singleKeys() const;
  void setSingleKeys(bool on);
  ViewMode viewMode() const;
  bool outlined() const;
  SuggestionDisplay suggestions() const;
  bool showLowConfidence() const;
  bool rememberRecent() const;
  bool showWorkbench() const;
  // A stored yes or no (also as the text an INI file keeps); anything else is the default.
  static bool readFlag(const QVariant& stored, bool fallback);

  // ---- The two enabling rules and the box operations
  bool reviewIsActive() const;
  bool canRunReviewCommands() const;
  // Whether single letters are attached to items: the page has the keyboard and they are on.
  bool singleKeysOn() const { return canRunReviewCommands() && singleKeys(); }
  // The decision the page holding the selection records for it; none without such an entry.
  std::optional<Decision> selectedDecision() const;
  void moveSelectedBox(double dx, double dy);
  void resizeSelectedBox(double dw, double dh);

  // ---- The menus, in menu-bar order
  std::vector<MenuEntry> appItems() const;
  std::vector<MenuEntry> fileOpenItems() const;
  std::vector<MenuEntry> fileCloseItems() const;
  std::vector<MenuEntry> toolWindowItems() const;
  std::vector<MenuEntry> editItems() const;
  std::vector<MenuEntry> findItems() const;
  std::vector<MenuEntry> viewItems() const;
  std::vector<MenuEntry> workbenchItems() const;
  // With `only`, just that command of the menu (none when it holds no such command), made
  // without the others: page turns come a key at a time.
  std::vector<MenuEntry> goMenu(const QString& only = {}) const;
  std::vector<MenuEntry> toolsMenu() const;
  std::vector<MenuEntry> toolPickerItems() const;
  std::vector<MenuEntry> decisionItems() const;
  std::vector<MenuEntry> boxAdjustItems() const;
  MenuEntry singleKeyToggle() const;
  // File, Edit, View, Go, Tools and Redact.
  std::vector<Menu> menus() const;
  // One of them by its identifier ("file" … "redact"); none for any other.
  std::optional<Menu> menu(const QString& identifier) const;

  // ---- Actions the items and the key monitor share
  void close();
  void findInDocument();
  void rulesForThisDocument();

private:
  bool isKey(WindowKind kind) const { return focus().key == kind; }
  bool reviewing() const;
  void write(const QString& key, const QVariant& value) const;

  QPointer<ReviewModel> model_;
  QPointer<ReviewWindowState> state_;
  QSettings& settings_;
  Hooks hooks_;
  const ProfileStore* profiles_;
  const ReasonCodeStore* reasonCodes_;
};

}  // namespace calverin::app
