/*
 * Keeps the list of Office files with their answers, selection and results, and runs inspection,
 * cleaning and pseudonymisation on a thread pool. The item list and the side tables belong to the
 * main thread: a pool task works on copies and posts its result back, where the item is looked up
 * again by id because it may have been removed. Inspection takes one file after the other from a
 * queue. Both kinds of export go through runExport, which registers a stop source and handles
 * result, failure and stop alike. Cleaning all files is a chain of single runs, each started by
 * the completion of the one before.
 */
#include "Office/Model/ReziModel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QMimeDatabase>
#include <QString>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

#include <openssl/crypto.h>

#include "calverin/platform/Executor.h"
#include "Common/Model/Plural.h"
#include "duzadezi/Clean.h"
#include "duzadezi/Detect.h"
#include "duzadezi/Export.h"
#include "duzadezi/Model/OfficeMimeTypes.h"
#include "duzadezi/Package/OfficePackage.h"

namespace calverin::app {

namespace {

using duzadezi::CleanChoices;
using duzadezi::DocumentFormat;
using duzadezi::Export;

// Doubles as the translation key: announce looks it up in the string table.
constexpr const char* stoppedAnnouncement = "Export stopped. Nothing was written.";

// Device and inode name the file itself, so a symbolic or hard link counts as the same file under
// another path. A path that cannot be reached has no identity.
std::optional<std::pair<std::uint64_t, std::uint64_t>> identityOf(const std::filesystem::path& url) {
  struct stat info {};
  if (::stat(url.c_str(), &info) != 0) return std::nullopt;
  return std::make_pair(static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino));
}

// False as well while there is no inventory, so callers test for the inventory separately.
bool isIWork(const ReziModel::Item& item) { return item.inventory && item.inventory->format == DocumentFormat::iwork; }

}  // namespace

void ReziModel::releaseThreadState() noexcept {
  // OpenSSL frees a thread's own state only when the thread ends, and pool threads outlive
  // OpenSSL's clean-up at exit; each background task of the model gives it back itself.
  OPENSSL_thread_stop();
}

// What came back from a run's body: a result, a failure, or a stop.
struct ReziModel::RunResult {
  // Filled by a cleaning run; a pseudonymisation run fills the list below instead.
  std::optional<Export::Outcome> outcome;
  std::vector<Export::PseudonymOutcome> pseudonymOutcomes;
  // Carries an exception from the pool thread to the main thread, where it becomes the item's
  // message.
  std::exception_ptr failure;
  bool stopped = false;
};

// The state of one clean-all run, shared by the callbacks of its steps. `ready` is a snapshot
// taken at the start: files added later do not join, and the steps use its ids to look up the
// current items.
struct CleanAllRun {
  std::vector<ReziModel::Item> ready;
  int undecided = 0;
  std::filesystem::path folder;
  std::size_t next = 0;
  int started = 0;
  std::function<void()> done;
};

// These words must stay distinct, because modeFromRaw finds a mode by comparing against them.
std::string_view ReziModel::rawValue(Mode mode) noexcept {
  switch (mode) {
    case Mode::inspect:
      return "inspect";
    case Mode::clean:
      return "clean";
    case Mode::pseudonymize:
      return "pseudonymize";
    case Mode::restore:
      return "restore";
  }
  return "inspect";
}

std::optional<ReziModel::Mode> ReziModel::modeFromRaw(std::string_view raw) noexcept {
  for (Mode mode : {Mode::inspect, Mode::clean, Mode::pseudonymize, Mode::restore})
    if (rawValue(mode) == raw) return mode;
  return std::nullopt;
}

std::string ReziModel::title(Mode mode) {
  const char* english = "Inspect";
  switch (mode) {
    case Mode::inspect:
      english = "Inspect";
      break;
    case Mode::clean:
      english = "Clean";
      break;
    case Mode::pseudonymize:
      english = "Pseudonymise";
      break;
    case Mode::restore:
      english = "Restore";
      break;
  }
  return QCoreApplication::translate("ReziModel", english, "A mode of the Office window").toStdString();
}

