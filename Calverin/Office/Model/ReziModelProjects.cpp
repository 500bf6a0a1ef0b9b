// Projects and their mappings, texts and previews, copying text and restoring returned files.
// The mapping store touches the keyring and seals with many key-derivation rounds, so each store
// operation runs off the main thread; they run one at a time so that every change starts from the
// mapping the store last accepted.
#include "Office/Model/ReziModel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include <unicode/unistr.h>

#include "calverin/kit/Profiles/ManagedConfiguration.h"
#include "calverin/kit/Profiles/RedactionProfile.h"
#include "calverin/platform/Executor.h"
#include "calverin/platform/FileWriter.h"
#include "calverin/platform/Text.h"
#include "duzadezi/Pseudonymize.h"

namespace calverin::app {

namespace {

using duzadezi::Export;
using duzadezi::Mapping;

// The disambiguating comment takes part in Qt's lookup, so the same English under another comment
// is a separate entry. Undo action names travel through the queue and the undo closures in English
// and are translated here only when they are set.
std::string projectText(const char* english, const char* comment = nullptr) {
  return QCoreApplication::translate("ReziModel", english, comment).toStdString();
}

// Spaces and tabs go from both ends; line breaks stay, as typed.
std::string trimmed(const std::string& text) {
  // For " \tBerlin " first is 2 and last is 7, so six characters from index 2 remain. Text of
  // nothing but blanks has no first and gives an empty string.
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

// Runs `work` on the pool and then `then` back on the application's thread, with a null pointer on
// success or the exception `work` threw. When the model is gone by that time `then` is dropped,
// and with it whatever `done` or `next` it would have called.
void ReziModel::offMain(std::function<void()> work, std::function<void(std::exception_ptr)> then) {
  QPointer<ReziModel> self(this);
  platform::ThreadPool::shared().post([self, work = std::move(work), then = std::move(then)] {
    std::exception_ptr failure;
    try {
      work();
    } catch (...) {
      // The exception travels as a value, since it has to cross from the pool thread to the
      // application's thread.
      failure = std::current_exception();
    }
    releaseThreadState();
    // The application object receives the call, not the model, so the pool thread never has to
    // touch the model. Whether it still exists is asked when the queued lambda runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, then, failure] {
          if (self) then(failure);
        },
        Qt::QueuedConnection);
  });
}

// A step must call `next` exactly once on each of its paths: without it storeBusy_ stays true and
// nothing queued later runs, and a second call would start another step alongside the running one.
// On an idle queue the step starts inside this call, before it returns.
void ReziModel::queueStoreStep(std::function<void(std::function<void()> next)> step) {
  storeSteps_.push_back(std::move(step));
  if (!storeBusy_) runNextStoreStep();
}

void ReziModel::runNextStoreStep() {
  if (storeSteps_.empty()) {
    storeBusy_ = false;
    return;
  }
  storeBusy_ = true;
  // The step leaves the queue before it runs. One with nothing to do calls `next` at once, which
  // re-enters this function, and the front must by then be the following step.
  auto step = std::move(storeSteps_.front());
  storeSteps_.erase(storeSteps_.begin());
  step([this] { runNextStoreStep(); });
}

void ReziModel::setProjectProblem(std::optional<std::string> problem) {
  if (projectProblem_ == problem) return;
  projectProblem_ = std::move(problem);
  emit projectChanged();
}

// Mapping changes in memory go through here, which keeps the version, the outcomes and the signals
// in line with mapping_. It writes nothing to the store; callers do that first or pass what the
// store returned.
void ReziModel::assignMapping(Mapping mapping) {
  // Every assignment counts, so previews built for an earlier one are never taken for current.
  ++mappingVersion_;
  // The comparison has to come before the move below, which overwrites the old value.
  const bool changed = !(mapping == mapping_);
  mapping_ = std::move(mapping);
  // An attempt that delivered nothing was made with the values before: with others (a value its
  // check found left in part, added) the file can be pseudonymised again.
  const bool dropped =
      changed && std::erase_if(pseudonymOutcomes_, [](const auto& entry) { return !entry.second.url; }) > 0;
  emit projectChanged();
  if (dropped) emit pseudonymOutcomesChanged();
}

void ReziModel::dismissDeletionReceipt() {
  if (!deletionReceipt_) return;
  deletionReceipt_.reset();
  emit projectChanged();
}

// Like the other store operations, this gives the pool thread its own copy of the store and a
// shared result object. Members of the model are read and written only in the continuation, back
// on the application's thread.
void ReziModel::refreshProjects(std::function<void()> done) {
  queueStoreStep([this, done](std::function<void()> next) {
    auto names = std::make_shared<std::vector<std::string>>();
    const duzadezi::MappingStore store = store_;
    offMain([store, names] { *names = store.projects(); },
            [this, names, done, next](std::exception_ptr) {
              projects_ = *names;
              emit projectsChanged();
              if (done) done();
              next();
            });
  });
}

// Loads the named project, or has the store create it, and makes it the open one. The list is read
// again in the same step so that a newly created name shows up in it. On failure the project open
// before stays, with its mapping, and only the problem text changes.
void ReziModel::openProject(const std::string& name, std::function<void()> done) {
  queueStoreStep([this, name, done](std::function<void()> next) {
    auto loaded = std::make_shared<Mapping>();
    auto names = std::make_shared<std::vector<std::string>>();
    const duzadezi::MappingStore store = store_;
    offMain(
        [store, name, loaded, names] {
          *loaded = store.loadOrCreate(name);
          *names = store.projects();
        },
        [this, name, loaded, names, done, next](std::exception_ptr failure) {
          if (failure) {
            setProjectProblem(message(failure));
          } else {
            assignMapping(std::move(*loaded));
            // Undo entries belong to the project they were made in, so switching clears them,
            // while opening the same project again keeps them.
            if (project_ != name && undoManager_) undoManager_->removeAllActions(mappingUndo_.get());
            project_ = name;
            previews_.clear();
            setProjectProblem(std::nullopt);
            projects_ = *names;
            // assignMapping has already sent this signal while project_ still held the previous
            // name. This one follows once name, mapping and list agree.
            emit projectChanged();
            emit projectsChanged();
          }
          // `done` runs while the queue still counts as busy, so a store operation it starts is
          // appended behind the steps already waiting.
          if (done) done();
          next();
        });
  });
}

// Stores `mapping` as a whole in place of the current one. Say a change took the mapping from A to
// B: its undo entry calls this with A, which registers B as the redo and then queues the saving of
// A.
void ReziModel::commitMapping(const Mapping& mapping, const std::string& project, const std::string& actionName,
                              std::function<void()> done) {
  // A step run by Undo or Redo registers its opposite now, while the registry knows which list
  // it belongs on; an ordinary change registers only once the store has it.
  bool registered = false;
  if (undoManager_ && (undoManager_->isUndoing() || undoManager_->isRedoing()) && project_ == project) {
    QPointer<ReziModel> self(this);
    const Mapping before = mapping_;
    undoManager_->registerUndo(mappingUndo_.get(), [self, before, project, actionName] {
      if (self) self->commitMapping(before, project, actionName);
    });
    undoManager_->setActionName(projectText(actionName.c_str(), "Undo action name"));
    registered = true;
  }
  // `registered` tells commitStep that the opposite is already on its list; without it an undo
  // would register a second entry after the save.
  queueStoreStep([this, mapping, project, actionName, registered, done](std::function<void()> next) {
    commitStep(mapping, project, actionName, registered, [done, next] {
      if (done) done();
      next();
    });
  });
}

// The body of a queued step, to be called only while that step holds the queue. The store is
// written first and mapping_ follows, so a failed save leaves the mapping in memory and the undo
// list as they were.
void ReziModel::commitStep(Mapping mapping, std::string project, std::string actionName, bool registered,
                           std::function<void()> next) {
  // The step may have waited behind one that opened or forgot a project. A change meant for "A" is
  // then dropped when "B" is open, and the queue goes on.
  if (project_ != project) return next();
  const duzadezi::MappingStore store = store_;
  auto shared = std::make_shared<Mapping>(std::move(mapping));
  offMain([store, shared, project] { store.save(*shared, project); },
          [this, shared, project, actionName, registered, next](std::exception_ptr failure) {
            if (failure) {
              setProjectProblem(message(failure));
              return next();
            }
            // Taken before assignMapping replaces the value, since this is what Undo will store
            // again.
            const Mapping before = mapping_;
            if (project_ == project) assignMapping(*shared);
            setProjectProblem(std::nullopt);
            // Undo gets an entry only for a change that was saved, and only while its project is
            // still the open one.
            if (undoManager_ && !registered && project_ == project) {
              QPointer<ReziModel> self(this);
              undoManager_->registerUndo(mappingUndo_.get(), [self, before, project, actionName] {
                if (self) self->commitMapping(before, project, actionName);
              });
              undoManager_->setActionName(projectText(actionName.c_str(), "Undo action name"));
            }
            next();
          });
}

// Adds several values in one store step, so they share one save and one undo entry. Values too
// short to keep are left out without a message.
void ReziModel::addPairs(std::vector<std::pair<std::string, std::vector<std::string>>> pairs,
                         const std::string& actionName, std::function<void()> done) {
  queueStoreStep([this, pairs = std::move(pairs), actionName, done](std::function<void()> next) {
    auto finish = [done, next] {
      if (done) done();
      next();
    };
    if (!project_) return finish();
    // The copy is made when the step runs, not when addPairs is called. Two quick calls thus build
    // on each other; a copy taken at the call would let the second save overwrite what the first
    // had added.
    Mapping copy = mapping_;
    for (const auto& [type, spellings] : pairs) {
      std::vector<std::string> kept;
      for (const std::string& spelling : spellings) {
        const std::string text = trimmed(spelling);
        // Length counts in graphemes after trimming, not in bytes: "é" takes two bytes in UTF-8
        // but is one grapheme and is left out, as is " A ", while "Li" stays.
        if (platform::text::graphemeCount(icu::UnicodeString::fromUTF8(text)) >= 2) kept.push_back(text);
      }
      if (!kept.empty()) copy.add(type, kept);
    }
    // An unchanged mapping is neither saved nor given an undo entry that would do nothing.
    if (copy == mapping_) return finish();
    commitStep(std::move(copy), *project_, actionName, false, finish);
  });
}

void ReziModel::addValue(const std::string& type, const std::vector<std::string>& spellings,
                         std::function<void()> done) {
  addPairs({{type, spellings}}, "Add Value", std::move(done));
}

void ReziModel::addSuggestion(const SuggestedValue& value, std::function<void()> done) {
  addPairs({{value.type, {value.text}}}, "Add Value", std::move(done));
}

// Each value becomes a pair of its own and so a separate `add`, whereas the spellings given to
// addValue go into one `add` together. A single undo takes the whole batch back.
void ReziModel::addSuggestions(const std::vector<SuggestedValue>& values, std::function<void()> done) {
  std::vector<std::pair<std::string, std::vector<std::string>>> pairs;
  for (const auto& v : values) pairs.push_back({v.type, {v.text}});
  addPairs(std::move(pairs), "Add Values", std::move(done));
}

std::vector<kit::NameLinking::Suggestion> ReziModel::nameLinkSuggestions() const {
  std::vector<kit::NameLinking::Named> named;
  // A person is represented by the first variant alone, and the emptiness test has to stand before
  // front(), which is undefined on an empty list. Suggestions are worked out anew on each call, so
  // they follow the mapping; only the dismissed ids are remembered.
  for (const auto& entity : mapping_.entities)
    if (entity.type == "PERSON" && !entity.variants.empty())
      named.push_back({entity.placeholder, entity.variants.front()});
  auto suggestions = kit::NameLinking::suggestions(named);
  std::erase_if(suggestions, [&](const auto& s) { return dismissedSuggestions_.count(s.id) != 0; });
  return suggestions;
}

void ReziModel::acceptSuggestion(const kit::NameLinking::Suggestion& suggestion, std::function<void()> done) {
  queueStoreStep([this, suggestion, done](std::function<void()> next) {
    auto finish = [done, next] {
      if (done) done();
      next();
    };
    if (!project_) return finish();
    Mapping copy = mapping_;
    copy.merge(suggestion.from, suggestion.into);
    // A merge that leaves the mapping equal ends here, without a save or an undo entry.
    if (copy == mapping_) return finish();
    commitStep(std::move(copy), *project_, "Merge Values", false, [this, suggestion, finish] {
      dismissedSuggestions_.insert(suggestion.id);
      emit projectChanged();
      finish();
    });
  });
}

void ReziModel::dismissSuggestion(const kit::NameLinking::Suggestion& suggestion) {
  if (dismissedSuggestions_.insert(suggestion.id).second) emit projectChanged();
}

// Takes over what the store now holds for the open project; for any other name it does nothing but
// call `done`. It uses `load`, not `loadOrCreate` as openProject does.
void ReziModel::reloadProject(const std::string& name, std::function<void()> done) {
  queueStoreStep([this, name, done](std::function<void()> next) {
    auto finish = [done, next] {
      if (done) done();
      next();
    };
    if (project_ != name) return finish();
    auto loaded = std::make_shared<Mapping>();
    const duzadezi::MappingStore store = store_;
    offMain([store, name, loaded] { *loaded = store.load(name); },
            [this, name, loaded, finish](std::exception_ptr failure) {
              // A failed reload is silent: the mapping shown stays.
              if (!failure && project_ == name) {
                assignMapping(std::move(*loaded));
                previews_.clear();
                // An undo entry holds an entire earlier mapping, so running one from before the
                // reload would write over what was just read.
                if (undoManager_) undoManager_->removeAllActions(mappingUndo_.get());
              }
              finish();
            });
  });
}

// For a mapping that the store already holds: it neither saves nor queues but takes effect at
// once. Undo entries go for the same reason as after a reload.
void ReziModel::takeSavedMapping(const std::string& name, const Mapping& mapping) {
  if (project_ != name) return;
  assignMapping(mapping);
  previews_.clear();
  if (undoManager_) undoManager_->removeAllActions(mappingUndo_.get());
}

namespace {

// One store step run for another caller: whether it ran, what it threw, and who waits for it.
struct ForeignStep {
  // Guards the fields below, which the waiting caller and the model's thread may use at the same
  // time. At most one of `done` and `abandoned` becomes true; `done` means the step ran, even if
  // it threw.
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  bool abandoned = false;
  std::exception_ptr failure;
  std::function<void()> wake;  // the waiting event loop's quit, on the model's thread

