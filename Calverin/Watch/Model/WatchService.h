#pragma once
// The app's one model of watched folders: the saved folder list, one folder monitor per reopened
// input folder, the record of files already taken, the review queue with the app icon's count,
// the activity lines and the open-at-login state. Every field and operation belongs to the main
// thread; reading, analysing, inspecting and cleaning run on the shared pool and come back by
// queued call. A generation raised by every stop makes work still in flight from an earlier start
// drop what it finds.
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "calverin/kit/Batch/FolderMonitor.h"
#include "calverin/kit/Batch/WatchedFolder.h"
#include "calverin/kit/Profiles/ManagedConfiguration.h"
#include "calverin/kit/Profiles/RedactionProfile.h"
#include "calverin/platform/Settings.h"
#include "calverin/platform/Uuid.h"
#include "duzadezi/Clean.h"
#include "duzadezi/Model/Choice.h"
#include "Office/Model/OfficeReport.h"
#include "Office/Model/VerifierClient.h"
#include "Watch/Model/FolderBookmark.h"
#include "Watch/Model/LoginItem.h"

namespace calverin::app {

class WatchService : public QObject {
  Q_OBJECT
public:
  using Path = std::filesystem::path;
  using Clock = std::chrono::system_clock;
  using WatchedFolder = kit::WatchedFolder;

  struct QueuedDocument {
    platform::Uuid id;
    Path url;
    std::string folderID;
    std::string folderName;
    int detections = 0;
    Clock::time_point noticedAt;
    bool isOffice = false;
    friend bool operator==(const QueuedDocument&, const QueuedDocument&) = default;
  };

  // The desktop's side of notices and the app icon's count (the views supply it over D-Bus).
  class Desktop {
  public:
    virtual ~Desktop() = default;
    // A notice with a title and a body only; a refused or failed delivery goes unnoticed.
    virtual void notify(const std::string& title, const std::string& body) = 0;
    // The count of waiting documents on the app icon; 0 removes it.
    virtual void setBadge(int count) = 0;
  };

  // Reads one PDF or image under a profile and answers how many findings its analysis made.
  // Runs on a pool thread; throws what loading or analysing throws.
  using Analyse = std::function<int(std::vector<std::uint8_t> bytes, const std::string& name,
                                    const kit::RedactionProfile& profile, std::stop_token stop)>;

  struct Environment {
    // The per-user settings holding "watchedFolders" (the user's settings file when empty).
    std::shared_ptr<QSettings> settings;
    std::shared_ptr<LoginItem> loginItem;
    // The organisation's managed configuration, read at every scan.
    std::function<kit::ManagedConfiguration()> managed;
    // The managed settings the report signer reads the organisation's key from.
    std::shared_ptr<const platform::Settings> managedSettings;
    // The app's own report-signing key.
    AppSigningKey signingKey;
    // Whether a signed report was signed with a key the keyring could not keep; none: never.
    std::function<bool(const duzadezi::Report&)> signedOnce;
    duzadezi::CleanProfiles cleanProfiles = duzadezi::CleanProfiles::standard();
    Analyse analyse;
    // The sentence for a failure to load or analyse a PDF or image.
    std::function<std::string(std::exception_ptr)> packageMessage;
    VerifierClient::Options verifier;
    // A file modified more recently than this is still being written: it is left for a rescan.
    std::chrono::milliseconds settle{1000};
    std::chrono::milliseconds monitorDebounce = kit::FolderMonitor::defaultDebounce;
    // Folders on network file systems are also scanned this often.
    std::chrono::milliseconds networkInterval{30000};
    // Where a file is staged for an unattended clean (a private folder is made inside).
    std::optional<Path> stagingRoot;
    std::uint64_t maximumFileBytes = std::uint64_t{1} << 30;
    // Tests mark folders as network folders.
    std::function<bool(const FolderAccess&)> isNetworkFolder;

    // The real services: the user's settings file, the autostart entry, the managed settings
    // file, the shared recognition scheduler's analysis.
    static Environment standard();
  };

  static constexpr std::size_t kRecentLimit = 500;

  explicit WatchService(Environment environment = Environment::standard(), QObject* parent = nullptr);
  ~WatchService() override;

  void setDesktop(Desktop* desktop);