// Empty also when there is no inventory yet, so an empty answer alone does not mean the file can
// run; callers check the inventory too.
std::vector<duzadezi::Choice> ReziModel::Item::openQuestions() const {
  std::vector<duzadezi::Choice> open;
  if (!inventory) return open;
  for (duzadezi::Choice choice : inventory->required)
    if (!choices.answers(choice)) open.push_back(choice);
  return open;
}

ReziModel::ReziModel(QObject* parent) : QObject(parent) {
  // The engine reads a document's visible text through the verifier's reader.
  Export::visibleContentReader() = duzadezi::Verifier::exportVisibleContentReader();
}

// Asks running exports to stop but does not wait for them. Their replies arrive later, find the
// guarded pointer null and do nothing.
ReziModel::~ReziModel() {
  for (auto& [id, stop] : stops_) stop->request_stop();
}

// Always queued, even from the main thread, so `f` runs after the caller has returned and not
// inside it.
void ReziModel::onMain(std::function<void()> f) {
  QPointer<ReziModel> self(this);
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [self, f = std::move(f)] {
        // The model may have been destroyed while the call sat in the queue.
        if (self) f();
      },
      Qt::QueuedConnection);
}

// Built once, on first use. A type the system's MIME database does not know is dropped, and the
// others are kept under the name the database gives them.
const std::vector<std::string>& ReziModel::officeTypes() {
  static const std::vector<std::string> types = [] {
    std::vector<std::string> known;
    const QMimeDatabase database;
    for (const std::string_view name : duzadezi::officeMimeTypes) {
      const QMimeType type =
          database.mimeTypeForName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
      if (type.isValid()) known.push_back(type.name().toStdString());
    }
    return known;
  }();
  return types;
}

bool ReziModel::isOfficeDocument(const Path& url) {
  // The extension comes with its dot, which mid(1) removes: ".DOCX" becomes "docx". A name without
  // an extension gives an empty string and is refused.
  const QString extension = QString::fromStdString(url.extension().string()).mid(1).toLower();
  if (extension.isEmpty()) return false;
  const QMimeDatabase database;
  // Only the name is consulted: the file is never opened.
  const QMimeType type = database.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
  // An unknown extension yields the default type for arbitrary data, which says nothing about the
  // file.
  if (!type.isValid() || type.isDefault()) return false;
  for (const std::string& office : officeTypes())
    if (type.inherits(QString::fromStdString(office))) return true;
  return false;
}

// The pointer leads into the item list and does not survive adding or removing an item, so
// callbacks look the item up again by id.
ReziModel::Item* ReziModel::find(const Id& id) noexcept {
  for (Item& item : items_)
    if (item.id == id) return &item;
  return nullptr;
}

// The cast only shares the search with the const side; find changes nothing and the result is
// const again.
const ReziModel::Item* ReziModel::item(const Id& id) const noexcept { return const_cast<ReziModel*>(this)->find(id); }

void ReziModel::setSelection(std::optional<Id> id) {
  if (selection_ == id) return;
  selection_ = id;
  emit selectionChanged();
}

const ReziModel::Item* ReziModel::selectedItem() const noexcept { return selection_ ? item(*selection_) : nullptr; }

void ReziModel::setMode(Mode mode) {
  if (mode_ == mode) return;
  mode_ = mode;
  emit modeChanged();
}

void ReziModel::clearDropNotice() {
  if (!dropNotice_) return;
  dropNotice_.reset();
  emit dropNoticeChanged();
}

// A file counts from the end of its inspection until it has a cleaning outcome; a pseudonymised
// copy does not end that.
bool ReziModel::hasPreparedFiles() const noexcept {
  return std::any_of(items_.begin(), items_.end(),
                     [](const Item& i) { return i.inventory && !i.problem && !i.outcome; });
}

// An absent setting or any word other than "colleague" gives the choices for the other side.
CleanChoices ReziModel::startingChoices() const {
  const auto settings = settings_ ? settings_ : platform::Settings::loadDefault();
  const auto preset = settings ? settings->string("startingPreset") : std::nullopt;
  if (preset && *preset == "colleague") return CleanChoices::sendingToAColleague(std::nullopt);
  return CleanChoices::sendingToTheOtherSide(std::nullopt);
}

