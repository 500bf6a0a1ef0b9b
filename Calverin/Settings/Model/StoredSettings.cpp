/*
 * Holds in-memory lists of what the stores contain and takes a deletion from request to receipt.
 * ask() only parks a deletion in `confirming_`; no store is touched until perform(), which deletes
 * and then has reload() refresh the lists. perform() leaves either a new receipt or a problem
 * text, announced through receiptChanged() and changed(). ReceiptFiles shares no state with the
 * class: it signs the receipt it is given and writes it out.
 */
#include "Settings/Model/StoredSettings.h"

#include "Settings/Model/CanonicalJSON.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include <algorithm>

#include <calverin/kit/Evidence/DeletionReceiptPDF.h>
#include <calverin/kit/Evidence/EvidenceText.h>
#include <calverin/platform/FileWriter.h>
#include <calverin/platform/Paths.h>

namespace calverin::app {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("StoredSettings", text); }

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

// For display only: a prefix held as "abc" is shown as "ABC", while the deletion keeps the held
// spelling.
QString upper(const std::string& prefix) { return fromStd(prefix).toUpper(); }

}  // namespace

kit::DeletionReceipt forOfficeProject(const duzadezi::MappingStore::Receipt& receipt) {
  kit::DeletionReceipt out;
  out.kind = kit::DeletionReceipt::Kind::officeProject;
  out.deletedAt = std::chrono::system_clock::now();
  // The flags are copied as they stand, so a part the store did not delete still yields a receipt,
  // not a problem text.
  out.items = {{kit::DeletionReceipt::Item::Part::key, receipt.keyDeleted},
               {kit::DeletionReceipt::Item::Part::file, receipt.fileDeleted}};
  return out;
}

QString officeProblemText(const duzadezi::MappingStore::Failure& failure) {
  using Case = duzadezi::MappingStore::Failure::Case;
  switch (failure.kind()) {
    case Case::keyringUnavailable:
      return tr("The keyring is locked or not available, so nothing was deleted: %1").arg(fromStd(failure.payload()));
    case Case::keyring:
      return tr("The keyring refused to delete the project's key, so nothing was deleted: %1")
          .arg(fromStd(failure.payload()));
    default:
      return fromStd(failure.description());
  }
}

// The leading word keeps the kinds apart: a project and a prefix both called "alpha" give
// "project:alpha" and "prefix:alpha".
std::string StoredSettings::Deletion::identifier() const {
  switch (kind) {
    case Case::project:
      return "project:" + name;
    case Case::pseudonymKey:
      return "key:" + key.url.string();
    case Case::prefix:
      return "prefix:" + prefix;
    case Case::savedReviews:
      return "saved";
    case Case::ledger:
      return "ledger";
  }
  return {};
}

StoredSettings::Stores StoredSettings::Stores::standard() {
  return Stores{kit::SealedStore::Environment::system(), kit::PseudonymKeyStore::standard(),
                duzadezi::MappingStore::standard()};
}

StoredSettings::StoredSettings(Stores stores, QObject* parent) : QObject(parent), stores_(std::move(stores)) {
  // Reads only the saved reviews; projects, key files and the Bates record stay empty until the
  // first reload(). It goes through `stores_` because the parameter has been moved from.
  savedDates_ = kit::DocumentResume(stores_.environment).storedFiles();
}

void StoredSettings::reload() {
  savedDates_ = kit::DocumentResume(stores_.environment).storedFiles();
  // Filled entry by entry below, so without this each reload would append the same projects again.
  projects_.clear();
  for (const std::string& name : stores_.projects.projects())
    projects_.push_back({name, stores_.projects.savedAt(name)});
  keys_ = stores_.keys.keys();
  try {
    // When load() throws, the assignment never happens and the ledger from the last good read
    // stays. A good read clears the problem text, including one left by perform().
    ledger_ = kit::BatesLedger::load(stores_.environment);
    ledgerProblem_.reset();
  } catch (const std::exception& error) {
    ledgerProblem_ = tr("The record of Bates numbers could not be read: ") + QString::fromUtf8(error.what());
  }
  emit changed();
}

void StoredSettings::ask(Deletion deletion) {
  confirming_ = std::move(deletion);
  emit changed();
}

void StoredSettings::cancel() {
  confirming_.reset();
  emit changed();
}

QString StoredSettings::confirmationTitle() const { return confirming_ ? confirmationTitle(*confirming_) : QString(); }

