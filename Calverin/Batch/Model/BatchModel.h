#pragma once
// The one model behind the Batch window: a set of PDFs, scans and images read together, decided
// value by value across every document and exported with its report, key file and evidence. Main
// thread only. The batch session is reached from the shared pool; every change to its values
// runs as one step of a first-in, first-out queue, and results come back as posted tasks.
// Observed fields notify only when their value changes, except where noted.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Batch/BatchExport.h>
#include <calverin/kit/Batch/BatchSession.h>
#include <calverin/kit/Evidence/ReasonCodeSet.h>
#include <calverin/kit/Profiles/ManagedConfiguration.h>
#include <calverin/kit/Profiles/RedactionProfile.h>
#include <calverin/kit/Review/EntityFilter.h>
#include <calverin/kit/Review/EntityIndex.h>
#include <calverin/kit/Review/LoadSequence.h>
#include <calverin/kit/Review/NameLinking.h>
#include <calverin/kit/Writers/ProductionStamp.h>
#include <calverin/platform/Crypto.h>
#include <calverin/platform/Uuid.h>

#include "Common/Model/Scheduler.h"
#include "Review/Model/Finish/EvidenceSource.h"
#include "Review/Model/Finish/ExportServices.h"
#include "Review/Model/Finish/FinishPlan.h"
#include "Review/Model/UndoManager.h"

namespace calverin::app {

// Where a batch document is reviewed page by page: the review window's model takes the document
// with the batch's boxes and hands the page review back through `onReturn` when the reviewer
// goes back to the batch.
class BatchPageReviewer {
public:
  virtual ~BatchPageReviewer() = default;
  virtual void openBatchDocument(const std::filesystem::path& url, const std::string& id, const std::string& name,
                                 std::optional<std::vector<kit::UnitAnalysis>> analyses,
                                 std::optional<std::string> hash,
                                 std::map<int, std::vector<kit::ApprovedRegion>> approvals,
                                 kit::RedactionProfile profile,
                                 std::function<void(kit::BatchExport::PageReview)> onReturn) = 0;
};

// Thrown by the producer for a file whose bytes are not the ones the batch read.
class ChangedSinceRead : public std::runtime_error {
public:
  ChangedSinceRead();
};

class BatchModel : public QObject {
  Q_OBJECT

public:
  using Done = std::function<void()>;
  using Path = std::filesystem::path;

  struct Phase {
    enum class Kind { empty, analysing, exporting, reviewing };
    Kind kind = Kind::empty;
    int done = 0;
    int of = 0;
    static Phase empty() { return {}; }
    static Phase reviewing() { return {Kind::reviewing, 0, 0}; }
    static Phase analysing(int done, int of) { return {Kind::analysing, done, of}; }
    static Phase exporting(int done, int of) { return {Kind::exporting, done, of}; }
    bool is(Kind k) const noexcept { return kind == k; }
    bool isBusy() const noexcept { return kind == Kind::analysing || kind == Kind::exporting; }
    friend bool operator==(const Phase&, const Phase&) = default;
  };

  struct Message {
    platform::Uuid id;
    QString text;
    bool isProblem = false;
    friend bool operator==(const Message&, const Message&) = default;
  };

  struct PendingDecision {
    std::optional<bool> approved;
    std::optional<kit::DecisionOrigin> origin;
    bool inBulk = false;
    friend bool operator==(const PendingDecision&, const PendingDecision&) = default;
  };
  using Snapshot = std::vector<std::pair<std::string, PendingDecision>>;

