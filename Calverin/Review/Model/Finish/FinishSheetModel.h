#pragma once
// The finish sheet's state and rules without widgets: what the export would leave visible, the
// output folder, size limit and volumes, the Bates stamp against the ledger, the job and evidence
// items, sign-off, signing and the key passphrase, and the plan handed over on Export. The sheet's
// widgets only show what this model computes and call its setters. Main thread only.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include <calverin/kit/Audit/CertificateSignature.h>
#include <calverin/kit/Evidence/DeliveryTarget.h>
#include <calverin/kit/Writers/BatesLedger.h>

#include "Review/Model/Finish/ExportServices.h"
#include "Review/Model/Finish/FinishPlan.h"

namespace calverin::app {

// What the sheet reads from around it: signing identities, the Bates ledger, Office projects,
// the user's own size limit and the suggestions of language and paper. Tests pass fakes.
class FinishEnvironment {
public:
  using Identities = std::vector<std::pair<std::string, kit::CertificateSignature::SigningIdentity>>;
  // `services` gives the ledger's store and the language and region; none uses the defaults.
  explicit FinishEnvironment(std::shared_ptr<const ExportServices> services = nullptr);
  virtual ~FinishEnvironment() = default;

  virtual Identities identities() const;
  // Throws when the ledger cannot be read.
  virtual kit::BatesLedger loadLedger() const;
  // The Office projects the export can take placeholders from; asked each time the section is drawn.
  virtual std::vector<std::string> mappingProjects() const;
  // The per-user "finish.customLimitMB", 10 when unset.
  virtual double customLimitMB() const;
  virtual void setCustomLimitMB(double megabytes);
  virtual std::string preferredLanguage() const;
  virtual std::string localeRegion() const;
  // A date as the user's locale writes it in the medium style, without a time.
  virtual QString dateText(std::chrono::system_clock::time_point date) const;

private:
  std::shared_ptr<const ExportServices> services_;
};

// A decimal byte count as file sizes are shown: "512 bytes", "100 kB", "1.8 MB", "15 MB".
QString formatByteCount(std::int64_t bytes);
// The same into a caller's buffer (at least 24 bytes); answers the length. No allocation.
std::size_t formatByteCount(std::int64_t bytes, char* out) noexcept;

class FinishSheetModel : public QObject {
  Q_OBJECT
public:
  static constexpr std::size_t minimumPassphraseLength = 12;

  // One row of "This export", in order.
  struct ConsequenceRow {
    enum class Kind { undecidedBlock, text, confirmation };
    Kind kind = Kind::text;
    QString text;  // empty for the block and the confirmation
    bool attention = false;
  };
  struct ConflictRow {
    QString text;
    QString buttonTitle;  // "Continue from N"
  };

  FinishSheetModel(FinishContext context, std::shared_ptr<FinishEnvironment> environment, QObject* parent = nullptr);

  // ---- Inputs
  const FinishContext& context() const noexcept { return context_; }
  // The caller rebuilds the context while the sheet is open; the state stays.
  void setContext(FinishContext context);
  // Filled from the context, then from a kept draft. Runs once per showing.
  void appear(const std::optional<FinishDraft>& draft);
  // The draft to keep: passphrases emptied, the undecided choice unmade.
  FinishDraft disappear() const;

  // ---- State
  const FinishPlan& plan() const noexcept { return plan_; }
  const QString& prefix() const noexcept { return prefix_; }
  std::int64_t start() const noexcept { return start_; }
  const QString& designation() const noexcept { return designation_; }
  const std::string& targetID() const noexcept { return targetID_; }
  double customMB() const noexcept { return customMB_; }
  const kit::BatesLedger& ledger() const noexcept { return ledger_; }
  const std::optional<QString>& ledgerProblem() const noexcept { return ledgerProblem_; }
  const FinishEnvironment::Identities& identities() const noexcept { return identities_; }
  std::optional<int> identityIndex() const noexcept { return identityIndex_; }
  bool meansToLeaveVisible() const noexcept { return meansToLeaveVisible_; }

  // ---- Header and "This export"
  QString headerTitle() const;
  QString headerCounts() const;
  bool showsThisExport() const;
  static bool hasNothingToShow(const ExportConsequences& c);
  std::vector<ConsequenceRow> consequenceRows() const;
  QString undecidedText() const;
  static QString handleOptionLabel(kit::HandlingMode mode);
  std::int64_t visibleHighSeverity() const;
  QString visibleFindingsPhrase() const;
  QString confirmationTitle() const;
  std::optional<QString> leftVisibleFooter() const;
  void setUndecided(std::optional<kit::UndecidedPolicy> policy);
  void setMeansToLeaveVisible(bool on);

