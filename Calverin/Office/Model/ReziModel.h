#pragma once
// The Office Files window's model: the file list, each file's inspection and answers, the clean
// and pseudonymise runs with their verification in a separate process, and Clean All. It lives on
// the main thread; engine work runs on the shared pool on copies and comes back by queued call,
// finding its file again by id.
#include <QObject>
#include <QPointer>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "calverin/kit/Records/DeletionReceipt.h"
#include "calverin/kit/Review/NameLinking.h"
#include "calverin/platform/Settings.h"
#include "calverin/platform/UndoRegistry.h"
#include "calverin/platform/Uuid.h"
#include "Common/Model/Announcer.h"
#include "duzadezi/Export.h"
#include "duzadezi/Model/Inventory.h"
#include "duzadezi/Pseudonymize.h"
#include "duzadezi/Suggest/Suggestions.h"
#include "Office/Model/VerifierClient.h"

namespace calverin::app {

class ReziModel : public QObject {
  Q_OBJECT
public:
  using Path = std::filesystem::path;
  using Id = platform::Uuid;

  enum class Mode { inspect, clean, pseudonymize, restore };
  static std::string_view rawValue(Mode mode) noexcept;
  static std::optional<Mode> modeFromRaw(std::string_view raw) noexcept;
  static std::string title(Mode mode);

  struct Item {
    Id id;
    Path url;
    std::optional<duzadezi::Inventory> inventory;
    std::optional<std::string> problem;
    duzadezi::CleanChoices choices;
    std::optional<duzadezi::Export::Outcome> outcome;
    std::optional<std::vector<std::string>> impact;
    bool working = false;
    std::optional<std::string> exportError;
    // The inventory's required choices that `choices` leaves unanswered, in order.
    std::vector<duzadezi::Choice> openQuestions() const;

    // The file on disk as it was when added (device and inode), so that one file reached by two
    // names is still one file.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> identity;
  };

  struct CleanAllProgress {
    int total = 0;
    int done = 0;
    bool stopping = false;
    bool operator==(const CleanAllProgress&) const = default;
  };
  struct CleanAllSummary {
    int cleaned = 0;
    int withheld = 0;
    int failed = 0;
    int needDecisions = 0;
    int notStarted = 0;
    Path folder;
    bool operator==(const CleanAllSummary&) const = default;
  };

  // What the model needs of the desktop: the Open panel and the export-folder panel.
  class Panels {
  public:
    virtual ~Panels() = default;
    // The Office files the person chose, in the panel's order; empty when cancelled.
    virtual std::vector<Path> chooseOfficeFiles() = 0;
    // A folder, starting in `startIn`, with the button "Export Here" and `message`; none when
    // cancelled.
    virtual std::optional<Path> chooseFolder(const Path& startIn, const std::string& message) = 0;
    // Where to save a file, proposing `name`, showing `message`; none when cancelled.
    virtual std::optional<Path> chooseSaveLocation(const std::string& name, const std::string& message) = 0;
    // One Office file, with the button `prompt` and `message`; none when cancelled.
    virtual std::optional<Path> chooseReturnedFile(const std::string& prompt, const std::string& message) {
      (void)prompt;
      (void)message;
      return std::nullopt;
    }
  };
  // The desktop clipboard, plain text only.
  class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual void setText(const std::string& text) = 0;
  };
  // Where files that are not Office documents go: the review window.
  class Router {
  public:
    virtual ~Router() = default;
    virtual void openInReview(const std::vector<Path>& files) = 0;
    // The engine configuration of the profile chosen in the review window; none gives the
    // standard profile's.
    virtual std::optional<detect::EngineConfiguration> reviewConfiguration() const { return std::nullopt; }
  };

  explicit ReziModel(QObject* parent = nullptr);
  ~ReziModel() override;

  // --- collaborators (set by the app; tests give their own) ---
  void setRouter(Router* router) { router_ = router; }
  void setPanels(Panels* panels) { panels_ = panels; }
  void setAnnouncer(Announcer* announcer) { announcer_ = announcer; }
  // Settings held fixed, for tests. Without them every read takes the user's settings file and the
  // organisation's settings afresh, so a change made while the app runs counts from the next use.
  void setSettings(std::shared_ptr<const platform::Settings> settings) { settings_ = std::move(settings); }
  // Steps on a replaced manager are removed from it.
  void setUndoManager(platform::UndoRegistry* undo);
  platform::UndoRegistry* undoManager() const noexcept { return undoManager_; }
  // How outputs are verified; the real helper unless a test names another or a deadline.
  void setVerifierOptions(VerifierClient::Options options) { verifierOptions_ = std::move(options); }
  const VerifierClient::Options& verifierOptions() const noexcept { return verifierOptions_; }