  // What the model needs from the app around it; tests pass fakes.
  struct Environment {
    Scheduler* scheduler = nullptr;  // required: runs work on the main thread
    // Signing, wording, key store and Bates ledger; none means reports cannot be signed.
    std::shared_ptr<ExportServices> services;
    // The organisation's managed configuration, read afresh on every use; none means the
    // organisation's settings file as deployed on this computer.
    std::function<std::optional<kit::ManagedConfiguration>()> managedConfiguration;
    // The Open panel for documents and folders; an empty answer is a cancelled panel.
    std::function<std::vector<Path>()> runOpenPanel;
    // Reads one document for a new session; none means the session's own reading.
    kit::BatchSession::Reader reader;
    // The pipeline of an export; none means the profile's own for the plan.
    std::function<kit::DocumentPipeline(const kit::RedactionProfile&, const FinishPlan&)> makePipeline;
    // Names the pseudonym key file; none means "Batch " and the date and time now.
    std::function<std::string()> keyFileName;
  };

  explicit BatchModel(Environment environment, QObject* parent = nullptr);
  ~BatchModel() override;

  // ---- State, notices, tracked work
  const Phase& phase() const noexcept { return phase_; }
  void setPhase(Phase phase);
  const std::vector<Message>& messages() const noexcept { return messages_; }
  void post(const QString& text, bool isProblem);
  void dismissMessage(const platform::Uuid& id);
  bool changedSinceExport() const noexcept { return changedSinceExport_; }
  std::int64_t changes() const noexcept { return changes_; }
  bool isStopping() const noexcept { return isStopping_; }
  bool isTracking() const noexcept { return work_ != nullptr; }
  // Runs `operation` as the tracked work Stop reaches; `operation` calls its callback, on the
  // main thread, when it has ended. `done` runs afterwards.
  void runTracked(std::function<void(std::stop_token, Done)> operation, Done done = {});
  void stop();

  // ---- Documents and values
  const std::vector<kit::BatchDocument>& documents() const noexcept { return documents_; }
  void setDocuments(std::vector<kit::BatchDocument> documents);
  const std::vector<kit::EntityIndex::Entity>& entities() const noexcept { return entities_; }
  // Always refreshes (version, labels, suggestions), also for an equal list.
  void setEntities(std::vector<kit::EntityIndex::Entity> entities);
  std::int64_t entitiesVersion() const noexcept { return entitiesVersion_; }
  const std::map<std::string, std::string>& labels() const noexcept { return labels_; }
  const std::shared_ptr<kit::BatchSession>& session() const noexcept { return session_; }
  std::int64_t undecidedCount() const;
  bool canExport() const;
  std::int64_t unreadCount() const;

  // ---- Selection and filter (window bindings)
  const std::set<std::string>& selectedValues() const noexcept { return selectedValues_; }
  void setSelectedValues(std::set<std::string> values);
  const kit::EntityFilter& filter() const noexcept { return filter_; }
  void setFilter(kit::EntityFilter filter);
  bool isFinishing() const noexcept { return isFinishing_; }
  void setIsFinishing(bool on);
  const std::optional<bool>& confirmingRemaining() const noexcept { return confirmingRemaining_; }
  void setConfirmingRemaining(std::optional<bool> value);

  // ---- Profiles
  const kit::RedactionProfile& chosenProfile() const noexcept { return chosenProfile_; }
  // Runs the profile change rule: a new profile with documents loaded reads them again.
  void setChosenProfile(kit::RedactionProfile profile);
  const std::optional<kit::RedactionProfile>& pendingProfile() const noexcept { return pendingProfile_; }
  void setPendingProfile(std::optional<kit::RedactionProfile> profile);
  void selectProfile(const kit::RedactionProfile& profile);
  // The answer to "Read Again and Discard": applies the pending profile when confirmed.
  void readAgain(bool confirmed);
  static bool isPseudonymising(const kit::RedactionProfile& profile);

  // ---- Adding and removing documents
  void chooseDocuments();
  void add(const std::vector<Path>& urls, Done done = {});
  // Office files go to `openOffice` (the router) when given; the rest are added later.
  void addDropped(const std::vector<Path>& urls, const std::function<void(const std::vector<Path>&)>& openOffice);
  void readWaiting(const std::shared_ptr<kit::BatchSession>& session, Done done = {});
  void readUnread(Done done = {});
  void removeUnread(Done done = {});
  void remove(const kit::BatchDocument& document, Done done = {});
  // Which files a batch takes, judged by the extension.
  static bool isReviewType(const Path& file);
  static bool isOfficeFile(const Path& file);
  // Direct contents of folders, hidden files skipped, by name in code-point order.
  static std::vector<Path> expand(const std::vector<Path>& urls);

