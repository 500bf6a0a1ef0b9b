/*
 * Watches the chosen folders and hands each arriving file to the review queue or, for an Office
 * file whose profile permits it, to an unattended clean. start() opens the folders; monitors,
 * timers and a first pass then call scan(). A pass takes one file at a time: scanNext() starts
 * work on a pool thread, and the handler, back on the application's thread, calls scanNext()
 * again. generation_ tells a late result that watching has been stopped or restarted since, and
 * seen_ keeps one version of a file from being taken twice.
 */
#include "Watch/Model/WatchService.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <limits>
#include <span>
#include <system_error>

#include <openssl/crypto.h>

#include "calverin/kit/Audit/OutputFolder.h"
#include "calverin/kit/Intake/DocumentAnalyser.h"
#include "calverin/kit/Intake/LoadedDocument.h"
#include "calverin/pdfsyntax/Limits.h"
#include "calverin/platform/Executor.h"
#include "calverin/platform/FileWriter.h"
#include "calverin/platform/ManagedSettings.h"
#include "calverin/platform/Paths.h"
#include "duzadezi/Detect.h"
#include "duzadezi/Export.h"
#include "duzadezi/Package/CleanError.h"
#include "duzadezi/Package/OfficePackage.h"
#include "Common/Model/SigningNotice.h"
#include "Office/Model/ReziModel.h"

