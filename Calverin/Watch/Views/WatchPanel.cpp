/*
 * Draws the pane by discarding the old form and building a new one from the current state of the
 * service and the profile store. Signals from both are gathered into one queued rebuild, while
 * addFolder redraws directly so that its outcome shows at once. The controls hand the user's
 * choice to the service instead of editing the form. Dialogs and the managed configuration are
 * reached through panels_, where an unset function counts as cancelled, refused or unmanaged.
 * problem_ carries the message of a failed add across rebuilds until the next add begins.
 */
#include "Watch/Views/WatchPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "calverin/kit/Audit/OutputFolder.h"
#include "calverin/platform/ManagedSettings.h"
#include "calverin/platform/Uuid.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Wording/PackageText.h"
#include "Settings/Views/SettingsForm.h"
#include "Watch/Model/FolderBookmark.h"

namespace calverin::app {

namespace fs = std::filesystem;

namespace {

QString curlyQuoted(const QString& text) { return QStringLiteral("\u201c%1\u201d").arg(text); }

// A path with a trailing separator has an empty file name, so the parent is taken first:
// "/data/in/" becomes "/data/in" and gives "in", the same as without the separator.
QString lastComponent(const fs::path& folder) {
  fs::path p = folder;
  if (!p.has_filename()) p = p.parent_path();
  return QString::fromStdString(p.filename().string());
}

}  // namespace

WatchPanel::Panels WatchPanel::standardPanels(QWidget* parent) {
  Panels panels;
  // The dialog functions capture the parent pointer, so they must not be called after that widget
  // is gone. The constructor passes the panel itself, which owns the functions as well.
  panels.chooseFolder = [parent](const QString& button, const QString& message,
                                 bool canCreate) -> std::optional<fs::path> {
    QFileDialog dialog(parent, message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // A read-only dialog offers no way to create a folder. addFolder asks for that on the input
    // step and allows creation on the output step.
    dialog.setOption(QFileDialog::ReadOnly, !canCreate);
    dialog.setLabelText(QFileDialog::Accept, button);
    dialog.setWindowModality(Qt::ApplicationModal);
    // A cancelled dialog and an accepted one with nothing selected look the same to the caller: no
    // folder.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return fs::path(dialog.selectedFiles().first().toStdString());
  };
  panels.confirmStop = [parent](const QString& title, const QString& message) {
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
    box.setInformativeText(message);
    QPushButton* stop = box.addButton(tr("Stop Watching"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    // Cancel is the default, so pressing Enter does not stop the watching. Only a click on the
    // stop button itself makes the result true; closing the box or pressing Escape counts as no.
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == stop;
  };
  // The settings object is created inside the function, so the configuration is read again on each
  // call and not kept from when the panel was built.
  panels.managed = [] {
    const platform::ManagedSettings settings;
    return kit::ManagedConfiguration::read(settings);
  };
  return panels;
}

WatchPanel::WatchPanel(WatchService& service, ProfileStore& profiles, QWidget* parent)
    : QWidget(parent), service_(service), profiles_(profiles), panels_(standardPanels(this)) {
  setObjectName(QStringLiteral("watchPanel"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  // Several changes in one event (a restart notes lines and rewrites the list) redraw once.
  const auto later = [this] {
    // The first signal sets the flag and queues a zero timer, and later ones return here until it
    // fires: three signals in one event give one rebuild. The flag is cleared before rebuild()
    // runs, so a change signalled during the redraw queues another one instead of being lost.
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      rebuildQueued_ = false;
      rebuild();
    });
  };
  connect(&service_, &WatchService::foldersChanged, this, later);
  connect(&service_, &WatchService::recentChanged, this, later);
  connect(&service_, &WatchService::loginChanged, this, later);
  connect(&profiles_, &ProfileStore::profilesChanged, this, later);
  // Called directly, not queued, so form(), loginSwitch() and addButton() are not null once the
  // constructor returns.
  rebuild();
}

// Only the displayed name falls back to the standard profile; the folder's stored profileID is
// left as it is when no saved profile matches it.
QString WatchPanel::profileName(const kit::WatchedFolder& folder) const {
  for (const auto& profile : profiles_.profiles())
    if (profile.id == folder.profileID) return ProfileStore::displayName(profile);
  return ProfileStore::displayName(kit::RedactionProfile::standard());
}

QString WatchPanel::subtitle(const kit::WatchedFolder&, const QString& profileName) {
  // Every arriving PDF or image waits for review, whatever the folder's stored mode says.
  return tr("Queues for review \u00b7 Profile: %1").arg(profileName);
}

// Looked up by object name in the current widget tree, so the pointers hold only until the next
// rebuild replaces the form. The names set in rebuild() must stay in step with the ones searched
// for here and in stopButtons().
QList<QComboBox*> WatchPanel::officePickers() const { return findChildren<QComboBox*>(QStringLiteral("officeFiles")); }

QList<QPushButton*> WatchPanel::stopButtons() const {
  return findChildren<QPushButton*>(QStringLiteral("stopWatching"));
}

void WatchPanel::rebuild() {
  // The old form may contain the button whose click led here, as when addFolder rebuilds, so it is
  // deleted later and not at once. Detaching it straight away keeps its rows out of findChildren,
  // which would otherwise return old and new controls together until the deletion happens.
  if (form_ != nullptr) {
    form_->hide();
    form_->setParent(nullptr);
    form_->deleteLater();
  }
  const int step = DesignSystem::textSizeStep();
  form_ = new SettingsForm(step, this);
  layout_->addWidget(form_);

  form_->beginSection(tr("Watch folders"));
  if (problem_) {
    auto* notice = new Notice(*problem_, DesignSystem::danger());
    notice->setObjectName(QStringLiteral("problem"));
    form_->addWide(notice);
  }
  const auto& folders = service_.folders();
  if (folders.empty())
    form_->addWide(
        makeNote(tr("No folders watched yet."), DesignSystem::inkSecondary(), DesignSystem::bodyFont(), step));
  // Fetched once for all rows, so that each picker in this form offers the same profiles.
  const std::vector<std::string> offered = service_.offeredOfficeProfiles();
  for (const auto& folder : folders) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(1);
    auto* name = makeNote(QString::fromStdString(folder.name), DesignSystem::ink(), DesignSystem::bodyFont(), step);
    name->setObjectName(QStringLiteral("folderName"));
    auto* sub = makeNote(subtitle(folder, profileName(folder)), DesignSystem::inkSecondary(),
                         DesignSystem::calloutFont(), step);
    sub->setObjectName(QStringLiteral("folderSubtitle"));
    labels->addWidget(name);
    labels->addWidget(sub);
    line->addLayout(labels, 1);
    auto* stop = new QPushButton(tr("Stop Watching\u2026"), row);
    stop->setObjectName(QStringLiteral("stopWatching"));
    stop->setAccessibleName(tr("Stop watching %1").arg(QString::fromStdString(folder.name)));
    // The click handlers outlive this loop and the service's list may change before they run, so
    // they capture a copy of the folder and not a reference into the list.
    const kit::WatchedFolder copy = folder;
    connect(stop, &QPushButton::clicked, this, [this, copy] { requestStop(copy); });
    line->addWidget(stop, 0, Qt::AlignVCenter);
    form_->addWide(row);

    // The Office files row.
    auto* office = new QWidget;
    auto* officeLine = new QHBoxLayout(office);
    officeLine->setContentsMargins(0, 0, 0, 0);
    auto* officeLabels = new QVBoxLayout;
    officeLabels->setSpacing(1);
    officeLabels->addWidget(makeNote(tr("Office files"), DesignSystem::ink(), DesignSystem::bodyFont(), step));
    // The warning follows the folder's stored choice, even if that profile is no longer offered.
    // The hint about saving a profile appears only when nothing is chosen and nothing could be.
    if (folder.officeProfile) {
      auto* hint = makeNote(tr("Cleaned with no one reviewing them; each report says so"), DesignSystem::warning(),
                            DesignSystem::calloutFont(), step);
      hint->setObjectName(QStringLiteral("officeHint"));
      officeLabels->addWidget(hint);
    } else if (offered.empty()) {
      auto* hint = makeNote(tr("To clean them unattended, save a profile for watch folders in the Office window"),
                            DesignSystem::inkSecondary(), DesignSystem::calloutFont(), step);
      hint->setObjectName(QStringLiteral("officeHint"));
      officeLabels->addWidget(hint);
    }
    officeLine->addLayout(officeLabels, 1);
    auto* picker = new QComboBox(office);
    picker->setObjectName(QStringLiteral("officeFiles"));
    picker->setAccessibleName(tr("Office files"));
    // An invalid QVariant marks the choice to wait. The handler below turns it into nullopt, which
    // keeps it apart from a profile name, held as a string.
    picker->addItem(tr("Wait for review"), QVariant());
    for (const auto& profile : offered)
      picker->addItem(tr("Clean with %1, unreviewed").arg(curlyQuoted(QString::fromStdString(profile))),
                      QString::fromStdString(profile));
    // Index 0 stands for waiting and profiles start at 1: with "A" and "B" offered, a folder set
    // to "B" selects 2. A stored profile that is not offered leaves -1, so the picker shows no
    // selection instead of claiming that files wait for review.
    int current = folder.officeProfile ? -1 : 0;
    if (folder.officeProfile)
      for (int i = 1; i < picker->count(); ++i)
        if (picker->itemData(i).toString().toStdString() == *folder.officeProfile) current = i;
    picker->setCurrentIndex(current);
    // activated fires for a user's choice only, so the setCurrentIndex call above does not write
    // back to the service.
    connect(picker, &QComboBox::activated, this, [this, picker, copy](int index) {
      const QVariant value = picker->itemData(index);
      const std::optional<std::string> chosen =
          value.isValid() ? std::optional<std::string>(value.toString().toStdString()) : std::nullopt;
      service_.setOfficeProfile(chosen, copy, profiles_.profiles());
    });
    officeLine->addWidget(picker, 0, Qt::AlignVCenter);
    form_->addWide(office);
  }
  auto* addRow = new QWidget;
  auto* addLine = new QHBoxLayout(addRow);
  addLine->setContentsMargins(0, 0, 0, 0);
  addLine->addStretch(1);
  add_ = new QPushButton(tr("Add Folder\u2026"), addRow);
  add_->setObjectName(QStringLiteral("addFolder"));
  connect(add_, &QPushButton::clicked, this, [this] { addFolder(); });
  addLine->addWidget(add_);
  form_->addWide(addRow);
  form_->setFooter(
      tr("Documents waiting for review are listed in the Calverin window when no document is open, and "
         "counted on the app icon."));

  form_->beginSection(tr("While Calverin is not open"));
  login_ = new QCheckBox(tr("Open Calverin at login"));
  login_->setObjectName(QStringLiteral("openAtLogin"));
  // The state is set before toggled is connected. In the other order, each rebuild with the switch
  // on would call setLaunchAtLogin as if the user had clicked.
  login_->setChecked(service_.isRunningAtLogin());
  connect(login_, &QCheckBox::toggled, this, [this](bool on) { service_.setLaunchAtLogin(on); });
  form_->addWide(login_);
  form_->setFooter(
      tr("Folders are watched while Calverin is running; what arrives in the meantime is picked up next "
         "time it opens."));

  const auto& recent = service_.recent();
  if (!recent.empty()) {
    form_->beginSection(tr("Recent activity"));
    // Caps the list at kRecentShown: 3 entries show 3 lines, 12 show the first 8. An empty list
    // leaves out the whole section.
    const std::size_t shown = std::min(recent.size(), static_cast<std::size_t>(kRecentShown));
    for (std::size_t i = 0; i < shown; ++i) {
      auto* line =
          makeNote(QString::fromStdString(recent[i]), DesignSystem::inkSecondary(), DesignSystem::calloutFont(), step);
      line->setObjectName(QStringLiteral("activity"));
      line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
      form_->addWide(line);
    }
  }
  form_->finish();
}

void WatchPanel::requestStop(const kit::WatchedFolder& folder) {
  // Kept in a member while the question is open, so removing() can report it and the steps after
  // the dialog do not depend on the caller's reference. It is cleared whichever way the question
  // is answered.
  removing_ = folder;
  const QString title = tr("Stop watching this folder?");
  const QString name = removing_ ? QString::fromStdString(removing_->name) : tr("This folder");
  const QString message =
      tr("%1 is no longer read. Nothing already written is removed, and the folder itself is untouched.").arg(name);
  // With no confirmStop function set the answer is no, so a folder is never removed without a
  // confirmation.
  const bool go = panels_.confirmStop && panels_.confirmStop(title, message);
  if (go && removing_) service_.remove(*removing_, profiles_.profiles());
  removing_.reset();
}

void WatchPanel::addFolder() {
  // Each early exit goes through here, so the pane shows either the new message or, for nullopt,
  // no message at all.
  const auto show = [this](std::optional<QString> problem) {
    problem_ = std::move(problem);
    rebuild();
  };
  problem_.reset();
  // An unset chooseFolder behaves like a cancelled first step. Past the return below it is known
  // to be set, which is why the second step calls it without a test.
  const auto input = panels_.chooseFolder
                         ? panels_.chooseFolder(tr("Watch this folder"),
                                                tr("Step 1 of 2. Documents dropped here are read by Calverin."), false)
                         : std::nullopt;
  // Cancelling the first step is silent, while cancelling the second explains that nothing was
  // added, since a folder had already been picked by then.
  if (!input) return show(std::nullopt);
  const QString inputName = lastComponent(*input);
  const auto output = panels_.chooseFolder(
      tr("Choose Output Folder"),
      tr("Step 2 of 2, for documents read from %1. Redacted documents are written here.").arg(curlyQuoted(inputName)),
      true);
  if (!output)
    return show(
        tr("No folder was added: %1 needs somewhere to write redacted documents to.").arg(curlyQuoted(inputName)));
  // The same folder on disk (device and inode), however each choice reached it.
  try {
    // The check signals a clash by throwing, and its message is shown after the common opening
    // words. It runs before any bookmark is made.
    kit::OutputFolder::check(*output, *input);
  } catch (const kit::OutputFolder::IsAnInputFolder& failure) {
    return show(tr("No folder was added: %1").arg(PackageText::message(failure)));
  }
  kit::WatchedFolder folder;
  try {
    // Both bookmarks must succeed before the service hears of the folder, so a failure on either
    // one leaves the watched list as it was.
    folder.inputBookmark = FolderBookmark::make(*input);
    folder.outputBookmark = FolderBookmark::make(*output);
  } catch (const std::exception&) {
    return show(
        tr("Those folders could not be reopened after a restart, so they were not added. This usually means "
           "the folder is on a volume this computer will not hold a lasting reference to."));
  }
  const kit::ManagedConfiguration managed =
      panels_.managed ? panels_.managed() : kit::ManagedConfiguration::unmanaged();
  folder.id = platform::Uuid::random().toString();
  folder.name = inputName.toStdString();
  // The standard profile is passed through the managed configuration first, so the folder stores
  // the id of whatever profile that returns.
  folder.profileID = managed.resolve(kit::RedactionProfile::standard()).id;
  folder.mode = kit::WatchedFolder::Mode::queueForReview;
  folder.isEnabled = true;
  // start() takes a complete list, so the existing folders are copied and the new one is appended;
  // passing the new folder alone would leave the others out.
  std::vector<kit::WatchedFolder> list = service_.folders();
  list.push_back(std::move(folder));
  problem_.reset();
  service_.start(std::move(list), profiles_.profiles());
  rebuild();
}

}  // namespace calverin::app
