/*
 * Builds the keyboard shortcut table as two columns of two groups, each row joining key texts, a
 * translated title and the identifiers of the commands it stands for. It reads neither the model
 * nor the settings, so the rows do not change with the state of the review. The keys are written
 * out here by hand, so a letter changed in ReviewKeys::decide has to be changed here as well.
 */
#include "Review/Model/Commands/ShortcutList.h"

#include <QCoreApplication>

namespace calverin::app::ShortcutList {

namespace {
// Looks the text up in the "KeyboardShortcuts" context and returns the source text when no
// translation is found. The comment takes part in the lookup.
QString tr(const char* text, const char* comment = nullptr) {
  return QCoreApplication::translate("KeyboardShortcuts", text, comment);
}
// For key texts that are not translated; UTF-8 matters for the dash in "1–5".
QString key(const char* text) { return QString::fromUtf8(text); }
// Takes the title untranslated and translates it here. The shown text comes last so that most rows
// can omit it, but it is second in the Entry.
Entry row(QStringList keys, const char* title, QStringList identifiers, QString shown = {}) {
  return {std::move(keys), std::move(shown), tr(title), std::move(identifiers)};
}
}  // namespace

std::vector<std::vector<Group>> columns() {
  const QString arrows = QStringLiteral("← ↑ ↓ →");
  // Only the shown text is translated; the row's key itself stays "Space".
  const QString space = tr("Space", "The space bar");
  const QString esc = tr("Esc", "The escape key, as printed on the keyboard");
  Group decide{
      tr("Decide"),
      {row({"R"}, "Redact", {"redact.redact"}), row({"L"}, "Leave Visible", {"redact.leave"}),
       row({"Space"}, "Change Decision", {"redact.change"}, space),
       row({"E"}, "Redact Every Occurrence", {"redact.every"}), row({"Backspace"}, "Delete Box", {"redact.deleteBox"}),
       row({"Ctrl+Shift+R"}, "Redact Value and Go to Next", {"redact.valueNext"}),
       row({"Ctrl+Shift+L"}, "Leave Value Visible and Go to Next", {"redact.leaveValueNext"}),
       row({"Ctrl+Z"}, "Undo", {"edit.undo"})}};
  // In rows with several keys, keys and identifiers run in the same order: Alt+Shift+Up is third
  // to none but second in its list, as is "adjust.shorter". Reordering one list means reordering
  // the other. The rows for P and Esc carry no identifier.
  Group tools{tr("Tools"),
              {row({"V"}, "Select", {"tools.tool.select"}), row({"T"}, "Select Text", {"tools.tool.markText"}),
               row({"P"}, "Pseudonymise Selected Text As…", {}), row({"Ctrl+C"}, "Copy Selected Text", {"edit.copy"}),
               row({"M"}, "Mark Area", {"tools.tool.markArea"}), row({"Esc"}, "Back to Select", {}, esc),
               row({"B"}, "Add Box", {"redact.addBox"}),
               row({"Shift+Left", "Shift+Up", "Shift+Down", "Shift+Right"}, "Move Box",
                   {"adjust.left", "adjust.up", "adjust.down", "adjust.right"}, key("Shift+ ") + arrows),
               row({"Alt+Shift+Left", "Alt+Shift+Up", "Alt+Shift+Down", "Alt+Shift+Right"}, "Resize Box",
                   {"adjust.narrower", "adjust.shorter", "adjust.taller", "adjust.wider"}, key("Alt+Shift+ ") + arrows),
               row({"Ctrl+Shift+P"}, "Mark Pages…", {"tools.markPages"})}};
  // J and K stop at findings that still need a decision, the Shift forms at any neighbour.
  Group navigation{
      tr("Navigation"),
      {row({"J"}, "Next Finding to Review", {"go.nextToReview"}),
       row({"K"}, "Previous Finding to Review", {"go.previousToReview"}),
       row({"Shift+J"}, "Next Finding", {"go.nextFinding"}),
       row({"Shift+K"}, "Previous Finding", {"go.previousFinding"}), row({"Alt+Down"}, "Next Page", {"go.nextPage"}),
       row({"Alt+Up"}, "Previous Page", {"go.previousPage"}), row({"Ctrl+Alt+G"}, "Go to Page…", {"go.goToPage"}),
       row({"Ctrl+["}, "Back", {"go.back"}), row({"Ctrl+]"}, "Forward", {"go.forward"})}};
  // The last plus in "Ctrl++" is the key itself. The five Workbench keys pair with the identifiers
  // in order, from 1 for the overview to 5 for the file, and are shown as one range.
  Group view{tr("Find and view"),
             {row({"Ctrl+F"}, "Find…", {"find.find"}), row({"Ctrl+G"}, "Find Next", {"find.next"}),
              row({"Ctrl+Shift+G"}, "Find Previous", {"find.previous"}), row({"Ctrl++"}, "Zoom In", {"view.zoomIn"}),
              row({"Ctrl+-"}, "Zoom Out", {"view.zoomOut"}), row({"Ctrl+0"}, "Actual Size", {"view.actualSize"}),
              row({"Ctrl+9"}, "Zoom to Fit", {"view.zoomToFit"}),
              row({"Ctrl+Alt+1", "Ctrl+Alt+2", "Ctrl+Alt+3", "Ctrl+Alt+4", "Ctrl+Alt+5"}, "Workbench",
                  {"view.workbench.overview", "view.workbench.values", "view.workbench.find", "view.workbench.rules",
                   "view.workbench.file"},
                  key("Ctrl+Alt+1–5")),
              row({"Ctrl+Shift+E"}, "Export…", {"file.export"})}};
  // The outer list holds the columns, the inner ones their groups from first to last.
  return {{decide, tools}, {navigation, view}};
}

}  // namespace calverin::app::ShortcutList