  // ---- Output and pages
  QString folderText() const;
  QString folderButtonTitle() const;
  std::optional<QString> folderProblem() const;
  QString folderCaption() const;
  void setFolder(std::optional<std::filesystem::path> folder);
  kit::DeliveryTarget target() const;
  QString targetHelp() const;
  void setTargetID(std::string id);
  // Refuses (and keeps the old value) a value that is not finite or whose bytes do not fit.
  bool setCustomMB(double megabytes);
  kit::PDFImageCompression compression() const;
  void setCompression(kit::PDFImageCompression compression);
  QString defaultTitle() const;
  bool isTagged() const { return plan_.accessibleTitle.has_value(); }
  void setTagged(bool on);
  void setAccessibleTitle(const QString& title);
  void setArchival(bool on);
  bool showsKeepAllowedDigits() const;
  void setKeepAllowedDigits(bool on);
  std::pair<std::int64_t, std::int64_t> sizeEstimate() const;
  std::int64_t volumeCount() const;
  QString sizeSummary() const;
  bool offersBlackAndWhite() const;

  // ---- Production stamp
  bool showsStamp() const { return context_.stamp.has_value(); }
  // A change the user made: the first number continues from the ledger.
  void setPrefix(const QString& prefix);
  // Refuses (and keeps the old value) a first number whose last page would not fit.
  bool setStart(std::int64_t start);
  void setDesignation(const QString& designation);
  std::optional<kit::ProductionStamp> planStamp() const;
  std::optional<QString> stampRange() const;
  std::vector<kit::BatesLedger::Use> conflictingUses() const;
  std::vector<ConflictRow> conflictRows() const;
  std::int64_t continueFrom() const;
  void continueNumbering();
  bool prefixMissing() const;

  // ---- Goes to the recipient
  QString recipientHeader() const;
  QString includedDocumentsText() const;
  // Items listed in the evidence list (the report only while it goes to the recipient).
  std::vector<PackageItem> listedItems() const;
  void setItem(PackageItem item, bool on);
  void apply(std::optional<kit::EvidenceJob> job);
  bool isPreselectable(PackageItem item) const;
  kit::EvidenceLanguage suggestedLanguage() const;
  kit::PaperSize suggestedPaper() const;
  kit::EvidenceLanguage shownLanguage() const { return plan_.language.value_or(suggestedLanguage()); }
  kit::PaperSize shownPaper() const { return plan_.paper.value_or(suggestedPaper()); }
  void setLanguage(kit::EvidenceLanguage language);
  void setPaper(kit::PaperSize paper);
  void setPrivilegeLogStyle(kit::ProductionExport::PrivilegeLogStyle style);
  void setPrivilegeLogIncludesRedacted(bool on);
  void setPrivilegeLogColumn(kit::ProductionExport::PrivilegeLogColumn column, bool on);
  void setLoadFileDialect(kit::LoadFile::Dialect dialect);
  void setWooAssessment(std::int64_t position, std::optional<kit::WooAssessment> assessment);

  // ---- Sign-off and what is not sent
  bool showsSignOff() const { return plan_.items.contains(PackageItem::report); }
  void setReviewer(const QString& text);
  void setApprover(const QString& text);
  void setDisclosedTo(const QString& text);
  void setReference(const QString& text);
  void setIdentityIndex(std::optional<int> index);
  std::optional<kit::CertificateSignature::SigningIdentity> identity(int index) const;
  QString notSentHeader() const;
  QString dontSendHelp() const;
  void setReportToRecipient(bool on);
  std::vector<std::string> projects() const { return environment_->mappingProjects(); }
  void setPseudonymProject(std::optional<std::string> project);
  // What the Placeholders picker offers: the store's projects, then those named in this sheet (the
  // plan's own among them) that the store does not hold yet; the export creates such a project.
  struct ProjectChoice {
    std::string name;
    bool stored = false;
    bool operator==(const ProjectChoice&) const = default;
  };
  std::vector<ProjectChoice> projectChoices() const;
  // Chooses a new project by the name typed, spaces and tabs at either end left off; the reason
  // when the name cannot be used, and nothing is chosen then.
  std::optional<QString> nameNewProject(const QString& typed);
  // Kept as wiped-on-release bytes; the text is not held here.
  void setPassphrase(const QString& text);
  void setConfirmation(const QString& text);
  std::optional<QString> passphraseProblem() const;
  std::optional<QString> notSentFooter() const;

  // ---- Bottom bar
  QString summary() const;
  QString exportTitle() const;
  bool canExport() const;
  FinishPlan exportPlan() const;

signals:
  // Any state or context change; every derived text is recomputed from scratch.
  void changed();

private:
  void touch() { emit changed(); }
  std::int64_t stampAtLeast() const;
  std::int64_t nextStartFor(const QString& prefix, std::int64_t atLeast) const;
  bool startFits(std::int64_t start) const;

  FinishContext context_;
  std::shared_ptr<FinishEnvironment> environment_;
  std::vector<std::string> namedProjects_;
  FinishPlan plan_;
  QString prefix_;
  std::int64_t start_ = 1;
  QString designation_;
  kit::BatesLedger ledger_;
  std::optional<QString> ledgerProblem_;
  std::string targetID_ = "none";
  FinishEnvironment::Identities identities_;
  std::optional<int> identityIndex_;
  double customMB_ = 10.0;
  bool meansToLeaveVisible_ = false;
  mutable std::optional<std::filesystem::path> folderProblemFor_;
  mutable std::optional<QString> folderProblem_;
};

}  // namespace calverin::app