  // ---- Session work queue and undo
  void queueSessionWork(const Snapshot& pending, std::function<void(Done)> operation, Done done = {});
  // Changes the session's values off the main thread, then takes its new value list.
  void changeEntities(std::shared_ptr<kit::BatchSession> session, std::function<void(kit::BatchSession&)> change,
                      Done finished);
  // Reshapes the value list (a merge or a split) in turn with the other session work, then
  // selects `selectAfter`; nothing while no session is open or an export runs.
  void reshapeValues(std::function<void(kit::BatchSession&)> change, std::set<std::string> selectAfter, Done done);
  Snapshot decisionStates(const std::set<std::string>& ids) const;
  void restoreDecisions(const Snapshot& snapshot, const QString& actionName);
  void revertStepDuringExport(const Snapshot& snapshot, const QString& actionName);
  void reRegisterStep(const Snapshot& snapshot, const QString& actionName);
  void restoreSavedDecisions(const Snapshot& snapshot, Done finished);
  void clearUndo();
  UndoManager* undoManager() const noexcept { return undoManager_.data(); }
  void setUndoManager(UndoManager* manager);
  bool canUndo() const noexcept { return canUndo_; }
  const std::map<std::string, PendingDecision>& pending() const noexcept { return pending_; }
  int queued() const noexcept { return queued_; }
  // Runs `then` once every session step queued so far has run.
  void waitUntilIdle(Done then);

  // ---- Value decisions
  void decide(const std::set<std::string>& values, bool redact, Done done = {});
  void decide(const std::vector<std::string>& valueList, bool redact, Done done = {});
  void decideAllRemaining(bool redact, Done done = {});
  void merge(const std::string& value, const std::string& into, Done done = {});
  void splitBySpelling(const std::string& value, Done done = {});
  const std::vector<kit::NameLinking::Suggestion>& nameSuggestions() const noexcept { return nameSuggestions_; }
  const std::vector<std::string>& namesInOtherScripts() const noexcept { return namesInOtherScripts_; }
  const std::set<std::string>& dismissedSuggestions() const noexcept { return dismissedSuggestions_; }
  std::vector<kit::NameLinking::Suggestion> visibleSuggestions() const;
  void acceptSuggestion(const kit::NameLinking::Suggestion& suggestion, Done done = {});
  void dismissSuggestion(const kit::NameLinking::Suggestion& suggestion);
  using Words = std::vector<std::optional<kit::BatchSession::SurroundingWords>>;
  void surroundingWords(const std::vector<kit::EntityIndex::Occurrence>& occurrences,
                        std::function<void(Words)> answer);

  // ---- Reason codes, export sheet, page reviews
  const std::optional<std::string>& reasonCode() const noexcept { return reasonCode_; }
  const std::map<std::string, std::string>& valueReasonCodes() const noexcept { return valueReasonCodes_; }
  const std::optional<kit::ReasonCodeSet>& reasonCodeSet() const noexcept { return reasonCodeSet_; }
  void setReasonCode(const std::optional<std::string>& code, const std::optional<kit::ReasonCodeSet>& from);
  void setReasonCode(const std::optional<std::string>& code, const std::set<std::string>& forValues,
                     const std::optional<kit::ReasonCodeSet>& from);
  std::optional<std::string> reasonCode(const std::string& forValue) const;
  bool reasonCodesInUse() const;
  FinishContext makeFinishContext() const;
  void openForPageReview(const kit::BatchDocument& document, std::shared_ptr<BatchPageReviewer> reviewer,
                         Done done = {});
  void storePageReview(kit::BatchExport::PageReview review, const std::string& documentID);
  const std::map<std::string, kit::BatchExport::PageReview>& pageReviews() const noexcept { return pageReviews_; }