// Splits the dropped files in two: Office documents are queued for inspection here, and the others
// go to the review window if there is a router. The notice says what became of the others.
void ReziModel::add(const std::vector<Path>& urls) {
  std::vector<Path> office;
  std::vector<Path> others;
  for (const Path& url : urls) (isOfficeDocument(url) ? office : others).push_back(url);
  std::optional<std::string> notice;
  if (!others.empty()) {
    if (router_) {
      router_->openInReview(others);
      if (others.size() == 1)
        notice = QCoreApplication::translate("ReziModel",
                                             "“%1” went to the review window, which reads PDFs, scans and images.")
                     .arg(QString::fromStdString(others.front().filename().string()))
                     .toStdString();
      else
        notice = Plural::format(QCoreApplication::translate(
                                    "ReziModel",
                                    "{0, plural, one {# file went to the review window} other {# files went "
                                    "to the review window}}, which reads PDFs, scans and images."),
                                {static_cast<long long>(others.size())})
                     .toStdString();
    } else {
      notice = QCoreApplication::translate("ReziModel", "Only Word, Excel and LibreOffice files can be added here.")
                   .toStdString();
    }
  }
  // The notice needs a window with files in it, now or in a moment. Dropping nothing but PDFs on
  // an empty list routes them and shows nothing here.
  const bool show = notice && (!items_.empty() || !office.empty());
  const auto next = show ? notice : std::nullopt;
  // A drop without a notice also lands here, with an empty value, and so clears the notice of an
  // earlier drop.
  if (next != dropNotice_) {
    dropNotice_ = next;
    emit dropNoticeChanged();
  }
  if (!office.empty()) onMain([this, office] { addFiles(office); });
}

void ReziModel::chooseFiles() {
  if (!panels_) return;
  const auto chosen = panels_->chooseOfficeFiles();
  if (!chosen.empty()) onMain([this, chosen] { addFiles(chosen); });
}

// Queue and callback go into shared pointers because they travel between threads from one file to
// the next. `done` runs after the last file, or before this call returns if there is nothing new
// to inspect.
void ReziModel::addFiles(const std::vector<Path>& urls, std::function<void()> done) {
  inspectNext(std::make_shared<std::vector<Path>>(urls), std::make_shared<std::function<void()>>(std::move(done)));
}

// Takes files until one needs inspecting, posts that one and returns; the reply calls this method
// again for the rest. So one queue has at most one inspection under way.
void ReziModel::inspectNext(std::shared_ptr<std::vector<Path>> queue, std::shared_ptr<std::function<void()>> done) {
  // Duplicates are judged when the item is appended, by the file on disk where it can be reached.
  while (!queue->empty()) {
    const Path url = queue->front();
    queue->erase(queue->begin());
    const auto identity = identityOf(url);
    const bool duplicate = std::any_of(items_.begin(), items_.end(), [&](const Item& i) {
      // The path decides only when one of the two files has no identity. With both known, a link
      // and its target are duplicates although their paths differ.
      return identity && i.identity ? *identity == *i.identity : i.url == url;
    });
    if (duplicate) continue;
    Item item;
    item.id = Id::random();
    item.url = url;
    item.identity = identity;
    item.choices = startingChoices();
    item.working = true;
    // Copied before the item is moved into the list, because the task below needs the id.
    const Id id = item.id;
    items_.push_back(std::move(item));
    emit itemsChanged();
    // The first file added to a window without a selection is selected; later ones leave the
    // selection alone.
    if (!selection_) setSelection(id);
    QPointer<ReziModel> self(this);
    platform::ThreadPool::shared().post([self, id, url, queue, done, this] {
      std::optional<duzadezi::Inventory> inventory;
      std::exception_ptr failure;
      try {
        inventory = duzadezi::Inspector::inspect(url);
      } catch (...) {
        failure = std::current_exception();
      }
      releaseThreadState();
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, id, inventory = std::move(inventory), failure, queue, done, this]() mutable {
            // The guard must be tested before anything touches `this`, which may be gone by now.
            if (!self) return;
            // A file removed during its inspection is not found. Its result is dropped, and the
            // queue still goes on.
            if (Item* found = find(id)) {
              found->working = false;
              if (inventory)
                found->inventory = std::move(inventory);
              else
                found->problem = message(failure);
              emit itemsChanged();
            }
            inspectNext(queue, done);
          },
          Qt::QueuedConnection);
    });
    return;
  }
  if (*done) (*done)();
}

