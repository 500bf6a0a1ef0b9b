/*
 * Shows the settings panes in a tab widget and replaces that widget as a whole when text size or
 * appearance changes. build() creates every pane through makePane(), on the first showing and on
 * each rebuild. Two connections keep the selected tab and the stored one in step: a tab change
 * writes the setting, and a changed setting moves the tab. building_ is raised during build() so
 * that neither acts on a half-built widget. Enum values double as tab indexes, so
 * allSettingsTabs() has to list the tabs in enum order.
 */
#include "Settings/Views/SettingsView.h"

#include "Common/Views/Design/DesignSystem.h"
#include "Settings/Model/OfficeSettings.h"
#include "Settings/Model/UpdateSource.h"
#include "Settings/Views/AboutSettingsPane.h"
#include "Settings/Views/GeneralSettings.h"
#include "Settings/Views/ReviewSettings.h"
#include "Settings/Views/SettingsForm.h"
#include "Settings/Views/StoredSettingsPane.h"
#include "Settings/Views/UpdatesSettingsPane.h"

#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace calverin::app {

namespace {

// Freedesktop icon names standing in for the tab symbols.
QString iconName(SettingsTab tab) {
  // There is no default case, so compilers can warn when a new tab is left out; the return after
  // the switch covers a value outside the enum.
  switch (tab) {
    case SettingsTab::general:
      return QStringLiteral("preferences-system");
    case SettingsTab::review:
      return QStringLiteral("document-preview");
    case SettingsTab::office:
      return QStringLiteral("x-office-document");
    case SettingsTab::profiles:
      return QStringLiteral("preferences-other");
    case SettingsTab::reasonCodes:
      return QStringLiteral("tag");
    case SettingsTab::automation:
      return QStringLiteral("folder");
    case SettingsTab::stored:
      return QStringLiteral("drive-harddisk");
    case SettingsTab::updates:
      return QStringLiteral("view-refresh");
    case SettingsTab::about:
      return QStringLiteral("help-about");
  }
  return QString();
}

QWidget* placeholder(const QString& text, int step) {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  auto* label = makeNote(text, DesignSystem::inkSecondary(), DesignSystem::bodyFont(), step, holder);
  label->setAlignment(Qt::AlignCenter);
  column->addWidget(label);
  return holder;
}

}  // namespace

// A choice in the picker goes to the model, and the description changes only when the model
// answers with presetChanged, so the text shown follows the model and not the picker.
OfficeFilesPane::OfficeFilesPane(SharedSettings& settings, int step, QWidget* parent) : QWidget(parent) {
  // The pane reads and writes through the Office settings model, on the app's settings file.
  model_ = new OfficeSettings(std::make_shared<QSettings>(settings.file(), QSettings::IniFormat), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* form = new SettingsForm(step, this);
  layout->addWidget(form);
  form->beginSection();
  picker_ = new QComboBox;
  picker_->setObjectName(QStringLiteral("startingPreset"));
  for (const auto& [value, title] : OfficeSettings::options())
    picker_->addItem(QString::fromStdString(title), QString::fromStdString(value));
  // The position is fixed here, not looked up, so options() has to list the colleague preset
  // second. Any other preset selects the first entry.
  picker_->setCurrentIndex(model_->preset() == OfficeSettings::colleague ? 1 : 0);
  form->addRow(QString::fromStdString(model_->pickerLabel()), picker_);
  // The first line describes the current preset and is replaced when the preset changes; the last
  // is set once and stays. footer() must return at least one line for front() and back() to be
  // valid.
  const auto lines = model_->footer();
  description_ = form->setFooter(QString::fromStdString(lines.front()));
  description_->setObjectName(QStringLiteral("presetDescription"));
  form->setFooter(QString::fromStdString(lines.back()));
  // Connected after the initial selection, so opening the pane does not write the preset back.
  connect(picker_, &QComboBox::currentIndexChanged, this,
          [this](int) { model_->setPreset(picker_->currentData().toString().toStdString()); });
  connect(model_, &OfficeSettings::presetChanged, this,
          [this] { description_->setText(QString::fromStdString(model_->footer().front())); });
  form->finish();
}

QString SettingsView::label(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general:
      return tr("General");
    case SettingsTab::review:
      return tr("Review");
    case SettingsTab::office:
      return tr("Office Files");
    case SettingsTab::profiles:
      return tr("Profiles");
    case SettingsTab::reasonCodes:
      return tr("Reason Codes");
    case SettingsTab::automation:
      return tr("Automation");
    case SettingsTab::stored:
      return tr("Stored");
    case SettingsTab::updates:
      return tr("Updates");
    case SettingsTab::about:
      return tr("About");
  }
  return QString();
}

// The tab is written before the window is shown: a window created by showWindow reads it in
// build(), and one already open moves when the setting reports its change.
void SettingsView::openAt(SharedSettings& settings, SettingsTab tab, const std::function<void()>& showWindow) {
  settings.setTab(tab);
  if (showWindow) showWindow();
}

