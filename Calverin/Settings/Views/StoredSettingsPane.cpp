/*
 * Shows what the model lists as stored, one form section per kind, and turns the delete buttons
 * into confirmed deletions. A click builds a Deletion and passes it to request, which announces it
 * to the model, puts the question through confirm_ and then performs or cancels. The form is not
 * edited in place: the model's changed signal makes rebuild discard the old form and build another
 * from the current lists. The receiptChanged signal drives showReceipt in the same way, so form_
 * and sheet_ are only views of the model's state.
 */
#include "Settings/Views/StoredSettingsPane.h"

#include "Common/Model/Plural.h"
#include "Common/Views/Window/ShowInFolder.h"
#include "Settings/Views/ReceiptSheet.h"
#include "Settings/Views/SettingsForm.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace calverin::app {

namespace {

// Date's clock has to count from the Unix epoch, since its count is handed to Qt as seconds since
// 1970. The cast drops fractions, so 1500 ms becomes 1 s. Qt converts to local time before the day
// is taken: 23:30 UTC on the 4th shows as the 5th in a zone two hours ahead. A missing date gives
// an empty string, so the row loses its date but keeps its buttons.
QString shortDate(const std::optional<StoredSettings::Date>& date, bool withTime) {
  if (!date) return QString();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date->time_since_epoch()).count();
  const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
  return withTime ? QLocale().toString(local, QLocale::ShortFormat)
                  : QLocale().toString(local.date(), QLocale::ShortFormat);
}

}  // namespace