// By value: callers may pass the id of an item that this call moves.
void ReziModel::remove(Id id) {
  const auto before = items_.size();
  std::erase_if(items_, [&](const Item& i) { return i.id == id; });
  // An unknown id leaves without any signal.
  if (items_.size() == before) return;
  // Results and texts are kept in tables beside the items, keyed by id, so each has to be cleared
  // here or it would outlive its file.
  pseudonymOutcomes_.erase(id);
  previewing_.erase(id);
  texts_.erase(id);
  textProblems_.erase(id);
  previews_.erase(id);
  found_.erase(id);
  notReadByTextModel_.erase(id);
  suggestedWith_.erase(id);
  dropChoiceUndo(id);
  emit itemsChanged();
  emit pseudonymOutcomesChanged();
  // When the selected file goes, the first remaining one takes its place, or nothing if the list
  // is empty.
  if (selection_ == id) setSelection(items_.empty() ? std::nullopt : std::optional<Id>(items_.front().id));
}

// Works out, without writing a file, which formulas the current answers would convert. The set of
// ids being previewed keeps one computation per file; a second call meanwhile returns at once, and
// the comparison at the end catches what it would have missed.
void ReziModel::refreshImpact(const Id& id) {
  if (!previewing_.insert(id).second) return;
  emit previewingChanged();
  const Item* current = item(id);
  // With open questions the cleaning is not yet determined, and iWork files are inspect-only, so
  // the entry made above is taken back.
  if (!current || !current->openQuestions().empty() || !current->inventory || isIWork(*current)) {
    previewing_.erase(id);
    emit previewingChanged();
    return;
  }
  // The task gets its own copies, since the item may change or vanish while it runs.
  const Path url = current->url;
  const CleanChoices choices = current->choices;
  const duzadezi::Inventory inventory = *current->inventory;
  QPointer<ReziModel> self(this);
  platform::ThreadPool::shared().post([self, id, url, choices, inventory, this] {
    // Stays empty if reading or cleaning throws; the item then shows no impact and no error.
    std::optional<std::vector<std::string>> impact;
    try {
      const auto bytes = Export::readFile(url);
      const auto package = duzadezi::OfficePackage::read(bytes, Export::standardLimits());
      impact = duzadezi::Cleaner::clean(package, choices, inventory).convertedFormulas;
    } catch (...) {}
    releaseThreadState();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, id, choices, impact, this] {
          if (!self) return;
          Item* found = find(id);
          // Has to come before the repeated call below, which would otherwise find the id still
          // present and return at once.
          previewing_.erase(id);
          // A result counts only for the answers it was computed from. If they went from A to B
          // meanwhile, the result for A is dropped and the work starts again with B.
          if (found && found->choices == choices) {
            found->impact = impact;
            emit itemsChanged();
          } else if (found) {
            // The answers changed meanwhile: compute again for the new ones.
            emit previewingChanged();
            refreshImpact(id);
            return;
          }
          emit previewingChanged();
        },
        Qt::QueuedConnection);
  });
}

// The one place here where a file's answers change after it was added. Equal answers leave without
// a signal or an undo step.
void ReziModel::setChoices(const Id& id, const CleanChoices& choices, const std::string& actionName) {
  Item* found = find(id);
  if (!found || found->choices == choices) return;
  const CleanChoices previous = found->choices;
  found->choices = choices;
  // The old impact was computed from the previous answers.
  found->impact.reset();
  emit itemsChanged();
  if (undoManager_) {
    auto& target = choiceUndo_[id];
    // The number is never read; its address names this file's undo steps, so they can be removed
    // without touching those of other files.
    if (!target) target = std::make_shared<int>(0);
    QPointer<ReziModel> self(this);
    // Undoing goes through setChoices again, which registers the opposite change in turn; that is
    // what makes redo possible.
    undoManager_->registerUndo(target.get(), [self, id, previous, actionName] {
      if (self) self->setChoices(id, previous, actionName);
    });
    undoManager_->setActionName(
        QCoreApplication::translate("ReziModel", actionName.c_str(), "Undo action name").toStdString());
  }
}