SettingsView::SettingsView(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
  // The shared instance is filled in here once, so the other methods can use the pointer without a
  // check.
  if (inputs_.settings == nullptr) inputs_.settings = &SharedSettings::shared();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  setWindowTitle(tr("Settings"));
  // The first build comes before the connection, so tabs_ exists by the time a change arrives.
  build();
  connect(inputs_.settings, &SharedSettings::changed, this, [this](const QString& key) {
    if (key == QLatin1String("settingsTab") && !building_) {
      const SettingsTab wanted = inputs_.settings->tab();
      // When the person clicks a tab, the index already matches by the time the setting reports
      // back, so the comparison ends the loop there.
      if (tabs_->currentIndex() != static_cast<int>(wanted)) tabs_->setCurrentIndex(static_cast<int>(wanted));
    } else if (key == QLatin1String("textSizeStep") || key == QLatin1String("appearance")) {
      // Rebuilt (in the new size or colours) after the control that changed it has finished.
      QTimer::singleShot(0, this, &SettingsView::build);
    }
  });
}

SettingsTab SettingsView::tab() const {
  // currentIndex() is -1 for a tab widget without pages; that is read as the first tab.
  return allSettingsTabs()[static_cast<std::size_t>(std::max(0, tabs_->currentIndex()))];
}

QWidget* SettingsView::pane(SettingsTab tab) const {
  QWidget* page = tabs_->widget(static_cast<int>(tab));
  // Finds the pane by the object name build() gives it. Only direct children of the page are
  // searched, so a widget of the same name deeper inside a pane is not returned. A tab without a
  // page gives nullptr.
  return page ? page->findChild<QWidget*>(QStringLiteral("pane"), Qt::FindDirectChildrenOnly) : nullptr;
}

QWidget* SettingsView::makePane(SettingsTab tab, int step) {
  SharedSettings& settings = *inputs_.settings;
  // An empty factory yields the placeholder text. A factory's widget need not have a parent, as
  // build() sets one.
  const auto fromFactory = [step](const std::function<QWidget*()>& make, const QString& missing) {
    return make ? make() : placeholder(missing, step);
  };
  switch (tab) {
    case SettingsTab::general:
      // Without a managed switch the list of recent documents counts as not turned off.
      return new GeneralSettings(settings, inputs_.recentTurnedOff ? inputs_.recentTurnedOff() : false,
                                 inputs_.clearRecent, step);
    case SettingsTab::review:
      return new ReviewSettings(settings, inputs_.openShortcuts, step);
    case SettingsTab::office:
      // Unlike the factory tabs below, this one falls back to a working pane instead of a
      // placeholder.
      return inputs_.officePane ? inputs_.officePane() : new OfficeFilesPane(settings, step);
    case SettingsTab::profiles:
      return fromFactory(inputs_.profilesPane,
                         tr("Profiles are edited here once the profile store is part of this build."));
    case SettingsTab::reasonCodes:
      return fromFactory(inputs_.reasonCodesPane,
                         tr("Reason-code sets are managed here once the reason-code store is part of this build."));
    case SettingsTab::automation:
      return fromFactory(inputs_.automationPane,
                         tr("Watched folders are set up here once folder watching is part of this build."));
    case SettingsTab::stored:
      // The stores function is called unchecked, so Inputs must carry one; its default member
      // value does. Each build gets a new StoredSettings.
      return new StoredSettingsPane(std::make_shared<StoredSettings>(inputs_.stores()), step);
    case SettingsTab::updates:
      return inputs_.updates ? static_cast<QWidget*>(new UpdatesSettingsPane(*inputs_.updates, step))
                             : placeholder(tr("Updates come from your system's package manager."), step);
    case SettingsTab::about:
      return new AboutSettingsPane(step);
  }
  return placeholder(QString(), step);
}

void SettingsView::build() {
  building_ = true;
  const int step = inputs_.settings->integer(QStringLiteral("textSizeStep"));
  // Starts from the application's font, not this widget's own, so repeated rebuilds do not scale
  // an already scaled size. When no fixed size is returned, the application's size is kept.
  QFont base = QApplication::font();
  if (const auto size = DesignSystem::fixedPointSize(13, step, base.pointSizeF())) base.setPointSize(*size);
  setFont(base);
  // A rebuild keeps the tab on screen, and the first build takes the stored one. This has to be
  // read before tabs_ is replaced below.
  const SettingsTab selected = tabs_ ? tab() : inputs_.settings->tab();
  if (tabs_ != nullptr) {
    layout()->removeWidget(tabs_);
    // The old tabs leave the layout now but are destroyed later, from the event loop.
    tabs_->deleteLater();
  }
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("settingsTabs"));
  // The tab bar is the window's frame and keeps the desktop's size; the panes follow the step.
  tabs_->tabBar()->setFont(QApplication::font());
  for (SettingsTab tab : allSettingsTabs()) {
    auto* page = new QWidget;
    auto* centre = new QVBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    QWidget* content = makePane(tab, step);
    // The pane is placed under its page and named here; pane() relies on both.
    content->setParent(page);
    content->setObjectName(QStringLiteral("pane"));
    // One fixed size for all panes keeps the window from changing size between tabs; longer forms
    // scroll inside it.
    content->setFixedSize(kPaneWidth, kPaneHeight);
    centre->addWidget(content, 0, Qt::AlignCenter);
    tabs_->addTab(page, QIcon::fromTheme(iconName(tab)), label(tab));
  }
  tabs_->setCurrentIndex(static_cast<int>(selected));
  // Connected after the selection is restored. QTabWidget makes the first page added current by
  // itself, and that must not be stored as the person's choice.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    // The index is -1 when no page is left, which has no tab to store.
    if (index >= 0 && !building_) inputs_.settings->setTab(allSettingsTabs()[static_cast<std::size_t>(index)]);
  });
  layout()->addWidget(tabs_);
  building_ = false;
}

}  // namespace calverin::app
