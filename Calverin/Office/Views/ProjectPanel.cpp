/*
 * Builds the project block of the workbench and runs the dialogs behind its menu and buttons. The
 * panel reads its state from the model in build(), and the choices made there go back as model
 * calls such as openProject, exportMapping or forgetProject. Dialogs pass through run(), so a test
 * can answer them instead of a person. Export and import both ask for a passphrase with
 * PassphraseSheet, which closes as accepted only when passphraseMessage has no objection, and then
 * hands the passphrase over once.
 */
#include "Office/Views/ProjectPanel.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Window/WindowFocus.h"
#include "Common/Views/Wording/Localized.h"
#include "Settings/Views/ReceiptSheet.h"

namespace calverin::app {

using namespace office;

namespace {

// An empty function means that no test runner is installed, and run() then falls back to exec().
// The static lives inside the function, so it is constructed on first use and shared by every
// panel.
ProjectPanel::Runner& testRunner() {
  static ProjectPanel::Runner runner;
  return runner;
}

QString mappingClaim() {
  return Localized::safety(
      QStringLiteral("ProjectPanel.mapping"),
      QStringLiteral("A project's placeholders mean the same thing in every file pseudonymised with "
                     "it, and its mapping is encrypted on this computer."));
}

}  // namespace

// Builds the fields first and the rule label and action button after them, then calls update()
// once at the end. update() uses rule_ and action_, so it must not run before both exist; the
// textChanged connections made earlier do no harm because nothing edits the fields during
// construction.
PassphraseSheet::PassphraseSheet(const QString& title, const QString& message, bool confirming, const QString& action,
                                 QWidget* parent)
    : QDialog(parent), confirming_(confirming) {
  setObjectName(QStringLiteral("passphraseSheet"));
  setWindowTitle(title);
  setWindowModality(Qt::WindowModal);
  setFixedWidth(420);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(12);
  layout->addWidget(text(title, DesignSystem::titleFont(), DesignSystem::ink(), this));
  layout->addWidget(text(message, DesignSystem::bodyFont(), DesignSystem::inkSecondary(), this));
  // Creates one masked field. Both fields report to the same update(), so editing either one
  // checks the pair again: correcting the first passphrase can make a repeat valid that did not
  // match before.
  const auto field = [&](const QString& prompt, const QString& name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setPlaceholderText(prompt);
    edit->setAccessibleName(prompt);
    layout->addWidget(edit);
    connect(edit, &QLineEdit::textChanged, this, &PassphraseSheet::update);
    return edit;
  };
  passphrase_ = field(words(QStringLiteral("Passphrase")), QStringLiteral("passphrase"));
  // repeated_ stays null when the sheet opens a mapping rather than sealing one, so each later use
  // tests it first.
  if (confirming_) repeated_ = field(words(QStringLiteral("Repeat passphrase")), QStringLiteral("repeated"));
  rule_ = text(QString(), DesignSystem::calloutFont(), DesignSystem::warning(), this);
  rule_->setObjectName(QStringLiteral("rule"));
  layout->addWidget(rule_);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QDialogButtonBox::Cancel)->setText(words(QStringLiteral("Cancel")));
  action_ = buttons->addButton(action, QDialogButtonBox::AcceptRole);
  action_->setObjectName(QStringLiteral("action"));
  action_->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  update();
}

// Derives the rule text and the button's state from the current fields. While the passphrase field
// is empty the rule stays hidden, so the sheet does not open with a complaint, but the message
// still decides whether the button is enabled.
void PassphraseSheet::update() {
  const auto message = passphraseMessage(passphrase_->text(), repeated_ ? repeated_->text() : QString(), confirming_);
  rule_->setText(message ? say(*message) : QString());
  rule_->setVisible(message.has_value() && !passphrase_->text().isEmpty());
  action_->setEnabled(!message.has_value());
}

// Accept and reject both end here. An accept that still breaks the rule returns before
// QDialog::done, so the sheet stays open with what was typed; this holds even if accept() is
// called without the button. The passphrase has to be copied to accepted_ before the fields are
// cleared, and on a cancel accepted_ is left as it was, which is empty for a new sheet.
void PassphraseSheet::done(int result) {
  if (result == QDialog::Accepted) {
    if (passphraseMessage(passphrase_->text(), repeated_ ? repeated_->text() : QString(), confirming_)) return;
    accepted_ = passphrase_->text();
  }
  // The passphrase does not outlive the sheet.
  passphrase_->clear();
  if (repeated_) repeated_->clear();
  QDialog::done(result);
}