  // ---- Export
  void exportPlan(FinishPlan plan, Done done = {});
  const std::map<std::string, kit::BatchExport::Outcome>& outcomes() const noexcept { return outcomes_; }
  int writtenCount() const;
  int needsAttentionCount() const;
  int failedCount() const;
  const std::optional<Path>& exportsFolder() const noexcept { return exportsFolder_; }
  const std::optional<QString>& exportProblem() const noexcept { return exportProblem_; }
  void setExportProblem(std::optional<QString> problem);
  const std::optional<kit::RedactionReportV3>& lastReport() const noexcept { return lastReport_; }
  // The last report was signed with a key the keyring could not keep.
  bool lastReportSignedOnce() const noexcept { return lastReportSignedOnce_; }
  const std::optional<kit::ProductionStamp>& exportStamp() const noexcept { return exportStamp_; }
  const std::optional<FinishPlan>& plan() const noexcept { return plan_; }
  const std::optional<Path>& keyWritten() const noexcept { return keyWritten_; }
  const std::optional<std::vector<std::uint8_t>>& keyFile() const noexcept { return keyFile_; }
  bool hasKeyPassphrase() const noexcept { return !keyPassphrase_.empty(); }
  const std::map<std::string, Path>& files() const noexcept { return files_; }
  const std::vector<std::string>& lastInputs() const noexcept { return lastInputs_; }
  std::optional<std::map<std::string, std::string>> writtenFiles() const;
  std::vector<std::string> writtenOutput(std::int64_t at) const;
  EvidenceSource& evidence() { return *evidence_; }
  const ExportServices& exportServices() const { return *env_.services; }
  const std::shared_ptr<ExportServices>& services() const noexcept { return env_.services; }

  // What the producer of one export uses for every document; fixed when the run starts.
  struct ProducerInputs {
    kit::RedactionProfile profile;
    std::shared_ptr<kit::BatchSession> session;
    std::shared_ptr<const kit::DocumentPipeline> pipeline;
    std::optional<std::int64_t> volumeLimit;
    kit::EntityIndex index;
    std::optional<std::string> reasonCode;
    std::map<std::string, std::string> valueReasonCodes;
    std::optional<kit::Pseudonyms> pseudonyms;
    kit::UndecidedPolicy undecided = kit::UndecidedPolicy::handle;
    std::map<std::string, kit::BatchExport::PageReview> pageReviews;
    std::optional<kit::ProductionStamp> stamp;
    std::function<std::chrono::system_clock::time_point()> now;
  };
  // The boxes of one document from the batch's decisions and codes.
  static std::map<int, std::vector<kit::ApprovedRegion>> approvals(
      const kit::EntityIndex& index, const std::string& documentID, const std::optional<std::string>& reasonCode,
      const std::map<std::string, std::string>& valueReasonCodes, const kit::Pseudonyms* pseudonyms,
      kit::UndecidedPolicy undecided);
  // Turns one document into its named outputs; refuses a file whose bytes changed.
  static std::vector<kit::BatchExport::Item> produce(const ProducerInputs& inputs, const kit::BatchDocument& document,
                                                     std::int64_t pagesBefore, std::stop_token stop);
  void showExportProgress(int done, int of);
  // "Batch " and the date and time, made safe as a file name.
  static std::string keyFileNameFor(const QString& formattedDateTime);

signals:
  void phaseChanged();
  void messagesChanged();
  void changedSinceExportChanged();
  void isStoppingChanged();
  void documentsChanged();
  void entitiesChanged();
  void entitiesVersionChanged();
  void selectedValuesChanged();
  void filterChanged();
  void isFinishingChanged();
  void confirmingRemainingChanged();
  void chosenProfileChanged();
  void pendingProfileChanged();
  void sessionChanged();
  void canUndoChanged();
  void undoManagerChanged();
  void nameSuggestionsChanged();
  void namesInOtherScriptsChanged();
  void dismissedSuggestionsChanged();
  void reasonCodeChanged();
  void valueReasonCodesChanged();
  void reasonCodeSetChanged();
  void pageReviewsChanged();
  void outcomesChanged();
  void exportsFolderChanged();
  void exportProblemChanged();
  void lastReportChanged();
  void exportStampChanged();
  void planChanged();
  void keyWrittenChanged();
  void keyFileChanged();
  void filesChanged();
  void lastInputsChanged();

private:
  struct Tracked {
    std::stop_source stop;
  };
  struct ExportRun;