  void finish(std::exception_ptr thrown, bool dropped) {
    std::function<void()> quit;
    {
      std::lock_guard guard(lock);
      // The first report wins. After a step has run, its guard still reports a drop when it is
      // destroyed, and that late call must not change the result.
      if (done || abandoned) return;
      failure = std::move(thrown);
      (dropped ? abandoned : done) = true;
      // Copied under the lock because the waiter clears `wake` under the same lock before its
      // event loop goes away. The calls below are made with the lock released, so a woken waiter
      // can take it at once.
      quit = wake;
    }
    ended.notify_all();
    if (quit) quit();
  }
};

// Held by the queued step: when the step is dropped unrun (the model went), the waiter hears it.
struct ForeignStepGuard {
  // Copies of the queued step share one guard, and its destructor speaks when the last of them
  // goes. The guard itself cannot be copied, as the end of any copy would report a drop too early.
  explicit ForeignStepGuard(std::shared_ptr<ForeignStep> s) : step(std::move(s)) {}
  ForeignStepGuard(const ForeignStepGuard&) = delete;
  ForeignStepGuard& operator=(const ForeignStepGuard&) = delete;
  ~ForeignStepGuard() { step->finish(nullptr, true); }
  std::shared_ptr<ForeignStep> step;
};

}  // namespace

// Runs `change` on the model's thread as one store step and blocks the caller until it has ended,
// passing on what it threw. It must not be called from inside a running store step, including a
// `done` that comes before `next`: it would wait for a turn that cannot come until it returns.
void ReziModel::withinStoreQueue(const std::function<void()>& change) {
  auto state = std::make_shared<ForeignStep>();
  auto guard = std::make_shared<ForeignStepGuard>(state);
  // `change` lives on the caller's stack, which waits below until the step has run or was dropped.
  auto step = [state, guard, change = &change](std::function<void()> next) {
    std::exception_ptr failure;
    try {
      (*change)();
    } catch (...) {
      // Caught so that `next` is still reached; otherwise the exception would leave the queue
      // marked busy.
      failure = std::current_exception();
    }
    // A caller on another thread may return as soon as this reports, ending the life of `change`,
    // so nothing after this line may use it.
    state->finish(failure, false);
    next();
  };
  if (QThread::currentThread() == thread()) {
    // The model's own thread cannot simply sleep, because the steps ahead finish through events
    // delivered to it. A nested event loop keeps those coming. `wake` is set before queueing, as
    // the step may run right inside queueStoreStep.
    QEventLoop loop;
    {
      std::lock_guard lock(state->lock);
      state->wake = [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); };
    }
    queueStoreStep(std::move(step));
    // The step was moved into the queue, so with this reference gone the guard lives only as long
    // as the queue's copy.
    guard.reset();
    bool waiting = false;
    {
      std::lock_guard lock(state->lock);
      // On an idle queue the step has already run by now, and the loop is not entered.
      waiting = !state->done && !state->abandoned;
    }
    QPointer<ReziModel> self(this);
    if (waiting) {
      // The model can be destroyed while the nested loop runs, and its destroyed signal ends the
      // loop. From here on the model is touched only through the `self` test; the rest works on
      // `state` alone.
      const auto connection = connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
      loop.exec();
      if (self) disconnect(connection);
    }
    std::lock_guard lock(state->lock);
    state->wake = nullptr;
  } else {
    QPointer<ReziModel> self(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, step]() mutable {
          if (self) self->queueStoreStep(std::move(step));
        },
        Qt::QueuedConnection);
    guard.reset();
    std::unique_lock lock(state->lock);
    // The condition is tested before sleeping, so a step that ended before this line is not
    // missed.
    state->ended.wait(lock, [&] { return state->done || state->abandoned; });
  }
  std::exception_ptr failure;
  bool ran = false;
  {
    std::lock_guard lock(state->lock);
    failure = state->failure;
    ran = state->done;
  }
  // A step that threw counts as run, so its own exception is passed on before the test for a
  // dropped step.
  if (failure) std::rethrow_exception(failure);
  if (!ran) throw std::runtime_error("The Office window closed before the project was saved.");
}

