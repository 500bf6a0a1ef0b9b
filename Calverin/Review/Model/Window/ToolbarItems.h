#pragma once
// The review toolbar as data: its items in their default order with identifiers, placements,
// labels, tooltips and enabling rules; the texts of the handling modes; what the export control
// shows; and the start screen's rows and profile line.
#include "Review/Model/ReviewTypes.h"

#include <calverin/kit/Records/Handling.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace calverin::app {

struct ToolbarItem {
  enum class Placement { navigation, automatic, primaryAction };
  QString identifier;
  Placement placement = Placement::automatic;
  bool shownByDefault = true;
  QString label;
  QString symbol;
  QString tooltip;
};

namespace ReviewToolbarItems {
inline constexpr const char* toolbarIdentifier = "review.2";
// Every item, in the default order.
const std::vector<ToolbarItem>& all();
QStringList defaultIdentifiers();
const ToolbarItem* item(const QString& identifier);
// Which items a stored arrangement shows: known identifiers, each once; none stored gives the default.
QStringList arrangement(const std::optional<QStringList>& stored);

struct State {
  Phase phase;
  bool isAnalysing = false;
  bool showWorkbench = true;
};
bool isEnabled(const QString& identifier, const State& state);
QString workbenchTooltip(bool showWorkbench);
}  // namespace ReviewToolbarItems

QString title(kit::HandlingMode mode);
QString summary(kit::HandlingMode mode);

struct ExportControl {
  enum class Kind { returnToBatch, progress, exportButton };
  Kind kind = Kind::exportButton;
  bool enabled = true;
  std::int64_t page = 0;
  std::int64_t total = 0;
  std::int64_t indicatorTotal = 1;  // never below 1
  QString text;                     // "Writing 3 of 12" while exporting
};
ExportControl exportControl(const Phase& phase, bool batchReview);

struct StartRow {
  enum class Action { open, tour, batch, check, office, settings };
  QString title;
  QString keys;
  bool prominent = false;
  Action action = Action::open;
};
std::vector<StartRow> startRows(bool hasRouter, bool hasCheckAction);
QString profileLine(const QString& profileName, const std::optional<std::string>& country);
QString countryDescription(const std::string& country);

}  // namespace calverin::app