  // --- the file list ---
  static const std::vector<std::string>& officeTypes();
  // Judged by the name alone: the lower-cased extension's type is one of the Office types.
  static bool isOfficeDocument(const Path& url);

  const std::vector<Item>& items() const noexcept { return items_; }
  const Item* item(const Id& id) const noexcept;
  std::optional<Id> selection() const noexcept { return selection_; }
  void setSelection(std::optional<Id> id);
  const Item* selectedItem() const noexcept;
  Mode mode() const noexcept { return mode_; }
  void setMode(Mode mode);
  const std::optional<std::string>& dropNotice() const noexcept { return dropNotice_; }
  void clearDropNotice();
  const std::set<Id>& previewing() const noexcept { return previewing_; }
  bool hasPreparedFiles() const noexcept;

  // A drop on the window: Office files are added, others go to the review window.
  void add(const std::vector<Path>& urls);
  // Adds Office files one after another, each inspected off the main thread; `done` runs on the
  // main thread once the last one is stored.
  void addFiles(const std::vector<Path>& urls, std::function<void()> done = {});
  void chooseFiles();
  void remove(Id id);
  void refreshImpact(const Id& id);

  // --- answers ---
  // Replaces a file's answers as one undo step named `actionName`.
  void setChoices(const Id& id, const duzadezi::CleanChoices& choices, const std::string& actionName = "Change Choice");

  // --- projects and mappings ---
  // Every store operation (keyring, sealing, files) runs off the main thread, one at a time in
  // the order asked; `done` runs on the main thread once its result is shown.
  void setStore(duzadezi::MappingStore store) { store_ = std::move(store); }
  const duzadezi::MappingStore& store() const noexcept { return store_; }
  const std::optional<std::string>& project() const noexcept { return project_; }
  const duzadezi::Mapping& mapping() const noexcept { return mapping_; }
  int mappingVersion() const noexcept { return mappingVersion_; }
  const std::vector<std::string>& projects() const noexcept { return projects_; }
  const std::optional<std::string>& projectProblem() const noexcept { return projectProblem_; }
  const std::optional<kit::DeletionReceipt>& deletionReceipt() const noexcept { return deletionReceipt_; }
  void dismissDeletionReceipt();
  const std::set<std::string>& dismissedSuggestions() const noexcept { return dismissedSuggestions_; }
  bool isStoreBusy() const noexcept { return storeBusy_; }

  struct SuggestedValue {
    std::string type;
    std::string text;
  };
  void refreshProjects(std::function<void()> done = {});
  void openProject(const std::string& name, std::function<void()> done = {});
  void addValue(const std::string& type, const std::vector<std::string>& spellings, std::function<void()> done = {});
  void addSuggestion(const SuggestedValue& value, std::function<void()> done = {});
  void addSuggestions(const std::vector<SuggestedValue>& values, std::function<void()> done = {});
  std::vector<kit::NameLinking::Suggestion> nameLinkSuggestions() const;
  void acceptSuggestion(const kit::NameLinking::Suggestion& suggestion, std::function<void()> done = {});
  void dismissSuggestion(const kit::NameLinking::Suggestion& suggestion);
  void commitMapping(const duzadezi::Mapping& mapping, const std::string& project, const std::string& actionName,
                     std::function<void()> done = {});
  void reloadProject(const std::string& name, std::function<void()> done = {});
  // The project as just saved by someone else (a PDF export's placeholders): shown at once when
  // it is the open project, with the previews and value steps made for the old mapping dropped,
  // so a value step queued meanwhile builds on it instead of writing the old mapping back.
  void takeSavedMapping(const std::string& name, const duzadezi::Mapping& mapping);
  // Runs `change` (someone else's load, change and save of a project, such as a PDF export's
  // placeholders) as one step of this model's saves of projects: after every save asked for before
  // it and before any asked for after it, so neither writes over the other. Returns once it has
  // run: on the model's thread it waits in a local event loop, from another thread it blocks. What
  // `change` throws is thrown here; a model gone before the step ran throws.
  void withinStoreQueue(const std::function<void()>& change);
  void exportMapping(const std::string& passphrase, std::function<void()> done = {});
  // Whether the organisation forbids exporting a project's mapping, read afresh each time: a ban
  // set or lifted while the app runs counts from the next look.
  bool mappingExportForbidden() const;
  void importMapping(const Path& file, const std::string& passphrase, std::function<void()> done = {});
  void forgetProject(std::function<void()> done = {});

