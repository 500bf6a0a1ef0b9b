/*
 * Builds the entries of the File, Edit, View, Go, Tools and Redact menus from the review model,
 * the window state, the settings and the window that has focus. menu() picks the builders for one
 * identifier and menus() runs them for the whole bar. Titles, ticks, enabled states and key lists
 * are fixed when an entry is built, so the menus must be built again after the state changes.
 * Actions run later: many hold guarded pointers or copied hooks that they test again, but some
 * hold this object itself, which must outlive those entries. View settings are changed through
 * write() and read back from the settings.
 */
#include "Review/Model/Commands/ReviewCommandSet.h"

#include "Profiles/Model/ReasonCodeStore.h"
#include "Review/Model/Commands/ProfileMenuItems.h"
#include "Review/Model/Commands/ReasonCodeMenu.h"
#include "Review/Model/Commands/ReviewKeys.h"
#include "Review/Model/Window/ContextMenuItems.h"
#include "Review/Model/Window/PageNavigation.h"

#include <calverin/kit/Review/PageReviewState.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <memory>

namespace calverin::app {

namespace {

QString commandsTr(const char* text) { return QCoreApplication::translate("ReviewCommands", text); }

// A name shown as it stands: no mnemonic from "&", no column break from a tab.
QString verbatim(QString text) {
  text.remove(QLatin1Char('\t'));
  // A doubled ampersand is drawn as a single one, so "R&D.pdf" becomes "R&&D.pdf" here and reads
  // "R&D.pdf" in the menu. The result is for display only; the plain name must be used for
  // anything else.
  return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Takes the entry by value and hands it back with its shortcuts, so that an entry can be built and
// given keys in one expression. An empty list leaves the entry in the menu without a shortcut.
// pageKeys is set for keys meant for the page area, such as single letters, which would otherwise
// get in the way of typing.
MenuEntry keyed(MenuEntry entry, QStringList keys, bool pageKeys = false) {
  entry.keys = std::move(keys);
  entry.pageKeys = pageKeys;
  return entry;
}

}  // namespace

// The settings are kept by reference and so must outlive this object. Any hook may be left empty,
// as each is tested before it is called. Both stores may be null: without profiles the Profile
// submenu is empty, and without reason codes only "None" is offered.
ReviewCommandSet::ReviewCommandSet(ReviewModel& model, ReviewWindowState& state, QSettings& settings, Hooks hooks,
                                   const ProfileStore* profiles, const ReasonCodeStore* reasonCodes)
    : model_(&model),
      state_(&state),
      settings_(settings),
      hooks_(std::move(hooks)),
      profiles_(profiles),
      reasonCodes_(reasonCodes) {}

// The hook is asked anew on each call, so two calls can give different answers if the focus moves
// between them. Without a hook a default Focus is returned.
ReviewCommandSet::Focus ReviewCommandSet::focus() const { return hooks_.focus ? hooks_.focus() : Focus{}; }

// ---- Settings

bool ReviewCommandSet::readFlag(const QVariant& stored, bool fallback) {
  // Accepts a real boolean or the exact words "true" and "false", since a settings file in INI
  // form gives booleans back as text. Anything else, such as a missing key, the number 1 or
  // "TRUE", yields the fallback instead of being converted.
  if (stored.typeId() == QMetaType::Bool) return stored.toBool();
  if (stored.typeId() == QMetaType::QString) {
    const QString text = stored.toString();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
  }
  return fallback;
}

// Single keys and the workbench count as on until a setting says otherwise; outlines,
// low-confidence suggestions and recent documents count as off. The fallback here decides what a
// user with no stored choice sees.
bool ReviewCommandSet::singleKeys() const { return readFlag(settings_.value("singleKeyDecisions"), true); }
void ReviewCommandSet::setSingleKeys(bool on) { write(QStringLiteral("singleKeyDecisions"), on); }
ViewMode ReviewCommandSet::viewMode() const {
  // A missing setting arrives here as an empty string, so viewModeFromRaw has to give a usable
  // mode for that as well as for names it does not know.
  return viewModeFromRaw(settings_.value(viewModeSetting).toString().toStdString());
}
bool ReviewCommandSet::outlined() const { return readFlag(settings_.value("outlineRedactions"), false); }
SuggestionDisplay ReviewCommandSet::suggestions() const {
  return suggestionDisplayFromRaw(settings_.value(suggestionDisplaySetting).toString().toStdString());
}
bool ReviewCommandSet::showLowConfidence() const { return readFlag(settings_.value("showLowConfidence"), false); }
bool ReviewCommandSet::rememberRecent() const { return readFlag(settings_.value("rememberRecentDocuments"), false); }
bool ReviewCommandSet::showWorkbench() const { return readFlag(settings_.value("showWorkbench"), true); }

// ---- Rules and box operations

bool ReviewCommandSet::reviewing() const { return model_ && model_->isReviewing(); }

// True while the review window is key and a document is under review or being exported. Because
// exporting counts too, entries that change decisions or boxes also ask reviewing(); this test
// alone only says that there is a document to look at and move through.
bool ReviewCommandSet::reviewIsActive() const {
  if (!model_ || !isKey(WindowKind::review)) return false;
  const Phase& phase = model_->phase();
  return phase.is(Phase::Kind::reviewing) || phase.is(Phase::Kind::exporting);
}

bool ReviewCommandSet::canRunReviewCommands() const {
  // The focus is read once so that the window and the page area are judged at the same moment.
  // This is reviewIsActive() with one more condition, focus in the page area, and it decides
  // whether keys such as Ctrl+C and Backspace are attached at all. Elsewhere, in a text field for
  // instance, they stay with the field.
  const Focus f = focus();
  if (!model_ || f.key != WindowKind::review || !f.pageArea) return false;
  const Phase& phase = model_->phase();
  return phase.is(Phase::Kind::reviewing) || phase.is(Phase::Kind::exporting);
}

void ReviewCommandSet::write(const QString& key, const QVariant& value) const {
  // The hook, when there is one, replaces the direct write. The getters above read from settings_,
  // so a hook has to store the value there too for the change to show in the next menu.
  if (hooks_.writeSetting)
    hooks_.writeSetting(key, value);
  else
    settings_.setValue(key, value);
}

// Goes from the selected id to the unit that holds it and then to that unit's decisions. The
// result is empty when there is no model, no selection, no unit for the id or no decision
// recorded. Callers compare the optional directly, so an empty result differs from both approved
// and rejected.
std::optional<Decision> ReviewCommandSet::selectedDecision() const {
  if (!model_ || !model_->selection()) return std::nullopt;
  const ReviewUnit* unit = model_->unit(*model_->selection());
  if (unit == nullptr) return std::nullopt;
  const auto it = unit->decisions().find(*model_->selection());
  if (it == unit->decisions().end()) return std::nullopt;
  return it->second;
}

// Reads the current bounds, shifts them and passes the full rectangle to moveBox(), so repeated
// key presses add up. Y grows downwards: "Move Up" arrives here as dx 0 and dy -nudge. Without a
// selection, or when the selected id has no detection, nothing happens.
void ReviewCommandSet::moveSelectedBox(double dx, double dy) {
  if (!model_ || !model_->selection()) return;
  const auto detection = model_->detection(*model_->selection());
  if (!detection) return;
  Rect r = detection->bounds();
  r.x += dx;
  r.y += dy;
  model_->moveBox(*model_->selection(), r);
}

// Only width and height change, so the top left corner stays where it is and the right or bottom
// edge moves. "Wider" arrives as dw nudge and dh 0. It ends in moveBox() as well, since that takes
// a whole rectangle and not an offset.
void ReviewCommandSet::resizeSelectedBox(double dw, double dh) {
  if (!model_ || !model_->selection()) return;
  const auto detection = model_->detection(*model_->selection());
  if (!detection) return;
  Rect r = detection->bounds();
  r.width += dw;
  r.height += dh;
  model_->moveBox(*model_->selection(), r);
}

// ---- Shared actions

void ReviewCommandSet::close() {
  // Ctrl+W is shared by all windows, so the key window is settled first. Any window but the review
  // window is simply closed, and the document under review is left alone.
  if (!isKey(WindowKind::review)) {
    if (hooks_.closeKeyWindow) hooks_.closeKeyWindow();
    return;
  }
  if (!model_) return;
  const Phase& phase = model_->phase();
  // With no document open there is nothing to ask the model to close, so the command closes the
  // window itself. In the other phases it closes the document through requestClose().
  if (phase.is(Phase::Kind::empty)) {
    if (hooks_.closeKeyWindow) hooks_.closeKeyWindow();
    return;
  }
  if (phase.is(Phase::Kind::exporting)) {
    // Emptying the model under a running export would leave the export writing from a document
    // that is gone: stop it first and close once it has let go.
    if (hooks_.confirmStopExport && !hooks_.confirmStopExport()) return;
    // The slot may run after this method has returned, so it holds a guarded pointer of its own
    // and does not use model_. The connection handle is shared because the slot needs it to
    // disconnect itself, while it only gets its value once connect() has returned.
    QPointer<ReviewModel> m = model_;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(m.data(), &ReviewModel::phaseChanged, m.data(), [m, connection] {
      // A phase change that still reports exporting is not the end of the export, so the wait goes
      // on.
      if (!m || m->phase().is(Phase::Kind::exporting)) return;
      // Disconnected before the close is requested: requestClose() may change the phase again, and
      // this slot would then run a second time.
      QObject::disconnect(*connection);
      m->requestClose();
    });
    // Must come after the connection is made. If the export stops at once, the phase change is
    // emitted inside this call and would be missed by a later connection.
    m->cancelExport();
    return;
  }
  model_->requestClose();
}

void ReviewCommandSet::findInDocument() {
  // The office window has a finder of its own, reached by the name of the action. In the other
  // windows the command works on the review model.
  if (isKey(WindowKind::office)) {
    if (hooks_.officeFinder) hooks_.officeFinder(QStringLiteral("showFindInterface"));
    return;
  }
  if (!model_) return;
  // Search is switched on, the find tab is brought forward and the workbench is made visible. All
  // three are needed, because the workbench may be hidden or showing another tab. The tab is set
  // only when it differs, so a tab already in front is not set again.
  model_->setIsSearchPresented(true);
  if (model_->workbenchTab() != WorkbenchTab::find) model_->setWorkbenchTab(WorkbenchTab::find);
  write(QStringLiteral("showWorkbench"), true);
}

void ReviewCommandSet::rulesForThisDocument() {
  if (!model_) return;
  if (model_->workbenchTab() != WorkbenchTab::rules) model_->setWorkbenchTab(WorkbenchTab::rules);
  // Selecting the tab is not enough when the workbench is hidden, so it is also switched on in the
  // settings, where it stays on afterwards.
  write(QStringLiteral("showWorkbench"), true);
}

// ---- Application items

std::vector<MenuEntry> ReviewCommandSet::appItems() const {
  Hooks h = hooks_;
  const bool running = h.updatesRunning && h.updatesRunning();
  // canCheckForUpdates is asked only once the updater is known to be running. If either hook is
  // missing the entry is shown disabled.
  const bool canCheck = running && h.canCheckForUpdates && h.canCheckForUpdates();
  QSettings* settings = &settings_;
  std::vector<MenuEntry> items;
  items.push_back(MenuEntry::item(
      commandsTr("Check for Updates…"), canCheck,
      [h, settings] {
        // The tab is stored before the settings window is shown, so the value is in place when the
        // window comes up.
        settings->setValue("settingsTab", QStringLiteral("updates"));
        if (h.showSettings) h.showSettings();
        // Asked again because the updater may have stopped since the menu was built. In that case
        // the settings still open, but no check is started.
        if (h.updatesRunning && h.updatesRunning() && h.checkForUpdates) h.checkForUpdates();
      },
      QStringLiteral("app.checkForUpdates")));
  items.push_back(MenuEntry::item(
      commandsTr("Install Command Line Tools…"), true,
      [h] {
        if (h.installCommandLineTools) h.installCommandLineTools();
      },
      QStringLiteral("app.installTools")));
  return items;
}

// ---- File menu

std::vector<MenuEntry> ReviewCommandSet::fileOpenItems() const {
  std::vector<MenuEntry> items;
  QPointer<ReviewModel> m = model_;
  const Hooks h = hooks_;
  const auto focusNow = h.focus;
  items.push_back(keyed(MenuEntry::item(
                            commandsTr("Open…"), true,
                            [m, h, focusNow] {
                              // The target window is looked up when the command runs, not when the
                              // menu is built, so one Ctrl+O serves the batch, office and review
                              // windows. An unknown focus matches neither of the first two and
                              // falls through to the review model.
                              const auto key = focusNow ? focusNow().key : std::nullopt;
                              if (key == WindowKind::batch) {
                                if (h.chooseBatchDocuments) h.chooseBatchDocuments();
                              } else if (key == WindowKind::office) {
                                if (h.chooseOfficeFiles) h.chooseOfficeFiles();
                              } else if (m) {
                                m->chooseDocument();
                              }
                            },
                            QStringLiteral("file.open")),
                        {QStringLiteral("Ctrl+O")}));

  std::vector<MenuEntry> recent;
  if (model_) {
    for (const QUrl& url : model_->recentDocuments()) {
      // Only the file name is shown, so two documents of the same name in different folders look
      // alike here; each entry still opens its own URL.
      const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.fileName();
      recent.push_back(MenuEntry::item(verbatim(name), true, [m, name, url] {
        if (!m) return;
        QPointer<ReviewModel> weak = m;
        // The label shown in the menu is the escaped form, but the model gets the plain name. The
        // opening itself is a callback that the model may run later or not at all, so it carries a
        // guarded pointer instead of relying on the one tested above.
        m->requestOpen(name, [weak, url] {
          if (weak) weak->open(url);
        });
      }));
    }
  }
  recent.push_back(MenuEntry::separator());
  recent.push_back(MenuEntry::item(commandsTr("Clear Menu"), model_ && !model_->recentDocuments().empty(), [m] {
    if (m) m->clearRecentDocuments();
  }));
  MenuEntry openRecent =
      MenuEntry::submenu(commandsTr("Open Recent"), std::move(recent), true, QStringLiteral("file.openRecent"));
  // The submenu is built even when recent documents are not remembered and is only hidden, so its
  // identifier is present in either case.
  openRecent.visible = rememberRecent();
  items.push_back(std::move(openRecent));

  items.push_back(keyed(MenuEntry::item(
                            commandsTr("New Batch…"), true,
                            [h] {
                              // A dedicated hook takes precedence. Opening the batch window by
                              // name is the fallback for a host that does not supply one, and with
                              // neither the entry does nothing.
                              if (h.newBatch)
                                h.newBatch();
                              else if (h.openWindow)
                                h.openWindow(QStringLiteral("batch"));
                            },
                            QStringLiteral("file.newBatch")),
                        {QStringLiteral("Ctrl+Shift+B")}));
  return items;
}

std::vector<MenuEntry> ReviewCommandSet::fileCloseItems() const {
  std::vector<MenuEntry> items;
  // Building the entries changes nothing, which is why the method is const, but the action calls
  // close(), which is not. The captured pointer is not guarded, so this entry must not be run
  // after the command set is gone.
  auto* self = const_cast<ReviewCommandSet*>(this);
  items.push_back(keyed(MenuEntry::item(
                            commandsTr("Close"), true, [self] { self->close(); }, QStringLiteral("file.close")),
                        {QStringLiteral("Ctrl+W")}));
  items.push_back(MenuEntry::separator());
  // reviewIsActive() stays true during an export, so a running export has to be ruled out
  // separately to keep a second one from being started. A batch review rules the command out too,
  // while the evidence submenu below depends on reviewIsActive() alone.
  const bool exporting = model_ && model_->phase().is(Phase::Kind::exporting);
  const bool batchReview = hooks_.isBatchReview && hooks_.isBatchReview();
  QPointer<ReviewWindowState> s = state_;
  MenuEntry exportItem = MenuEntry::item(
      commandsTr("Export…"), reviewIsActive() && !exporting && !batchReview,
      [s] {
        if (s) s->setSheet(Sheet::finish);
      },
      QStringLiteral("file.export"));
  // The shortcut is attached only while the review window is key, which leaves Ctrl+Shift+E free
  // for the other windows. The entry itself is hidden only in the office window; in the rest it is
  // shown disabled.
  if (isKey(WindowKind::review)) exportItem.keys = {QStringLiteral("Ctrl+Shift+E")};
  exportItem.visible = !isKey(WindowKind::office);
  items.push_back(std::move(exportItem));
  items.push_back(MenuEntry::submenu(commandsTr("Export Evidence"),
                                     hooks_.evidenceItems ? hooks_.evidenceItems() : std::vector<MenuEntry>{},
                                     reviewIsActive(), QStringLiteral("file.exportEvidence")));
  return items;
}

std::vector<MenuEntry> ReviewCommandSet::toolWindowItems() const {
  const Hooks h = hooks_;
  std::vector<MenuEntry> items;
  items.push_back(keyed(MenuEntry::item(
                            commandsTr("Check a Redacted Document…"), true,
                            [h] {
                              // The action passes a window name and leaves it to the hook to open
                              // that window, so these entries need no model and are always
                              // enabled.
                              if (h.openWindow) h.openWindow(QStringLiteral("verify"));
                            },
                            QStringLiteral("file.check")),
                        {QStringLiteral("Ctrl+K")}));
  items.push_back(MenuEntry::item(
      commandsTr("Restore True Values…"), true,
      [h] {
        if (h.openWindow) h.openWindow(QStringLiteral("reidentify"));
      },
      QStringLiteral("file.restore")));
  return items;
}

// ---- Edit menu

std::vector<MenuEntry> ReviewCommandSet::editItems() const {
  std::vector<MenuEntry> items;
  QPointer<ReviewModel> m = model_;
  UndoManager* undo = model_ ? model_->undoManager() : nullptr;
  const bool review = isKey(WindowKind::review);
  // ---- Batch window: Undo and Redo act on the batch while its window is key.
  const bool batch = isKey(WindowKind::batch) && hooks_.batchUndo;
  // Replaces the review's undo manager, so the titles, the enabled states and the actions below
  // all refer to the batch. The hook may return null, which leaves both entries disabled.
  if (batch) undo = hooks_.batchUndo();
  // In any other window the entries are disabled even if the review has something to undo;
  // otherwise Ctrl+Z there would change a document the user is not working in.
  const bool undoable = review || batch;
  // ---- End of batch window
  QPointer<UndoManager> u(undo);
  // The name completes the title, so an action called "Move Box" gives "Undo Move Box". Without a
  // name the bare title is used, so that no trailing space or empty placeholder is shown.
  const QString undoName = undo ? undo->undoActionName() : QString();
  const QString redoName = undo ? undo->redoActionName() : QString();
  items.push_back(keyed(MenuEntry::item(
                            undoName.isEmpty() ? commandsTr("Undo") : commandsTr("Undo %1").arg(undoName),
                            undoable && undo && undo->canUndo(),
                            [u] {
                              if (!u) return;
                              // The group collected for the current event is closed before
                              // undoing, so that the latest changes form a finished step and undo
                              // does not run in the middle of an open group.
                              u->closeEventGroup();
                              u->undo();
                            },
                            QStringLiteral("edit.undo")),
                        {QStringLiteral("Ctrl+Z")}));
  items.push_back(keyed(MenuEntry::item(
                            redoName.isEmpty() ? commandsTr("Redo") : commandsTr("Redo %1").arg(redoName),
                            undoable && undo && undo->canRedo(),
                            [u] {
                              if (!u) return;
                              u->closeEventGroup();
                              u->redo();
                            },
                            QStringLiteral("edit.redo")),
                        {QStringLiteral("Ctrl+Shift+Z")}));
  items.push_back(MenuEntry::separator());
  const Hooks h = hooks_;
  const bool hasText = model_ && model_->textSelection().has_value();
  // Bound to the page only: in a text field the field's own copy must win.
  items.push_back(keyed(MenuEntry::item(
                            commandsTr("Copy Selected Text"), review && hasText,
                            [m, h] {
                              // The selection is read again when the command runs, so the text
                              // copied is the one selected at that moment. If it has been cleared
                              // since, the clipboard is left as it was.
                              if (m && m->textSelection() && h.copyText)
                                h.copyText(QString::fromStdString(m->textSelection()->text));
                            },
                            QStringLiteral("edit.copy")),
                        canRunReviewCommands() ? QStringList{QStringLiteral("Ctrl+C")} : QStringList{}, true));
  items.push_back(MenuEntry::separator());
  items.push_back(MenuEntry::submenu(commandsTr("Find"), findItems(), true, QStringLiteral("edit.find")));
  return items;
}

std::vector<MenuEntry> ReviewCommandSet::findItems() const {
  std::vector<MenuEntry> items;
  const bool office = isKey(WindowKind::office);
  // The find keys belong to the review and office windows. In other windows the entries carry no
  // shortcut, so Ctrl+F and Ctrl+G are free there.
  const bool attach = isKey(WindowKind::review) || office;
  const bool active = reviewIsActive();
  const bool hasMatches = model_ && !model_->matches().empty();
  auto* self = const_cast<ReviewCommandSet*>(this);
  QPointer<ReviewModel> m = model_;
  const Hooks h = hooks_;
  // Makes the action for one direction: step(1) yields an action that goes to the next match,
  // step(-1) one that goes to the previous. The window is checked when the action runs; the office
  // finder only gets a direction by name, the model gets the signed step.
  const auto step = [self, m, h](std::int64_t by) {
    return [self, m, h, by] {
      if (self->isKey(WindowKind::office)) {
        if (h.officeFinder) h.officeFinder(by > 0 ? QStringLiteral("nextMatch") : QStringLiteral("previousMatch"));
      } else if (m) {
        m->stepMatch(by);
      }
    };
  };
  MenuEntry find = MenuEntry::item(
      commandsTr("Find…"), active || office, [self] { self->findInDocument(); }, QStringLiteral("find.find"));
  // In the office window the entry is always enabled, because the matches counted here are those
  // of the review model and say nothing about the office finder's.
  MenuEntry next =
      MenuEntry::item(commandsTr("Find Next"), office || (active && hasMatches), step(1), QStringLiteral("find.next"));
  MenuEntry previous = MenuEntry::item(commandsTr("Find Previous"), office || (active && hasMatches), step(-1),
                                       QStringLiteral("find.previous"));
  if (attach) {
    find.keys = {QStringLiteral("Ctrl+F")};
    next.keys = {QStringLiteral("Ctrl+G")};
    previous.keys = {QStringLiteral("Ctrl+Shift+G")};
  }
  items.push_back(std::move(find));
  items.push_back(std::move(next));
  items.push_back(std::move(previous));
  items.push_back(MenuEntry::separator());
  // Both tests are needed. active alone is true during an export, when matches must not be
  // redacted, and reviewing() is false without a model, which keeps the count behind it from
  // reading a null pointer.
  items.push_back(MenuEntry::item(
      commandsTr("Redact Ticked Matches"), active && reviewing() && model_->matchesToRedactCount() > 0,
      [m] {
        if (m) m->redactTickedMatches();
      },
      QStringLiteral("find.redactTicked")));
  return items;
}

// ---- View menu

std::vector<MenuEntry> ReviewCommandSet::viewItems() const {
  std::vector<MenuEntry> items;
  const bool active = reviewIsActive();
  const auto* self = this;
  const ViewMode mode = viewMode();
  // The layouts get Ctrl+1, Ctrl+2 and so on in the order of allViewModes, so reordering that list
  // also moves the shortcuts. Ctrl+9 and Ctrl+0 are used by the zoom entries below, which leaves
  // room for eight layouts.
  int digit = 1;
  for (ViewMode option : allViewModes) {
    // The raw value is both what is stored in the settings and the end of the entry's identifier.
    // Changing it would orphan stored choices as well as anything that looks the entry up by name.
    const QString raw = QString::fromUtf8(rawValue(option).data(), static_cast<qsizetype>(rawValue(option).size()));
    items.push_back(keyed(MenuEntry::choice(
                              title(option), option == mode, active,
                              [self, raw] { self->write(QString::fromLatin1(viewModeSetting), raw); },
                              QStringLiteral("view.layout.") + raw),
                          {QStringLiteral("Ctrl+%1").arg(digit++)}));
  }
  items.push_back(MenuEntry::separator());
  QPointer<ReviewWindowState> s = state_;
  // The scale actually on screen decides whether zooming in or out is still possible. It is taken
  // once at build time, and without a window state 1.0 stands in for it.
  const double shown = state_ ? state_->displayScale() : 1.0;
  items.push_back(keyed(MenuEntry::item(
                            commandsTr("Actual Size"), active,
                            [s] {
                              if (s) s->setZoom(Zoom::scale(1.0));
                            },
                            QStringLiteral("view.actualSize")),
                        {QStringLiteral("Ctrl+0")}));
  items.push_back(keyed(MenuEntry::item(
                            commandsTr("Zoom to Fit"), active,
                            [s] {
                              if (s) s->setZoom(Zoom::fitPage());
                            },
                            QStringLiteral("view.zoomToFit")),
                        {QStringLiteral("Ctrl+9")}));
  items.push_back(keyed(MenuEntry::item(
                            commandsTr("Zoom to Width"), active,
                            [s] {
                              if (s) s->setZoom(Zoom::fitWidth());
                            },
                            QStringLiteral("view.zoomToWidth")),
                        {QStringLiteral("Ctrl+Alt+9")}));
  // Ctrl+= as well: on most layouts "+" needs Shift.
  items.push_back(keyed(MenuEntry::item(
                            commandsTr("Zoom In"), active && PageNavigation::canZoomIn(shown),
                            [s] {
                              if (s) s->zoomIn();
                            },
                            QStringLiteral("view.zoomIn")),
                        {QStringLiteral("Ctrl++"), QStringLiteral("Ctrl+=")}));
  items.push_back(keyed(MenuEntry::item(
                            commandsTr("Zoom Out"), active && PageNavigation::canZoomOut(shown),
                            [s] {
                              if (s) s->zoomOut();
                            },
                            QStringLiteral("view.zoomOut")),
                        {QStringLiteral("Ctrl+-")}));
  items.push_back(MenuEntry::separator());
  // The action writes the opposite of the value read here, not of the value at the time it runs.
  // An entry built while outlines are off writes true however often it is chosen, so the menu has
  // to be built again after each change.
  const bool outline = outlined();
  items.push_back(keyed(MenuEntry::toggle(
                            commandsTr("Show Redactions as Outlines"), outline, true,
                            [self, outline] { self->write(QStringLiteral("outlineRedactions"), !outline); },
                            QStringLiteral("view.outlines")),
                        {QStringLiteral("Ctrl+Alt+R")}));
  // These choices and the two toggles around them are stored preferences and not part of a
  // document, so they stay enabled even when no review is active.
  std::vector<MenuEntry> display;
  const SuggestionDisplay shownFindings = suggestions();
  for (SuggestionDisplay option : allSuggestionDisplays) {
    const QString raw = QString::fromUtf8(rawValue(option).data(), static_cast<qsizetype>(rawValue(option).size()));
    display.push_back(MenuEntry::choice(
        title(option), option == shownFindings, true,
        [self, raw] { self->write(QString::fromLatin1(suggestionDisplaySetting), raw); },
        QStringLiteral("view.findings.") + raw));
  }
  items.push_back(
      MenuEntry::submenu(commandsTr("Show Findings"), std::move(display), true, QStringLiteral("view.findings")));
  const bool low = showLowConfidence();
  items.push_back(MenuEntry::toggle(
      commandsTr("Show Low-Confidence Suggestions"), low, true,
      [self, low] { self->write(QStringLiteral("showLowConfidence"), !low); }, QStringLiteral("view.lowConfidence")));
  items.push_back(MenuEntry::separator());
  // Whether the tabs can be reached is settled here for the whole submenu, which is why the
  // entries in workbenchItems() are all enabled.
  items.push_back(
      MenuEntry::submenu(commandsTr("Workbench"), workbenchItems(), active, QStringLiteral("view.workbench")));
  items.push_back(MenuEntry::separator());
  return items;
}

std::vector<MenuEntry> ReviewCommandSet::workbenchItems() const {
  std::vector<MenuEntry> items;
  QPointer<ReviewModel> m = model_;
  // The five tabs take Ctrl+Alt+1 to Ctrl+Alt+5 in the order of the list. Ctrl+Alt+9 is Zoom to
  // Width, so the two groups do not meet.
  int digit = 1;
  for (WorkbenchTab tab :
       {WorkbenchTab::overview, WorkbenchTab::values, WorkbenchTab::find, WorkbenchTab::rules, WorkbenchTab::file}) {
    const QString raw = QString::fromUtf8(rawValue(tab).data(), static_cast<qsizetype>(rawValue(tab).size()));
    items.push_back(keyed(MenuEntry::item(
                              title(tab), true,
                              [m, tab] {
                                if (m) m->showWorkbench(tab);
                              },
                              QStringLiteral("view.workbench.") + raw),
                          {QStringLiteral("Ctrl+Alt+%1").arg(digit++)}));
  }
  return items;
}

// ---- Go menu

std::vector<MenuEntry> ReviewCommandSet::goMenu(const QString& only) const {
  // With an empty `only` the whole menu is built. With an identifier the result holds just that
  // entry, with the same title, state and keys as in the menu, or nothing if the identifier is
  // unknown. A new entry needs the same name in wanted() and in its own identifier.
  std::vector<MenuEntry> items;
  const bool active = reviewIsActive();
  QPointer<ReviewModel> m = model_;
  QPointer<ReviewWindowState> s = state_;
  // The count is kept signed because it is compared with count - 1 below. With no pages that is
  // -1, and 0 < -1 is false, so Next Page is disabled; an unsigned count would wrap to a huge
  // number. With five pages and the last one open, 4 < 4 disables it as well.
  const std::int64_t count = model_ ? static_cast<std::int64_t>(model_->units().size()) : 0;
  const std::int64_t current = model_ ? model_->currentIndex() : 0;
  // Captures `only` by reference, which is fine because it is used only while this call runs and
  // never stored in an entry.
  const auto wanted = [&only](const char* identifier) { return only.isEmpty() || only == QLatin1String(identifier); };
  if (wanted("go.previousPage")) {
    items.push_back(keyed(MenuEntry::item(
                              commandsTr("Previous Page"), active && current > 0,
                              [m] {
                                if (m) m->goToPageOffsetBy(-1);
                              },
                              QStringLiteral("go.previousPage")),
                          {QStringLiteral("Alt+Up")}));
  }
  if (wanted("go.nextPage")) {
    items.push_back(keyed(MenuEntry::item(
                              commandsTr("Next Page"), active && current < count - 1,
                              [m] {
                                if (m) m->goToPageOffsetBy(1);
                              },
                              QStringLiteral("go.nextPage")),
                          {QStringLiteral("Alt+Down")}));
  }
  // Desktops take Ctrl+Alt with the arrows for workspaces, so Ctrl+Home and Ctrl+End work too.
  if (wanted("go.firstPage")) {
    items.push_back(keyed(MenuEntry::item(
                              commandsTr("First Page"), active,
                              [m] {
                                if (m) m->goToPage(0, std::nullopt, true);
                              },
                              QStringLiteral("go.firstPage")),
                          {QStringLiteral("Ctrl+Alt+Up"), QStringLiteral("Ctrl+Home")}));
  }
  if (wanted("go.lastPage")) {
    items.push_back(keyed(MenuEntry::item(
                              commandsTr("Last Page"), active,
                              [m] {
                                // The page count is read when the command runs, since the document
                                // may have changed since the menu was built. Twelve pages give
                                // index 11; with no pages the lower bound turns -1 into 0.
                                if (m)
                                  m->goToPage(
                                      std::max<std::int64_t>(static_cast<std::int64_t>(m->units().size()) - 1, 0),
                                      std::nullopt, true);
                              },
                              QStringLiteral("go.lastPage")),
                          {QStringLiteral("Ctrl+Alt+Down"), QStringLiteral("Ctrl+End")}));
  }
  if (wanted("go.goToPage")) {
    items.push_back(keyed(MenuEntry::item(
                              commandsTr("Go to Page…"), active,
                              [s] {
                                if (s) s->setSheet(Sheet::goToPage);
                              },
                              QStringLiteral("go.goToPage")),
                          {QStringLiteral("Ctrl+Alt+G")}));
  }
  // Separators belong to the full menu only, so that asking for one entry does not return a
  // separator with it.
  if (only.isEmpty()) items.push_back(MenuEntry::separator());
  if (wanted("go.back")) {
    // active is tested first and is false without a model, so the back stack is read only when
    // there is one.
    items.push_back(keyed(MenuEntry::item(
                              commandsTr("Back"), active && !model_->backStack().empty(),
                              [m] {
                                if (m) m->goBack();
                              },
                              QStringLiteral("go.back")),
                          {QStringLiteral("Ctrl+[")}));
  }
  if (wanted("go.forward")) {
    items.push_back(keyed(MenuEntry::item(
                              commandsTr("Forward"), active && !model_->forwardStack().empty(),
                              [m] {
                                if (m) m->goForward();
                              },
                              QStringLiteral("go.forward")),
                          {QStringLiteral("Ctrl+]")}));
  }
  if (only.isEmpty()) items.push_back(MenuEntry::separator());
  // Whether anything is left to review is asked only when an entry that needs it is made.
  std::optional<bool> anything;
  const auto toReview = [&] {
    // The answer is worked out once and then shared by the next and previous entries; if neither
    // is wanted it is never asked for. active guards the dereference here too, as it implies a
    // model.
    if (!anything) anything = active && ReviewKeys::anythingToReview(*model_);
    return *anything;
  };
  // When single keys are off the entry keeps its place in the menu and can still be clicked, but
  // no letter is attached to it.
  const auto letter = [this](const QString& k) { return singleKeysOn() ? QStringList{k} : QStringList{}; };
  if (wanted("go.nextToReview")) {
    items.push_back(keyed(MenuEntry::item(
                              commandsTr("Next Finding to Review"), toReview(),
                              [m] {
                                // The sign gives the direction: 1 searches forwards and the entry
                                // below passes -1. These two move between findings that still need
                                // a decision, whereas the Shift variants further down step to the
                                // adjacent finding.
                                if (m) m->selectNextToReview(1, std::nullopt, true);
                              },
                              QStringLiteral("go.nextToReview")),
                          letter(QStringLiteral("J")), true));
  }
  if (wanted("go.previousToReview")) {
    items.push_back(keyed(MenuEntry::item(
                              commandsTr("Previous Finding to Review"), toReview(),
                              [m] {
                                if (m) m->selectNextToReview(-1, std::nullopt, true);
                              },
                              QStringLiteral("go.previousToReview")),
                          letter(QStringLiteral("K")), true));
  }
  if (wanted("go.nextFinding")) {
    items.push_back(keyed(MenuEntry::item(
                              commandsTr("Next Finding"), active,
                              [m] {
                                if (m) m->selectAdjacentFinding(1);
                              },
                              QStringLiteral("go.nextFinding")),
                          letter(QStringLiteral("Shift+J")), true));
  }
  if (wanted("go.previousFinding")) {
    items.push_back(keyed(MenuEntry::item(
                              commandsTr("Previous Finding"), active,
                              [m] {
                                if (m) m->selectAdjacentFinding(-1);
                              },
                              QStringLiteral("go.previousFinding")),
                          letter(QStringLiteral("Shift+K")), true));
  }
  return items;
}

// ---- Tools menu

std::vector<MenuEntry> ReviewCommandSet::toolPickerItems() const {
  std::vector<MenuEntry> items;
  QPointer<ReviewModel> m = model_;
  const bool active = reviewIsActive();
  const Tool current = model_ ? model_->tool() : Tool::select;
  // One row per tool, so title, tool and letter stay together. The titles are passed to
  // commandsTr() in the loop, so they are plain source text here and not yet translated.
  const struct {
    const char* title;
    Tool tool;
    const char* key;
  } options[] = {
      {"Select", Tool::select, "V"}, {"Select Text", Tool::markText, "T"}, {"Mark Area", Tool::markArea, "M"}};
  for (const auto& o : options) {
    // Copied out of the row because the action runs after this method has returned and its table
    // is gone.
    const Tool tool = o.tool;
    const QString raw = QString::fromUtf8(rawValue(tool).data(), static_cast<qsizetype>(rawValue(tool).size()));
    items.push_back(keyed(MenuEntry::choice(
                              commandsTr(o.title), tool == current, active,
                              [m, tool] {
                                if (m) m->setTool(tool);
                              },
                              QStringLiteral("tools.tool.") + raw),
                          singleKeysOn() ? QStringList{QString::fromLatin1(o.key)} : QStringList{}, true));
  }
  return items;
}

std::vector<MenuEntry> ReviewCommandSet::toolsMenu() const {
  std::vector<MenuEntry> items = toolPickerItems();
  QPointer<ReviewWindowState> s = state_;
  // Marking pages changes the review, so it needs reviewing() in addition to an active window;
  // during an export it is disabled while the tool choices above stay available.
  items.push_back(keyed(MenuEntry::item(
                            commandsTr("Mark Pages…"), reviewIsActive() && reviewing(),
                            [s] {
                              if (s) s->setSheet(Sheet::markPages);
                            },
                            QStringLiteral("tools.markPages")),
                        {QStringLiteral("Ctrl+Shift+P")}));
  items.push_back(MenuEntry::separator());
  // A profile can be chosen before a document is open, but not while one is read or exported.
  const bool profileEnabled =
      isKey(WindowKind::review) && model_ && !model_->isAnalysing() && !model_->phase().is(Phase::Kind::exporting);
  // Stays empty when the model or the profile store is missing. The submenu is still added, so the
  // Tools menu keeps its shape.
  std::vector<MenuEntry> profiles;
  if (model_ && profiles_) {
    QPointer<ReviewModel> m = model_;
    profiles = ProfileMenuItems::make(model_->chosenProfile(), *profiles_, [m](const kit::RedactionProfile& p) {
      if (m) m->chooseProfile(p);
    });
  }
  items.push_back(
      MenuEntry::submenu(commandsTr("Profile"), std::move(profiles), profileEnabled, QStringLiteral("tools.profile")));
  return items;
}

// ---- Redact menu

std::vector<MenuEntry> ReviewCommandSet::decisionItems() const {
  std::vector<MenuEntry> items;
  QPointer<ReviewModel> m = model_;
  auto* self = const_cast<ReviewCommandSet*>(this);
  // The common condition for entries that change the review: the review window is key and no
  // export is running. It also implies a model, as both halves test for one.
  const bool ok = reviewIsActive() && reviewing();
  const bool selected = model_ && model_->selection().has_value();
  const bool hasText = model_ && model_->textSelection().has_value();
  const std::optional<Decision> decision = selectedDecision();
  std::optional<std::string> value;
  if (selected) value = model_->entities().entityID(*model_->selection());
  // Selected text and a box without a value are always redacted; only a box with a value takes the
  // handling set for that value. If the value is pseudonymised the first entry is named
  // accordingly, but selecting text as well brings the redact title back.
  const kit::Handling h = (hasText || !selected || !value) ? kit::Handling::redact : model_->handling(*value);
  // The focused value is separate from the selected box, so its handling is looked up on its own.
  // The two titles can differ at the same time, for example "Pseudonymise Value and Go to Next"
  // beside "Redact Every Occurrence".
  const kit::Handling focused =
      model_ && model_->focusedValue() ? model_->handling(*model_->focusedValue()) : kit::Handling::redact;
  const bool pseudonymise = h == kit::Handling::pseudonymise;

  // Selected text can always be redacted, as it has no decision yet. A box qualifies unless it is
  // already approved, and one with no recorded decision counts as not approved.
  items.push_back(
      keyed(MenuEntry::item(
                ReviewMenuItems::actionTitle(h), ok && (hasText || (selected && decision != Decision::approved)),
                [m] {
                  if (m) m->decideSelection(Decision::approved);
                },
                QStringLiteral("redact.redact")),
            singleKeysOn() ? QStringList{QStringLiteral("R")} : QStringList{}, true));
  // Needs a box, since plain text is visible already. An undecided box offers both this entry and
  // the one above; once rejected only the one above remains, and once approved only this one.
  items.push_back(keyed(MenuEntry::item(
                            commandsTr("Leave Visible"), ok && selected && decision != Decision::rejected,
                            [m] {
                              if (m) m->decideSelection(Decision::rejected);
                            },
                            QStringLiteral("redact.leave")),
                        singleKeysOn() ? QStringList{QStringLiteral("L")} : QStringList{}, true));
  items.push_back(keyed(MenuEntry::item(
                            commandsTr("Change Decision"), ok && selected,
                            [m] {
                              if (m) m->toggleSelectedDecision();
                            },
                            QStringLiteral("redact.change")),
                        singleKeysOn() ? QStringList{QStringLiteral("Space")} : QStringList{}, true));
  items.push_back(
      keyed(MenuEntry::item(
                pseudonymise ? commandsTr("Pseudonymise Every Occurrence") : commandsTr("Redact Every Occurrence"),
                ok && value.has_value(),
                [m] {
                  // Enabled only when the selected box has a value, but the action passes the box
                  // and not the value captured here. It therefore works on whatever is selected
                  // when it runs, and does nothing if the selection has gone.
                  if (m && m->selection()) m->decideEveryOccurrenceOfFinding(*m->selection(), Decision::approved);
                },
                QStringLiteral("redact.every")),
            singleKeysOn() ? QStringList{QStringLiteral("E")} : QStringList{}, true));
  const bool hasFocus = model_ && model_->focusedValue().has_value();
  // These two keep their Ctrl shortcuts whatever the single-key setting is, because a combination
  // with Ctrl does not clash with typing a letter.
  items.push_back(keyed(MenuEntry::item(
                            focused == kit::Handling::pseudonymise ? commandsTr("Pseudonymise Value and Go to Next")
                                                                   : commandsTr("Redact Value and Go to Next"),
                            ok && hasFocus,
                            [m] {
                              if (m) m->decideFocusedValue(Decision::approved);
                            },
                            QStringLiteral("redact.valueNext")),
                        {QStringLiteral("Ctrl+Shift+R")}));
  items.push_back(keyed(MenuEntry::item(
                            commandsTr("Leave Value Visible and Go to Next"), ok && hasFocus,
                            [m] {
                              if (m) m->decideFocusedValue(Decision::rejected);
                            },
                            QStringLiteral("redact.leaveValueNext")),
                        {QStringLiteral("Ctrl+Shift+L")}));
  // Only boxes whose detector id marks them as made in review can be deleted; for other findings
  // the entry is disabled and "Leave Visible" is the way to keep them from being redacted. A
  // selected id with no detection counts as not deletable.
  bool deletable = false;
  if (selected) {
    const auto d = model_->detection(*model_->selection());
    deletable = d && kit::ReviewDetectorIDs::isReviewBox(d->detectorID());
  }
  MenuEntry remove =
      keyed(MenuEntry::item(
                commandsTr("Delete Box"), ok && deletable,
                [m] {
                  if (m && m->selection()) m->deleteBox(*m->selection());
                },
                QStringLiteral("redact.deleteBox")),
            canRunReviewCommands() ? QStringList{QStringLiteral("Backspace"), QStringLiteral("Delete")} : QStringList{},
            true);
  // Marked so that the menu can present it as an entry that removes something. The identifier and
  // action are the same as they would be without the flag.
  remove.destructive = true;
  items.push_back(std::move(remove));
  items.push_back(MenuEntry::separator());
  items.push_back(keyed(MenuEntry::item(
                            commandsTr("Add Box"), ok,
                            [m] {
                              if (m) m->addDefaultBox();
                            },
                            QStringLiteral("redact.addBox")),
                        singleKeysOn() ? QStringList{QStringLiteral("B")} : QStringList{}, true));
  // The condition is placed on the submenu, because the entries inside are built as enabled.
  items.push_back(
      MenuEntry::submenu(commandsTr("Adjust Box"), boxAdjustItems(), ok && selected, QStringLiteral("redact.adjust")));
  items.push_back(MenuEntry::separator());
  std::vector<kit::ReasonCodeSet> sets;
  if (reasonCodes_) sets = ReasonCodeMenu::storeSets(*reasonCodes_);
  std::vector<MenuEntry> codes;
  // The target is fixed when the menu is built. A selected box gets the chosen code even if the
  // selection moves before the click; with no selection the entries and the title refer to the
  // document's default code.
  std::optional<platform::Uuid> target = model_ ? model_->selection() : std::nullopt;
  if (model_) codes = ReasonCodeMenu::entries(*model_, target, sets);
  // While an export runs the model would ignore a code without a word: say so by disabling them.
  if (!reviewing())
    for (MenuEntry& e : codes) e.enabled = false;
  // The submenu follows reviewIsActive() and not ok, so it can still be opened during an export to
  // look at the codes, although the entries inside have just been disabled.
  items.push_back(MenuEntry::submenu(ReasonCodeMenu::title(target), std::move(codes), reviewIsActive(),
                                     QStringLiteral("redact.reasonCode")));
  items.push_back(MenuEntry::separator());
  items.push_back(MenuEntry::item(
      commandsTr("Rules for This Document…"), reviewIsActive(), [self] { self->rulesForThisDocument(); },
      QStringLiteral("redact.rules")));
  items.push_back(MenuEntry::separator());
  items.push_back(singleKeyToggle());
  return items;
}

// Always enabled and without a key of its own, so that single keys can be switched back on from
// the menu after they were switched off. As with the other toggles, the new value is the opposite
// of the one read when the entry was built.
MenuEntry ReviewCommandSet::singleKeyToggle() const {
  auto* self = const_cast<ReviewCommandSet*>(this);
  const bool on = singleKeys();
  return MenuEntry::toggle(
      commandsTr("Single-Key Shortcuts"), on, true, [self, on] { self->setSingleKeys(!on); },
      QStringLiteral("redact.singleKeys"));
}

std::vector<MenuEntry> ReviewCommandSet::boxAdjustItems() const {
  std::vector<MenuEntry> items;
  auto* self = const_cast<ReviewCommandSet*>(this);
  const bool attach = canRunReviewCommands();
  // For resize rows dx and dy hold the change in width and height, not an offset. "Narrower" has
  // -nudge and 0 with resize set, so its action calls resizeSelectedBox(-nudge, 0); "Move Left"
  // has the same numbers without it and calls moveSelectedBox(-nudge, 0).
  const struct {
    const char* title;
    const char* id;
    const char* key;
    double dx, dy;
    bool resize;
  } rows[] = {{"Move Up", "up", "Shift+Up", 0, -nudge, false},
              {"Move Down", "down", "Shift+Down", 0, nudge, false},
              {"Move Left", "left", "Shift+Left", -nudge, 0, false},
              {"Move Right", "right", "Shift+Right", nudge, 0, false},
              {nullptr, nullptr, nullptr, 0, 0, false},
              {"Shorter", "shorter", "Alt+Shift+Up", 0, -nudge, true},
              {"Taller", "taller", "Alt+Shift+Down", 0, nudge, true},
              {"Narrower", "narrower", "Alt+Shift+Left", -nudge, 0, true},
              {"Wider", "wider", "Alt+Shift+Right", nudge, 0, true}};
  for (const auto& r : rows) {
    // A row without a title stands for the separator between moving and resizing. It must be
    // caught before the id and key are read, as those are null as well.
    if (r.title == nullptr) {
      items.push_back(MenuEntry::separator());
      continue;
    }
    // The action gets copies of these numbers, since the table ends with this call.
    const double dx = r.dx, dy = r.dy;
    const bool resize = r.resize;
    // Entries are enabled whatever is selected; the "Adjust Box" submenu carries that state, and
    // both methods return early without a selection. The keys are attached only with focus in the
    // page area, so Shift with an arrow still extends a selection in a text field.
    items.push_back(keyed(MenuEntry::item(
                              commandsTr(r.title), true,
                              [self, dx, dy, resize] {
                                if (resize)
                                  self->resizeSelectedBox(dx, dy);
                                else
                                  self->moveSelectedBox(dx, dy);
                              },
                              QStringLiteral("adjust.") + QLatin1String(r.id)),
                          attach ? QStringList{QLatin1String(r.key)} : QStringList{}, true));
  }
  return items;
}

std::optional<ReviewCommandSet::Menu> ReviewCommandSet::menu(const QString& identifier) const {
  if (identifier == QLatin1String("file")) {
    // The File menu is joined from four builders with a separator between each group, so every
    // group can also be used by itself. The entries are moved out of temporary lists that live
    // until their loop ends.
    std::vector<MenuEntry> file = fileOpenItems();
    file.push_back(MenuEntry::separator());
    for (auto& e : fileCloseItems()) file.push_back(std::move(e));
    file.push_back(MenuEntry::separator());
    for (auto& e : toolWindowItems()) file.push_back(std::move(e));
    file.push_back(MenuEntry::separator());
    // No application menu here: its items close the File menu, before Settings and Quit.
    for (auto& e : appItems()) file.push_back(std::move(e));
    return Menu{identifier, commandsTr("&File"), std::move(file)};
  }
  if (identifier == QLatin1String("edit")) return Menu{identifier, commandsTr("&Edit"), editItems()};
  if (identifier == QLatin1String("view")) return Menu{identifier, commandsTr("&View"), viewItems()};
  if (identifier == QLatin1String("go")) return Menu{identifier, commandsTr("&Go"), goMenu()};
  if (identifier == QLatin1String("tools")) return Menu{identifier, commandsTr("&Tools"), toolsMenu()};
  if (identifier == QLatin1String("redact")) return Menu{identifier, commandsTr("&Redact"), decisionItems()};
  // An unknown identifier gives no menu at all, which a caller can tell apart from a menu with no
  // entries.
  return std::nullopt;
}

std::vector<ReviewCommandSet::Menu> ReviewCommandSet::menus() const {
  std::vector<Menu> all;
  // The order here is the order of the menu bar. Each result is dereferenced without a test, so
  // every name in this list must have a branch in menu(); a new menu has to be added there first.
  for (const char* id : {"file", "edit", "view", "go", "tools", "redact"}) all.push_back(*menu(QLatin1String(id)));
  return all;
}

}  // namespace calverin::app