  // --- read access for views ---
  const std::vector<WatchedFolder>& folders() const noexcept { return folders_; }
  const std::vector<QueuedDocument>& queue() const noexcept { return queue_; }
  const std::vector<std::string>& recent() const noexcept { return recent_; }
  bool isRunningAtLogin() const noexcept { return isRunningAtLogin_; }
  bool watching() const noexcept { return watching_; }
  int generation() const noexcept { return generation_; }
  bool isOpen(const std::string& folderID) const { return inputs_.count(folderID) != 0; }
  bool isMonitored(const std::string& folderID) const { return monitors_.count(folderID) != 0; }
  std::optional<std::int64_t> seenStamp(const Path& url) const;
  // The app icon's label: none for an empty queue, else the count in the locale's format.
  std::optional<std::string> badgeLabel() const;
  // Scans started or finished that have not yet ended (tests wait for quiet).
  int busy() const noexcept { return busy_; }

  // --- the folder list and watching ---
  void start(std::vector<WatchedFolder> folders, const std::vector<kit::RedactionProfile>& profiles);
  void remove(const WatchedFolder& folder, const std::vector<kit::RedactionProfile>& profiles);
  void setOfficeProfile(const std::optional<std::string>& officeProfile, const WatchedFolder& folder,
                        const std::vector<kit::RedactionProfile>& profiles);
  // The saved Office cleaning profiles fit for unattended use, in name order.
  static std::vector<std::string> unattendedOfficeProfiles(
      const duzadezi::CleanProfiles& profiles = duzadezi::CleanProfiles::standard());
  // The same over the profiles folder this service cleans with.
  std::vector<std::string> offeredOfficeProfiles() const { return unattendedOfficeProfiles(env_.cleanProfiles); }

  // --- login and activity ---
  void setLaunchAtLogin(bool on);
  void note(const std::string& line);

  // --- the queue ---
  void dismiss(const platform::Uuid& id);

  // --- arrivals ---
  void scan(const WatchedFolder& folder);
  void notify(const std::string& title, const std::string& body);

  // The question a refusal line names for each unanswered choice.
  static std::string question(duzadezi::Choice choice);

signals:
  void foldersChanged();
  void queueChanged();
  void recentChanged();
  void loginChanged();
  // Work in flight started or ended.
  void busyChanged();

private:
  struct Scan;
  struct OfficeResult;
  struct Input {
    std::shared_ptr<FolderAccess> access;
  };

  void stop();
  void save();
  void insertRecent(const std::string& line);
  void setQueue(std::vector<QueuedDocument> queue);
  void scanNext(const std::shared_ptr<Scan>& scan);
  void rescanLater(const WatchedFolder& folder);
  void queueForReview(const std::shared_ptr<Scan>& scan, const std::string& name, std::int64_t stamp);
  void queueOfficeForReview(const std::shared_ptr<Scan>& scan, const std::string& name, std::int64_t stamp);
  void takeOfficeFile(const std::shared_ptr<Scan>& scan, const std::string& name, std::int64_t stamp);
  void appendToQueue(const std::shared_ptr<Scan>& scan, const Path& url, int detections, bool isOffice);
  // A background read's end: queues the file or says why it could not be read, then goes on with
  // the scan. A read that a newer scan overtook is dropped.
  void finishRead(const std::shared_ptr<Scan>& scan, const std::string& name, std::int64_t stamp, int detections,
                  const std::exception_ptr& error, bool isOffice);
  // A read that failed while the file was still changing: forgets it (when the record is still
  // this read's) so the scan after the change takes it again; true when so.
  bool forgetIfChanged(const std::shared_ptr<Scan>& scan, const std::string& name, std::int64_t stamp);
  void forget(const Path& url, std::int64_t stamp);
  void writeReports(const OfficeResult& result, const std::shared_ptr<Scan>& scan, const std::string& name);
  // Runs `work` on the pool and `done` back on this thread, if the service still exists.
  template <typename Result>
  void background(std::function<Result()> work, std::function<void(Result)> done);
  void beginWork();
  void endWork();

  Environment env_;
  Desktop* desktop_ = nullptr;

  std::vector<WatchedFolder> folders_;
  std::vector<QueuedDocument> queue_;
  std::vector<std::string> recent_;
  bool isRunningAtLogin_ = false;
  std::map<std::string, std::unique_ptr<kit::FolderMonitor>> monitors_;
  bool watching_ = false;
  int generation_ = 0;
  std::map<std::string, Input> inputs_;
  std::map<Path, std::int64_t> seen_;
  std::map<std::string, kit::RedactionProfile> profiles_;

  std::map<std::string, QPointer<QTimer>> networkTimers_;
  std::map<std::string, bool> rescanPending_;
  std::stop_source stopSource_;
  std::optional<QByteArray> unreadable_;
  int busy_ = 0;
};

}  // namespace calverin::app