  // --- texts, previews and restoring ---
  void setClipboard(Clipboard* clipboard) { clipboard_ = clipboard; }
  const std::map<Id, std::string>& texts() const noexcept { return texts_; }
  const std::map<Id, std::string>& textProblems() const noexcept { return textProblems_; }
  // Reads a file's visible text off the main thread (once; later calls keep what is there).
  void readText(const Id& id, std::function<void()> done = {});
  // Reads the text and looks for values worth pseudonymising, once per file, one file at a time;
  // a second call for the file being read joins that reading.
  void suggestValues(const Id& id, std::function<void()> done = {});
  // The suggestions to show: those of the last reading that the open project does not hold yet.
  std::vector<duzadezi::Suggestions::Suggestion> suggestions(const Id& id) const;
  std::int64_t notReadByTextModel(const Id& id) const;
  // The text model that took part in each file's suggestions.
  const std::map<Id, detect::TextModel::Record>& suggestedWith() const noexcept { return suggestedWith_; }
  struct CachedPreview {
    int version = 0;
    duzadezi::Mapping::Preview preview;
  };
  // The file's text with the open project's values replaced, built for the current mapping.
  std::optional<duzadezi::Mapping::Preview> preview(const Id& id);
  const std::string& restoreInput() const noexcept { return restoreInput_; }
  void setRestoreInput(std::string text);
  const std::optional<duzadezi::Restorer::Result>& restoreResult() const noexcept { return restoreResult_; }
  int restoreRevision() const noexcept { return restoreRevision_; }
  void restorePastedText();
  // Copies the pseudonymised text of a file, refused when a real value is still in it.
  void copyText(const Id& id, std::function<void()> done = {});
  const std::optional<Id>& copiedText() const noexcept { return copiedText_; }
  // "Restore a File…": asks for the returned file and the export folder, then restores it. Does
  // nothing with no project open or while a restore runs.
  void restoreFile(std::function<void()> done = {});
  // Puts the real values back into a returned file, written into the export folder (asked for
  // when none is given); the same gate.
  void restoreFile(const Path& file, std::optional<Path> folder, std::function<void()> done = {});
  const std::optional<duzadezi::Export::RestoreOutcome>& restoreFileOutcome() const noexcept {
    return restoreFileOutcome_;
  }
  const std::optional<std::string>& restoreFileError() const noexcept { return restoreFileError_; }
  bool restoringFile() const noexcept { return restoringFile_; }

  // --- runs ---
  const std::optional<Path>& exportFolder() const noexcept { return exportFolder_; }
  const std::map<Id, duzadezi::Export::PseudonymOutcome>& pseudonymOutcomes() const noexcept {
    return pseudonymOutcomes_;
  }
  bool isStoppable(const Id& id) const { return stops_.count(id) != 0; }
  std::optional<Path> chooseExportFolder(const Path& near);
  // `done` runs on the main thread when the run has ended, however it ended.
  void cleanAndVerify(const Id& id, bool keepAnyway, std::optional<Path> folder, std::function<void()> done = {});
  void pseudonymizeAndVerify(const Id& id, bool keepAnyway, std::optional<Path> folder,
                             std::function<void()> done = {});
  void stop(const Id& id);
  bool canRun(std::optional<Id> id, Mode mode) const;
  void runSelected(std::function<void()> done = {});

  // --- Clean All ---
  struct Candidates {
    std::vector<Item> ready;
    std::vector<Item> undecided;
  };
  Candidates cleanAllCandidates() const;
  bool hasSeveralCleanable() const;
  void requestCleanAll();
  void cleanAll(std::function<void()> done = {});
  void showFirstUndecided();
  void stopCleanAll();
  const std::optional<CleanAllProgress>& cleanAllProgress() const noexcept { return cleanAllProgress_; }
  const std::optional<CleanAllSummary>& cleanAllSummary() const noexcept { return cleanAllSummary_; }
  void dismissCleanAllSummary();
  bool isAskingAboutUndecided() const noexcept { return isAskingAboutUndecided_; }
  void setAskingAboutUndecided(bool asking);