// Must be called while the old manager still exists, because its steps are removed through it. The
// tokens stay and serve the new manager.
void ReziModel::setUndoManager(platform::UndoRegistry* undo) {
  if (undo == undoManager_) return;
  // The old manager keeps no step of this model: they would act on a window that is gone.
  if (undoManager_) {
    undoManager_->removeAllActions(mappingUndo_.get());
    for (const auto& [id, target] : choiceUndo_) undoManager_->removeAllActions(target.get());
  }
  undoManager_ = undo;
}

void ReziModel::dropChoiceUndo(const Id& id) {
  const auto found = choiceUndo_.find(id);
  if (found == choiceUndo_.end()) return;
  // The steps are found by the token's address, so they go first and the token is released after.
  if (undoManager_) undoManager_->removeAllActions(found->second.get());
  choiceUndo_.erase(found);
}

void ReziModel::announce(const std::string& text) {
  if (announcer_) announcer_->announce(QCoreApplication::translate("ReziModel", text.c_str()));
}

// Opens in the folder used last, or beside the file when there is none yet. No panel, or a
// cancelled one, gives nothing, and the callers then start no run.
std::optional<ReziModel::Path> ReziModel::chooseExportFolder(const Path& near) {
  if (!panels_) return std::nullopt;
  // The panel says what the run in front writes: a pseudonymised or a restored copy is no
  // cleaned file.
  const char* text =
      mode_ == Mode::pseudonymize
          ? "Pseudonymised files go into a “%1” folder inside the folder you choose. Originals are never changed."
      : mode_ == Mode::restore
          ? "Restored files go into a “%1” folder inside the folder you choose. The returned file is never changed."
          : "Cleaned files go into a “%1” folder inside the folder you choose. Originals are never changed.";
  const std::string message =
      QCoreApplication::translate("ReziModel", text).arg(QString::fromUtf8(Export::defaultFolderName)).toStdString();
  return panels_->chooseFolder(exportFolder_ ? *exportFolder_ : near.parent_path(), message);
}

// A folder passed in skips the panel, which is how clean-all asks once for many files. The folder
// itself is remembered and the subfolder is appended on return, so repeated exports do not nest
// subfolders.
std::optional<ReziModel::Path> ReziModel::exportOutput(const Item& item, std::optional<Path> folder) {
  if (!folder) folder = chooseExportFolder(item.url);
  if (!folder) return std::nullopt;
  if (exportFolder_ != folder) {
    exportFolder_ = folder;
    emit exportFolderChanged();
  }
  return *folder / Export::defaultFolderName;
}

// Runs `body` on the pool and the rest on the main thread. The caller has already marked the item
// as working; this clears it again for a result, a failure and a stop alike. `succeeded` is called
// for a result alone, so an earlier outcome survives a failed or stopped run.
void ReziModel::runExport(const Id& id, std::function<RunResult(std::stop_token)> body,
                          std::function<void(Item&, RunResult&)> succeeded, std::function<void()> done) {
  auto finish = [this, id, succeeded = std::move(succeeded), done = std::move(done)](RunResult result) {
    // If the file was removed meanwhile the result is dropped, but `done` still runs, or a
    // clean-all chain would end here without its summary.
    if (Item* item = find(id)) {
      item->working = false;
      if (result.stopped) {
        announce(stoppedAnnouncement);
      } else if (result.failure) {
        item->exportError = message(result.failure);
      } else {
        succeeded(*item, result);
      }
      emit itemsChanged();
    }
    if (done) done();
  };
  auto stop = std::make_shared<std::stop_source>();
  stops_[id] = stop;
  emit stopsChanged();
  QPointer<ReziModel> self(this);
  platform::ThreadPool::shared().post([self, id, stop, body = std::move(body), finish = std::move(finish), this] {
    RunResult result;
    try {
      result = body(stop->get_token());
    } catch (...) {
      result.failure = std::current_exception();
    }
    // Whatever a cancelled run ended with, it counts as a stop.
    if (stop->stop_requested() && (result.failure || result.stopped)) {
      result = RunResult{};
      result.stopped = true;
    }
    releaseThreadState();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, id, stop, result = std::move(result), finish, this]() mutable {
          if (!self) return;
          // The stop source is compared as well as the id, so the reply of one run cannot remove
          // the entry of another run for the same file.
          if (const auto found = stops_.find(id); found != stops_.end() && found->second == stop) {
            stops_.erase(found);
            emit stopsChanged();
          }
          finish(std::move(result));
        },
        Qt::QueuedConnection);
  });
}