// Works once: accepted_ is emptied here, so a second call returns an empty string, as does a call
// after a cancelled sheet.
QString PassphraseSheet::takePassphrase() {
  QString taken = accepted_;
  accepted_.fill(QLatin1Char('\0'));
  accepted_.clear();
  return taken;
}

// Keeps the model twice: model_ as the reference used for calls, and modelAlive_ as a QPointer
// that turns null when the model is destroyed, which a reference cannot show.
ProjectPanel::ProjectPanel(ReziModel& model, QWidget* parent) : Pane(parent), model_(model), modelAlive_(&model) {
  setObjectName(QStringLiteral("projectPanel"));
  refresh();
  // Back in the Office window, a ban on mapping export set or lifted meanwhile shows.
  connect(&WindowFocus::shared(), &WindowFocus::keyChanged, this, &ProjectPanel::recheckExportBan);
}

void ProjectPanel::recheckExportBan() {
  // A panel already taken off the window, or outliving its model, has nothing to show.
  if (!modelAlive_ || !isVisible()) return;
  // Acts only when the Office window is the key one and a project is open, since without a project
  // build() offers no export button that a ban could remove.
  if (WindowFocus::shared().key() != WindowFocus::Kind::office || !model_.project()) return;
  // Compares with the value the last build() stored, so returning to the window without a change
  // in the ban does not rebuild the panel.
  if (model_.mappingExportForbidden() != exportForbidden_) refresh();
}

// The runner applies to every panel until it is replaced; passing an empty one brings back modal
// exec().
void ProjectPanel::setRunnerForTesting(Runner runner) { testRunner() = std::move(runner); }

// The result is a dialog code for the plain dialogs. The two message boxes ignore it and look at
// clickedButton(), so a test runner has to click a button there rather than just return Accepted.
int ProjectPanel::run(QDialog& dialog) { return testRunner() ? testRunner()(dialog) : dialog.exec(); }

// Joins what the panel shows into one string, so that two states can be compared. The first four
// entries keep their place even when empty. With project A open, export allowed, no problem, no
// receipt and the projects A and B, the entries are "A", "allowed", "", "", "A", "B". Anything new
// that build() reads from the model belongs here too.
QString ProjectPanel::shownState() const {
  // The project, the others in its menu, the export ban, a problem and a receipt to show.
  QStringList state{QString::fromStdString(model_.project().value_or(std::string())),
                    model_.mappingExportForbidden() ? QStringLiteral("banned") : QStringLiteral("allowed"),
                    QString::fromStdString(model_.projectProblem().value_or(std::string())),
                    model_.deletionReceipt() ? QStringLiteral("receipt") : QString()};
  // The separator is a control character, so names containing spaces or commas do not run into
  // each other.
  for (const std::string& name : model_.projects()) state << QString::fromStdString(name);
  return state.join(QChar(0x1f));
}