StoredSettingsPane::StoredSettingsPane(std::shared_ptr<StoredSettings> model, int step, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), step_(step) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The standard way to ask, until setConfirm replaces it. Only a click on Delete counts as yes:
  // Cancel is the default button, and closing the box in some other way gives false too.
  confirm_ = [this](const QString& title, const QString& message) {
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    box.setInformativeText(message);
    QPushButton* remove = box.addButton(tr("Delete"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.exec();
    return box.clickedButton() == remove;
  };
  connect(model_.get(), &StoredSettings::changed, this, &StoredSettingsPane::rebuild);
  connect(model_.get(), &StoredSettings::receiptChanged, this, &StoredSettingsPane::showReceipt);
  // The connections above have to exist by now, or signals sent during the reload would be missed.
  model_->reload();
  // If the reload emitted changed, the slot has built the form already. This covers a reload that
  // emitted nothing, which would otherwise leave the pane empty.
  if (form_ == nullptr) rebuild();
}

QString StoredSettingsPane::confirmationMessage() {
  return tr("This cannot be undone. A receipt says what was deleted and that it is gone.");
}

// ask comes first because the title of the question is then read back from the model. Each
// question ends in exactly one of perform or cancel. An empty confirm_ counts as no, so nothing is
// deleted when there is no way to ask.
void StoredSettingsPane::request(const StoredSettings::Deletion& deletion) {
  model_->ask(deletion);
  const bool confirmed = confirm_ && confirm_(model_->confirmationTitle(), confirmationMessage());
  if (confirmed)
    model_->perform(deletion);
  else
    model_->cancel();
}

void StoredSettingsPane::showInFolder(const std::filesystem::path& file) {
  app::showInFolder({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
}

// The old form goes through deleteLater, not delete, because a rebuild can start inside a click on
// one of its own buttons, when a deletion makes the model emit changed. The button must outlive
// its handler.
void StoredSettingsPane::rebuild() {
  if (form_ != nullptr) form_->deleteLater();
  form_ = new SettingsForm(step_, this);
  layout()->addWidget(form_);
  const auto secondary = [this](const QString& text) {
    QLabel* note = makeNote(text, DesignSystem::inkSecondary(), DesignSystem::bodyFont(), step_);
    note->setWordWrap(false);
    return note;
  };
  // The leading stretch pushes the widgets to the right edge. They are created without a parent,
  // and the layout gives them to row.
  const auto rowOf = [](std::initializer_list<QWidget*> widgets) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    for (QWidget* widget : widgets) line->addWidget(widget, 0, Qt::AlignVCenter);
    return row;
  };
  // Titles such as "Delete…" repeat from row to row, so the accessible name says which item the
  // button acts on.
  const auto button = [this](const QString& title, const QString& accessible, auto action) {
    auto* b = new QPushButton(title);
    b->setAccessibleName(accessible);
    connect(b, &QPushButton::clicked, this, action);
    return b;
  };

  // Saved reviews.
  form_->beginSection(tr("Reviews"));
  auto* deleteSaved = button(tr("Delete All…"), tr("Delete all saved reviews"),
                             [this] { request(StoredSettings::Deletion::savedReviews()); });
  deleteSaved->setEnabled(!model_->savedDates().empty());
  form_->addRow(tr("Saved reviews"), rowOf({secondary(model_->savedSummary(QLocale())), deleteSaved}));
  form_->setFooter(Plural::format(tr("Saved as you work, without any text from the document, and deleted after "
                                     "{0, plural, one {# day} other {# days}}."),
                                  {static_cast<long long>(StoredSettings::keepDays)}));

  // Office projects.
  form_->beginSection(tr("Office projects"));
  if (model_->projects().empty()) form_->addWide(secondary(tr("No Office projects on this computer.")));
  for (const auto& project : model_->projects()) {
    const QString name = QString::fromStdString(project.name);
    // The click comes after this loop has ended, when project may refer into a list the model has
    // since replaced, so the handler keeps its own copy of the name.
    const std::string kept = project.name;
    form_->addRow(name, rowOf({secondary(shortDate(project.savedAt, false)),
                               button(tr("Delete…"), tr("Delete the project %1").arg(name),
                                      [this, kept] { request(StoredSettings::Deletion::project(kept)); })}));
  }
  form_->setFooter(
      tr("Each holds a project's values and placeholders, encrypted with a key in this computer's keyring."));

  // Pseudonym keys.
  form_->beginSection(tr("Pseudonym keys"));
  if (model_->keys().empty()) form_->addWide(secondary(tr("No pseudonym keys on this computer.")));
  for (const auto& key : model_->keys()) {
    const QString name = QString::fromStdString(key.name);
    // The time is shown here as well as the day, which tells apart keys of the same day.
    form_->addRow(name, rowOf({secondary(shortDate(key.savedAt, true)),
                               button(tr("Show in Folder"), tr("Show the key %1 in its folder").arg(name),
                                      [url = key.url] { showInFolder(url); }),
                               button(tr("Delete…"), tr("Delete the key %1").arg(name),
                                      [this, key] { request(StoredSettings::Deletion::pseudonymKey(key)); })}));
  }
  form_->setFooter(
      tr("Each maps a pseudonymised export's placeholders back to its values, sealed with the passphrase "
         "given at export. Kept here, never with the export; Restore True Values opens them. Without "
         "the passphrase a key cannot be opened."));

  // Bates numbers.
  form_->beginSection(tr("Bates numbers used"));
  // Read once, so the empty note, the rows and the whole-record button agree on one list.
  const auto prefixes = model_->ledger().prefixes();
  if (prefixes.empty()) form_->addWide(secondary(tr("No Bates numbers recorded on this computer.")));
  for (const std::string& prefix : prefixes) {
    // Upper case is for display only; the lookup and the deletion use the prefix as the ledger
    // spells it.
    const QString upper = QString::fromStdString(prefix).toUpper();
    const auto next = model_->nextNumber(prefix);
    // A next number of 1042 reads "next 1,042" in a US English locale; without one, a dash stands
    // in its place.
    auto* number =
        makeNote(tr("next ") + (next ? QLocale().toString(static_cast<qlonglong>(*next)) : QStringLiteral("—")),
                 DesignSystem::inkSecondary(), DesignSystem::monoCalloutFont(), step_);
    form_->addRow(upper,
                  rowOf({number, button(tr("Delete…"), tr("Delete the numbers under %1").arg(upper),
                                        [this, prefix] { request(StoredSettings::Deletion::batesPrefix(prefix)); })}));
  }
  if (!prefixes.empty())
    form_->addWide(rowOf({button(tr("Delete the Whole Record…"), tr("Delete the Whole Record…"),
                                 [this] { request(StoredSettings::Deletion::ledger()); })}));
  // Tested apart from the prefixes, so a problem with the ledger shows even when the list is
  // empty.
  if (model_->ledgerProblem()) {
    auto* problem = makeNote(*model_->ledgerProblem(), DesignSystem::danger(), DesignSystem::bodyFont(), step_);
    problem->setObjectName(QStringLiteral("storedProblem"));
    form_->addWide(problem);
  }
  form_->setFooter(
      tr("The prefixes and ranges exported here, so the next export continues the numbers. A list of "
         "prefixes says which matters this computer has worked on."));
  form_->finish();
}

void StoredSettingsPane::showReceipt() {
  // A sheet still up shows an earlier receipt, so it goes first. If the model has no receipt now,
  // the method stops there and leaves no sheet.
  if (sheet_ != nullptr) {
    sheet_->deleteLater();
    sheet_ = nullptr;
  }
  if (!model_->receipt()) return;
  sheet_ = new ReceiptSheet(*model_->receipt(), step_, this);
  // sheet_ is cleared before dismissReceipt, because that call may emit receiptChanged and enter
  // showReceipt again. Finding null there, it leaves the closing sheet to WA_DeleteOnClose.
  connect(sheet_, &QDialog::finished, this, [this] {
    sheet_ = nullptr;
    model_->dismissReceipt();
  });
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  // open is window-modal and returns at once, so the model call that led here is not held up while
  // the receipt is read.
  sheet_->open();
}

}  // namespace calverin::app
