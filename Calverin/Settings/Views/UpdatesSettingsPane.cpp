/*
 * Presents the update source's state as a form and passes the user's choices back to it. The pane
 * keeps no update state of its own: statusChanged triggers rebuild, which reads the source again
 * and replaces the whole form. Clicks go the other way, through setAutomaticChecks, checkNow and,
 * from the action buttons, respond. The network and version texts come from static methods and
 * need no pane. The source is held by reference, so it has to outlive the pane and its buttons.
 */
#include "Settings/Views/UpdatesSettingsPane.h"

#include "Common/Views/Wording/Localized.h"
#include "Settings/Model/UpdateSource.h"
#include "Settings/Views/SettingsForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "calverin/platform/Sandbox.h"
#include "calverin/platform/Version.h"

namespace calverin::app {

namespace {

const QString kAppName = QStringLiteral("Calverin");

}  // namespace

// There is no default case, so an action added to the enumeration without a line here gets the
// empty title at the end.
QString UpdateActionButton::title(platform::UpdateAction action) {
  switch (action) {
    case platform::UpdateAction::install:
      return tr("Install");
    case platform::UpdateAction::installAndRelaunch:
      return tr("Install and Relaunch");
    case platform::UpdateAction::later:
      return tr("Later");
    case platform::UpdateAction::skip:
      return tr("Skip This Version");
    case platform::UpdateAction::cancel:
      return tr("Cancel");
  }
  return QString();
}

bool UpdateActionButton::prominent(platform::UpdateAction action) {
  return action == platform::UpdateAction::install || action == platform::UpdateAction::installAndRelaunch;
}

UpdateActionButton::UpdateActionButton(platform::UpdateAction action, UpdateSource& updates, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  button_ = new QPushButton(title(action), this);
  button_->setDefault(prominent(action));
  // Qt turns auto-default on for push buttons in a dialog, which lets the one with focus become
  // the default. With it off, focus alone does not make Later or Skip the button that Enter
  // presses.
  button_->setAutoDefault(false);
  layout->addWidget(button_);
  // respond can lead to statusChanged and a rebuild while this click is still being handled. The
  // rebuild defers deleting the old form, so the button is still there when the handler returns.
  connect(button_, &QPushButton::clicked, this, [&updates, action] { updates.respond(action); });
}

// The argument decides how much is claimed: true gives the claim and a way to check it, false says
// that no claim is made. Both end with the same sentences on updates, which is why each first part
// ends in a space.
QString UpdatesSettingsPane::networkStatement(bool networkDenied) {
  const QString updates =
      tr("Calverin does not check for updates itself: your system's package manager updates it, and never receives "
         "a document or anything found in one.");
  if (!networkDenied)
    return tr("Calverin could not switch its own network access off on this computer, so it makes no claim about "
              "it. ") +
           updates;
  // One arg call fills both %1 marks with the name, and the text on updates is joined on
  // afterwards, so it is not searched for marks. The pidof in the command finds the program only
  // while the process runs under that same name.
  return Localized::safety(
      QStringLiteral("UpdateController.networkStatement"),
      tr("%1, the app that opens your documents, has no network access at all: it switches the network off for "
         "itself when it starts. Anyone can check this while it runs: grep Seccomp /proc/$(pidof %1)/status prints "
         "2 when the filter is in place. ")
              .arg(kAppName) +
          updates,
      {kAppName});
}

QString UpdatesSettingsPane::versionLine() {
  const auto version = platform::versionString();
  const auto build = platform::buildNumber();
  // Both values go into one arg call, so a "%2" inside the version would not be taken for the
  // second mark. Lengths are passed, so no terminating null is relied on. Version 0.1.0 with an
  // empty build number gives "0.1.0 (build 0)".
  return tr("%1 (build %2)")
      .arg(QString::fromUtf8(version.data(), static_cast<qsizetype>(version.size())),
           build.empty() ? QStringLiteral("0") : QString::fromUtf8(build.data(), static_cast<qsizetype>(build.size())));
}

UpdatesSettingsPane::UpdatesSettingsPane(UpdateSource& updates, int step, QWidget* parent)
    : QWidget(parent), updates_(updates), step_(step) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  connect(&updates_, &UpdateSource::statusChanged, this, &UpdatesSettingsPane::rebuild);
  rebuild();
}

