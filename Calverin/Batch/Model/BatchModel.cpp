// The batch model's state, notices, tracked work, profiles, adding and removing documents, the
// session work queue with its undo steps, value decisions, reason codes, the export sheet's
// context and the page-by-page review hand-over. The export run is in BatchModelExport.cpp.
#include "Batch/Model/BatchModel.h"

#include <algorithm>
#include <system_error>

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QThread>

#include <calverin/kit/Audit/OutputFolder.h>
#include <calverin/platform/AsciiText.h>
#include <calverin/platform/Executor.h>
#include <calverin/platform/ManagedSettings.h>
#include <calverin/platform/Text.h>

#include "Common/Model/Plural.h"
#include "Office/Model/ReziModel.h"

namespace calverin::app {

namespace fs = std::filesystem;
using kit::BatchDocumentState;

namespace {

// Without an application object there is no thread to compare with, so the check passes. Q_ASSERT
// vanishes when Qt's debug checks are compiled out, so callers must keep the rule themselves and
// not count on being stopped.
void checkMainThread() {
  // Every member belongs to the main thread; a call from elsewhere is a programming error.
  if (auto* app = QCoreApplication::instance()) Q_ASSERT(QThread::currentThread() == app->thread());
}

// Gives the last extension without its dot, in ASCII lower case: "Scan.PDF" gives "pdf" and
// "a.tar.gz" gives "gz". A name without an extension gives an empty string, and so does ".pdf",
// which the filesystem library reads as a bare name.
std::string lowerExtension(const fs::path& file) {
  std::string ext = file.extension().string();
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  return platform::text::asciiLowercase(ext);
}

// Until the app hands over its identity, reports cannot be signed.
class UnsignedServices final : public ExportServices {
public:
  kit::ToolRecord producer() const override { return {"Calverin", appVersion(), "", ""}; }
  // Throws instead of returning the report as it came, so a caller can't mistake an unsigned
  // report for a signed one.
  kit::RedactionReportV3 signReport(const kit::RedactionReportV3&) override {
    throw std::runtime_error("No report-signing key is available.");
  }
};

}  // namespace

ChangedSinceRead::ChangedSinceRead()
    : std::runtime_error(
          "This file changed after the batch read it, so it was not exported. Add it to the batch "
          "again to review it as it is now.") {}

// The restore queue posts its steps to the scheduler, which it reads from env_ while it is being
// built. Members are built in the order the class declares them, so env_ has to be declared before
// restores_.
BatchModel::BatchModel(Environment environment, QObject* parent)
    : QObject(parent),
      env_(std::move(environment)),
      restores_([scheduler = env_.scheduler](std::function<void()> task) { scheduler->post(std::move(task)); }) {
  // From here on services is never null, so later code can call it without a check.
  if (!env_.services) env_.services = std::make_shared<UnsignedServices>();
  // The gate is shared with pool threads and can outlive the model. They reach the scheduler
  // through it and not through the model's members.
  gate_->scheduler = env_.scheduler;
  const auto standard = kit::RedactionProfile::standard();
  const auto managed = managedConfiguration();
  // Assigned directly: nobody can be connected yet, and there are no documents to read again.
  chosenProfile_ = managed ? managed->resolve(standard) : standard;
  // Declared inside the function, so the name belongs to the enclosing namespace calverin::app;
  // the definition has to sit there with this exact signature.
  void wireEvidence(BatchModel&, std::unique_ptr<EvidenceSource>&);
  wireEvidence(*this, evidence_);
}

// Closes the gate before anything else is torn down. A pool thread that finishes now either posted
// before the lock was taken, and its task finds alive_ gone, or it sees a null scheduler and posts
// nothing.
BatchModel::~BatchModel() {
  {
    std::lock_guard lock(gate_->mutex);
    gate_->scheduler = nullptr;
  }
  // This is a request, not a wait. A reading under way holds its own reference to the session, so
  // it can run on to its next stop check after the model has gone.
  if (work_) work_->stop.request_stop();
  if (undoManager_) undoManager_->removeAllActions(this);
  wipePassphrase();
}

// ---- Plumbing

void BatchModel::postMain(Done task) {
  // The task is dropped if the model is gone by the time it runs. The gate stays locked through
  // the post, so the destructor can't clear the scheduler between the null check and the call.
  std::weak_ptr<int> alive = alive_;
  std::lock_guard lock(gate_->mutex);
  if (gate_->scheduler == nullptr) return;
  gate_->scheduler->post([alive, task = std::move(task)] {
    if (alive.lock()) task();
  });
}

// Runs work on a pool thread, then posts then to the scheduler, where it runs if the model still
// exists. Work must not touch the model's members; results travel in a shared object that both
// closures hold, as the index does in changeEntities().
void BatchModel::background(std::function<void()> work, Done then) {
  std::weak_ptr<int> alive = alive_;
  platform::ThreadPool::shared().post([alive, gate = gate_, work = std::move(work), then = std::move(then)] {
    work();
    // Locked after the work, not around it, so a long job doesn't hold up the destructor or
    // postMain().
    std::lock_guard lock(gate->mutex);
    if (gate->scheduler == nullptr) return;
    gate->scheduler->post([alive, then] {
      if (alive.lock() && then) then();
    });
  });
}

// Applies the change and reads the values back in one background job, so the list that reaches
// setEntities() already includes the change. The finished callback runs after that update and is
// called without a null check, so it must be set.
void BatchModel::changeEntities(std::shared_ptr<kit::BatchSession> session,
                                std::function<void(kit::BatchSession&)> change, Done finished) {
  auto index = std::make_shared<kit::EntityIndex>();
  background(
      [session = std::move(session), change = std::move(change), index] {
        change(*session);
        *index = session->entities();
      },
      [this, index, finished = std::move(finished)] {
        setEntities(index->entities);
        finished();
      });
}

void BatchModel::markChanged() {
  store(changedSinceExport_, true, &BatchModel::changedSinceExportChanged);
  // The counter rises on each call, also while the flag is already true, so changes made after a
  // remembered count can still be noticed.
  ++changes_;
}

// ---- State and notices

void BatchModel::setPhase(Phase phase) {
  checkMainThread();
  store(phase_, phase, &BatchModel::phaseChanged);
}

// A notice with the same text is taken out first, so a repeated one shows once, as the newest. It
// gets a new id, and dismissing the old id then does nothing.
void BatchModel::post(const QString& text, bool isProblem) {
  checkMainThread();
  std::erase_if(messages_, [&](const Message& m) { return m.text == text; });
  messages_.push_back({platform::Uuid::random(), text, isProblem});
  emit messagesChanged();
}

void BatchModel::dismissMessage(const platform::Uuid& id) {
  const auto removed = std::erase_if(messages_, [&](const Message& m) { return m.id == id; });
  if (removed > 0) emit messagesChanged();
}

void BatchModel::setIsStopping(bool on) { store(isStopping_, on, &BatchModel::isStoppingChanged); }

// Runs an operation that stop() can reach. The operation receives a stop token and a callback that
// it must call on the main thread when it ends, whether it completed or was stopped; until then
// the run stays registered.
void BatchModel::runTracked(std::function<void(std::stop_token, Done)> operation, Done done) {
  checkMainThread();
  auto run = std::make_shared<Tracked>();
  // Set before the operation starts, because an operation may finish at once and its callback
  // compares work_ with its own run.
  work_ = run;  // a replaced run is not cancelled
  std::weak_ptr<int> alive = alive_;
  operation(run->stop.get_token(), [this, alive, run, done] {
    if (!alive.lock()) return;
    // A run that was replaced meanwhile must not clear its successor's stop handle or stopping
    // flag. Its own done callback is still called.
    if (work_ == run) {
      work_.reset();
      setIsStopping(false);
    }
    if (done) done();
  });
}

// Asks the current run to stop and returns at once. The stopping flag stays on until that run
// calls back, and the phase is left to the run's own ending.
void BatchModel::stop() {
  checkMainThread();
  if (!work_ || !phase_.isBusy()) return;
  work_->stop.request_stop();
  setIsStopping(true);
}

// ---- Documents and values

void BatchModel::setDocuments(std::vector<kit::BatchDocument> documents) {
  store(documents_, std::move(documents), &BatchModel::documentsChanged);
}

// Replaces the values and everything derived from them: labels, name suggestions and the names in
// other scripts. entitiesChanged goes out before the derived parts are rebuilt, and just for a
// list that differs; entitiesVersionChanged comes last and also for an equal list, so a listener
// that needs labels should use that one.
void BatchModel::setEntities(std::vector<kit::EntityIndex::Entity> entities) {
  const bool changed = entities != entities_;
  entities_ = std::move(entities);
  if (changed) emit entitiesChanged();
  ++entitiesVersion_;
  labels_.clear();
  for (const auto& e : entities_) labels_[e.id] = e.label;
  std::vector<kit::EntityIndex::Entity> names;
  std::vector<std::string> nameLabels;
  for (const auto& e : entities_) {
    // Linking suggestions are made between personal names alone; values of other categories still
    // get their label above.
    if (e.category != detect::PIICategory::personalName) continue;
    names.push_back(e);
    nameLabels.push_back(e.label);
  }
  store(nameSuggestions_, kit::NameLinking::suggestions(names), &BatchModel::nameSuggestionsChanged);
  store(namesInOtherScripts_, kit::labelsBeyondLatin(nameLabels), &BatchModel::namesInOtherScriptsChanged);
  emit entitiesVersionChanged();
}

void BatchModel::setSession(std::shared_ptr<kit::BatchSession> session) {
  // Compares the pointers, not the contents: a change inside the same session sends no signal.
  if (session_ == session) return;
  session_ = std::move(session);
  emit sessionChanged();
}

// Counts places, not values. An undecided value that occurs 5 times, 2 of them settled by a rule,
// adds 3; a decided value adds nothing. The floor of 0 keeps one value from lowering the count of
// the others.
std::int64_t BatchModel::undecidedCount() const {
  std::int64_t n = 0;
  for (const auto& e : entities_) {
    if (!e.approved) n += std::max(0, e.occurrenceCount() - e.ruleDecided);
  }
  return n;
}

// One reviewable document is enough; documents in other states don't hold the export back.
bool BatchModel::canExport() const {
  if (!phase_.is(Phase::Kind::reviewing)) return false;
  return std::any_of(documents_.begin(), documents_.end(),
                     [](const auto& d) { return d.state.kind == BatchDocumentState::Kind::reviewable; });
}

std::int64_t BatchModel::unreadCount() const {
  // While the batch is busy, waiting documents may be next in line and not left over, so none are
  // reported.
  if (phase_.isBusy()) return 0;
  return std::count_if(documents_.begin(), documents_.end(),
                       [](const auto& d) { return d.state.kind == BatchDocumentState::Kind::waiting; });
}

void BatchModel::setSelectedValues(std::set<std::string> values) {
  store(selectedValues_, std::move(values), &BatchModel::selectedValuesChanged);
}
void BatchModel::setFilter(kit::EntityFilter filter) { store(filter_, std::move(filter), &BatchModel::filterChanged); }
void BatchModel::setIsFinishing(bool on) { store(isFinishing_, on, &BatchModel::isFinishingChanged); }
void BatchModel::setConfirmingRemaining(std::optional<bool> value) {
  store(confirmingRemaining_, value, &BatchModel::confirmingRemainingChanged);
}

// ---- Profiles

bool BatchModel::isPseudonymising(const kit::RedactionProfile& profile) {
  // True also when the profile as a whole doesn't pseudonymise but its review rules do so for some
  // category.
  return profile.pseudonymise || profile.reviewRules.pseudonymisesSomeCategory();
}

void BatchModel::setPendingProfile(std::optional<kit::RedactionProfile> profile) {
  store(pendingProfile_, std::move(profile), &BatchModel::pendingProfileChanged);
}

void BatchModel::setChosenProfile(kit::RedactionProfile profile) {
  // Kept for the comparison below, which is made after the organisation's settings have had their
  // say. If they turn the pick back into the profile already in use, the review is kept.
  const kit::RedactionProfile previous = chosenProfile_;
  // Only a profile the organisation allows is ever read under, however it was chosen.
  if (const auto managed = managedConfiguration()) profile = managed->resolve(profile);
  store(chosenProfile_, std::move(profile), &BatchModel::chosenProfileChanged);
  if (previous.id == chosenProfile_.id && previous.version == chosenProfile_.version) return;
  if (documents_.empty()) return;
  // Discard the review and read the same files again, in their order, under the new profile.
  std::vector<Path> urls;
  // The paths are copied out first, since the next steps empty the document list.
  for (const auto& d : documents_) urls.push_back(d.url);
  // Without a session, add() builds a new one under the new profile, and callbacks still holding
  // the old session fail their comparison with session_ and copy nothing from it.
  setSession(nullptr);
  setDocuments({});
  setEntities({});
  store(outcomes_, {}, &BatchModel::outcomesChanged);
  store(pageReviews_, {}, &BatchModel::pageReviewsChanged);
  setSelectedValues({});
  // The filter may point to a document that is being discarded. Its other settings stay as the
  // user left them.
  auto f = filter_;
  f.documentID.reset();
  setFilter(f);
  // The phase must not be busy when add() runs, or it would refuse the files.
  setPhase(Phase::empty());
  clearUndo();
  // Posted, so the reading starts after this call and the listeners it notified have returned.
  postMain([this, urls] { add(urls); });
}

std::optional<kit::ManagedConfiguration> BatchModel::managedConfiguration() const {
  // A given source has the last word: when it answers that nothing is managed, the computer's
  // settings are not consulted.
  if (env_.managedConfiguration) return env_.managedConfiguration();
  // Without a given source, the organisation's settings as deployed on this computer.
  const platform::ManagedSettings settings;
  if (!settings.isLoaded()) return std::nullopt;
  return kit::ManagedConfiguration::read(settings);
}

// With documents in the batch the pick is just noted as pending, because applying it discards the
// review; readAgain() then applies or drops it. An empty batch has nothing to lose and takes it at
// once.
void BatchModel::selectProfile(const kit::RedactionProfile& profile) {
  if (phase_.isBusy()) return;
  if (profile.id == chosenProfile_.id && profile.version == chosenProfile_.version) return;
  if (!documents_.empty()) {
    setPendingProfile(profile);
    return;
  }
  setChosenProfile(profile);  // as the organisation allows it
}

void BatchModel::readAgain(bool confirmed) {
  if (confirmed && pendingProfile_ && !phase_.isBusy()) {
    const kit::RedactionProfile picked = *pendingProfile_;
    setChosenProfile(picked);  // as the organisation allows it
  }
  // Cleared on each path, so a declined question, or one confirmed while the batch is busy, leaves
  // no pick behind.
  setPendingProfile(std::nullopt);
}

// ---- Adding and removing documents

bool BatchModel::isReviewType(const Path& file) {
  static const std::set<std::string> types{"pdf", "png", "jpg", "jpeg", "jpe", "tif", "tiff", "heic", "heif"};
  return types.contains(lowerExtension(file));
}

bool BatchModel::isOfficeFile(const Path& file) { return ReziModel::isOfficeDocument(file); }

// Turns files and folders into a flat list. Given files keep their place; a folder is replaced by
// its direct entries in name order, without subfolders or names that begin with a dot. A folder
// holding "b.pdf", "B.pdf" and ".x.pdf" gives "B.pdf", "b.pdf". Paths that don't exist are skipped
// without a notice, and types are not checked here.
std::vector<fs::path> BatchModel::expand(const std::vector<Path>& urls) {
  std::vector<Path> out;
  for (const auto& url : urls) {
    std::error_code error;
    const auto status = fs::status(url, error);
    if (error || !fs::exists(status)) continue;
    if (!fs::is_directory(status)) {
      out.push_back(url);
      continue;
    }
    std::vector<std::pair<std::string, Path>> entries;
    fs::directory_iterator it(url, error), end;
    if (error) continue;
    for (; it != end; it.increment(error)) {
      if (error) break;
      const std::string name = it->path().filename().string();
      if (name.empty() || name.front() == '.') continue;
      // Has its own error code, so an entry whose kind can't be read stays in the list and doesn't
      // count as a failed listing.
      std::error_code kind;
      if (it->is_directory(kind)) continue;
      // Code-point order of the canonically normalised names: upper case before lower case.
      entries.emplace_back(platform::text::normalize(name, platform::text::NormalizationForm::nfc), it->path());
    }
    // A listing that broke off part way adds nothing from that folder, so a partial set is not
    // taken for the whole.
    if (error) continue;
    // Names that become equal once normalised, such as an accented letter stored as one or as two
    // code points, keep the order in which the folder listed them.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [name, path] : entries) out.push_back(std::move(path));
  }
  return out;
}

void BatchModel::chooseDocuments() {
  if (phase_.isBusy() || !env_.runOpenPanel) return;
  auto chosen = env_.runOpenPanel();
  if (chosen.empty()) return;
  // Posted instead of called, so the panel call has fully returned before the reading starts.
  postMain([this, chosen = std::move(chosen)] { add(chosen); });
}

// Expands the paths, sorts out what can be reviewed, and reads it into the current session or a
// new one. Each refusal leaves phase and session alone, posts a notice and still calls done, so a
// caller waiting on it is not left hanging.
void BatchModel::add(const std::vector<Path>& urls, Done done) {
  checkMainThread();
  // Captures done by reference, so it must not be used after done is moved into readWaiting() at
  // the end.
  auto finish = [&] {
    if (done) done();
  };
  if (phase_.isBusy()) {
    post(tr("Nothing was added: the set can't change while it is being read or written. Add them again when it "
            "has finished."),
         true);
    return finish();
  }
  std::vector<Path> accepted;
  std::int64_t office = 0;
  for (const auto& file : expand(urls)) {
    if (isReviewType(file)) {
      accepted.push_back(file);
    } else if (isOfficeFile(file)) {
      // Office files are counted for the notice; other unsupported types are passed over. From one
      // PDF, one Office file and one text file, one document is accepted and the notice speaks of
      // one Office file.
      ++office;
    }
  }
  if (office > 0) {
    post(Plural::format(tr("{0, plural, one {# Office file was left out; the Office Files window cleans it.} "
                           "other {# Office files were left out; the Office Files window cleans those.}}"),
                        {static_cast<long long>(office)}),
         false);
  }
  if (accepted.empty()) {
    post(tr("No PDFs, scans or images were found there."), true);
    return finish();
  }
  // The phase turns busy before the session is touched, so another add() that arrives during the
  // reading is refused.
  setPhase(Phase::analysing(0, static_cast<int>(accepted.size())));
  markChanged();
  // A session that already exists keeps the profile it was built with, so all its documents are
  // read under the same rules.
  if (!session_) {
    // A new set is read under what the organisation allows now, also when that changed since
    // the profile was chosen.
    if (const auto managed = managedConfiguration()) {
      const kit::RedactionProfile allowed = managed->resolve(chosenProfile_);
      store(chosenProfile_, allowed, &BatchModel::chosenProfileChanged);
    }
    const std::string id = platform::Uuid::random().toString();
    setSession(env_.reader ? std::make_shared<kit::BatchSession>(id, 4, chosenProfile_, env_.reader)
                           : std::make_shared<kit::BatchSession>(id, 4, chosenProfile_));
  }
  session_->add(accepted);
  readWaiting(session_, std::move(done));
}

// Splits a drop by type: Office files go to the given opener, the rest to add(). Files inside a
// dropped folder are not looked at here; add() expands the folder and counts Office files in it as
// left out.
void BatchModel::addDropped(const std::vector<Path>& urls,
                            const std::function<void(const std::vector<Path>&)>& openOffice) {
  std::vector<Path> office, rest;
  for (const auto& url : urls) (isOfficeFile(url) ? office : rest).push_back(url);
  if (openOffice && !office.empty()) {
    openOffice(office);
    post(Plural::format(tr("{0, plural, one {# Office file opened in the Office Files window, which keeps it "
                           "editable.} other {# Office files opened in the Office Files window, which keeps them "
                           "editable.}}"),
                        {static_cast<long long>(office.size())}),
         false);
  }
  if (!rest.empty()) postMain([this, rest] { add(rest); });
}

namespace {
// The newest (done, total) pair of a reading; an older unread pair is replaced, not queued.
struct ProgressSlot {
  std::mutex mutex;
  std::optional<std::pair<int, int>> latest;
  // True while a drain is waiting in the scheduler, so at most one is queued per reading.
  bool posted = false;
};
}  // namespace

// Documents are copied each time. Equal values are skipped unless entitiesAlways is set, which
// spares the rebuilding of labels and suggestions on progress steps that found nothing new.
void BatchModel::copyFromSession(const std::shared_ptr<kit::BatchSession>& session, bool entitiesAlways) {
  setDocuments(session->documents());
  auto index = session->entities();
  if (entitiesAlways || index.entities != entities_) setEntities(std::move(index.entities));
}

// Reads the session's waiting documents on a pool thread as a tracked run. Progress goes from
// there into the slot, and a posted drain takes it to the main thread, where phase, documents and
// values are updated. A stopped reading ends the same way as a complete one.
void BatchModel::readWaiting(const std::shared_ptr<kit::BatchSession>& session, Done done) {
  runTracked(
      [this, session](std::stop_token stop, Done finished) {
        auto slot = std::make_shared<ProgressSlot>();
        std::weak_ptr<int> alive = alive_;
        auto drain = [this, session, slot] {
          std::optional<std::pair<int, int>> pair;
          {
            // The lock covers the exchange alone and is released before the phase is set and the
            // session copied, so the reading thread isn't held up by listeners.
            std::lock_guard lock(slot->mutex);
            pair = slot->latest;
            slot->latest.reset();
            slot->posted = false;
          }
          // The closing drain may already have taken the pair; a drain that runs after it then
          // changes nothing.
          if (!pair) return;
          setPhase(Phase::analysing(pair->first, pair->second));
          if (session_ == session) copyFromSession(session, false);
        };
        // Copied out so that the progress callback, which may run on the reading thread, doesn't
        // have to reach into the model for it.
        Scheduler* scheduler = env_.scheduler;
        auto progress = [slot, scheduler, alive, drain](int done, int total) {
          std::lock_guard lock(slot->mutex);
          // Overwrites a pair not yet shown. If 1, 2 and 3 of 10 are reported before the main
          // thread gets its turn, one drain runs and shows 3 of 10.
          slot->latest = std::make_pair(done, total);
          if (slot->posted) return;
          slot->posted = true;
          scheduler->post([alive, drain] {
            if (alive.lock()) drain();
          });
        };
        background([session, progress, stop] { session->read(progress, stop); },
                   [this, session, drain, finished] {
                     // Empties the slot before the phase leaves analysing. Otherwise a drain still
                     // in the scheduler would find a pair and set the phase back to analysing
                     // after the reading had ended.
                     drain();
                     if (session_ == session) {
                       copyFromSession(session, false);
                       setPhase(documents_.empty() ? Phase::empty() : Phase::reviewing());
                     }
                     finished();
                   });
      },
      std::move(done));
}

// Takes up documents that are still waiting, for instance after a stopped reading. The count is 0
// while the batch is busy, and progress starts from the waiting documents alone: 3 waiting out of
// 10 starts at 0 of 3.
void BatchModel::readUnread(Done done) {
  const auto unread = unreadCount();
  if ((!phase_.is(Phase::Kind::empty) && !phase_.is(Phase::Kind::reviewing)) || !session_ || unread <= 0) {
    if (done) done();
    return;
  }
  setPhase(Phase::analysing(0, static_cast<int>(unread)));
  readWaiting(session_, std::move(done));
}

void BatchModel::removeUnread(Done done) {
  if (!phase_.is(Phase::Kind::empty) && !phase_.is(Phase::Kind::reviewing)) {
    if (done) done();
    return;
  }
  // Copied up front, because each remove() replaces documents_ while the chain is still working
  // through it.
  auto waiting = std::make_shared<std::vector<kit::BatchDocument>>();
  for (const auto& d : documents_) {
    if (d.state.kind == BatchDocumentState::Kind::waiting) waiting->push_back(d);
  }
  // A function that holds itself and calls itself from the callback of remove(), so documents go
  // one after the other. A remove() that is refused calls back too, so the chain reaches its end
  // and done is called once.
  auto next = std::make_shared<std::function<void(std::size_t)>>();
  *next = [this, waiting, next, done](std::size_t i) {
    if (i >= waiting->size()) {
      if (done) done();
      *next = nullptr;  // breaks the cycle
      return;
    }
    remove((*waiting)[i], [next, i] {
      if (*next) (*next)(i + 1);
    });
  };
  (*next)(0);
}

// Takes the document out through the work queue, so decisions queued earlier are applied first.
// The session is changed in the background; its reviews, outcome and filter entries are cleared
// afterwards on the main thread.
void BatchModel::remove(const kit::BatchDocument& document, Done done) {
  if (!session_ || (!phase_.is(Phase::Kind::empty) && !phase_.is(Phase::Kind::reviewing))) {
    if (done) done();
    return;
  }
  markChanged();
  clearUndo();  // earlier steps may name values that go away
  auto session = session_;
  const std::string id = document.id;
  auto documents = std::make_shared<std::vector<kit::BatchDocument>>();
  auto index = std::make_shared<kit::EntityIndex>();
  queueSessionWork(
      {},
      [this, session, id, documents, index](Done finished) {
        background(
            [session, id, documents, index] {
              session->remove(id);
              *documents = session->documents();
              *index = session->entities();
            },
            [this, documents, index, finished] {
              setDocuments(*documents);
              setEntities(index->entities);
              finished();
            });
      },
      [this, id, done] {
        // Changed as a copy and handed to store() together with its signal, not edited in place,
        // so listeners learn of it.
        auto outcomes = outcomes_;
        outcomes.erase(id);
        store(outcomes_, std::move(outcomes), &BatchModel::outcomesChanged);
        auto reviews = pageReviews_;
        reviews.erase(id);
        store(pageReviews_, std::move(reviews), &BatchModel::pageReviewsChanged);
        if (filter_.documentID == id) {
          auto f = filter_;
          f.documentID.reset();
          setFilter(f);
        }
        // With the last document the session goes too, so the next add() starts a new one under
        // the profile allowed at that time.
        if (documents_.empty()) {
          setSession(nullptr);
          setPhase(Phase::empty());
        }
        if (done) done();
      });
}

// ---- Session work queue and undo

void BatchModel::queueSessionWork(const Snapshot& pending, std::function<void(Done)> operation, Done done) {
  // Remembers per value the decision it will have once the queue has run; a later step replaces an
  // earlier one. decisionStates() reads this before entities_, which lags behind until the
  // background work returns.
  for (const auto& [id, state] : pending) pending_[id] = state;
  ++queued_;
  std::weak_ptr<int> alive = alive_;
  restores_.enqueue([this, alive, operation = std::move(operation), done](kit::SerialTasks::Finished finished) {
    if (!alive.lock()) return finished();
    operation([this, alive, finished, done] {
      // Called before the check on the model, because the queue has to learn that the step is over
      // even when the model is gone.
      finished();
      if (!alive.lock()) return;
      // Cleared with the last step, not after each. With two steps queued, the first leaves the
      // count at 1 and the second's decisions still pending; at 0 entities_ holds them all.
      if (--queued_ == 0) pending_.clear();
      if (done) done();
    });
  });
}

void BatchModel::waitUntilIdle(Done then) {
  std::weak_ptr<int> alive = alive_;
  restores_.waitUntilIdle([alive, then = std::move(then)] {
    if (alive.lock()) then();
  });
}

// Gives each value's state as the user sees it, queued decisions included. If Redact is still
// queued for an undecided value, a snapshot taken now says redact, so undoing the following step
// returns to redact and not to undecided. Ids that are not among the values are left out.
BatchModel::Snapshot BatchModel::decisionStates(const std::set<std::string>& ids) const {
  Snapshot out;
  for (const auto& e : entities_) {
    if (!ids.contains(e.id)) continue;
    const auto queued = pending_.find(e.id);
    out.emplace_back(e.id, queued != pending_.end() ? queued->second : PendingDecision{e.approved, e.origin, e.inBulk});
  }
  return out;
}

// The snapshot is the state to go back to, so callers take it before queueSessionWork() overwrites
// pending_. An empty one registers nothing, which keeps steps without effect out of the undo menu.
void BatchModel::registerStep(const Snapshot& snapshot, const QString& actionName) {
  if (!undoManager_ || snapshot.empty()) return;
  QPointer<BatchModel> self(this);
  undoManager_->registerUndo(this, [self, snapshot, actionName] {
    if (self) self->restoreDecisions(snapshot, actionName);
  });
  undoManager_->setActionName(actionName);
}

void BatchModel::restoreDecisions(const Snapshot& snapshot, const QString& actionName) {
  if (phase_.is(Phase::Kind::exporting)) return revertStepDuringExport(snapshot, actionName);
  std::set<std::string> ids;
  for (const auto& [id, state] : snapshot) ids.insert(id);
  // Registering from inside an undo puts the opposite step on the redo list, and the other way
  // round. The present states must be read before the snapshot is queued, or redo would lead back
  // to the same state as undo.
  registerStep(decisionStates(ids), actionName);
  QPointer<BatchModel> self(this);
  queueSessionWork(snapshot, [self, snapshot](Done finished) {
    if (!self) return finished();
    self->restoreSavedDecisions(snapshot, finished);
  });
}

// During an export decisions must not change, yet the manager has already taken the step off its
// list. This puts it back without applying it.
void BatchModel::revertStepDuringExport(const Snapshot& snapshot, const QString& actionName) {
  UndoManager* manager = undoManager_.data();
  if (!manager) return;
  // Read now, because the manager is no longer undoing when the posted task runs.
  const bool undoing = manager->isUndoing();
  QPointer<BatchModel> self(this);
  // Registered inside the undo (redo), this lands on the redo (undo) list; the posted task pops
  // it straight back, and its handler puts the step back where it was, unapplied.
  manager->registerUndo(this, [self, snapshot, actionName] {
    if (self) self->reRegisterStep(snapshot, actionName);
  });
  QPointer<UndoManager> weak(manager);
  env_.scheduler->post([weak, undoing] {
    // The manager may be gone by now, or have a group open; in both cases nothing is popped.
    if (!weak || weak->groupingLevel() != 0) return;
    if (undoing) {
      weak->redo();
    } else {
      weak->undo();
    }
  });
}

// Registers the snapshot as it was, not the present states, since nothing has been applied.
void BatchModel::reRegisterStep(const Snapshot& snapshot, const QString& actionName) {
  registerStep(snapshot, actionName);
}

void BatchModel::restoreSavedDecisions(const Snapshot& snapshot, Done finished) {
  if (!session_) return finished();
  markChanged();
  std::set<std::string> present;
  // Values may have been merged or split since the step was recorded, so ids that no longer exist
  // are passed over and the rest is restored.
  for (const auto& e : entities_) present.insert(e.id);
  Snapshot applied;
  for (const auto& pair : snapshot) {
    if (present.contains(pair.first)) applied.push_back(pair);
  }
  changeEntities(
      session_,
      [applied](kit::BatchSession& s) {
        for (const auto& [id, state] : applied) {
          // A value that was undecided then is undecided again, whatever decided it since.
          if (state.approved)
            s.decide(id, state.approved, state.origin, state.inBulk);
          else
            s.clearDecision(id);
        }
      },
      finished);
}

void BatchModel::clearUndo() {
  if (undoManager_) undoManager_->removeAllActions(this);
  store(canUndo_, false, &BatchModel::canUndoChanged);
}

void BatchModel::setUndoManager(UndoManager* manager) {
  if (undoManager_.data() == manager) return;
  // The old manager loses this model's steps before the switch, and its signal is disconnected, so
  // it can no longer change canUndo_.
  if (undoManager_) undoManager_->removeAllActions(this);
  QObject::disconnect(undoObserver_);
  undoManager_ = manager;
  if (manager) {
    undoObserver_ = connect(manager, &UndoManager::changed, this, [this] {
      store(canUndo_, undoManager_ ? undoManager_->canUndo() : false, &BatchModel::canUndoChanged);
    });
  }
  emit undoManagerChanged();
}

// ---- Value decisions

void BatchModel::decide(const std::set<std::string>& values, bool redact, Done done) {
  if (!session_ || phase_.is(Phase::Kind::exporting) || values.empty()) {
    if (done) done();
    return;
  }
  const QString name = redact ? tr("Redact") : tr("Leave Visible");
  registerStep(decisionStates(values), name);
  markChanged();
  Snapshot pending;
  for (const auto& id : values) pending.emplace_back(id, PendingDecision{redact, std::nullopt, false});
  // The queued step keeps the session it was meant for, even if the model has moved to another by
  // the time it runs.
  auto session = session_;
  queueSessionWork(
      pending,
      [this, session, values, redact](Done finished) {
        changeEntities(
            session,
            [values, redact](kit::BatchSession& s) {
              for (const auto& id : values) {
                if (redact) {
                  s.markRedacted(id);
                } else {
                  s.markLeftVisible(id);
                }
              }
            },
            finished);
      },
      std::move(done));
}

// The set drops duplicates, so a value listed twice is decided once.
void BatchModel::decide(const std::vector<std::string>& valueList, bool redact, Done done) {
  decide(std::set<std::string>(valueList.begin(), valueList.end()), redact, std::move(done));
}

void BatchModel::decideAllRemaining(bool redact, Done done) {
  if (!session_ || phase_.is(Phase::Kind::exporting)) {
    if (done) done();
    return;
  }
  markChanged();
  std::set<std::string> all;
  for (const auto& e : entities_) all.insert(e.id);
  std::set<std::string> remaining;
  // Works from the states with queued decisions included. A value whose own decision is still in
  // the queue counts as decided and is not swept up here.
  for (const auto& [id, state] : decisionStates(all)) {
    if (!state.approved) remaining.insert(id);
  }
  registerStep(decisionStates(remaining), redact ? tr("Redact All Remaining") : tr("Leave All Remaining"));
  std::map<std::string, int> counts;
  Snapshot pending;
  for (const auto& e : entities_) {
    if (!remaining.contains(e.id)) continue;
    // The occurrence counts are those shown at the moment of the call, not those found when the
    // queued step runs.
    counts[e.id] = e.occurrenceCount();
    pending.emplace_back(e.id, PendingDecision{redact, std::nullopt, true});
  }
  auto session = session_;
  queueSessionWork(
      pending,
      [this, session, counts, redact](Done finished) {
        changeEntities(
            session, [counts, redact](kit::BatchSession& s) { s.decideRemaining(redact, counts); }, finished);
      },
      std::move(done));
}

// Shared path for changes to which values exist. It registers no undo step; older steps stay, and
// restoreSavedDecisions() skips the ids that are gone.
void BatchModel::reshapeValues(std::function<void(kit::BatchSession&)> change, std::set<std::string> selectAfter,
                               Done done) {
  if (!session_ || phase_.is(Phase::Kind::exporting)) {
    if (done) done();
    return;
  }
  markChanged();
  auto session = session_;
  queueSessionWork(
      {}, [this, session, change = std::move(change)](Done finished) { changeEntities(session, change, finished); },
      [this, selectAfter = std::move(selectAfter), done = std::move(done)] {
        // Set after the new values have arrived, so the selection doesn't name a value that the
        // list doesn't hold yet.
        setSelectedValues(selectAfter);
        if (done) done();
      });
}

void BatchModel::merge(const std::string& value, const std::string& into, Done done) {
  reshapeValues([value, into](kit::BatchSession& s) { s.merge(value, into); }, {into}, std::move(done));
}

void BatchModel::splitBySpelling(const std::string& value, Done done) {
  reshapeValues([value](kit::BatchSession& s) { s.splitBySpelling(value); }, {}, std::move(done));
}

// Suggestions are rebuilt with each update of the values, so dismissals are kept apart by id; one
// that comes back under the same id stays hidden.
std::vector<kit::NameLinking::Suggestion> BatchModel::visibleSuggestions() const {
  std::vector<kit::NameLinking::Suggestion> out;
  for (const auto& s : nameSuggestions_) {
    if (!dismissedSuggestions_.contains(s.id)) out.push_back(s);
  }
  return out;
}

void BatchModel::dismissSuggestion(const kit::NameLinking::Suggestion& suggestion) {
  if (dismissedSuggestions_.insert(suggestion.id).second) emit dismissedSuggestionsChanged();
}

void BatchModel::acceptSuggestion(const kit::NameLinking::Suggestion& suggestion, Done done) {
  // merge() has this check too, but it calls back even when it refuses, and the callback would
  // then hide a suggestion that was never merged.
  if (phase_.is(Phase::Kind::exporting)) {
    if (done) done();
    return;
  }
  merge(suggestion.from, suggestion.into, [this, suggestion, done] {
    dismissSuggestion(suggestion);
    if (done) done();
  });
}

// Answers later on the main thread, or at once within this call when there is no session, then
// with one default entry per occurrence so that the sizes still match.
void BatchModel::surroundingWords(const std::vector<kit::EntityIndex::Occurrence>& occurrences,
                                  std::function<void(Words)> answer) {
  if (!session_) {
    answer(Words(occurrences.size()));
    return;
  }
  auto session = session_;
  auto words = std::make_shared<Words>();
  background([session, occurrences, words] { *words = session->surroundingWords(occurrences); },
             [words, answer] { answer(std::move(*words)); });
}

// ---- Reason codes

void BatchModel::setReasonCode(const std::optional<std::string>& code, const std::optional<kit::ReasonCodeSet>& from) {
  if (phase_.is(Phase::Kind::exporting)) return;
  markChanged();
  store(reasonCode_, code, &BatchModel::reasonCodeChanged);
  // The code set is kept as long as the general code or one value's own code needs it, and dropped
  // with the last of them. A call with a code but no set leaves the present set in place.
  if (code || !valueReasonCodes_.empty()) {
    if (from) store(reasonCodeSet_, from, &BatchModel::reasonCodeSetChanged);
  } else {
    store(reasonCodeSet_, std::optional<kit::ReasonCodeSet>(), &BatchModel::reasonCodeSetChanged);
  }
}

void BatchModel::setReasonCode(const std::optional<std::string>& code, const std::set<std::string>& forValues,
                               const std::optional<kit::ReasonCodeSet>& from) {
  if (phase_.is(Phase::Kind::exporting) || forValues.empty()) return;
  markChanged();
  for (const auto& value : forValues) {
    if (code) {
      valueReasonCodes_[value] = *code;
    } else {
      valueReasonCodes_.erase(value);
    }
    emit valueReasonCodesChanged();
  }
  // Fills in a missing set but doesn't replace one in use, unlike the general code above, which
  // takes over the set it is given.
  if (code && !reasonCodeSet_) store(reasonCodeSet_, from, &BatchModel::reasonCodeSetChanged);
  if (!reasonCode_ && valueReasonCodes_.empty()) {
    store(reasonCodeSet_, std::optional<kit::ReasonCodeSet>(), &BatchModel::reasonCodeSetChanged);
  }
}

// A value's own code comes before the general one: with "A" set for the value and "B" in general,
// the answer is "A". Without either it is empty.
std::optional<std::string> BatchModel::reasonCode(const std::string& forValue) const {
  const auto own = valueReasonCodes_.find(forValue);
  if (own != valueReasonCodes_.end()) return own->second;
  return reasonCode_;
}

bool BatchModel::reasonCodesInUse() const {
  if (reasonCode_ || !valueReasonCodes_.empty()) return true;
  // Codes can also have been given to single regions during page review, so those count even when
  // no code is set in the batch itself.
  for (const auto& [id, review] : pageReviews_) {
    for (const auto& [page, regions] : review.approvals) {
      for (const auto& r : regions) {
        if (r.reasonCode) return true;
      }
    }
  }
  return false;
}

// ---- Export sheet and page review

FinishContext BatchModel::makeFinishContext() const {
  FinishContext c;
  // Points into documents_, which holds still for the length of this const call.
  std::vector<const kit::BatchDocument*> reviewable;
  for (const auto& d : documents_) {
    if (d.state.kind == BatchDocumentState::Kind::reviewable) reviewable.push_back(&d);
  }
  c.title = Plural::format(tr("{0, plural, one {# document} other {# documents}}"),
                           {static_cast<long long>(reviewable.size())});
  for (const auto* d : reviewable) {
    c.outputNames.push_back(d->name);
    c.pageCount += d->pageCount;
    c.inputs.push_back(d->url);
  }
  // Goes two levels up from the first reviewable document: /work/in/a.pdf suggests /work, beside
  // the source folder and not inside it.
  if (!reviewable.empty()) c.suggestedFolder = reviewable.front()->url.parent_path().parent_path();
  c.useProfile(chosenProfile_);
  c.pseudonymise = isPseudonymising(chosenProfile_);
  c.reasonCodes = reasonCodesInUse();
  c.batch = true;
  c.consequences.undecided = undecidedCount();
  // The mode follows the profile's overall setting alone, while the flag above is also true when
  // just some categories are pseudonymised.
  c.consequences.mode = chosenProfile_.pseudonymise ? kit::HandlingMode::pseudonymise : kit::HandlingMode::redact;
  c.consequences.secondLookDone = std::nullopt;
  c.consequences.requesterNameMissing = false;
  return c;
}

// Waits for the queue, gathers the document's data in the background, then opens the reviewer on
// the main thread with the batch's decisions as its starting point. done means that the reviewer
// was opened or the call refused, not that the review has ended.
void BatchModel::openForPageReview(const kit::BatchDocument& document, std::shared_ptr<BatchPageReviewer> reviewer,
                                   Done done) {
  if (!session_ || !reviewer) {
    if (done) done();
    return;
  }
  auto session = session_;
  QPointer<BatchModel> self(this);
  // Queued decisions must have reached the session first, or the reviewer would start from older
  // ones.
  waitUntilIdle([this, self, session, document, reviewer, done] {
    struct Gathered {
      kit::EntityIndex index;
      std::optional<std::vector<kit::UnitAnalysis>> analyses;
      std::optional<std::string> hash;
    };
    auto gathered = std::make_shared<Gathered>();
    background(
        [session, id = document.id, gathered] {
          gathered->index = session->entities();
          gathered->analyses = session->analyses(id);
          if (gathered->analyses) gathered->hash = session->hash(id);
          if (!gathered->hash) gathered->analyses.reset();  // used only as a pair
        },
        [this, self, document, gathered, reviewer, done] {
          // Built here and not in the background job, because the reason codes are members of the
          // model and belong to the main thread.
          auto approvals = BatchModel::approvals(gathered->index, document.id, reasonCode_, valueReasonCodes_, nullptr,
                                                 kit::UndecidedPolicy::handle);
          // An earlier review of the same document is carried into the new approvals, so reopening
          // it doesn't start from the batch's decisions alone.
          const auto earlier = pageReviews_.find(document.id);
          if (earlier != pageReviews_.end())
            approvals = kit::BatchExport::mergeCarried(approvals, earlier->second.approvals);
          const std::string id = document.id;
          reviewer->openBatchDocument(document.url, document.id, document.name, gathered->analyses, gathered->hash,
                                      std::move(approvals), chosenProfile_,
                                      [self, id](kit::BatchExport::PageReview review) {
                                        // The reviewer may hand back its result long after this
                                        // call, so the model is checked again.
                                        if (self) self->storePageReview(std::move(review), id);
                                      });
          if (done) done();
        });
  });
}

void BatchModel::storePageReview(kit::BatchExport::PageReview review, const std::string& documentID) {
  // Replaces an earlier review of the document as a whole; what should survive from it was already
  // carried over when the reviewer was opened.
  pageReviews_[documentID] = std::move(review);
  emit pageReviewsChanged();  // also for an equal review
  markChanged();
}

// ---- Counts

int BatchModel::writtenCount() const {
  return static_cast<int>(std::count_if(outcomes_.begin(), outcomes_.end(), [](const auto& o) {
    return o.second.kind == kit::BatchExport::Outcome::Kind::written;
  }));
}
int BatchModel::needsAttentionCount() const {
  return static_cast<int>(std::count_if(outcomes_.begin(), outcomes_.end(), [](const auto& o) {
    return o.second.kind == kit::BatchExport::Outcome::Kind::needsAttention;
  }));
}
int BatchModel::failedCount() const {
  return static_cast<int>(std::count_if(outcomes_.begin(), outcomes_.end(), [](const auto& o) {
    return o.second.kind == kit::BatchExport::Outcome::Kind::failed;
  }));
}

void BatchModel::showExportProgress(int done, int of) { setPhase(Phase::exporting(done, of)); }

// Slashes and colons in the formatted time are replaced before the general cleaning, so it stays
// readable: "3/4 14:30" becomes "Batch 3-4 14.30".
std::string BatchModel::keyFileNameFor(const QString& formattedDateTime) {
  QString name = QStringLiteral("Batch ") + formattedDateTime;
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  name.replace(QLatin1Char(':'), QLatin1Char('.'));
  return kit::DocumentPipeline::safeFileName(name.toStdString());
}

}  // namespace calverin::app