// Lays out the menu, the buttons for an open project, the fixed claim, and a problem if there is
// one. It also records exportForbidden_ and schedules the receipt, so it has effects beyond the
// widgets.
void ProjectPanel::build() {
  column()->addWidget(new SectionLabel(words(QStringLiteral("Project")), std::nullopt, false, this));
  auto* body = indented(8);
  auto* row = new QHBoxLayout;
  auto* chooser = new NamedMenuButton(this);
  menu_ = chooser;
  menu_->setObjectName(QStringLiteral("projectMenu"));
  const QString title =
      model_.project() ? QString::fromStdString(*model_.project()) : words(QStringLiteral("Choose a Project"));
  chooser->setName(title);
  menu_->setAccessibleName(model_.project() ? say({QStringLiteral("Project %@"), {title}, {}}) : title);
  auto* menu = new QMenu(menu_);
  // Each action captures its name by value, because the loop's reference is gone by the time the
  // user picks an entry.
  for (const std::string& name : model_.projects()) {
    menu->addAction(QString::fromStdString(name), this, [this, name] { model_.openProject(name); });
  }
  if (!model_.projects().empty()) menu->addSeparator();
  menu->addAction(words(QStringLiteral("New Project…")), this, [this] { newProject(); });
  menu->addAction(words(QStringLiteral("Import Mapping…")), this, [this] { importMapping(); });
  menu_->setMenu(menu);
  row->addWidget(menu_);
  row->addStretch(1);
  // Stored even when no project is open, so recheckExportBan() always compares with what this
  // build saw.
  exportForbidden_ = model_.mappingExportForbidden();
  if (model_.project()) {
    // Read afresh each time: an organisation may forbid mapping export while the app runs.
    if (!exportForbidden_) {
      auto* exportButton = button(words(QStringLiteral("Export Mapping…")), QStringLiteral("exportMapping"), this);
      exportButton->setToolTip(
          words(QStringLiteral("The project's values and placeholders, sealed with a passphrase, for "
                               "another computer. It re-identifies every document pseudonymised with "
                               "the project.")));
      setCompact(exportButton);
      connect(exportButton, &QPushButton::clicked, this, &ProjectPanel::confirmExport);
      row->addWidget(exportButton);
    }
    auto* forget = button(words(QStringLiteral("Forget…")), QStringLiteral("forget"), this);
    setCompact(forget);
    connect(forget, &QPushButton::clicked, this, &ProjectPanel::confirmForget);
    row->addWidget(forget);
  }
  body->addLayout(row);
  body->addWidget(text(mappingClaim(), DesignSystem::calloutFont(), DesignSystem::inkTertiary(), this));
  if (const auto& problem = model_.projectProblem()) {
    auto* notice = new Notice(QString::fromStdString(*problem), DesignSystem::danger(), this);
    notice->setObjectName(QStringLiteral("projectProblem"));
    body->addWidget(notice);
  }
  // The receipt opens from the event loop, not from here, because a modal dialog would run its own
  // loop in the middle of build(). receiptShown_ keeps a rebuild from queueing a second dialog
  // while the same receipt is waiting or open.
  if (model_.deletionReceipt() && !receiptShown_) {
    receiptShown_ = true;
    QTimer::singleShot(0, this, &ProjectPanel::showReceiptIfAny);
  }
  // Once the model holds no receipt the flag drops, so the next deletion shows its own. This needs
  // a build() between the two.
  if (!model_.deletionReceipt()) receiptShown_ = false;
}

// Checks again because the receipt may have gone between the timer being set and firing. However
// the sheet is closed, the receipt is dismissed afterwards, so it is shown once.
void ProjectPanel::showReceiptIfAny() {
  if (!model_.deletionReceipt()) return;
  ReceiptSheet sheet(*model_.deletionReceipt(), DesignSystem::textSizeStep(), window());
  sheet.setWindowModality(Qt::WindowModal);
  run(sheet);
  model_.dismissDeletionReceipt();
}

void ProjectPanel::newProject() {
  QDialog dialog(window());
  dialog.setObjectName(QStringLiteral("newProject"));
  dialog.setWindowTitle(words(QStringLiteral("New project")));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(
      text(words(QStringLiteral("New project")), DesignSystem::titleFont(), DesignSystem::ink(), &dialog));
  layout->addWidget(text(words(QStringLiteral("Use a name that says what the files are about, not who is in them: the "
                                              "name is stored unencrypted.")),
                         DesignSystem::calloutFont(), DesignSystem::inkSecondary(), &dialog));
  auto* name = new QLineEdit(&dialog);
  name->setObjectName(QStringLiteral("name"));
  name->setPlaceholderText(words(QStringLiteral("Name")));
  name->setAccessibleName(words(QStringLiteral("Name")));
  layout->addWidget(name);
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(words(QStringLiteral("Create")), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel)->setText(words(QStringLiteral("Cancel")));
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // The field belongs to the dialog, which lives on the stack until this function returns, so its
  // text can still be read after the dialog has closed.
  if (run(dialog) == QDialog::Accepted) createProject(name->text());
}

// Does nothing when trimmedName finds no usable name. Creating uses the same openProject call as
// picking an entry from the menu, so a name that already exists takes the same path.
void ProjectPanel::createProject(const QString& name) {
  if (const auto trimmed = trimmedName(name)) model_.openProject(trimmed->toStdString());
}