// Only a request: the entry stays until the run reports back, and repeating the call does no harm.
void ReziModel::stop(const Id& id) {
  if (const auto found = stops_.find(id); found != stops_.end()) found->second->request_stop();
}

// Picks the output folder, marks the file as working and hands the cleaning to runExport. A
// missing file or a cancelled panel still calls `done`, so a chain waiting on it goes on.
void ReziModel::cleanAndVerify(const Id& id, bool keepAnyway, std::optional<Path> folder, std::function<void()> done) {
  auto finishNow = [&] {
    if (done) done();
  };
  Item* found = find(id);
  if (!found) return finishNow();
  const std::optional<Path> outputFolder = exportOutput(*found, std::move(folder));
  if (!outputFolder) return finishNow();
  const Path output = *outputFolder;
  // The run works on this copy, so it keeps the answers it started with.
  const CleanChoices choices = found->choices;
  const Path url = found->url;
  found->working = true;
  // The error of the last attempt goes before the new one starts, or a successful run would still
  // show it.
  found->exportError.reset();
  emit itemsChanged();
  const VerifierClient::Options options = verifierOptions_;
  runExport(
      id,
      [url, output, choices, keepAnyway, options](std::stop_token stop) {
        // The same stop token reaches the export and the verifier, so a stop takes effect during
        // verification too.
        Export::Verify verify = [stop, options](const Path& pending, const Export::Bytes& source,
                                                const CleanChoices& applied) {
          return VerifierClient::verifyClean(pending, source, applied, stop, options);
        };
        RunResult result;
        result.outcome = Export::clean(url, output, choices, std::nullopt, keepAnyway, false, verify, stop);
        return result;
      },
      [this, id](Item& item, RunResult& result) {
        item.outcome = std::move(result.outcome);
        // The outcome belongs to the answers it was made with, so the steps that would change them
        // are removed.
        dropChoiceUndo(id);
      },
      std::move(done));
}