  // The one sentence shown for any failure of the Office engine, the mapping store or the files.
  static std::string message(const std::exception_ptr& error);
  template <typename E>
  static std::string message(const E& error) {
    return message(std::make_exception_ptr(error));
  }

signals:
  void itemsChanged();
  void selectionChanged();
  void modeChanged();
  void dropNoticeChanged();
  void exportFolderChanged();
  void projectChanged();
  void pseudonymOutcomesChanged();
  void stopsChanged();
  void cleanAllChanged();
  void previewingChanged();
  void projectsChanged();
  void textsChanged();
  void restoreChanged();

private:
  struct RunResult;
  struct ReadingTask {
    Id id;
    std::stop_source stop;
    std::vector<std::function<void()>> waiters;  // called when it ends, however it ends
  };
  // The chosen review profile's engine configuration, or the standard one.
  detect::EngineConfiguration activeConfiguration() const;
  static void releaseThreadState() noexcept;
  Item* find(const Id& id) noexcept;
  duzadezi::CleanChoices startingChoices() const;
  void inspectNext(std::shared_ptr<std::vector<Path>> queue, std::shared_ptr<std::function<void()>> done);
  // Runs `body` off the main thread; back on it, the file stops working and takes a stop or a
  // failure itself, or `succeeded` takes the file and the result. `done` runs last, whatever happened.
  // The export folder inside `folder`, or inside one the user chooses near the file, which is
  // remembered as the export folder; none when the user chose none.
  std::optional<Path> exportOutput(const Item& item, std::optional<Path> folder);
  void runExport(const Id& id, std::function<RunResult(std::stop_token)> body,
                 std::function<void(Item&, RunResult&)> succeeded, std::function<void()> done);
  void announce(const std::string& text);
  void dropChoiceUndo(const Id& id);
  void cleanAllStep(std::shared_ptr<struct CleanAllRun> run);
  // Calls `f` on the main thread later, unless the model is gone by then.
  void onMain(std::function<void()> f);
  // Runs `work` on the pool, then `then` on the main thread with what it threw (if anything).
  void offMain(std::function<void()> work, std::function<void(std::exception_ptr)> then);
  // Store steps run one after another; each calls its `next` on the main thread when done.
  void queueStoreStep(std::function<void(std::function<void()> next)> step);
  void runNextStoreStep();
  void assignMapping(duzadezi::Mapping mapping);
  void addPairs(std::vector<std::pair<std::string, std::vector<std::string>>> pairs, const std::string& actionName,
                std::function<void()> done);
  void commitStep(duzadezi::Mapping mapping, std::string project, std::string actionName, bool registered,
                  std::function<void()> next);
  void setProjectProblem(std::optional<std::string> problem);

  std::vector<Item> items_;
  std::optional<Id> selection_;
  Mode mode_ = Mode::inspect;
  std::optional<Path> exportFolder_;
  std::optional<std::string> dropNotice_;
  std::set<Id> previewing_;
  std::optional<std::string> project_;
  duzadezi::Mapping mapping_;
  int mappingVersion_ = 0;
  std::map<Id, duzadezi::Export::PseudonymOutcome> pseudonymOutcomes_;
  std::map<Id, std::shared_ptr<std::stop_source>> stops_;
  std::map<Id, std::shared_ptr<int>> choiceUndo_;
  std::shared_ptr<int> mappingUndo_ = std::make_shared<int>(0);
  duzadezi::MappingStore store_ = duzadezi::MappingStore::standard();
  std::vector<std::string> projects_;
  std::optional<std::string> projectProblem_;
  std::optional<kit::DeletionReceipt> deletionReceipt_;
  std::set<std::string> dismissedSuggestions_;
  std::vector<std::function<void(std::function<void()>)>> storeSteps_;
  bool storeBusy_ = false;
  std::map<Id, std::string> texts_;
  std::map<Id, std::string> textProblems_;
  std::map<Id, CachedPreview> previews_;
  std::map<Id, std::vector<duzadezi::Suggestions::Suggestion>> found_;
  std::map<Id, std::int64_t> notReadByTextModel_;
  std::map<Id, detect::TextModel::Record> suggestedWith_;
  // The one reading in progress; starting one for another file stops it.
  std::shared_ptr<ReadingTask> reading_;
  std::string restoreInput_;
  std::optional<duzadezi::Restorer::Result> restoreResult_;
  int restoreRevision_ = 0;
  std::optional<Id> copiedText_;
  std::optional<duzadezi::Export::RestoreOutcome> restoreFileOutcome_;
  std::optional<std::string> restoreFileError_;
  bool restoringFile_ = false;
  Clipboard* clipboard_ = nullptr;
  std::optional<CleanAllProgress> cleanAllProgress_;
  std::optional<CleanAllSummary> cleanAllSummary_;
  bool isAskingAboutUndecided_ = false;

  Router* router_ = nullptr;
  Panels* panels_ = nullptr;
  Announcer* announcer_ = nullptr;
  platform::UndoRegistry* undoManager_ = nullptr;
  std::shared_ptr<const platform::Settings> settings_;
  VerifierClient::Options verifierOptions_;
  // Shared with background work so that late results can see the model has gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace calverin::app
