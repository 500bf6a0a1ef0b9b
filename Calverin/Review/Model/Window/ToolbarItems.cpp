/*
 * Describes the review toolbar as a fixed table and works out from the review's phase what its
 * controls show. The table in all() is the one source of identifiers: the default list, the lookup
 * and the clean-up of a stored arrangement read it, while isEnabled matches the same identifiers
 * as literals. The export item's state comes from exportControl, so toolbar and export button
 * follow one rule. The remaining functions turn a handling mode, a country or the available
 * features into translated text and start-screen rows. Apart from the table, built once, nothing
 * is kept between calls.
 */
#include "Review/Model/Window/ToolbarItems.h"

#include <QCoreApplication>

#include <algorithm>

namespace calverin::app {

namespace {
// Looks text up in the "ReviewToolbar" context, which the handling modes, start rows and country
// lines below share; a string moved to another context needs its translations moved too.
QString tr(const char* text) { return QCoreApplication::translate("ReviewToolbar", text); }
using P = ToolbarItem::Placement;
}  // namespace

namespace ReviewToolbarItems {

// The table is built on the first call and its labels are translated then, so the translator has
// to be installed before anyone asks for an item. Later calls return the same vector, which keeps
// references and pointers into it valid. Renaming an identifier drops that item from arrangements
// already stored and also needs the matching literal in isEnabled changed.
const std::vector<ToolbarItem>& all() {
  static const std::vector<ToolbarItem> items = {
      {"sidebar", P::navigation, true, tr("Sidebar"), "sidebar.left", tr("Show or hide the page sidebar")},
      {"view", P::automatic, true, tr("View"), "eye", tr("What is drawn on the pages")},
      {"redactionLook", P::automatic, true, tr("Redactions"), "rectangle.fill", QString()},
      {"tools", P::automatic, true, tr("Tool"), "cursorarrow", QString()},
      {"handling", P::automatic, true, tr("Handling"), QString(),
       tr("How the marked items in this document are handled when it is exported")},
      {"markPages", P::automatic, true, tr("Mark Pages"), "doc.fill", tr("Redact whole pages, by range (⇧⌘P)")},
      {"profile", P::automatic, false, tr("Profile"), "slider.horizontal.3",
       tr("The profile this document is read under")},
      {"reasonCode", P::automatic, false, tr("Reason Code for Every Box"), "tag",
       tr("The reason code drawn in every box that has none of its own")},
      {"evidence", P::automatic, false, tr("Evidence"), "doc.text", tr("Write the evidence files of the last export")},
      {"export", P::primaryAction, true, tr("Export…"), QString(), QString()},
      {"workbench", P::primaryAction, true, tr("Workbench"), "sidebar.right", QString()},
      {"settings", P::primaryAction, true, tr("Settings"), "gearshape", tr("Settings (⌘,)")},
  };
  return items;
}

QStringList defaultIdentifiers() {
  QStringList ids;
  for (const auto& i : all())
    if (i.shownByDefault) ids << i.identifier;
  return ids;
}

// Returns a pointer into the static table, so the caller must not delete it; an unknown identifier
// gives null.
const ToolbarItem* item(const QString& identifier) {
  const auto& items = all();
  const auto it =
      std::find_if(items.begin(), items.end(), [&](const ToolbarItem& i) { return i.identifier == identifier; });
  return it == items.end() ? nullptr : &*it;
}

// Keeps the stored order. A stored "tools, old, tools" becomes "tools": the unknown name and the
// repeat are dropped. A stored but empty list stays empty, since only a missing one means the
// default.
QStringList arrangement(const std::optional<QStringList>& stored) {
  if (!stored) return defaultIdentifiers();
  QStringList out;
  for (const QString& id : *stored)
    if (item(id) != nullptr && !out.contains(id)) out << id;
  return out;
}

// Identifiers without a rule of their own, unknown ones included, follow whether a document is
// open, which covers both reviewing and exporting.
bool isEnabled(const QString& id, const State& state) {
  const bool open = state.phase.is(Phase::Kind::reviewing) || state.phase.is(Phase::Kind::exporting);
  if (id == QLatin1String("settings")) return true;
  if (id == QLatin1String("handling")) return state.phase.is(Phase::Kind::reviewing);
  // Changing the profile is held back during an analysis and an export, so in effect this needs
  // the reviewing phase with no analysis running.
  if (id == QLatin1String("profile")) return open && !state.isAnalysing && !state.phase.is(Phase::Kind::exporting);
  // Passes false for the batch flag because State does not carry one; the batch form of the
  // control is never consulted here.
  if (id == QLatin1String("export")) return exportControl(state.phase, false).enabled;
  return open;
}

QString workbenchTooltip(bool showWorkbench) {
  return showWorkbench ? tr("Hide the workbench (⌃⌘I)") : tr("Show the workbench (⌃⌘I)");
}

}  // namespace ReviewToolbarItems

QString title(kit::HandlingMode mode) {
  switch (mode) {
    case kit::HandlingMode::redact:
      return tr("Redact");
    case kit::HandlingMode::pseudonymise:
      return tr("Pseudonymise");
    case kit::HandlingMode::hybrid:
      return tr("Hybrid");
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new mode lacks a title.
  return {};
}

QString summary(kit::HandlingMode mode) {
  switch (mode) {
    case kit::HandlingMode::redact:
      return tr("Every marked item is covered by a black box");
    case kit::HandlingMode::pseudonymise:
      return tr("Every marked name, address or number is replaced by its placeholder, such as (PERSON-1)");
    case kit::HandlingMode::hybrid:
      return tr("Each value is redacted or pseudonymised, as you choose for it");
  }
  return {};
}

// The batch case is tested first and wins over the phase: the control then offers the return to
// the batch, stays enabled and carries no progress.
ExportControl exportControl(const Phase& phase, bool batchReview) {
  ExportControl control;
  if (batchReview) {
    control.kind = ExportControl::Kind::returnToBatch;
    return control;
  }
  if (phase.is(Phase::Kind::exporting)) {
    control.kind = ExportControl::Kind::progress;
    control.page = phase.page;
    control.total = phase.of;
    // A progress indicator needs a range above zero. With no pages counted yet the range is 1,
    // while total and the text still say 0; with 12 pages both are 12.
    control.indicatorTotal = std::max<std::int64_t>(phase.of, 1);
    control.text = tr("Writing %1 of %2").arg(static_cast<qlonglong>(phase.page)).arg(static_cast<qlonglong>(phase.of));
    return control;
  }
  // Outside batch and export the kind stays at exportButton, and the button works only while a
  // document is being reviewed.
  control.enabled = phase.is(Phase::Kind::reviewing);
  return control;
}

// The order of the pushes is the order on screen. Opening a document comes first and is the one
// prominent row; the tour and the check appear only when their flags are set, giving four to six
// rows.
std::vector<StartRow> startRows(bool hasRouter, bool hasCheckAction) {
  std::vector<StartRow> rows;
  rows.push_back({tr("Open a Document…"), QStringLiteral("Ctrl+O"), true, StartRow::Action::open});
  if (hasRouter) rows.push_back({tr("Take the Tour"), QString(), false, StartRow::Action::tour});
  rows.push_back({tr("New Batch from a Folder…"), QStringLiteral("Shift+Ctrl+B"), false, StartRow::Action::batch});
  if (hasCheckAction) rows.push_back({tr("Check a Document…"), QString(), false, StartRow::Action::check});
  rows.push_back({tr("Clean an Office File…"), QStringLiteral("Alt+Ctrl+O"), false, StartRow::Action::office});
  rows.push_back({tr("Settings…"), QStringLiteral("Ctrl+,"), false, StartRow::Action::settings});
  return rows;
}

// Matches the exact upper-case code; any other code gives an empty string, which profileLine takes
// as "no description".
QString countryDescription(const std::string& country) {
  if (country == "NL")
    return tr("BSN with its 11-check. Woo grounds such as 5.1.2e in the bar, and the inventory list.");
  if (country == "BE")
    return tr("National register numbers. Dutch and French on the same page; the federal openness grounds.");
  if (country == "FR")
    return tr("NIR and SIRET numbers. Names with particles, Me and Mme; CRPA grounds for occultation.");
  if (country == "CA") return tr("SIN numbers and A1A 1A1 postcodes. ATIA exemptions such as 19(1).");
  if (country == "UK") return tr("National Insurance numbers. FOI section 40 and subject access requests.");
  if (country == "IE") return tr("PPS numbers and Eircodes. FOI Act 2014 section 37.");
  return {};
}

QString profileLine(const QString& profileName, const std::optional<std::string>& country) {
  // The profile name itself is the lookup key, so a name without a translation comes back as it
  // was given.
  const QString name = QCoreApplication::translate("Profiles", profileName.toUtf8().constData());
  QString line = tr("Profile: %1").arg(name);
  if (country) {
    const QString description = countryDescription(*country);
    if (!description.isEmpty()) line += QStringLiteral(" · ") + description;
  }
  return line;
}

}  // namespace calverin::app