// Same course as cleanAndVerify, but it also needs a project, a mapping with entities and no open
// questions. Mapping and project name are copied, so edits made during the run do not reach it.
void ReziModel::pseudonymizeAndVerify(const Id& id, bool keepAnyway, std::optional<Path> folder,
                                      std::function<void()> done) {
  auto finishNow = [&] {
    if (done) done();
  };
  Item* found = find(id);
  if (!found || !project_ || mapping_.entities.empty() || !found->openQuestions().empty()) return finishNow();
  const std::optional<Path> outputFolder = exportOutput(*found, std::move(folder));
  if (!outputFolder) return finishNow();
  const Path output = *outputFolder;
  found->working = true;
  found->exportError.reset();
  emit itemsChanged();
  const Path url = found->url;
  const CleanChoices choices = found->choices;
  const duzadezi::Mapping mapping = mapping_;
  const std::string project = *project_;
  const VerifierClient::Options options = verifierOptions_;
  // With the fuzzy tier on, the report names the text model that suggested the values: a reading
  // of this file still running is awaited for it (a stop ends the wait).
  struct ModelWait {
    std::mutex lock;
    std::condition_variable_any ended;
    bool done = false;
    std::optional<nlohmann::json> model;
  };
  auto wait = std::make_shared<ModelWait>();
  if (activeConfiguration().enabledTiers.contains(detect::DetectionTier::fuzzy)) {
    // Runs on the main thread, where the record of suggesting models may be read, and passes the
    // result over as a copy under the lock.
    auto take = [this, id, wait] {
      std::optional<nlohmann::json> model;
      if (const auto record = suggestedWith_.find(id); record != suggestedWith_.end())
        model = nlohmann::json::parse(record->second.toJSON());
      std::lock_guard guard(wait->lock);
      wait->model = std::move(model);
      wait->done = true;
      wait->ended.notify_all();
    };
    // If this very file is being read, the hand-over waits for the end of that reading; otherwise
    // whatever is recorded now is taken at once.
    if (reading_ && reading_->id == id)
      reading_->waiters.push_back(std::move(take));
    else
      take();
  } else {
    // No lock needed: the pool task that reads the flag has not been posted yet.
    wait->done = true;
  }
  runExport(
      id,
      [url, output, choices, mapping, project, keepAnyway, options, wait](std::stop_token stop) {
        RunResult result;
        std::optional<nlohmann::json> model;
        {
          std::unique_lock guard(wait->lock);
          // Returns when the model is handed over or when a stop is requested. The stop is
          // therefore tested separately below, before anything is exported.
          wait->ended.wait(guard, stop, [&] { return wait->done; });
          model = wait->model;
        }
        if (stop.stop_requested()) {
          result.stopped = true;
          return result;
        }
        Export::VerifyPseudonymized verify = [stop, options](const Path& pending, const duzadezi::Mapping& m,
                                                             const CleanChoices& applied) {
          return VerifierClient::verifyPseudonymized(pending, m, applied, stop, options);
        };
        result.pseudonymOutcomes = Export::pseudonymize({url}, output, mapping, choices, project, model, std::nullopt,
                                                        keepAnyway, verify, stop);
        return result;
      },
      [this, id](Item&, RunResult& result) {
        // One file went in, so the first outcome is the one for this file.
        if (!result.pseudonymOutcomes.empty()) {
          pseudonymOutcomes_.insert_or_assign(id, std::move(result.pseudonymOutcomes.front()));
          emit pseudonymOutcomesChanged();
        }
        // The mapping is now part of an exported file, so its undo steps are removed along with
        // those of the answers.
        if (undoManager_) undoManager_->removeAllActions(mappingUndo_.get());
        dropChoiceUndo(id);
      },
      std::move(done));
}

// The common conditions come first, then those of the mode. A withheld result counts as an outcome
// too and bars a second run here, while a failed export leaves no outcome and may be repeated.
bool ReziModel::canRun(std::optional<Id> id, Mode mode) const {
  if (!id) return false;
  const Item* found = item(*id);
  if (!found || found->problem || !found->inventory || isIWork(*found) || !found->openQuestions().empty() ||
      found->working)
    return false;
  switch (mode) {
    case Mode::clean:
      return !found->outcome;
    case Mode::pseudonymize:
      return project_ && !mapping_.entities.empty() && pseudonymOutcomes_.count(*id) == 0;
    case Mode::inspect:
    case Mode::restore:
      return false;
  }
  return false;
}

// canRun accepts two modes only, so whatever is not cleaning below is pseudonymisation. `done` is
// called even if nothing can run.
void ReziModel::runSelected(std::function<void()> done) {
  if (!canRun(selection_, mode_)) {
    if (done) done();
    return;
  }
  if (mode_ == Mode::clean)
    cleanAndVerify(*selection_, false, std::nullopt, std::move(done));
  else
    pseudonymizeAndVerify(*selection_, false, std::nullopt, std::move(done));
}

// Copies the items into two lists by whether questions are open. A file whose export failed has no
// outcome and is offered again.
ReziModel::Candidates ReziModel::cleanAllCandidates() const {
  Candidates candidates;
  for (const Item& i : items_) {
    if (!i.inventory || isIWork(i) || i.problem || i.outcome || i.working) continue;
    (i.openQuestions().empty() ? candidates.ready : candidates.undecided).push_back(i);
  }
  return candidates;
}

// Files already cleaned count too, so the answer does not change as the work proceeds.
bool ReziModel::hasSeveralCleanable() const {
  return std::count_if(items_.begin(), items_.end(), [](const Item& i) { return i.inventory && !isIWork(i); }) > 1;
}

void ReziModel::setAskingAboutUndecided(bool asking) {
  if (isAskingAboutUndecided_ == asking) return;
  isAskingAboutUndecided_ = asking;
  emit cleanAllChanged();
}