namespace calverin::app {

namespace {

// Loads the document from bytes in memory and adds up the detections of its units: 2, 0 and 3 give
// 5. The stop token goes to analyse() only, so loading is not cut short by a stop.
int realAnalysis(std::vector<std::uint8_t> bytes, const std::string& name, const kit::RedactionProfile& profile,
                 std::stop_token stop) {
  const auto& limits = pdf::Limits::standard();
  const kit::DocumentAnalyser analyser = profile.makeAnalyser();
  const kit::LoadedDocument document =
      kit::LoadedDocument::load(std::move(bytes), name, kit::LoadedDocument::declaredTypeOf(name), analyser.rasteriser,
                                std::nullopt, static_cast<std::int64_t>(limits.workingCopyPages));
  int detections = 0;
  for (const auto& unit : analyser.analyse(document, stop)) detections += static_cast<int>(unit.detections.size());
  return detections;
}

}  // namespace

// Members not set here keep their defaults; the constructor fills in isNetworkFolder when it is
// empty.
WatchService::Environment WatchService::Environment::standard() {
  Environment env;
  env.settings = std::make_shared<QSettings>(QString::fromStdString(platform::paths::userSettingsFile().string()),
                                             QSettings::IniFormat);
  env.loginItem = std::make_shared<AutostartEntry>(AutostartEntry::standard());
  env.managed = [] {
    const platform::ManagedSettings settings;
    return kit::ManagedConfiguration::read(settings);
  };
  env.analyse = &realAnalysis;
  env.packageMessage = [](std::exception_ptr error) { return kit::LoaderError::message(error); };
  return env;
}

// One pass over one folder: the listing taken when it began, worked through one file at a time.
struct WatchService::Scan {
  WatchedFolder folder;
  // generation_ as it was when the pass began; a different value later makes the pass outdated.
  int generation = 0;
  // Shared ownership keeps the descriptor open for a worker even after stop() has cleared inputs_.
  std::shared_ptr<FolderAccess> access;
  kit::RedactionProfile profile;
  std::vector<FolderAccess::Entry> entries;
  // Advanced before the entry is judged, so a skipped entry is not met again in this pass.
  std::size_t next = 0;
  // Taken when the pass begins, because stop() puts a new source in place of the one it has
  // stopped.
  std::stop_token stop;
};

// What the unattended clean of one Office file came back with.
struct WatchService::OfficeResult {
  bool skipped = false;
  // An outcome without a url means that verification failed and nothing was written.
  std::optional<duzadezi::Export::Outcome> outcome;
  // The choices the profile leaves open, set in place of error for that one kind of CleanError.
  std::optional<std::vector<duzadezi::Choice>> refused;
  std::exception_ptr error;
  // The input's date read after an error, which tells a damaged file from one that changed during
  // the work.
  std::optional<std::int64_t> modifiedNow;
  std::shared_ptr<FolderAccess> output;
};

namespace {

// Stands for a date that could not be read, so that such a file can still be remembered and
// compared in seen_.
constexpr std::int64_t kDistantPast = std::numeric_limits<std::int64_t>::min();

std::int64_t nowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A private folder for the copy an unattended clean works on, so that what is cleaned is exactly
// what was read (never a link swapped in afterwards, never a file still being written).
std::filesystem::path makeStagingFolder(const std::optional<std::filesystem::path>& root) {
  std::filesystem::path base;
  if (root)
    base = *root;
  else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
    base = runtime;
  else
    base = std::filesystem::temp_directory_path();
  // mkdtemp() writes the name it picked over the six X in place and opens the folder to its owner
  // alone, so the pattern itself is the result.
  std::string pattern = (base / "calverin-watch-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "cannot make a working folder in " + base.string());
  return pattern;
}

void writeAll(const std::filesystem::path& file, const std::vector<std::uint8_t>& data) {
  platform::writeNewFile(file, data, 0600);
}

// Writes `data` under `stem` + `extension` in `folder`, or the first free numbered variant; never
// replaces anything.
void writeFree(const std::filesystem::path& folder, const std::string& stem, const std::string& extension,
               std::span<const std::uint8_t> data) {
  // The data is written once and only the name is tried again. With "plan.report.json" taken, the
  // next try is "plan.report 2.json", and the last one carries 9999.
  platform::PendingFile pending(folder / (stem + extension), 0644);
  pending.write(data);
  if (pending.commitAs(stem + extension)) return;
  for (int n = 2; n < 10000; ++n)
    if (pending.commitAs(stem + " " + std::to_string(n) + extension)) return;
  throw platform::FileWriteError(platform::FileWriteError::Kind::destinationExists, folder / (stem + extension), EEXIST,
                                 "no free name for the report");
}

}  // namespace

WatchService::WatchService(Environment environment, QObject* parent) : QObject(parent), env_(std::move(environment)) {
  // The hooks below are filled in when empty, so later code calls them without a test. loginItem
  // may stay null and is tested where it is used.
  if (!env_.settings)
    env_.settings = std::make_shared<QSettings>(QString::fromStdString(platform::paths::userSettingsFile().string()),
                                                QSettings::IniFormat);
  if (!env_.managed) env_.managed = [] { return kit::ManagedConfiguration::unmanaged(); };
  if (!env_.packageMessage)
    env_.packageMessage = [](std::exception_ptr error) { return kit::LoaderError::message(error); };
  if (!env_.analyse) env_.analyse = &realAnalysis;
  if (!env_.isNetworkFolder) env_.isNetworkFolder = [](const FolderAccess& access) { return access.isNetworkFolder(); };
  if (env_.loginItem) isRunningAtLogin_ = env_.loginItem->status() == LoginItem::Status::enabled;

  const QString key =
      QString::fromUtf8(WatchedFolder::settingsKey.data(), static_cast<qsizetype>(WatchedFolder::settingsKey.size()));
  if (env_.settings->contains(key)) {
    const QVariant stored = env_.settings->value(key);
    bool readable = false;
    // save() stores a byte array, so a value of another type counts as unreadable without an
    // attempt to decode it.
    if (stored.typeId() == QMetaType::QByteArray) {
      const QByteArray data = stored.toByteArray();
      try {
        folders_ = WatchedFolder::decodeList(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
        readable = true;
      } catch (const kit::WatchedFolderListError&) {
        folders_.clear();
      }
    }
    // Kept aside before the first start writes over it, so a list a newer or damaged version
    // wrote is not lost.
    if (!readable)
      unreadable_ = stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : stored.toString().toUtf8();
  }
}

WatchService::~WatchService() {
  // Running tasks are asked to stop but not waited for. When one finishes later, background()
  // finds its QPointer null and drops the result.
  stopSource_.request_stop();
  for (auto& [id, monitor] : monitors_) monitor->stop();
}

void WatchService::setDesktop(Desktop* desktop) {
  desktop_ = desktop;
  // A desktop that is set late gets the present count at once instead of at the next change.
  if (desktop_) desktop_->setBadge(static_cast<int>(queue_.size()));
}

std::optional<std::int64_t> WatchService::seenStamp(const Path& url) const {
  const auto found = seen_.find(url);
  if (found == seen_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> WatchService::badgeLabel() const {
  if (queue_.empty()) return std::nullopt;
  // Written with the locale's digits and grouping, so 1200 reads "1,200" in US English.
  return QLocale().toString(static_cast<qlonglong>(queue_.size())).toStdString();
}

// --- the folder list and watching ---

void WatchService::save() {
  const QString key =
      QString::fromUtf8(WatchedFolder::settingsKey.data(), static_cast<qsizetype>(WatchedFolder::settingsKey.size()));
  // The unreadable value has to move to its own key before the list is written over it. The
  // reset() makes this happen once.
  if (unreadable_) {
    env_.settings->setValue(key + QStringLiteral(".unreadable"), *unreadable_);
    unreadable_.reset();
  }
  try {
    const std::string json = WatchedFolder::encodeList(folders_);
    env_.settings->setValue(key, QByteArray(json.data(), static_cast<qsizetype>(json.size())));
  } catch (const std::exception&) {
    // When the list cannot be encoded the key is removed, so the settings do not keep an older
    // list than the one in use.
    env_.settings->remove(key);
  }
  env_.settings->sync();
}

void WatchService::start(std::vector<WatchedFolder> folders, const std::vector<kit::RedactionProfile>& profiles) {
  assert(QThread::currentThread() == thread());
  // The signal is sent only for a real change, but the rest runs on each call: the same folders
  // given again are saved and watched afresh.
  if (folders_ != folders) {
    folders_ = std::move(folders);
    emit foldersChanged();
  }
  save();
  profiles_.clear();
  for (const auto& profile : profiles) profiles_.emplace(profile.id, profile);  // the first of an id wins
  // Must come before the loop: it clears the old monitors and raises generation_, and the
  // callbacks made below have to capture the new value.
  stop();
  watching_ = true;
  for (const WatchedFolder& folder : folders_) {
    if (!folder.isEnabled) continue;
    std::shared_ptr<FolderAccess> access;
    // A folder that cannot be opened is skipped with a line in the recent list, and the others are
    // still watched.
    try {
      access = FolderAccess::open(folder.inputBookmark);
    } catch (const std::exception&) {
      note(tr("%1: the input folder could not be reopened").arg(QString::fromStdString(folder.name)).toStdString());
      continue;
    }
    inputs_[folder.id] = Input{access};
    // What a run stopped for good (the app killed, the machine off) left in the output folder.
    try {
      const auto output = FolderAccess::open(folder.outputBookmark);
      platform::sweepPendingFiles(output->path());
      platform::sweepPendingFiles(output->path() / std::string(kit::OutputFolder::needsAttentionName));
    } catch (const std::exception&) {}
    QPointer<WatchService> self(this);
    // Kept for the callbacks, since a call queued before a stop() can still arrive after it.
    const int generation = generation_;
    auto monitor = std::make_unique<kit::FolderMonitor>(
        access->path(),
        [self, folder, generation] {
          if (self && self->generation_ == generation) self->scan(folder);
        },
        [this](std::function<void()> work) { QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection); },
        env_.monitorDebounce);
    monitor->start();
    monitors_[folder.id] = std::move(monitor);
    if (env_.isNetworkFolder(*access)) {
      // Changes made by other machines raise no events here: the folder is also looked at
      // regularly, which costs little since unchanged files are passed over by their date.
      note(tr("%1: a network folder, checked every 30 seconds").arg(QString::fromStdString(folder.name)).toStdString());
      auto* timer = new QTimer(this);
      timer->setInterval(static_cast<int>(env_.networkInterval.count()));
      // This handler needs no generation test because stop() deletes the timer.
      connect(timer, &QTimer::timeout, this, [this, folder] { scan(folder); });
      timer->start();
      networkTimers_[folder.id] = timer;
    }
    // Finds the files that were there before watching began. It waits for the event loop, so
    // start() has set up the remaining folders by then.
    QTimer::singleShot(0, this, [this, folder, generation] {
      if (generation_ == generation) scan(folder);
    });
  }
}

// Does not wait for work in progress. The raised generation makes its handlers drop the result,
// except that a delivered clean still gets its report. seen_ and queue_ are kept, so a restart
// does not take finished files again.
void WatchService::stop() {
  watching_ = false;
  ++generation_;
  for (auto& [id, monitor] : monitors_) monitor->stop();
  monitors_.clear();
  inputs_.clear();
  for (auto& [id, timer] : networkTimers_) delete timer.data();
  networkTimers_.clear();
  rescanPending_.clear();
  stopSource_.request_stop();
  // A stop source that has been asked to stop cannot be reset, so later passes need a new one;
  // older passes go on holding tokens of the old one.
  stopSource_ = std::stop_source();
}

void WatchService::remove(const WatchedFolder& chosen, const std::vector<kit::RedactionProfile>& profiles) {
  // A copy: the caller may hand an element of the list this replaces.
  const WatchedFolder folder = chosen;
  if (const auto found = monitors_.find(folder.id); found != monitors_.end()) {
    found->second->stop();
    monitors_.erase(found);
  }
  std::vector<QueuedDocument> kept;
  for (const auto& document : queue_)
    if (document.folderID != folder.id) kept.push_back(document);
  // Documents from this folder leave the queue, and the signal is sent only if there were any.
  if (kept.size() != queue_.size()) setQueue(std::move(kept));
  std::vector<WatchedFolder> remaining;
  for (const auto& entry : folders_)
    if (entry.id != folder.id) remaining.push_back(entry);
  // The folder's input access ends in this start's stop; the entry's own monitor is already gone.
  inputs_.erase(folder.id);
  // Saves the shorter list and opens the remaining folders again, which also makes passes now
  // running in them outdated.
  start(std::move(remaining), profiles);
  insertRecent(tr("%1: no longer watched").arg(QString::fromStdString(folder.name)).toStdString());
}

void WatchService::setOfficeProfile(const std::optional<std::string>& chosenProfile, const WatchedFolder& chosen,
                                    const std::vector<kit::RedactionProfile>& profiles) {
  // Both arguments are copied because they may point into folders_, which start() replaces before
  // they are used for the message.
  const WatchedFolder folder = chosen;
  const std::optional<std::string> officeProfile = chosenProfile;
  std::vector<WatchedFolder> list = folders_;
  for (auto& entry : list)
    if (entry.id == folder.id) entry.officeProfile = officeProfile;
  start(std::move(list), profiles);
  const QString name = QString::fromStdString(folder.name);
  if (!officeProfile)
    note(tr("%1: Office files wait for review").arg(name).toStdString());
  else
    note(tr("%1: Office files are cleaned with \u201c%2\u201d, with no one reviewing them")
             .arg(name, QString::fromStdString(*officeProfile))
             .toStdString());
}

std::vector<std::string> WatchService::unattendedOfficeProfiles(const duzadezi::CleanProfiles& profiles) {
  std::vector<std::string> kept;
  for (const auto& name : profiles.names()) {
    try {
      const duzadezi::CleanChoices choices = profiles.load(name);
      // Keep this test equal to the one in takeOfficeFile(); a profile offered here but turned
      // down there would send its files to review.
      if (choices.allowUnattended && choices.recordsEveryChoice()) kept.push_back(name);
    } catch (const std::exception&) {
      // A profile that cannot be read is not offered.
    }
  }
  return kept;
}

// --- login and activity ---

void WatchService::setLaunchAtLogin(bool on) {
  if (!env_.loginItem) return;
  try {
    if (on)
      env_.loginItem->registerItem();
    else
      env_.loginItem->unregisterItem();
    // Read back instead of copied from the argument, so the switch shows what the system now has.
    isRunningAtLogin_ = env_.loginItem->status() == LoginItem::Status::enabled;
  } catch (const std::exception& failure) {
    const QString description = QString::fromStdString(failure.what());
    insertRecent((on ? tr("Could not enable launch at login: %1") : tr("Could not disable launch at login: %1"))
                     .arg(description)
                     .toStdString());
  }
  // Also after a failure, so a switch showing the value springs back.
  emit loginChanged();
}

void WatchService::note(const std::string& line) {
  // A repeated line moves to the top instead of standing there twice. insertRecent() called
  // directly keeps repeats.
  recent_.erase(std::remove(recent_.begin(), recent_.end(), line), recent_.end());
  insertRecent(line);
}

void WatchService::insertRecent(const std::string& line) {
  recent_.insert(recent_.begin(), line);
  // The newest line is at the front, so shortening the list drops the oldest.
  if (recent_.size() > kRecentLimit) recent_.resize(kRecentLimit);
  emit recentChanged();
}

// --- the queue ---

void WatchService::setQueue(std::vector<QueuedDocument> queue) {
  // Changes to the queue go through here, which keeps the signal and the badge in step with it.
  queue_ = std::move(queue);
  emit queueChanged();
  if (desktop_) desktop_->setBadge(static_cast<int>(queue_.size()));
}

void WatchService::dismiss(const platform::Uuid& id) {
  std::vector<QueuedDocument> kept;
  for (const auto& document : queue_)
    if (document.id != id) kept.push_back(document);
  // An id that is no longer queued changes nothing, but the badge is set again all the same.
  if (kept.size() != queue_.size())
    setQueue(std::move(kept));
  else if (desktop_)
    desktop_->setBadge(static_cast<int>(queue_.size()));
}

void WatchService::notify(const std::string& title, const std::string& body) {
  if (desktop_) desktop_->notify(title, body);
}

// --- arrivals ---

void WatchService::beginWork() {
  // Counts passes, not files: scan() adds one and the end of scanNext() takes it off, so two
  // folders being worked through give 2.
  ++busy_;
  emit busyChanged();
}

void WatchService::endWork() {
  --busy_;
  emit busyChanged();
}

// Runs work on a pool thread and done on the application's thread. The result is posted to the
// application object because the service may be gone by then, and self is tested only once the
// call arrives. work has to catch its own exceptions and carry them in Result, since nothing here
// passes them to done.
template <typename Result>
void WatchService::background(std::function<Result()> work, std::function<void(Result)> done) {
  QPointer<WatchService> self(this);
  platform::ThreadPool::shared().post([self, work = std::move(work), done = std::move(done)]() mutable {
    auto result = std::make_shared<Result>(work());
    // Pool threads outlive OpenSSL's clean-up at exit; each task gives its state back itself.
    OPENSSL_thread_stop();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, result, done = std::move(done)]() mutable {
          if (self) done(std::move(*result));
        },
        Qt::QueuedConnection);
  });
}

void WatchService::scan(const WatchedFolder& folder) {
  assert(QThread::currentThread() == thread());
  const auto input = inputs_.find(folder.id);
  // A folder that is no longer watched, or could not be opened, has no input and ends here before
  // the busy count is raised.
  if (input == inputs_.end()) return;
  auto run = std::make_shared<Scan>();
  run->folder = folder;
  run->generation = generation_;
  run->access = input->second.access;
  // An id without a stored profile falls back on the standard one. managed() is asked at each
  // pass, so a changed policy counts from the next pass on.
  const auto stored = profiles_.find(folder.profileID);
  run->profile = env_.managed().resolve(stored != profiles_.end() ? stored->second : kit::RedactionProfile::standard());
  // The listing is fixed at this point; a file that arrives later is left to another pass.
  run->entries = run->access->list();
  run->stop = stopSource_.get_token();
  beginWork();
  scanNext(run);
}

void WatchService::rescanLater(const WatchedFolder& folder) {
  // One rescan is pending per folder at most, so ten files still being written lead to a single
  // timer. A folder not yet in the map reads as false.
  if (rescanPending_[folder.id]) return;
  rescanPending_[folder.id] = true;
  const int generation = generation_;
  // The extra 50 ms carry the file past the age test in scanNext(): with a settle time of 2 s, a
  // file changed just now is 2.05 s old when looked at again.
  QTimer::singleShot(env_.settle + std::chrono::milliseconds(50), this, [this, folder, generation] {
    // An outdated timer must leave the map alone: stop() has emptied it, so an entry found there
    // now belongs to a newer timer.
    if (generation_ != generation) return;
    rescanPending_.erase(folder.id);
    scan(folder);
  });
}

void WatchService::scanNext(const std::shared_ptr<Scan>& run) {
  // Passes over entries until one needs work, then returns and lets the handler come back. Leaving
  // the loop, at the end of the listing or because the pass is outdated, reaches endWork() and so
  // ends the pass.
  while (run->next < run->entries.size()) {
    const FolderAccess::Entry& entry = run->entries[run->next++];
    const Path url = run->access->path() / entry.name;
    const bool office = ReziModel::isOfficeDocument(url);
    if (!office && !kit::WatchRouter::accepts(url, run->profile.outputNaming)) continue;
    if (generation_ != run->generation) break;
    // Only a regular file itself: a pipe would hang a reader and a link would pull a file from
    // outside the folder into an unattended run.
    if (!entry.regular) continue;
    const std::int64_t stamp = entry.modified.value_or(kDistantPast);
    // The same path with the same date has been dealt with. Any other date, newer or older, makes
    // the file count as new.
    if (const auto seen = seen_.find(url); seen != seen_.end() && seen->second == stamp) continue;
    // A file already waiting is not queued a second time, even if its date has changed.
    if (std::any_of(queue_.begin(), queue_.end(), [&](const QueuedDocument& d) { return d.url == url; })) continue;
    // A file changed a moment ago is probably still being written: look again once it settles.
    if (entry.modified) {
      const std::int64_t age = nowNanoseconds() - *entry.modified;
      // With a settle time of 2 s an age of 0.5 s is put off and one of 2 s is taken. A date in
      // the future gives a negative age and is taken at once, as it would otherwise be put off
      // until the clock had caught up.
      if (age >= 0 && age < std::chrono::duration_cast<std::chrono::nanoseconds>(env_.settle).count()) {
        rescanLater(run->folder);
        continue;
      }
    }
    // Marked before the work starts, because another pass over the same folder can run while the
    // worker is busy and must find the mark.
    seen_[url] = stamp;
    if (office)
      takeOfficeFile(run, entry.name, stamp);
    else
      queueForReview(run, entry.name, stamp);
    return;  // the file's handler goes on with the next entry
  }
  endWork();
}

void WatchService::forget(const Path& url, std::int64_t stamp) {
  // Removes only the mark of this version; one set since then for a newer date stays.
  if (const auto found = seen_.find(url); found != seen_.end() && found->second == stamp) seen_.erase(found);
}

bool WatchService::forgetIfChanged(const std::shared_ptr<Scan>& run, const std::string& name, std::int64_t stamp) {
  // Decides whether a failed read may come from the file changing meanwhile. Stamp 100 and 120
  // now, or a file that is gone, drops the mark, plans a rescan and returns true, and the caller
  // then reports no error. No date before and none now counts as unchanged.
  const auto now = run->access->modified(name);
  if (now && *now == stamp) return false;
  if (!now && stamp == kDistantPast) return false;
  forget(run->access->path() / name, stamp);
  rescanLater(run->folder);
  return true;
}

void WatchService::appendToQueue(const std::shared_ptr<Scan>& run, const Path& url, int detections, bool isOffice) {
  std::vector<QueuedDocument> queue = queue_;
  queue.push_back(QueuedDocument{platform::Uuid::random(), url, run->folder.id, run->folder.name, detections,
                                 Clock::now(), isOffice});
  setQueue(std::move(queue));
  const QString name = QString::fromStdString(url.filename().string());
  // The number waiting is read after setQueue(), so it includes this document.
  notify(tr("%1 is ready to review").arg(name).toStdString(), tr("%1 \u00b7 %2 waiting")
                                                                  .arg(QString::fromStdString(run->folder.name))
                                                                  .arg(static_cast<qulonglong>(queue_.size()))
                                                                  .toStdString());
}

namespace {

struct ReadResult {
  int detections = 0;
  std::exception_ptr error;
};

}  // namespace

// The worker captures copies and a share in the folder's descriptor, so a stop() does not close
// the folder under it. The number of detections is only carried along: a document with none is
// queued too.
void WatchService::queueForReview(const std::shared_ptr<Scan>& run, const std::string& name, std::int64_t stamp) {
  auto access = run->access;
  const auto cap = env_.maximumFileBytes;
  const Analyse analyse = env_.analyse;
  const kit::RedactionProfile profile = run->profile;
  const std::stop_token stop = run->stop;
  background<ReadResult>(
      [access, name, cap, analyse, profile, stop] {
        ReadResult result;
        try {
          result.detections = analyse(access->read(name, cap), name, profile, stop);
        } catch (...) {
          result.error = std::current_exception();
        }
        return result;
      },
      [this, run, name, stamp](ReadResult result) {
        finishRead(run, name, stamp, result.detections, result.error, false);
      });
}

// Here the count is the number of findings of the Office inspection. What follows is shared with
// queueForReview(), told apart by isOffice in finishRead().
void WatchService::queueOfficeForReview(const std::shared_ptr<Scan>& run, const std::string& name, std::int64_t stamp) {
  auto access = run->access;
  const auto cap = env_.maximumFileBytes;
  background<ReadResult>(
      [access, name, cap] {
        ReadResult result;
        try {
          const auto bytes = access->read(name, cap);
          const auto package = duzadezi::OfficePackage::read(bytes, duzadezi::ZipArchive::Limits{});
          result.detections =
              static_cast<int>(duzadezi::Inspector::inspect(package, access->path() / name).findings.size());
        } catch (...) {
          result.error = std::current_exception();
        }
        return result;
      },
      [this, run, name, stamp](ReadResult result) {
        finishRead(run, name, stamp, result.detections, result.error, true);
      });
}

void WatchService::finishRead(const std::shared_ptr<Scan>& run, const std::string& name, std::int64_t stamp,
                              int detections, const std::exception_ptr& error, bool isOffice) {
  const Path url = run->access->path() / name;
  // Watching was stopped or restarted during the read. The mark is removed so that the next pass
  // takes the file again, and neither the queue nor the recent list changes.
  if (generation_ != run->generation) {
    forget(url, stamp);
  } else if (!error) {
    appendToQueue(run, url, detections, isOffice);
  } else if (!forgetIfChanged(run, name, stamp)) {
    if (isOffice) {
      note(name + ": " + ReziModel::message(error));
    } else {
      insertRecent(name + ": " + env_.packageMessage(error));
    }
  }
  // Needed after an error and for an outdated pass as well, since only scanNext() ends the pass
  // and lowers busy_.
  scanNext(run);
}

std::string WatchService::question(duzadezi::Choice choice) {
  switch (choice) {
    case duzadezi::Choice::trackedChanges:
      return tr("This file has tracked changes. Accept all or reject all? Either one changes what the document says.")
          .toStdString();
    case duzadezi::Choice::hiddenSheets:
      return tr("This workbook has hidden sheets. Remove them, or keep them?").toStdString();
    case duzadezi::Choice::hiddenRowsAndColumns:
      return tr("This file has hidden rows or columns. Clear them, unhide them, or keep them?").toStdString();
    case duzadezi::Choice::invisibleContent:
      return tr("This file has content no one would see: text coloured like its background or too small to read, "
                "values hidden by a cell format, or headers the document never shows. Remove it, or keep it?")
          .toStdString();
  }
  // Reached only by a value outside the four cases above.
  return {};
}

void WatchService::takeOfficeFile(const std::shared_ptr<Scan>& run, const std::string& name, std::int64_t stamp) {
  const WatchedFolder& folder = run->folder;
  // An unattended clean needs a chosen profile that can be loaded, allows it and records every
  // choice; when one of these is missing the file goes to review. The profile is loaded anew for
  // each file, so a permission taken back counts from the next file on.
  if (!folder.officeProfile) return queueOfficeForReview(run, name, stamp);
  duzadezi::CleanChoices choices;
  try {
    choices = env_.cleanProfiles.load(*folder.officeProfile);
  } catch (const std::exception&) {
    return queueOfficeForReview(run, name, stamp);
  }
  if (!(choices.allowUnattended && choices.recordsEveryChoice())) return queueOfficeForReview(run, name, stamp);
  std::shared_ptr<FolderAccess> output;
  try {
    output = FolderAccess::open(folder.outputBookmark);
  } catch (const std::exception&) {
    note(tr("%1: the output folder could not be reopened").arg(QString::fromStdString(folder.name)).toStdString());
    return scanNext(run);
  }
  auto input = run->access;
  const auto cap = env_.maximumFileBytes;
  const auto verifier = env_.verifier;
  const auto stagingRoot = env_.stagingRoot;
  const std::stop_token stop = run->stop;
  background<OfficeResult>(
      [input, output, name, cap, choices, verifier, stagingRoot, stop] {
        using duzadezi::Export;
        OfficeResult result;
        result.output = output;
        const Path url = input->path() / name;
        std::optional<Path> staging;
        try {
          // The file is read once; the check for an earlier output and the staged copy both use
          // these bytes, even if the input changes meanwhile.
          const auto bytes = input->read(name, cap);
          // Before anything else, so a folder pointed at itself is reported rather than taken
          // for an up-to-date output of its own input.
          Export::checkFolder(output->path(), {url});
          // Cleaned before: an output of this name, or a numbered one, no older than the input.
          try {
            const auto package = duzadezi::OfficePackage::read(bytes, duzadezi::ZipArchive::Limits{});
            const std::string outputName = Export::outputName(url, package.format);
            if (kit::WatchRouter::hasCurrentOutput(url, outputName, {output->path()})) {
              result.skipped = true;
              // No staging folder has been made at this point, so there is nothing to clear away.
              return result;
            }
          } catch (const std::exception&) {
            // The clean reports what is wrong with the file.
          }
          staging = makeStagingFolder(stagingRoot);
          const Path staged = *staging / name;
          writeAll(staged, bytes);
          const Export::Verify verify = [stop, verifier](const Path& pending, const Export::Bytes& source,
                                                         const duzadezi::CleanChoices& applied) {
            return VerifierClient::verifyClean(pending, source, applied, stop, verifier);
          };
          result.outcome = Export::clean(staged, output->path(), choices, std::nullopt, false, true, verify, stop);
        } catch (const duzadezi::CleanError& failure) {
          // An undecided choice is no damage to the file. It is kept apart from error so that the
          // handler can put the open questions into words.
          if (failure.kind() == duzadezi::CleanError::Case::choiceRequired)
            result.refused = failure.choices();
          else
            result.error = std::current_exception();
        } catch (...) {
          result.error = std::current_exception();
        }
        // Read here, right after the failure, and compared with the stamp in the handler below.
        if (result.error) result.modifiedNow = input->modified(name);
        // Stands after the try block, so the copy is removed after a success, a refusal and an
        // error alike. A failure to remove it does not change the result.
        if (staging) {
          std::error_code ignored;
          std::filesystem::remove_all(*staging, ignored);
        }
        return result;
      },
      [this, run, name, stamp](OfficeResult result) {
        // An outdated pass sends no notifications, but a clean it has already delivered still gets
        // its reports and its line.
        const bool current = generation_ == run->generation;
        const QString file = QString::fromStdString(name);
        const QString folderName = QString::fromStdString(run->folder.name);
        const QString profile = QString::fromStdString(run->folder.officeProfile.value_or(""));
        if (result.skipped) {
          // Cleaned before and unchanged since: nothing to say.
        } else if (result.outcome && !result.outcome->url) {
          if (current) {
            note(tr("%1: failed verification, so nothing was written").arg(file).toStdString());
            notify(tr("%1 needs attention").arg(file).toStdString(),
                   tr("%1 \u00b7 failed verification").arg(folderName).toStdString());
          }
        } else if (result.outcome) {
          // Once a clean is delivered its report always follows, also after a restart, or the
          // delivered file would never get one.
          writeReports(result, run, name);
          note(tr("%1: cleaned with \u201c%2\u201d, with no one reviewing it").arg(file, profile).toStdString());
          if (current)
            notify(tr("%1 was cleaned").arg(file).toStdString(),
                   tr("%1 \u00b7 no one reviewed it").arg(folderName).toStdString());
        } else if (result.refused) {
          QStringList questions;
          for (duzadezi::Choice choice : *result.refused) questions << QString::fromStdString(question(choice));
          note(tr("%1: refused, because \u201c%2\u201d does not decide %3")
                   .arg(file, profile, questions.join(QStringLiteral(", ")))
                   .toStdString());
        } else if (result.error) {
          const Path url = run->access->path() / name;
          // The rule of forgetIfChanged(), with the date the worker read. Stamp 100 against 120 or
          // no date now means changed, so the file is tried again without an error line; an equal
          // date means the error belongs to the file and is reported.
          const bool changed = result.modifiedNow.value_or(kDistantPast) != stamp;
          if (!current) {
            forget(url, stamp);
          } else if (changed && !(stamp == kDistantPast && !result.modifiedNow)) {
            forget(url, stamp);
            rescanLater(run->folder);
          } else {
            note(name + ": " + ReziModel::message(result.error));
          }
        }
        scanNext(run);
      });
}

void WatchService::writeReports(const OfficeResult& result, const std::shared_ptr<Scan>&, const std::string& name) {
  // Called only with an outcome that has a url, which is why both are used without a test.
  const auto& outcome = *result.outcome;
  const Path cleaned = *outcome.url;
  const std::string cleanedName = cleaned.filename().string();
  // A cleaned file named plan.docx gets plan.report.json and plan.report.pdf beside it.
  const std::string stem = cleaned.stem().string() + ".report";
  try {
    // Thrown inside the try block, so a missing key ends as a line in the recent list while the
    // cleaned file stays.
    if (!env_.signingKey) throw std::runtime_error(tr("No key to sign the report with is available.").toStdString());
    const std::shared_ptr<const platform::Settings> managed =
        env_.managedSettings ? env_.managedSettings : std::make_shared<platform::ManagedSettings>();
    const duzadezi::Report report = signedOfficeReport(outcome.report, *managed, env_.signingKey);
    const auto json = report.canonicalJSON();
    // Written before the PDF is made, so a failure there still leaves the signed JSON.
    writeFree(cleaned.parent_path(), stem, ".json", json);
    const std::string pdf = officeReportPDF(report, cleanedName);
    writeFree(cleaned.parent_path(), stem, ".pdf",
              std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size()));
    if (env_.signedOnce && env_.signedOnce(report)) note(name + ": " + oneTimeKeyNotice().toStdString());
  } catch (...) {
    // The clean has been delivered by now, so a failure here is only noted and the pass goes on.
    note(name + ": " + tr("The report was not written.").toStdString() + " " +
         ReziModel::message(std::current_exception()));
  }
}

}  // namespace calverin::app