// Takes two steps, a warning and then the passphrase, and leaving either one stops before the
// model is called.
void ProjectPanel::confirmExport() {
  const QString project = model_.project() ? QString::fromStdString(*model_.project()) : QString();
  QMessageBox confirm(QMessageBox::Warning, say({QStringLiteral("Export the mapping of %@?"), {project}, {}}),
                      say({QStringLiteral("Export the mapping of %@?"), {project}, {}}), QMessageBox::NoButton,
                      window());
  confirm.setObjectName(QStringLiteral("confirmExport"));
  confirm.setTextFormat(Qt::PlainText);  // the project's name as typed
  confirm.setInformativeText(Localized::safety(
      QStringLiteral("ProjectPanel.export"),
      QStringLiteral("The file holds every real value in the project beside its placeholder, so it re-identifies every "
                     "document pseudonymised with the project. Keep it as you keep the originals.")));
  auto* go = confirm.addButton(words(QStringLiteral("Export Mapping…")), QMessageBox::AcceptRole);
  confirm.addButton(words(QStringLiteral("Cancel")), QMessageBox::RejectRole);
  run(confirm);
  // With custom buttons the value returned by exec() does not identify the choice, so the clicked
  // button is compared. Closing the box with Escape counts as not going on.
  if (confirm.clickedButton() != go) return;
  // The passphrase is asked for twice because the typed characters are masked and the app does not
  // keep them: an unnoticed slip would seal the file with something the user does not know.
  PassphraseSheet sheet(
      words(QStringLiteral("Seal the mapping with a passphrase")),
      words(QStringLiteral("Whoever opens the file on another computer needs this passphrase. Calverin "
                           "does not keep it.")),
      true, words(QStringLiteral("Export…")), window());
  if (run(sheet) != QDialog::Accepted) return;
  QString passphrase = sheet.takePassphrase();
  model_.exportMapping(passphrase.toStdString());
  passphrase.fill(QLatin1Char('\0'));
}

// Only a click on the destructive button reaches forgetProject(); Cancel and Escape leave the
// project alone.
void ProjectPanel::confirmForget() {
  const QString project = model_.project() ? QString::fromStdString(*model_.project()) : QString();
  QMessageBox confirm(QMessageBox::Warning, say({QStringLiteral("Forget %@?"), {project}, {}}),
                      say({QStringLiteral("Forget %@?"), {project}, {}}), QMessageBox::NoButton, window());
  confirm.setObjectName(QStringLiteral("confirmForget"));
  confirm.setTextFormat(Qt::PlainText);  // the project's name as typed
  confirm.setInformativeText(Localized::safety(
      QStringLiteral("ProjectPanel.forget"),
      QStringLiteral(
          "The key and the mapping are deleted, so nothing pseudonymised with this project can be restored on "
          "this computer again. Copies in backups can no longer be read, but this cannot remove the backups "
          "themselves.")));
  auto* forget = confirm.addButton(words(QStringLiteral("Forget Project")), QMessageBox::DestructiveRole);
  confirm.addButton(words(QStringLiteral("Cancel")), QMessageBox::RejectRole);
  run(confirm);
  if (confirm.clickedButton() == forget) model_.forgetProject();
}

// A caller that already has a file passes it and skips the file dialog. No project needs to be
// open.
void ProjectPanel::importMapping(std::optional<std::filesystem::path> file) {
  if (!file) {
    const QString chosen = QFileDialog::getOpenFileName(
        window(), words(QStringLiteral("Import Mapping…")), QString(),
        words(QStringLiteral("Calverin mapping")) + QStringLiteral(" (*.calverinmapping)"));
    // An empty string is how QFileDialog reports a cancel.
    if (chosen.isEmpty()) return;
    file = std::filesystem::path(chosen.toStdString());
  }
  // One field is enough here, because the passphrase already exists and has only to match the one
  // used at export.
  PassphraseSheet sheet(say({QStringLiteral("Open “%@”"), {fileName(*file)}, {}}),
                        words(QStringLiteral("The passphrase it was sealed with when it was exported.")), false,
                        words(QStringLiteral("Import")), window());
  if (run(sheet) != QDialog::Accepted) return;
  QString passphrase = sheet.takePassphrase();
  model_.importMapping(*file, passphrase.toStdString());
  passphrase.fill(QLatin1Char('\0'));
}

}  // namespace calverin::app