void UpdatesSettingsPane::rebuild() {
  // Deferred, because the signal that leads here may come from a click on a widget inside this
  // form.
  if (form_ != nullptr) form_->deleteLater();
  form_ = new SettingsForm(step_, this);
  layout()->addWidget(form_);
  // A copy, so that the line, the busy mark and the offered actions below describe the same
  // moment.
  const platform::UpdateStatus status = updates_.status();

  form_->beginSection(tr("Updates"));
  auto* automatic = new QCheckBox(tr("Check for updates automatically"));
  automatic->setObjectName(QStringLiteral("automaticChecks"));
  // When the organisation has turned checks off, the box is unchecked whatever the stored
  // preference says. The state is set before toggled is connected, so filling in the box does not
  // write a setting back.
  automatic->setChecked(!updates_.turnedOffByOrganisation() && updates_.automaticChecks());
  automatic->setEnabled(updates_.isRunning());
  connect(automatic, &QCheckBox::toggled, this, [this](bool on) { updates_.setAutomaticChecks(on); });
  form_->addWide(automatic);
  if (updates_.turnedOffByOrganisation())
    form_->addWide(makeNote(tr("Your organisation has turned off update checks, and deploys updates itself."),
                            DesignSystem::inkSecondary(), DesignSystem::bodyFont(), step_));
  if (const auto by = updates_.updatedBy())
    form_->addWide(makeNote(*by, DesignSystem::inkSecondary(), DesignSystem::bodyFont(), step_));

  auto* last = new QWidget;
  auto* lastRow = new QHBoxLayout(last);
  lastRow->setContentsMargins(0, 0, 0, 0);
  const auto checked = updates_.lastCheck();
  auto* when = makeNote(checked ? QLocale().toString(*checked, QLocale::ShortFormat) : tr("Never"),
                        DesignSystem::inkSecondary(), DesignSystem::bodyFont(), step_);
  when->setObjectName(QStringLiteral("lastChecked"));
  auto* checkNow = new QPushButton(tr("Check Now"));
  checkNow->setObjectName(QStringLiteral("checkNow"));
  checkNow->setAccessibleName(tr("Check Now"));
  checkNow->setEnabled(checkNowEnabled(updates_));
  connect(checkNow, &QPushButton::clicked, this, [this] {
    // Asked again at the click, since the source may have stopped after the form was built.
    if (updates_.isRunning()) updates_.checkNow();
  });
  lastRow->addWidget(when, 1);
  lastRow->addWidget(checkNow);
  form_->addRow(tr("Last checked"), last);

  // Without a line there is neither a status row nor an action row, even if the status has offers.
  if (const auto line = status.line(kAppName.toStdString())) {
    auto* statusRow = new QWidget;
    auto* row = new QHBoxLayout(statusRow);
    row->setContentsMargins(0, 0, 0, 0);
    if (status.isBusy()) {
      auto* spinner = new QProgressBar;
      // A minimum and maximum of 0 make Qt draw a moving bar with no percentage, for work of
      // unknown length.
      spinner->setRange(0, 0);
      spinner->setMaximumWidth(48);
      spinner->setTextVisible(false);
      spinner->setAccessibleName(tr("Busy"));
      row->addWidget(spinner);
    }
    auto* text = makeNote(Localized::Catalog::current().freeText(QString::fromStdString(*line)),
                          DesignSystem::inkSecondary(), DesignSystem::calloutFont(), step_);
    text->setObjectName(QStringLiteral("statusLine"));
    row->addWidget(text, 1);
    form_->addWide(statusRow);
    auto* actions = new QWidget;
    actions->setObjectName(QStringLiteral("statusActions"));
    auto* buttons = new QHBoxLayout(actions);
    buttons->setContentsMargins(0, 0, 0, 0);
    // The layout takes over each button, which is made without a parent. With no offers the row
    // holds just the stretch.
    for (const auto action : status.offers()) buttons->addWidget(new UpdateActionButton(action, updates_));
    buttons->addStretch(1);
    form_->addWide(actions);
  }

  form_->beginSection(tr("Network"));
  auto* statement = makeNote(networkStatement(platform::sandbox::networkDenied()), DesignSystem::success(),
                             DesignSystem::bodyFont(), step_);
  statement->setObjectName(QStringLiteral("networkStatement"));
  form_->addWide(statement);

  form_->beginSection(tr("This copy"));
  form_->addRow(tr("Version"), makeNote(versionLine(), DesignSystem::ink(), DesignSystem::bodyFont(), step_));
  const auto released = platform::releaseDate();
  // An empty release date is replaced by words, so the row does not look unfinished.
  form_->addRow(tr("Released"),
                makeNote(released.empty() ? tr("an unknown date")
                                          : QString::fromUtf8(released.data(), static_cast<qsizetype>(released.size())),
                         DesignSystem::ink(), DesignSystem::bodyFont(), step_));
  form_->finish();
}

}  // namespace calverin::app