  template <typename T>
  void store(T& field, T value, void (BatchModel::*signal)()) {
    if (field == value) return;
    field = std::move(value);
    emit(this->*signal)();
  }
  void markChanged();
  void setIsStopping(bool on);
  void setSession(std::shared_ptr<kit::BatchSession> session);
  void registerStep(const Snapshot& snapshot, const QString& actionName);
  void copyFromSession(const std::shared_ptr<kit::BatchSession>& session, bool entitiesAlways);
  // Runs `work` on the shared pool and `then` back on the main thread, unless the model is gone.
  void background(std::function<void()> work, Done then);
  void postMain(Done task);
  void exportBody(std::stop_token stop, Done finished);
  void finishExport(const std::shared_ptr<ExportRun>& run);
  void exportStopped(const std::shared_ptr<ExportRun>& run, std::vector<Path> notDeleted);
  void appendExportProblem(const QString& text);
  void wipePassphrase();
  std::optional<kit::ManagedConfiguration> managedConfiguration() const;

  Environment env_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // Pool threads post through this; the destructor closes it, so nothing reaches a scheduler that
  // may be gone once the model is.
  struct PostGate {
    std::mutex mutex;
    Scheduler* scheduler = nullptr;
  };
  std::shared_ptr<PostGate> gate_ = std::make_shared<PostGate>();

  Phase phase_;
  std::vector<Message> messages_;
  bool changedSinceExport_ = false;
  std::int64_t changes_ = 0;
  std::shared_ptr<Tracked> work_;
  bool isStopping_ = false;
  std::optional<kit::RedactionProfile> pendingProfile_;
  std::vector<kit::BatchDocument> documents_;
  std::vector<kit::EntityIndex::Entity> entities_;
  std::int64_t entitiesVersion_ = 0;
  std::map<std::string, std::string> labels_;
  std::map<std::string, kit::BatchExport::Outcome> outcomes_;
  std::set<std::string> selectedValues_;
  kit::EntityFilter filter_;
  bool isFinishing_ = false;
  std::optional<bool> confirmingRemaining_;
  std::optional<std::string> reasonCode_;
  std::map<std::string, std::string> valueReasonCodes_;
  std::optional<kit::ReasonCodeSet> reasonCodeSet_;
  std::optional<kit::RedactionReportV3> lastReport_;
  bool lastReportSignedOnce_ = false;
  std::optional<Path> exportsFolder_;
  std::optional<QString> exportProblem_;
  std::optional<kit::ProductionStamp> exportStamp_;
  std::optional<FinishPlan> plan_;
  std::map<std::string, kit::BatchExport::PageReview> pageReviews_;
  std::map<std::string, Path> files_;
  std::vector<std::string> lastInputs_;
  kit::RedactionProfile chosenProfile_;
  platform::SecureBytes keyPassphrase_;
  std::optional<Path> keyWritten_;
  std::optional<std::vector<std::uint8_t>> keyFile_;
  std::shared_ptr<kit::BatchSession> session_;
  std::vector<kit::NameLinking::Suggestion> nameSuggestions_;
  std::vector<std::string> namesInOtherScripts_;
  std::set<std::string> dismissedSuggestions_;
  QPointer<UndoManager> undoManager_;
  QMetaObject::Connection undoObserver_;
  bool canUndo_ = false;
  kit::SerialTasks restores_;
  std::map<std::string, PendingDecision> pending_;
  int queued_ = 0;
  std::unique_ptr<EvidenceSource> evidence_;
};

}  // namespace calverin::app
