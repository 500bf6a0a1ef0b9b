/*
 * Builds the review pane once, from controls that write straight into SharedSettings as they are
 * changed; there is no apply step. picker() and toggle() load the stored value first and connect
 * afterwards, so building the pane writes nothing back. The connections hold the settings by
 * reference, so the settings object must outlive the controls. SettingsForm receives the rows in
 * display order and takes care of their layout.
 */
#include "Settings/Views/ReviewSettings.h"

#include "Common/Views/Wording/Localized.h"
#include "Settings/Model/SharedSettings.h"
#include "Settings/Views/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "calverin/kit/Review/ViewedPages.h"

namespace calverin::app {

namespace {

// A switch with a second, smaller line under its label.
QWidget* twoLineSwitch(QCheckBox* box, const QString& detail, int step) {
  // The holder starts without a parent; the form's layout adopts it when the row is added, and the
  // holder in turn adopts the box.
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(box);
  auto* note = makeNote(detail, DesignSystem::inkSecondary(), DesignSystem::calloutFont(), step);
  // The indent sets the note under the switch's text instead of under its check mark.
  note->setContentsMargins(24, 0, 0, 0);
  // The note is a separate label, so the detail is also attached to the switch for screen readers
  // that land on it.
  box->setAccessibleDescription(detail);
  column->addWidget(note);
  return holder;
}

QComboBox* picker(SharedSettings& settings, const QString& key, const std::vector<std::pair<QString, QString>>& items) {
  auto* box = new QComboBox;
  for (const auto& [raw, title] : items) box->addItem(title, raw);
  // findData() gives -1 for a stored value that is not in the list, and max() turns that into 0,
  // the first item. For the page layouts "twoUp" selects index 2, while an unknown value shows
  // "continuous". The stored value itself stays until another item is picked, as the connection is
  // made after this line.
  box->setCurrentIndex(std::max(0, box->findData(settings.text(key))));
  // The box is also the context object, so the connection ends with it. The key is captured by
  // copy because the caller passes a temporary.
  QObject::connect(box, &QComboBox::currentIndexChanged, box,
                   [&settings, key, box](int) { settings.setValue(key, box->currentData()); });
  return box;
}

QCheckBox* toggle(SharedSettings& settings, const QString& key, const QString& title) {
  auto* box = new QCheckBox(title);
  box->setChecked(settings.truthValue(key));
  QObject::connect(box, &QCheckBox::toggled, box, [&settings, key](bool on) { settings.setValue(key, on); });
  return box;
}

}  // namespace

// Built on the first call and kept, so the returned reference stays valid and the titles keep the
// language in force at that moment. The raw strings are what the settings store: renaming one
// makes values already saved fall back to the first item.
const std::vector<std::pair<QString, QString>>& ReviewSettings::viewModes() {
  static const std::vector<std::pair<QString, QString>> items = {
      {QStringLiteral("continuous"), tr("Continuous Scroll")},
      {QStringLiteral("single"), tr("Single Page")},
      {QStringLiteral("twoUp"), tr("Two Pages")},
      {QStringLiteral("twoUpContinuous"), tr("Two Pages, Continuous")},
  };
  return items;
}

const std::vector<std::pair<QString, QString>>& ReviewSettings::suggestionDisplays() {
  static const std::vector<std::pair<QString, QString>> items = {
      {QStringLiteral("all"), tr("All Findings")},
      {QStringLiteral("toReview"), tr("Findings Still to Decide")},
      {QStringLiteral("hidden"), tr("Decided Redactions Only")},
  };
  return items;
}

ReviewSettings::ReviewSettings(SharedSettings& settings, std::function<void()> openShortcuts, int step, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* form = new SettingsForm(step, this);
  layout->addWidget(form);

  form->beginSection(tr("Pages"));
  layout_ = picker(settings, QStringLiteral("viewMode"), viewModes());
  form->addRow(tr("Page layout"), layout_);
  findings_ = picker(settings, QStringLiteral("suggestionDisplay"), suggestionDisplays());
  form->addRow(tr("Show findings"), findings_);
  outlined_ = toggle(settings, QStringLiteral("outlineRedactions"), tr("Show redactions as outlines"));
  form->addWide(
      twoLineSwitch(outlined_, tr("On screen only, to read what is under a box. The export is always filled."), step));

  form->beginSection(tr("Keyboard"));
  singleKeys_ = toggle(settings, QStringLiteral("singleKeyDecisions"), tr("Single-key shortcuts"));
  form->addWide(twoLineSwitch(singleKeys_,
                              tr("While the page has the keyboard: R redacts, L leaves visible, E redacts every "
                                 "occurrence, Space changes the decision, J and K go to the next and previous finding; "
                                 "V, T and M choose a tool."),
                              step));
  auto* shortcuts = new QPushButton(tr("Keyboard Shortcuts"));
  // A fixed policy keeps the button at its natural width; the row spans the form and would
  // otherwise stretch it.
  shortcuts->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The callback is moved into the connection, so the parameter must not be used after this. With
  // an empty callback the button does nothing.
  connect(shortcuts, &QPushButton::clicked, this, [openShortcuts = std::move(openShortcuts)] {
    if (openShortcuts) openShortcuts();
  });
  form->addWide(shortcuts);
  advance_ = toggle(settings, QStringLiteral("advanceAfterDecision"), tr("Go to the next finding after a decision"));
  form->addWide(twoLineSwitch(advance_,
                              tr("After Redact or Leave Visible on the selected finding, the next one still to review "
                                 "is selected. The same for a value in the Values tab."),
                              step));

  form->beginSection(tr("Pages viewed"));
  // The text comes from the kit's own constant, so a change to it there appears here without an
  // edit; the catalogue is then asked for its translation.
  const QString rule =
      QString::fromUtf8(kit::ViewedPages::rule.data(), static_cast<qsizetype>(kit::ViewedPages::rule.size()));
  form->addWide(
      makeNote(Localized::Catalog::current().freeText(rule), DesignSystem::ink(), DesignSystem::bodyFont(), step));
  form->setFooter(tr("How the report counts viewed pages. This is not a setting."));
  form->finish();
}

}  // namespace calverin::app
