#pragma once
// What the app keeps on this computer between uses (saved reviews, Office projects, pseudonym
// key files, the record of Bates numbers used), read afresh from their stores, and the deletion
// of each with a receipt that looks again at what was meant to go. The Stored pane shows this.
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <calverin/kit/Records/DeletionReceipt.h>
#include <calverin/kit/Evidence/EvidenceContext.h>
#include <calverin/kit/Pipeline/PseudonymKey.h>
#include <calverin/kit/Review/DocumentResume.h>
#include <calverin/kit/Review/SealedStore.h>
#include <calverin/kit/Writers/BatesLedger.h>
#include <calverin/platform/Crypto.h>
#include <duzadezi/Pseudonymize.h>

class QLocale;

namespace calverin::kit {
struct EvidenceText;
}

namespace calverin::app {

// The receipt of a forgotten Office project: key, then file, as the store found them after.
kit::DeletionReceipt forOfficeProject(const duzadezi::MappingStore::Receipt& receipt);

// The sentence for a project store failure, naming the keyring where it is the cause.
QString officeProblemText(const duzadezi::MappingStore::Failure& failure);

class StoredSettings : public QObject {
  Q_OBJECT
public:
  using Date = std::chrono::system_clock::time_point;

  // What the person asked to delete.
  struct Deletion {
    enum class Case { project, pseudonymKey, prefix, savedReviews, ledger };
    Case kind = Case::savedReviews;
    std::string name;                 // project
    kit::PseudonymKeyStore::Key key;  // pseudonymKey
    std::string prefix;               // prefix, as the record holds it

    static Deletion project(std::string name) { return {Case::project, std::move(name), {}, {}}; }
    static Deletion pseudonymKey(kit::PseudonymKeyStore::Key key) {
      return {Case::pseudonymKey, {}, std::move(key), {}};
    }
    static Deletion batesPrefix(std::string prefix) { return {Case::prefix, {}, {}, std::move(prefix)}; }
    static Deletion savedReviews() { return {Case::savedReviews, {}, {}, {}}; }
    static Deletion ledger() { return {Case::ledger, {}, {}, {}}; }

    // "project:<name>", "key:<path>", "prefix:<prefix>", "saved", "ledger".
    std::string identifier() const;
    friend bool operator==(const Deletion&, const Deletion&) = default;
  };

  struct Project {
    std::string name;
    std::optional<Date> savedAt;
    friend bool operator==(const Project&, const Project&) = default;
  };

  // The stores the pane reads and deletes from; the app uses `standard()`.
  struct Stores {
    kit::SealedStore::Environment environment;  // saved reviews and the Bates record
    kit::PseudonymKeyStore keys;
    duzadezi::MappingStore projects;
    static Stores standard();
  };

  explicit StoredSettings(Stores stores, QObject* parent = nullptr);

  const std::vector<Date>& savedDates() const noexcept { return savedDates_; }
  const std::vector<Project>& projects() const noexcept { return projects_; }
  const std::vector<kit::PseudonymKeyStore::Key>& keys() const noexcept { return keys_; }
  const kit::BatesLedger& ledger() const noexcept { return ledger_; }
  const std::optional<QString>& ledgerProblem() const noexcept { return ledgerProblem_; }
  const std::optional<Deletion>& confirming() const noexcept { return confirming_; }
  const std::optional<kit::DeletionReceipt>& receipt() const noexcept { return receipt_; }

  // Reads every list again, in order: saved reviews, projects, key files, the Bates record.
  void reload();

  // Puts a deletion up for confirmation; cancel() drops it.
  void ask(Deletion deletion);
  void cancel();
  // The confirmation's title for the deletion in hand; empty when none is.
  QString confirmationTitle() const;
  static QString confirmationTitle(const Deletion& deletion);

  // Carries out a confirmed deletion: sets the receipt or the problem line, then reads the lists
  // again (a failure's text is set after the reading, so that it stays).
  void perform(const Deletion& deletion);
  void dismissReceipt();

  // "None", or the count, ", the oldest from " and the oldest date.
  QString savedSummary(const QLocale& locale) const;
  // One past the highest number recorded under the prefix, at least 1; none when the numbers
  // have run out.
  std::optional<std::int64_t> nextNumber(const std::string& prefix) const;

  static constexpr int keepDays = kit::DocumentResume::keepDays;

signals:
  void changed();
  void receiptChanged();

private:
  Stores stores_;
  std::vector<Date> savedDates_;
  std::vector<Project> projects_;
  std::vector<kit::PseudonymKeyStore::Key> keys_;
  kit::BatesLedger ledger_;
  std::optional<QString> ledgerProblem_;
  std::optional<Deletion> confirming_;
  std::optional<kit::DeletionReceipt> receipt_;
};

// Saving a receipt: a signed canonical JSON file and a one-page PDF under one chosen name.
namespace ReceiptFiles {

// "Deletion receipt " and the deletion's day in UTC (YYYY-MM-DD).
QString proposedName(const kit::DeletionReceipt& receipt);
// The chosen path without its last extension, if it has one.
std::filesystem::path baseName(const std::filesystem::path& chosen);

struct Written {
  std::filesystem::path json;
  std::filesystem::path pdf;
};
// Signs a copy of `receipt` with `privateKey` (Ed25519 seed) and writes both files, each
// replacing a file of its name. Throws on the first failure; a JSON file written before a
// failure of the PDF stays.
Written save(const kit::DeletionReceipt& receipt, const std::filesystem::path& chosen, platform::ByteView privateKey,
             const kit::EvidenceText& text, kit::PaperSize paper);

}  // namespace ReceiptFiles

}  // namespace calverin::app