QString StoredSettings::confirmationTitle(const Deletion& deletion) {
  switch (deletion.kind) {
    case Deletion::Case::project:
      return tr("Delete the project “%1”?").arg(fromStd(deletion.name));
    case Deletion::Case::pseudonymKey:
      return tr("Delete the pseudonym key “%1”? Its export can no longer be read back.")
          .arg(fromStd(deletion.key.name));
    case Deletion::Case::prefix:
      return tr("Delete the Bates numbers recorded under %1?").arg(upper(deletion.prefix));
    case Deletion::Case::savedReviews:
      return tr("Delete every saved review?");
    case Deletion::Case::ledger:
      return tr("Delete the whole record of Bates numbers?");
  }
  return QString();
}

void StoredSettings::perform(const Deletion& deletion) {
  // Dropped first, so that listeners to the changed() sent by reload() no longer find a deletion
  // waiting.
  confirming_.reset();
  std::optional<QString> problem;
  switch (deletion.kind) {
    case Deletion::Case::project:
      try {
        receipt_ = forOfficeProject(stores_.projects.forget(deletion.name));
      } catch (const duzadezi::MappingStore::Failure& failure) {
        problem = officeProblemText(failure);
      } catch (const std::exception& error) {
        problem = QString::fromUtf8(error.what());
      }
      break;
    case Deletion::Case::pseudonymKey:
      receipt_ = stores_.keys.remove(deletion.key);
      break;
    case Deletion::Case::prefix:
      try {
        receipt_ = kit::BatesLedger::deletePrefix(deletion.prefix, stores_.environment);
      } catch (const std::exception& error) {
        problem = QString::fromUtf8(error.what());
      }
      break;
    case Deletion::Case::savedReviews:
      receipt_ = kit::DocumentResume(stores_.environment).removeAll();
      break;
    case Deletion::Case::ledger:
      receipt_ = kit::BatesLedger::deleteAll(stores_.environment);
      break;
  }
  // Runs after a failure too, so the lists show what the stores hold now.
  reload();
  if (problem) {
    // This one line carries the failure of a project or prefix deletion as well as a ledger that
    // could not be read, and replaces a read problem reload() has just found. reload() has already
    // sent changed(), so the new text needs a second signal.
    ledgerProblem_ = problem;
    emit changed();
  }
  if (!problem) emit receiptChanged();
}

void StoredSettings::dismissReceipt() {
  receipt_.reset();
  emit receiptChanged();
}

QString StoredSettings::savedSummary(const QLocale& locale) const {
  if (savedDates_.empty()) return tr("None");
  // Takes the front entry as the oldest, so it relies on storedFiles() listing the oldest first.
  // The day is in local time, unlike the UTC day in a receipt's proposed name.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(savedDates_.front().time_since_epoch()).count();
  const QDate oldest = QDateTime::fromSecsSinceEpoch(seconds).date();
  return tr("%1, the oldest from %2")
      .arg(locale.toString(static_cast<qlonglong>(savedDates_.size())), locale.toString(oldest, QLocale::ShortFormat));
}

// Answers from the ledger in memory, so reload() must have run. Only a BatesLedgerError becomes
// "none"; other exceptions reach the caller.
std::optional<std::int64_t> StoredSettings::nextNumber(const std::string& prefix) const {
  try {
    return ledger_.nextStart(prefix, 1);
  } catch (const kit::BatesLedgerError&) {
    return std::nullopt;
  }
}

namespace ReceiptFiles {

QString proposedName(const kit::DeletionReceipt& receipt) {
  // Relies on date() putting the day in its first ten characters.
  const std::string day = CanonicalJSON::date(receipt.deletedAt).substr(0, 10);
  return tr("Deletion receipt ") + QString::fromStdString(day);
}

std::filesystem::path baseName(const std::filesystem::path& chosen) {
  // "receipt.pdf" gives "receipt" and "a.b.pdf" gives "a.b", so picking either written file again
  // leads back to the same pair.
  if (!chosen.has_extension()) return chosen;
  std::filesystem::path out = chosen;
  out.replace_extension();
  return out;
}

Written save(const kit::DeletionReceipt& receipt, const std::filesystem::path& chosen, platform::ByteView privateKey,
             const kit::EvidenceText& text, kit::PaperSize paper) {
  const std::filesystem::path base = baseName(chosen);
  Written written{base, base};
  // Appended, because replace_extension() would cut a dotted base: "a.b" must give "a.b.json", not
  // "a.json".
  written.json += ".json";
  written.pdf += ".pdf";
  const kit::DeletionReceipt signedReceipt = receipt.signedWith(privateKey);
  platform::replaceFile(written.json, CanonicalJSON::encode(signedReceipt));
  platform::replaceFile(written.pdf, kit::deletionReceiptPDF(signedReceipt, text, paper));
  return written;
}

}  // namespace ReceiptFiles

}  // namespace calverin::app