// With undecided files nothing starts yet: the question is raised, and the run waits for its
// answer. Otherwise the start is queued, so the folder panel does not open inside the caller.
void ReziModel::requestCleanAll() {
  if (cleanAllProgress_) return;
  const auto candidates = cleanAllCandidates();
  if (candidates.ready.empty() && candidates.undecided.empty()) return;
  if (!candidates.undecided.empty()) return setAskingAboutUndecided(true);
  onMain([this] { cleanAll(); });
}

// Undecided files are left out and only counted for the summary. The folder is asked for once and
// used for all files.
void ReziModel::cleanAll(std::function<void()> done) {
  auto finishNow = [&] {
    if (done) done();
  };
  auto candidates = cleanAllCandidates();
  if (cleanAllProgress_ || candidates.ready.empty()) return finishNow();
  // The panel starts in the remembered folder, else near the first ready file.
  const auto folder = chooseExportFolder(candidates.ready.front().url);
  if (!folder) return finishNow();
  setMode(Mode::clean);
  cleanAllSummary_.reset();
  // The presence of this value marks a run in progress and keeps a second one from starting.
  cleanAllProgress_ = CleanAllProgress{static_cast<int>(candidates.ready.size()), 0, false};
  emit cleanAllChanged();
  auto run = std::make_shared<CleanAllRun>();
  run->ready = std::move(candidates.ready);
  run->undecided = static_cast<int>(candidates.undecided.size());
  run->folder = *folder;
  run->done = std::move(done);
  cleanAllStep(run);
}

void ReziModel::cleanAllStep(std::shared_ptr<CleanAllRun> run) {
  // Tested between files, so stopping lets the current file finish.
  if (run->next < run->ready.size() && !cleanAllProgress_->stopping) {
    // The index moves on before the file runs, so in the callback it equals the number of finished
    // files: after the first of three it is 1.
    const Id id = run->ready[run->next++].id;
    ++run->started;
    // If the file was removed in the meantime the callback runs at once, within this call, and the
    // chain simply moves to the next one.
    cleanAndVerify(id, false, run->folder, [this, run] {
      cleanAllProgress_->done = static_cast<int>(run->next);
      emit cleanAllChanged();
      cleanAllStep(run);
    });
    return;
  }
  CleanAllSummary summary;
  // With 5 ready files and a stop after the second, 3 were not started.
  summary.notStarted = static_cast<int>(run->ready.size()) - run->started;
  summary.needDecisions = run->undecided;
  summary.folder = run->folder / Export::defaultFolderName;
  for (int i = 0; i < run->started; ++i) {
    const Item* found = item(run->ready[static_cast<std::size_t>(i)].id);
    if (!found) continue;
    // An export error is a failure, and an outcome without an output path was withheld. A file
    // with neither, such as one stopped by hand, and a file no longer in the list are in none of
    // the counts, so the numbers need not add up to the total.
    if (found->exportError)
      ++summary.failed;
    else if (!found->outcome)
      continue;
    else if (!found->outcome->url)
      ++summary.withheld;
    else
      ++summary.cleaned;
  }
  // Cleared before `done` is called, so the callback may start another run.
  cleanAllProgress_.reset();
  cleanAllSummary_ = summary;
  emit cleanAllChanged();
  if (run->done) run->done();
}

void ReziModel::showFirstUndecided() {
  const auto candidates = cleanAllCandidates();
  if (candidates.undecided.empty()) return;
  // Selects the file and then switches to cleaning, where its open questions are answered.
  setSelection(candidates.undecided.front().id);
  setMode(Mode::clean);
}

// Sets a flag that cleanAllStep reads before the next file; the export in progress is not
// cancelled.
void ReziModel::stopCleanAll() {
  if (!cleanAllProgress_ || cleanAllProgress_->stopping) return;
  cleanAllProgress_->stopping = true;
  emit cleanAllChanged();
}

void ReziModel::dismissCleanAllSummary() {
  if (!cleanAllSummary_) return;
  cleanAllSummary_.reset();
  emit cleanAllChanged();
}

}  // namespace calverin::app