// Without settings given to the model the platform's defaults are loaded on each call. If there
// are none either, nothing forbids the export.
bool ReziModel::mappingExportForbidden() const {
  const auto settings = settings_ ? settings_ : platform::Settings::loadDefault();
  return settings && kit::ManagedConfiguration::read(*settings).mappingExportDisabled();
}

// The conditions are checked before the save panel appears, and the panel comes before queueing,
// so the queue is not held up while the user chooses a place.
void ReziModel::exportMapping(const std::string& passphrase, std::function<void()> done) {
  auto finishNow = [&] {
    if (done) done();
  };
  if (!project_) return finishNow();
  if (mappingExportForbidden()) return finishNow();
  if (!panels_) return finishNow();
  const std::string name =
      QCoreApplication::translate("ReziModel", "%1 mapping.calverinmapping", "A mapping export's file name")
          .arg(QString::fromStdString(*project_))
          .toStdString();
  const auto location = panels_->chooseSaveLocation(name, projectText(duzadezi::mappingExportWarning().c_str()));
  if (!location) return finishNow();
  queueStoreStep([this, passphrase, location = *location, done](std::function<void()> next) {
    // Read when the step runs, so changes queued before the export are in the exported file.
    const Mapping mapping = mapping_;
    const std::string project = project_.value_or("");
    offMain(
        [mapping, project, passphrase, location] {
          // Sealing comes first, so if it throws no file has been started. Mode 0600 lets only the
          // file's owner read and write it.
          const auto bytes = duzadezi::sealMapping(mapping, project, passphrase);
          platform::PendingFile file(location, 0600);
          file.write(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
          if (std::filesystem::exists(location))
            file.commitReplacing();
          else
            file.commit();
        },
        [this, done, next](std::exception_ptr failure) {
          setProjectProblem(failure ? std::optional<std::string>(message(failure)) : std::nullopt);
          if (done) done();
          next();
        });
  });
}

void ReziModel::importMapping(const Path& file, const std::string& passphrase, std::function<void()> done) {
  queueStoreStep([this, file, passphrase, done](std::function<void()> next) {
    auto chosen = std::make_shared<std::string>();
    const duzadezi::MappingStore store = store_;
    offMain(
        [store, file, passphrase, chosen] {
          const auto bytes = Export::readFile(file);
          const auto sealed = duzadezi::openSealedMapping(platform::ByteView(bytes.data(), bytes.size()), passphrase);
          const auto existing = store.projects();
          // With "Budget" and "Budget 2" present, an import named "Budget" tries "Budget 2" and
          // then settles on "Budget 3". The number is always put after the sealed name, so
          // suffixes do not pile up. Listing and saving share one step, so no other queued
          // operation can take the name in between.
          std::string name = sealed.project;
          // An import never merges into or replaces a project: it takes the next free name.
          for (int n = 2; std::find(existing.begin(), existing.end(), name) != existing.end(); ++n)
            name = sealed.project + " " + std::to_string(n);
          store.save(sealed.mapping, name);
          *chosen = name;
        },
        [this, chosen, done, next](std::exception_ptr failure) {
          if (failure) {
            setProjectProblem(message(failure));
            if (done) done();
            return next();
          }
          // Opening is a store step of its own, so this one ends first. `done` goes along with it
          // and is called after the attempt to open the imported project.
          next();
          openProject(*chosen, done);
        });
  });
}

// Deletes the open project from the store and then empties the model. If the deletion throws, the
// project stays open and the reason is shown.
void ReziModel::forgetProject(std::function<void()> done) {
  queueStoreStep([this, done](std::function<void()> next) {
    auto finish = [done, next] {
      if (done) done();
      next();
    };
    if (!project_) return finish();
    const std::string name = *project_;
    auto receipt = std::make_shared<duzadezi::MappingStore::Receipt>();
    auto names = std::make_shared<std::vector<std::string>>();
    const duzadezi::MappingStore store = store_;
    offMain(
        [store, name, receipt, names] {
          *receipt = store.forget(name);
          *names = store.projects();
        },
        [this, receipt, names, finish](std::exception_ptr failure) {
          if (failure) {
            setProjectProblem(message(failure));
            return finish();
          }
          kit::DeletionReceipt made;
          made.kind = kit::DeletionReceipt::Kind::officeProject;
          made.deletedAt = std::chrono::system_clock::now();
          // Key and file are recorded separately, each with the store's own answer, so the receipt
          // can show that only one of them was deleted.
          made.items = {{kit::DeletionReceipt::Item::Part::key, receipt->keyDeleted},
                        {kit::DeletionReceipt::Item::Part::file, receipt->fileDeleted}};
          deletionReceipt_ = made;
          // Receipt and project are set before assignMapping sends projectChanged, so its
          // listeners already find the receipt and no open project.
          project_.reset();
          assignMapping(Mapping{});
          previews_.clear();
          // The entries hold whole mappings of the forgotten project, so its values would
          // otherwise stay in memory with them.
          if (undoManager_) undoManager_->removeAllActions(mappingUndo_.get());
          projects_ = *names;
          emit projectsChanged();
          finish();
        });
  });
}

// --- texts, previews, restoring ---

void ReziModel::readText(const Id& id, std::function<void()> done) {
  // Reading a text does not involve the store, so it bypasses the queue and several files can be
  // read at once. A failed read is not remembered as a text, so calling again tries again.
  const Item* found = item(id);
  if (!found || texts_.count(id) != 0) {
    if (done) done();
    return;
  }
  // Copied because the item behind `found` may be removed before the work runs; the continuation
  // looks it up again by id and drops the result if it is gone.
  const Path url = found->url;
  auto text = std::make_shared<std::string>();
  offMain([url, text] { *text = Export::text(Export::readFile(url)); },
          [this, id, text, done](std::exception_ptr failure) {
            if (item(id)) {
              if (failure)
                textProblems_[id] = message(failure);
              else {
                texts_[id] = *text;
                textProblems_.erase(id);
              }
              emit textsChanged();
            }
            if (done) done();
          });
}

detect::EngineConfiguration ReziModel::activeConfiguration() const {
  if (router_)
    if (auto chosen = router_->reviewConfiguration()) return *chosen;
  return kit::RedactionProfile::standard().engineConfiguration();
}

void ReziModel::suggestValues(const Id& id, std::function<void()> done) {
  // A second request for the file being read joins the running task instead of starting another.
  if (reading_ && reading_->id == id) {
    reading_->waiters.push_back(std::move(done));
    return;
  }
  const Item* found = item(id);
  // Read once; a failed text read is not retried. Nothing is read before the inspection is in,
  // nor for iWork packages, which have no text extraction.
  if (!found || found_.count(id) != 0 || textProblems_.count(id) != 0 || !found->inventory ||
      found->inventory->format == duzadezi::DocumentFormat::iwork) {
    if (done) done();
    return;
  }
  // Moving on to another file stops that file's reading; its results are dropped.
  if (reading_) reading_->stop.request_stop();
  auto task = std::make_shared<ReadingTask>();
  task->id = id;
  task->waiters.push_back(std::move(done));
  // The closures below keep the task alive too, so a reading replaced by a later one still reaches
  // its continuation and calls its waiters.
  reading_ = task;
  const Path url = found->url;
  const bool haveText = texts_.count(id) != 0;
  auto text = std::make_shared<std::string>(haveText ? texts_.at(id) : std::string());
  auto reading = std::make_shared<std::optional<duzadezi::Suggestions::Reading>>();
  // Tells the continuation that the text was read and the search begun. If the stop came before
  // that, the text is not kept.
  auto searched = std::make_shared<bool>(false);
  const detect::EngineConfiguration configuration = activeConfiguration();
  const std::stop_token stop = task->stop.get_token();
  offMain(
      [url, haveText, text, reading, searched, configuration, stop] {
        if (!haveText) *text = Export::text(Export::readFile(url));
        if (stop.stop_requested()) return;
        *searched = true;
        // Search errors stay in here, so `failure` in the continuation stands for a text that
        // could not be read and is recorded as a text problem.
        try {
          *reading = duzadezi::Suggestions::find(*text, configuration, stop);
        } catch (...) {
          reading->reset();  // a failed search counts as no result
        }
      },
      [this, task, haveText, text, reading, searched](std::exception_ptr failure) {
        if (!task->stop.stop_requested() && item(task->id)) {
          const Id& id = task->id;
          if (failure) {
            textProblems_[id] = message(failure);
          } else {
            if (!haveText) texts_[id] = *text;
            // A search without a result stores an empty list, which counts as done: the check on
            // found_ above then keeps it from running again.
            found_[id] = *reading ? (*reading)->suggestions : std::vector<duzadezi::Suggestions::Suggestion>{};
            notReadByTextModel_[id] = *reading ? (*reading)->linesNotReadByTextModel : 0;
            if (*reading && (*reading)->model)
              suggestedWith_[id] = *(*reading)->model;
            else
              suggestedWith_.erase(id);
          }
          emit textsChanged();
        } else if (*searched && !failure && !haveText && item(task->id)) {
          // A reading stopped during its search keeps the text it read.
          texts_[task->id] = *text;
          emit textsChanged();
        }
        // A stopped task may end after its successor has started; reading_ then points to the
        // successor and must stay. It is cleared before the waiters run, so one that asks for the
        // same file again does not join this finished task.
        if (reading_ == task) reading_.reset();
        for (auto& callback : task->waiters)
          if (callback) callback();
      });
}

// Filters the stored search result against the current mapping on each call. A value therefore
// disappears once it is added and returns after an undo, without a new search.
std::vector<duzadezi::Suggestions::Suggestion> ReziModel::suggestions(const Id& id) const {
  std::vector<duzadezi::Suggestions::Suggestion> shown;
  const auto found = found_.find(id);
  if (found == found_.end()) return shown;
  // Whole values are compared without regard to case: "BERLIN" is known when "Berlin" is a
  // variant, but "Berlin Mitte" is not.
  const auto known = [this](const duzadezi::Suggestions::Suggestion& s) {
    const QString value = QString::fromStdString(s.value);
    for (const auto& entity : mapping_.entities)
      for (const auto& variant : entity.variants)
        if (QString::fromStdString(variant).compare(value, Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  for (const auto& s : found->second)
    if (!known(s)) shown.push_back(s);
  return shown;
}

// Zero also stands for a file that has not been searched yet.
std::int64_t ReziModel::notReadByTextModel(const Id& id) const {
  const auto found = notReadByTextModel_.find(id);
  return found == notReadByTextModel_.end() ? 0 : found->second;
}

std::optional<duzadezi::Mapping::Preview> ReziModel::preview(const Id& id) {
  const auto text = texts_.find(id);
  if (text == texts_.end()) return std::nullopt;
  // A preview built at version 4 is returned until assignMapping makes it 5; the next call then
  // builds a new one and replaces the entry.
  if (const auto cached = previews_.find(id); cached != previews_.end() && cached->second.version == mappingVersion_)
    return cached->second.preview;
  auto built = mapping_.preview(icu::UnicodeString::fromUTF8(text->second));
  previews_[id] = CachedPreview{mappingVersion_, built};
  return built;
}

void ReziModel::setRestoreInput(std::string text) {
  // Any new input, even the same text again, drops the result: it belongs to the text restored.
  if (restoreInput_ == text && !restoreResult_) return;
  restoreInput_ = std::move(text);
  restoreResult_.reset();
  emit restoreChanged();
}

void ReziModel::restorePastedText() {
  restoreResult_ = duzadezi::Restorer::restore(restoreInput_, mapping_);
  // Rises with each restore, so a repeat with an equal result can still be told apart.
  ++restoreRevision_;
  emit restoreChanged();
}

void ReziModel::copyText(const Id& id, std::function<void()> done) {
  const Item* found = item(id);
  // With no values in the mapping there is nothing to replace, so nothing is copied.
  if (!found || !project_ || mapping_.entities.empty()) {
    if (done) done();
    return;
  }
  const Path url = found->url;
  // The copy fixes the values as they are at the call; changes saved while the work runs do not
  // reach this text.
  const Mapping mapping = mapping_;
  const duzadezi::CleanChoices choices = found->choices;
  auto text = std::make_shared<std::string>();
  offMain([url, mapping, choices, text] { *text = Export::pseudonymizedText(Export::readFile(url), mapping, choices); },
          [this, id, text, done](std::exception_ptr failure) {
            if (Item* item = find(id)) {
              if (failure) {
                item->exportError = message(failure);
              } else {
                if (clipboard_) clipboard_->setText(*text);
                // An undo stores an earlier mapping whole, which could lack values whose
                // placeholders are in the text just handed out. Clearing the list keeps them
                // restorable against such an undo.
                if (undoManager_) undoManager_->removeAllActions(mappingUndo_.get());
                item->exportError.reset();
                copiedText_ = id;
              }
              emit itemsChanged();
            }
            if (done) done();
          });
}

void ReziModel::restoreFile(std::function<void()> done) {
  if (!project_ || restoringFile_ || !panels_) {
    if (done) done();
    return;
  }
  const auto file = panels_->chooseReturnedFile(
      projectText("Restore", "The Open panel's button for a returned Office file"),
      projectText("A returned Word, Excel or OpenDocument file with this project's placeholders. A restored copy is "
                  "written; the file itself is never changed."));
  if (!file) {
    if (done) done();
    return;
  }
  // Without a folder the other overload asks for one itself.
  restoreFile(*file, std::nullopt, std::move(done));
}

void ReziModel::restoreFile(const Path& file, std::optional<Path> folder, std::function<void()> done) {
  // Restoring needs the project whose placeholders the file holds.
  if (!project_ || restoringFile_) {
    if (done) done();
    return;
  }
  if (!folder) folder = chooseExportFolder(file);
  if (!folder) {
    if (done) done();
    return;
  }
  if (exportFolder_ != folder) {
    exportFolder_ = folder;
    emit exportFolderChanged();
  }
  const Path output = *folder / Export::defaultFolderName;
  const Mapping mapping = mapping_;
  // Both are cleared first and the continuation sets just one, so an old error never stands beside
  // a new outcome.
  restoreFileOutcome_.reset();
  restoreFileError_.reset();
  restoringFile_ = true;
  emit restoreChanged();
  auto outcome = std::make_shared<Export::RestoreOutcome>();
  offMain([file, output, mapping, outcome] { *outcome = Export::restore(file, output, mapping, "(restored)"); },
          [this, outcome, done](std::exception_ptr failure) {
            // Cleared before the signal and `done`, so either of them can start the next restore.
            restoringFile_ = false;
            if (failure)
              restoreFileError_ = message(failure);
            else
              restoreFileOutcome_ = *outcome;
            emit restoreChanged();
            if (done) done();
          });
}

}  // namespace calverin::app
