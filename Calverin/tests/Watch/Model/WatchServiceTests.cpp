// The watch service over real folders in a temporary directory: the saved list, reopening and
// monitoring, which arrivals are taken and how often, the queue with its notices and count, the
// activity lines, and unattended Office cleaning checked by the real verifier and by python-docx.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "calverin/platform/Crypto.h"
#include "calverin/platform/IniSettings.h"
#include "duzadezi/Model/ModelJSON.h"
#include "duzadezi/Report.h"
#include "TempFolder.h"
#include "Common/Model/SigningNotice.h"
#include "Watch/Model/WatchService.h"

namespace {

namespace fs = std::filesystem;
using calverin::app::AutostartEntry;
using calverin::app::FolderBookmark;
using calverin::app::LoginItem;
using calverin::app::WatchService;
using calverin::kit::RedactionProfile;
using calverin::kit::WatchedFolder;
using calverin::platform::testing::TempFolder;
using duzadezi::CleanChoices;

// Error output is folded into the result and a non-zero exit adds a line such as "[exit 3]", so
// comparing the whole text with an expected string checks output and success together: an expected
// "" means the command was silent and also succeeded.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  // pclose returns a wait status, not the exit code: a command that ends with 3 gives 768, which
  // WEXITSTATUS turns back into 3.
  if (status != 0) out += "\n[exit " + std::to_string(WEXITSTATUS(status)) + "]";
  return out;
}

// For the shell command lines given to run(). Inside single quotes the shell leaves spaces, $ and
// double quotes alone, but the path itself must not contain a single quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Waits by running the Qt event loop, because calls queued to this thread would not be delivered
// during a plain sleep. The condition is tested before the time limit, so one that already holds
// returns true at once, and a timeout returns false for the caller to assert on.
bool spinUntil(const std::function<bool()>& done, int seconds = 300) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Files made by a test are dated a minute back, so they count as finished being written.
void writeOld(const fs::path& file, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the text is on file before the
  // date is set below; a later flush would date the file to now again.
  std::ofstream(file, std::ios::binary) << text;
  const struct timespec times[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// Sets access and modification time to the given number of seconds ago. After writeOld, which uses
// 60, a call with 30 makes the file look saved again half a minute later, without any waiting.
void age(const fs::path& file, int secondsBack) {
  const struct timespec times[2] = {{::time(nullptr) - secondsBack, 0}, {::time(nullptr) - secondsBack, 0}};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// An in-memory login item. A test sets refuse to make both changes throw, or approval to make
// registering end in requiresApproval instead of enabled.
class FakeLogin : public LoginItem {
public:
  Status state = Status::notRegistered;
  std::optional<std::string> refuse;
  bool approval = false;
  Status status() const override { return state; }
  void registerItem() override {
    // Thrown before state changes, so a refused call leaves the status as it was, which the
    // launch-at-login cases rely on.
    if (refuse) throw std::runtime_error(*refuse);
    state = approval ? Status::requiresApproval : Status::enabled;
  }
  void unregisterItem() override {
    if (refuse) throw std::runtime_error(*refuse);
    state = Status::notRegistered;
  }
};

class FakeDesktop : public WatchService::Desktop {
public:
  std::vector<std::pair<std::string, std::string>> notices;
  // Starts at a value no count can have, so an expected 0 proves that setBadge(0) was really
  // called.
  int badge = -1;
  void notify(const std::string& title, const std::string& body) override { notices.emplace_back(title, body); }
  void setBadge(int count) override { badge = count; }
};

// Holds analyses until released, so a test can restart the service while one is in flight.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;
  // Counts every analysis that reached the gate, whether it was open or closed, and never goes
  // down. A value of 1 therefore means the first analysis has arrived.
  int waiting = 0;
  // Called on the thread that runs the analysis; returns at once while the gate is open and
  // otherwise blocks until open().
  void pass() {
    std::unique_lock lock(mutex);
    ++waiting;
    changed.notify_all();
    // The predicate covers spurious wakeups and also the case where open() ran before this wait
    // began.
    changed.wait(lock, [this] { return !closed; });
  }
  void open() {
    // The flag changes under the same mutex that pass() waits with, so a release cannot slip in
    // between its check and its sleep.
    std::lock_guard lock(mutex);
    closed = false;
    changed.notify_all();
  }
};

class Watch : public ::testing::Test {
protected:
  // Declared first and so destroyed last, after the service that works in the folders below it.
  TempFolder dir;
  fs::path input = dir / "in";
  fs::path output = dir / "out";
  fs::path cleanProfiles = dir / "OfficeProfiles";
  std::shared_ptr<FakeLogin> login = std::make_shared<FakeLogin>();
  FakeDesktop desktop;
  // Gate and counter are shared pointers because the analysis closure holds its own copies, so
  // they stay alive for as long as a running analysis needs them.
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  std::shared_ptr<std::atomic<int>> analysed = std::make_shared<std::atomic<int>>(0);
  // Declared last so that it is destroyed first: the service was given a plain pointer to desktop,
  // which has to outlive it.
  std::unique_ptr<WatchService> service;

  void SetUp() override {
    fs::create_directories(input);
    fs::create_directories(output);
    fs::create_directories(cleanProfiles);
  }
  void TearDown() override {
    // Comes before the wait below. If an assertion ended the test with the gate still closed, a
    // held analysis would keep busy() above zero for the full 30 seconds.
    gate->open();
    if (service) spinUntil([&] { return service->busy() == 0; }, 30);
  }

  // Each call makes a new object over the same ini file. Tests use it to look at what a service
  // stored, and a second service built on it behaves like the next launch of the app.
  std::shared_ptr<QSettings> settings() {
    return std::make_shared<QSettings>(QString::fromStdString((dir / "settings.ini").string()), QSettings::IniFormat);
  }

  WatchService::Environment environment() {
    WatchService::Environment env;
    env.settings = settings();
    env.loginItem = login;
    env.cleanProfiles = duzadezi::CleanProfiles{cleanProfiles};
    // A file changed within the last 300 milliseconds counts as still being written. Files dated a
    // minute back by writeOld or dropDocx are well past this and can be taken on the first scan.
    env.settle = std::chrono::milliseconds(300);
    env.monitorDebounce = std::chrono::milliseconds(50);
    env.stagingRoot = dir.path();
    env.managedSettings = std::make_shared<calverin::platform::InMemorySettings>();
    // Copied to locals so that the closure captures the shared pointers by value and never the
    // fixture itself.
    auto count = analysed;
    auto held = gate;
    // Findings: the number of lines; a file holding "damaged" fails as a damaged PDF would.
    env.analyse = [count, held](std::vector<std::uint8_t> bytes, const std::string&, const RedactionProfile&,
                                std::stop_token) {
      // The gate comes before the counter, so an analysis that is being held is not yet counted in
      // analysed.
      held->pass();
      ++*count;
      const std::string text(bytes.begin(), bytes.end());
      // Thrown after the counter went up, so failed reads count as reads too: one good and one
      // damaged PDF give 2.
      if (text.find("damaged") != std::string::npos) throw std::runtime_error("damaged");
      return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };
    env.packageMessage = [](std::exception_ptr) { return std::string("This document could not be read."); };
    // A fixed key, so reports can be signed without any key store. Setting this member to null
    // makes a clean finish without a signed report.
    env.signingKey = [] { return std::vector<std::uint8_t>(32, 7); };
    return env;
  }

  // Builds a service but does not start it, so a test can look at what was loaded first. The new
  // service is constructed before the one it replaces is destroyed; a test that imitates a new
  // launch calls service.reset() beforehand so that the two never overlap.
  WatchService& make() {
    service = std::make_unique<WatchService>(environment());
    // Set before any start, so the first notice is already recorded.
    service->setDesktop(&desktop);
    return *service;
  }

  // The references are made from the folders as they are at this moment. Tests for a lost folder
  // therefore create it, call this, and only then remove it. Mode and enabled state keep their
  // defaults unless the test changes them.
  WatchedFolder folder(const std::string& id, const std::string& name, const fs::path& in, const fs::path& out,
                       std::optional<std::string> office = std::nullopt, const std::string& profileID = "standard") {
    WatchedFolder f;
    f.id = id;
    f.name = name;
    f.inputBookmark = FolderBookmark::make(in);
    f.outputBookmark = FolderBookmark::make(out);
    f.profileID = profileID;
    f.officeProfile = std::move(office);
    return f;
  }

  // Waits until the service has no work left and stays that way through one more turn of the event
  // loop. Checking busy() once would not do, since a queued rescan may start new work just after
  // it reached zero. Tests call this before they count results.
  bool quiet() {
    return spinUntil([&] { return service->busy() == 0; }) &&
           // Queued calls (a monitor's report, a rescan) get their turn too.
           spinUntil([&] {
             QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
             return service->busy() == 0;
           });
  }

  // Sorted, so that expectations do not depend on which analysis finished first.
  std::vector<std::string> queuedNames() const {
    std::vector<std::string> names;
    for (const auto& d : service->queue()) names.push_back(d.url.filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  void saveCleanProfile(const std::string& name, CleanChoices choices) {
    duzadezi::CleanProfiles{cleanProfiles}.save(choices, name);
  }

  // Answers every question a profile has to settle and permits unattended use. Tests take one
  // thing away from it: with hiddenSheets reset, the profile is not offered and its folder's
  // Office files wait for review.
  static CleanChoices unattendedChoices() {
    CleanChoices c;
    c.trackedChanges = CleanChoices::TrackedChanges::acceptAll;
    c.hiddenSheets = CleanChoices::HiddenSheets::remove;
    c.hiddenRowsAndColumns = CleanChoices::HiddenCells::clear;
    c.invisibleContent = CleanChoices::Invisible::remove;
    c.allowUnattended = true;
    return c;
  }

  // A small Word document with an author, made once per test program.
  static fs::path authoredDocx() {
    // Static, so the folder and the document outlive each single test and Python runs only for the
    // first caller. Should the script fail, there is no file and the copy in dropDocx throws.
    static TempFolder folder;
    const fs::path file = folder / "letter.docx";
    if (!fs::exists(file)) {
      std::ofstream(folder / "make.py")
          << "import docx,sys\n"
             "d=docx.Document(); d.add_paragraph('Dear client, the meeting is on Monday.')\n"
             "d.core_properties.author='Jane Roe'; d.core_properties.last_modified_by='Jane Roe'\n"
             "d.save(sys.argv[1])\n";
      run("/usr/bin/python3 " + quoted(folder / "make.py") + " " + quoted(file));
    }
    return file;
  }
  // Overwrites an existing file, so a second drop under the same name stands for an edited
  // document. Callers that need a different date call age() afterwards.
  void dropDocx(const fs::path& to) {
    fs::copy_file(authoredDocx(), to, fs::copy_options::overwrite_existing);
    age(to, 60);
  }
};

// --- what a killed run left ---

TEST_F(Watch, startingAFolderRemovesWhatAKilledRunLeftInItsOutputFolder) {
  // Leftovers are placed both in the output folder and in its subfolder, as both have to be swept.
  // The finished letter.pdf shows that only pending files go.
  fs::create_directories(output / "needs-attention");
  const auto put = [](const fs::path& file) { std::ofstream(file) << "left"; };
  put(output / ".letter.pdf.pending-0123456789abcdef");
  put(output / "needs-attention" / ".scan.pdf.pending-fedcba9876543210");
  put(output / ".busy.pdf.pending-aaaaaaaaaaaaaaaa");
  put(output / "letter.pdf");
  // An export of another process still at work holds its pending file locked.
  const int busy = ::open((output / ".busy.pdf.pending-aaaaaaaaaaaaaaaa").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  // A flock lock belongs to the open file description, so a second open of the file conflicts with
  // it even within this process. That lets the test play the part of another process.
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);

  auto& watch = make();
  watch.start({folder("A", "Inbox", input, output)}, {});
  // The descriptor stays open until the service is quiet; closing it earlier would drop the lock
  // while the sweep may still be running.
  ASSERT_TRUE(quiet());
  ::close(busy);
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(output))
    left.push_back(fs::relative(entry.path(), output).string());
  std::sort(left.begin(), left.end());
  // The recursive listing includes directories, so needs-attention itself is expected: it stays
  // while the pending file inside it is gone.
  EXPECT_EQ(left, (std::vector<std::string>{".busy.pdf.pending-aaaaaaaaaaaaaaaa", "letter.pdf", "needs-attention"}));
}

// --- the saved list ---

TEST_F(Watch, theListRoundTripsThroughTheSettingsFileAndTheKitReaderAgrees) {
  auto& watch = make();
  EXPECT_TRUE(watch.folders().empty());
  watch.start({}, {});
  // Starting with no folders writes an empty list rather than leaving the key absent.
  EXPECT_EQ(settings()->value("watchedFolders").toByteArray(), QByteArray("[]"));

  auto a = folder("A", "Inbox", input, output);
  // The second folder differs from the first in office profile, enabled state and mode, so a field
  // lost on the way to the file and back would show.
  auto b = folder("B", "Disabled", input, output, "Watch");
  b.isEnabled = false;
  b.mode = WatchedFolder::Mode::applyAndWrite;
  watch.start({a, b}, {});
  ASSERT_TRUE(quiet());

  // The constructor alone loads the list; no start is needed to read it.
  WatchService again(environment());
  EXPECT_EQ(again.folders(), (std::vector<WatchedFolder>{a, b}));
  // The same file read without Qt, as the kit reads it.
  const auto kit = WatchedFolder::stored(calverin::platform::IniSettings::load(dir / "settings.ini"));
  ASSERT_TRUE(kit.has_value());
  EXPECT_EQ(*kit, (std::vector<WatchedFolder>{a, b}));
  const std::string json = settings()->value("watchedFolders").toByteArray().toStdString();
  // First and last position agree only when the key occurs no more than once. Folder b accounts
  // for that one, so a folder without a profile has the key left out instead of written as null.
  EXPECT_EQ(json.find("\"officeProfile\""), json.rfind("\"officeProfile\"")) << "only the folder that has one";
}

TEST_F(Watch, aListWithOneBadEntryStartsEmptyAndIsKeptAsideBeforeTheFirstStartReplacesIt) {
  const QByteArray bad =
      R"([{"id":"A","name":"N","inputBookmark":"","outputBookmark":"","profileID":"standard","mode":"redactAll","isEnabled":true}])";
  settings()->setValue("watchedFolders", bad);
  auto& watch = make();
  // One entry that cannot be read rejects the whole list; it is not loaded in part.
  EXPECT_TRUE(watch.folders().empty());
  EXPECT_TRUE(watch.recent().empty()) << "nothing is reported";
  // Passes the empty list back, as a launch would, and this overwrites the stored value. Without
  // the copy checked below, the user's folders would be lost at this point.
  watch.start(watch.folders(), {});
  auto stored = settings();
  EXPECT_EQ(stored->value("watchedFolders").toByteArray(), QByteArray("[]"));
  EXPECT_EQ(stored->value("watchedFolders.unreadable").toByteArray(), bad);
}

TEST_F(Watch, startReopensEnabledFoldersOnlyAndNotesOnesThatCannotBeReopened) {
  auto& watch = make();
  const fs::path gone = dir / "gone";
  fs::create_directories(gone);
  auto missing = folder("M", "Missing", gone, output);
  // Removed only after its reference was made, so the reference is well formed but leads nowhere.
  fs::remove(gone);
  auto disabled = folder("D", "Off", input, output);
  disabled.isEnabled = false;
  // A folder replaced by another under its name: the reference is stale and still used. The old
  // folder is moved aside, not removed, so the new one cannot be given its freed inode.
  const fs::path remade = dir / "remade";
  fs::create_directories(remade);
  auto stale = folder("S", "Remade", remade, output);
  fs::rename(remade, dir / "remade-before");
  fs::create_directories(remade);
  // Checks the premise of the test: if the reference were not stale, the later checks on "S" would
  // prove nothing.
  EXPECT_TRUE(FolderBookmark::resolve(stale.inputBookmark).stale);

  watch.start({missing, disabled, stale}, {});
  EXPECT_TRUE(watch.watching());
  EXPECT_FALSE(watch.isOpen("M"));
  EXPECT_FALSE(watch.isOpen("D"));
  EXPECT_FALSE(watch.isMonitored("D"));
  EXPECT_TRUE(watch.isOpen("S"));
  EXPECT_TRUE(watch.isMonitored("S"));
  // Only the folder that is missing leaves a line; the disabled one is passed over silently.
  EXPECT_EQ(watch.recent(), std::vector<std::string>{"Missing: the input folder could not be reopened"});
  // Puts another line on top, so the order is "something else", "Missing…". The restart reports
  // the missing folder again, and that line moves back to the top instead of appearing twice.
  watch.note("something else");
  watch.start(watch.folders(), {});
  EXPECT_EQ(watch.recent(),
            (std::vector<std::string>{"Missing: the input folder could not be reopened", "something else"}));
  EXPECT_EQ(watch.folders().size(), 3u) << "the folders stay in the list";
  ASSERT_TRUE(quiet());
}

// --- arrivals ---

TEST_F(Watch, whichArrivalsAreTaken) {
  const fs::path outside = dir / "outside.pdf";
  writeOld(outside, "outside\n");
  struct Case {
    std::string name;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"SCAN.PDF", true},
      {"photo.HEIC", true},
      {"letter.pdf", true},
      {"photo.gif", false},
      {"notes.txt", false},
      {".hidden.pdf", false},
      {"letter redacted.pdf", false},
      {"a.docx", true},
      {"b redacted.docx", true},
      {"link.pdf", false},
      {"pipe.pdf", false},
      {"pipe.docx", false},
  };
  for (const auto& c : cases) {
    // The order of these branches matters: pipe.docx also contains "docx", so the pipe test has to
    // come before the docx one. The link points to a readable PDF with an old date, so being a
    // link is the only reason to leave it out.
    if (c.name == "link.pdf")
      fs::create_symlink(outside, input / c.name);
    else if (c.name.rfind("pipe", 0) == 0)
      ::mkfifo((input / c.name).c_str(), 0600);
    else if (c.name.find("docx") != std::string::npos)
      dropDocx(input / c.name);
    else
      writeOld(input / c.name, "one\ntwo\n");
  }
  RedactionProfile profile;
  profile.id = "named";
  // With this pattern the output for letter.pdf is "letter redacted.pdf", so a PDF already named
  // that way is taken for an output and skipped. The pattern does not hold back Office files: "b
  // redacted.docx" is still taken.
  profile.outputNaming = "{name} redacted";
  auto& watch = make();
  watch.start({folder("A", "Inbox", input, output, std::nullopt, "named")}, {profile});
  ASSERT_TRUE(quiet());
  std::vector<std::string> expected;
  for (const auto& c : cases)
    if (c.taken) expected.push_back(c.name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(queuedNames(), expected);
  for (const auto& d : watch.queue()) {
    EXPECT_EQ(d.folderID, "A");
    EXPECT_EQ(d.folderName, "Inbox");
    EXPECT_EQ(d.isOffice, d.url.extension() == ".docx") << d.url;
    if (!d.isOffice) {
      // writeOld gave each PDF and photo the text "one\ntwo\n", and the analysis counts line ends,
      // which makes 2.
      EXPECT_EQ(d.detections, 2);
    }
  }
  EXPECT_EQ(desktop.badge, static_cast<int>(expected.size()));
  EXPECT_EQ(watch.badgeLabel(), std::to_string(expected.size()));
  // One notice for each file taken and none for those passed over. The files may finish in any
  // order, so the checks below look at the running count and the wording, not at a particular
  // name.
  ASSERT_EQ(desktop.notices.size(), expected.size());
  EXPECT_EQ(desktop.notices.back().second, "Inbox \u00b7 " + std::to_string(expected.size()) + " waiting");
  EXPECT_NE(desktop.notices.front().first.find(" is ready to review"), std::string::npos);
  // Opening a named pipe for reading normally blocks until a writer appears, so a service that
  // tried to read one would hang. It has to be recognised by its type and left in place.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(input / "pipe.docx")));
  EXPECT_TRUE(watch.recent().empty());
}

TEST_F(Watch, aFileIsTakenOnceUntilItChangesAndEachFailureIsNoted) {
  writeOld(input / "a.pdf", "a\n");
  writeOld(input / "broken.pdf", "damaged\n");
  writeOld(input / "broken.docx", "not a zip at all");
  auto& watch = make();
  const auto inbox = folder("A", "Inbox", input, output);
  watch.start({inbox}, {});
  ASSERT_TRUE(quiet());
  EXPECT_EQ(queuedNames(), std::vector<std::string>{"a.pdf"});
  ASSERT_EQ(watch.recent().size(), 2u);
  // a.pdf and broken.pdf. The broken Office file left a line as well but does not go through this
  // analysis.
  EXPECT_EQ(*analysed, 2);

  // Scans in quick succession read nothing again.
  watch.scan(inbox);
  watch.scan(inbox);
  ASSERT_TRUE(quiet());
  EXPECT_EQ(*analysed, 2);

  // Saved again: a waiting file is not taken again; a failed PDF is, and leaves a second equal
  // line; a failed Office file's line moves to the top instead.
  writeOld(input / "a.pdf", "a\nb\n");
  // writeOld dates the file 60 seconds back, much as it was before; moving it to 30 gives a
  // clearly different date whatever the test's own speed.
  age(input / "a.pdf", 30);
  writeOld(input / "broken.pdf", "damaged again\n");
  age(input / "broken.pdf", 30);
  age(input / "broken.docx", 30);
  watch.scan(inbox);
  ASSERT_TRUE(quiet());
  EXPECT_EQ(queuedNames(), std::vector<std::string>{"a.pdf"});
  const auto lines = watch.recent();
  // Two lines from the first round, one more for the PDF that failed again, and none added for the
  // Office file.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "broken.pdf: This document could not be read."), 2);
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("broken.docx: ", 0) == 0; }),
      1);

  // Changed while it waited, so once dismissed the next scan takes the new version.
  watch.dismiss(watch.queue().front().id);
  EXPECT_EQ(desktop.badge, 0);
  // An empty queue has no label at all rather than "0".
  EXPECT_EQ(watch.badgeLabel(), std::nullopt);
  watch.scan(inbox);
  ASSERT_TRUE(quiet());
  ASSERT_EQ(queuedNames(), std::vector<std::string>{"a.pdf"});
  // Dismissed and unchanged: not taken again while the app runs; after a launch it is.
  watch.dismiss(watch.queue().front().id);
  // The queube is empty by now, so this passes a default id that no document has; dismissing an
  // unknown id must change nothing.
  watch.dismiss(watch.queue().empty() ? calverin::platform::Uuid() : watch.queue().front().id);
  watch.scan(inbox);
  ASSERT_TRUE(quiet());
  EXPECT_TRUE(watch.queue().empty());
  // Which files were seen is remembered only in the running service, so a new one takes the
  // unchanged file again.
  service.reset();
  auto& next = make();
  next.start(next.folders(), {});
  ASSERT_TRUE(quiet());
  EXPECT_EQ(queuedNames(), std::vector<std::string>{"a.pdf"});
}

TEST_F(Watch, aFileStillBeingWrittenWaitsForItToSettleAndMonitorsSeeArrivals) {
  auto& watch = make();
  watch.start({folder("A", "Inbox", input, output)}, {});
  // Lets the first scan finish on an empty folder, so the files below can only arrive through the
  // monitor.
  ASSERT_TRUE(quiet());
  // Written now: the monitor reports it, the scan leaves it until it is a moment old.
  std::ofstream(input / "fresh.pdf") << "x\n";
  ASSERT_TRUE(spinUntil([&] { return watch.queue().size() == 1; }, 20));
  // The file was noticed while fresh and again once settled, yet it was read only once.
  EXPECT_EQ(*analysed, 1);
  // Moved in with an old date: taken at once.
  writeOld(dir / "moved.pdf", "y\n");
  // A rename keeps the modification date and the file appears complete, so there is nothing to
  // wait for.
  fs::rename(dir / "moved.pdf", input / "moved.pdf");
  ASSERT_TRUE(spinUntil([&] { return watch.queue().size() == 2; }, 20));
  EXPECT_EQ(queuedNames(), (std::vector<std::string>{"fresh.pdf", "moved.pdf"}));
}

TEST_F(Watch, aRestartDuringAReadDiscardsItsResultAndForgetsTheFile) {
  writeOld(input / "big.pdf", "big\n");
  // Closed before the start, so the first analysis cannot get through ahead of the restart.
  gate->closed = true;
  auto& watch = make();
  const auto inbox = folder("A", "Inbox", input, output);
  watch.start({inbox}, {});
  // Makes sure the read is under way; restarting any earlier would test a file that had not been
  // picked up.
  ASSERT_TRUE(spinUntil([&] { return gate->waiting == 1; }, 20));
  const fs::path url = input / "big.pdf";
  // The stamp is recorded when the read begins, not when it ends, which keeps a second scan from
  // reading the same file in parallel.
  EXPECT_TRUE(watch.seenStamp(url).has_value());
  watch.start(watch.folders(), {});  // stops first
  gate->open();
  ASSERT_TRUE(quiet());
  EXPECT_TRUE(watch.queue().empty());
  EXPECT_TRUE(watch.recent().empty());
  EXPECT_FALSE(watch.seenStamp(url).has_value()) << "forgotten, so the next scan reads it again";
  // The restart itself queued nothing, so it takes a further scan to bring the file in.
  watch.scan(inbox);
  ASSERT_TRUE(quiet());
  EXPECT_EQ(queuedNames(), std::vector<std::string>{"big.pdf"});
}

TEST_F(Watch, notifyBodiesCountEveryFolderAndRemovingAFolderEmptiesItsPartOfTheQueue) {
  const fs::path second = dir / "second";
  fs::create_directories(second);
  writeOld(input / "a.pdf", "a\n");
  auto& watch = make();
  const auto one = folder("A", "One", input, output);
  const auto two = folder("B", "Two", second, output);
  watch.start({one, two}, {});
  ASSERT_TRUE(quiet());
  // Added only after a.pdf is in the queue, so the order of the two notices is certain.
  writeOld(second / "b.pdf", "b\n");
  watch.scan(two);
  ASSERT_TRUE(quiet());
  ASSERT_EQ(desktop.notices.size(), 2u);
  EXPECT_EQ(desktop.notices[0],
            std::make_pair(std::string("a.pdf is ready to review"), std::string("One \u00b7 1 waiting")));
  // Only one file waits from folder Two; the 2 is the count over all folders, the same number the
  // badge shows.
  EXPECT_EQ(desktop.notices[1],
            std::make_pair(std::string("b.pdf is ready to review"), std::string("Two \u00b7 2 waiting")));

  // Placed beforehand so that the line written by remove() meets an equal one. note() would move
  // the old line; remove() adds a second.
  watch.note("Two: no longer watched");
  watch.remove(two, {});
  EXPECT_EQ(queuedNames(), std::vector<std::string>{"a.pdf"});
  EXPECT_EQ(desktop.badge, 1);
  EXPECT_EQ(watch.recent()[0], "Two: no longer watched");
  EXPECT_EQ(watch.recent()[1], "Two: no longer watched") << "inserted, not moved";
  EXPECT_EQ(watch.folders(), std::vector<WatchedFolder>{one});
  EXPECT_FALSE(watch.isOpen("B"));
  // Removing a folder clears its queue entries but leaves the files on disk alone.
  EXPECT_TRUE(fs::exists(second / "b.pdf"));
  ASSERT_TRUE(quiet());

  // Added again in the same run: the unchanged file is not taken again.
  watch.start({one, two}, {});
  ASSERT_TRUE(quiet());
  EXPECT_EQ(queuedNames(), std::vector<std::string>{"a.pdf"});
}

TEST_F(Watch, networkFoldersAreAlsoLookedAtRegularly) {
  auto env = environment();
  // Treats the local folder as a network one, so the regular check can be tested without a share.
  env.isNetworkFolder = [](const calverin::app::FolderAccess&) { return true; };
  env.networkInterval = std::chrono::milliseconds(100);
  env.monitorDebounce = std::chrono::hours(1);  // as if no event ever came
  // No desktop is set here, so the service also has to work without one.
  service = std::make_unique<WatchService>(env);
  service->start({folder("A", "Share", input, output)}, {});
  // The wording is fixed text and does not follow networkInterval, which is 100 milliseconds here.
  EXPECT_EQ(service->recent(), std::vector<std::string>{"Share: a network folder, checked every 30 seconds"});
  ASSERT_TRUE(quiet());
  writeOld(input / "remote.pdf", "r\n");
  ASSERT_TRUE(spinUntil([&] { return service->queue().size() == 1; }, 10));
}

// --- the Office files choice, login and activity ---

TEST_F(Watch, choosingAnOfficeProfileSavesItRestartsAndSaysSo) {
  auto& watch = make();
  const auto a = folder("A", "Inbox", input, output);
  const auto b = folder("B", "Other", input, output);
  watch.start({a, b}, {});
  // No profile called "Watch" was saved in this test: the choice is stored by name, without
  // needing the profile to exist.
  watch.setOfficeProfile("Watch", a, {});
  EXPECT_EQ(watch.folders()[0].officeProfile, std::optional<std::string>("Watch"));
  EXPECT_EQ(watch.folders()[1].officeProfile, std::nullopt);
  EXPECT_EQ(watch.recent().front(),
            "Inbox: Office files are cleaned with \u201cWatch\u201d, with no one reviewing them");
  // A separate service over the same settings shows that the choice was written to the file, not
  // only kept in memory.
  EXPECT_EQ(WatchService(environment()).folders()[0].officeProfile, std::optional<std::string>("Watch"));
  // Passes the folder as it is listed now, since the local copy a still has no profile.
  watch.setOfficeProfile(std::nullopt, watch.folders()[0], {});
  EXPECT_EQ(watch.recent().front(), "Inbox: Office files wait for review");
  const std::string json = settings()->value("watchedFolders").toByteArray().toStdString();
  // Clearing the choice removes the key from the stored list.
  EXPECT_EQ(json.find("officeProfile"), std::string::npos);
  ASSERT_TRUE(quiet());
}

TEST_F(Watch, onlyReadableUnattendedProfilesThatAnswerEverythingAreOffered) {
  // Of the four profiles, three each have one reason to be left out: unattended use not allowed, a
  // question left open, and a file that is not valid JSON. The last must be skipped without an
  // exception reaching the caller.
  saveCleanProfile("Good", unattendedChoices());
  auto notAllowed = unattendedChoices();
  notAllowed.allowUnattended = false;
  saveCleanProfile("Attended", notAllowed);
  auto open = unattendedChoices();
  open.hiddenSheets.reset();
  saveCleanProfile("Open", open);
  std::ofstream(duzadezi::CleanProfiles{cleanProfiles}.file("Broken")) << "{not json";
  EXPECT_EQ(WatchService::unattendedOfficeProfiles(duzadezi::CleanProfiles{cleanProfiles}),
            std::vector<std::string>{"Good"});
}

TEST_F(Watch, launchAtLoginFollowsTheSystemAndFailuresLeaveLines) {
  struct Case {
    bool on;
    bool approval;
    std::optional<std::string> refuse;
    bool before;
    bool after;
    std::optional<std::string> line;
  };
  // In field order: requested state, needs approval, refusal, running before, running after, line
  // left. An item waiting for approval does not count as running, yet it leaves no line because
  // nothing failed.
  const std::vector<Case> cases = {
      {true, false, std::nullopt, false, true, std::nullopt},
      {true, true, std::nullopt, false, false, std::nullopt},
      {true, false, "denied", false, false, "Could not enable launch at login: denied"},
      {false, false, "busy", true, true, "Could not disable launch at login: busy"},
      {false, false, std::nullopt, true, false, std::nullopt},
  };
  for (const auto& c : cases) {
    login->state = c.before ? LoginItem::Status::enabled : LoginItem::Status::notRegistered;
    login->approval = c.approval;
    login->refuse = c.refuse;
    WatchService watch(environment());
    EXPECT_EQ(watch.isRunningAtLogin(), c.before);
    watch.setLaunchAtLogin(c.on);
    EXPECT_EQ(watch.isRunningAtLogin(), c.after);
    if (c.line) {
      // The refusal left the state unchanged, so the second call fails in the same way and adds
      // its own line.
      watch.setLaunchAtLogin(c.on);
      EXPECT_EQ(watch.recent(), (std::vector<std::string>{*c.line, *c.line})) << "inserted, so it repeats";
    } else {
      EXPECT_TRUE(watch.recent().empty());
    }
  }
}

TEST_F(Watch, noteMovesARepeatedLineToTheTopAndTheListIsBounded) {
  auto& watch = make();
  for (const char* line : {"one", "two", "three"}) watch.note(line);
  watch.note("one");
  // After three notes the list reads three, two, one; noting "one" again lifts it to the top and
  // keeps the others in order.
  EXPECT_EQ(watch.recent(), (std::vector<std::string>{"one", "three", "two"}));
  // More lines than the limit, so the oldest drop off the end while the newest stays in front.
  for (int i = 0; i < 600; ++i) watch.note("line " + std::to_string(i));
  EXPECT_EQ(watch.recent().size(), WatchService::kRecentLimit);
  EXPECT_EQ(watch.recent().front(), "line 599");
}

TEST(AutostartEntryTest, theEntryIsValidQuotesTheBinaryAndTurnsOffByGoingAway) {
  TempFolder dir;
  // A name with a space, a dollar sign and double quotes, the characters that need care in an Exec
  // line. The binary need not exist for the entry to be written.
  const fs::path binary = dir / "my $bin" / "Calverin \"x\"";
  AutostartEntry entry(dir / "autostart", binary);
  EXPECT_EQ(entry.status(), LoginItem::Status::notRegistered);
  entry.registerItem();
  EXPECT_EQ(entry.file(), dir / "autostart" / "calverin.desktop");
  EXPECT_EQ(entry.status(), LoginItem::Status::enabled);
  EXPECT_EQ(run("desktop-file-validate " + quoted(entry.file())), "");
  // What a session would run, read back the way the desktop-entry rules read it.
  EXPECT_EQ(run("grep '^Exec=' " + quoted(entry.file())), "Exec=" + AutostartEntry::quotedExec(binary.string()) + "\n");
  // A percent sign starts a field code in an Exec line, so a literal one is doubled.
  EXPECT_EQ(AutostartEntry::quotedExec("/opt/a b/100%"), R"("/opt/a b/100%%")");
  // Two layers of escaping apply: quoting puts a backslash before $ and ", and the string rules of
  // the file format double that backslash. Reading the entry undoes them in the opposite order.
  EXPECT_EQ(AutostartEntry::quotedExec("/x/$y\"z"), R"("/x/\\$y\\"z")");
  // In a desktop entry, Hidden=true means the entry counts as deleted. Status therefore has to
  // look inside the file and not only check that it exists.
  std::ofstream(entry.file(), std::ios::app) << "Hidden=true\n";
  EXPECT_EQ(entry.status(), LoginItem::Status::notRegistered);
  entry.registerItem();
  EXPECT_EQ(entry.status(), LoginItem::Status::enabled);
  entry.unregisterItem();
  EXPECT_FALSE(fs::exists(entry.file()));
  // Turning off what is already off is not an error.
  EXPECT_NO_THROW(entry.unregisterItem());
}

// --- unattended Office cleaning ---

TEST_F(Watch, anOfficeFileIsCleanedVerifiedAndReportedOnceWithASignedReport) {
  saveCleanProfile("Watch", unattendedChoices());
  dropDocx(input / "Contract.docx");
  auto& watch = make();
  const auto inbox = folder("A", "Inbox", input, output, "Watch");
  watch.start({inbox}, {});
  ASSERT_TRUE(quiet());
  // Prints the newest activity line on failure, which usually tells why no file was written.
  ASSERT_TRUE(fs::exists(output / "Contract.docx")) << (watch.recent().empty() ? "" : watch.recent().front());
  EXPECT_TRUE(fs::exists(output / "Contract.report.json"));
  EXPECT_TRUE(fs::exists(output / "Contract.report.pdf"));
  EXPECT_TRUE(watch.queue().empty());
  EXPECT_EQ(watch.recent(),
            std::vector<std::string>{"Contract.docx: cleaned with \u201cWatch\u201d, with no one reviewing it"});
  ASSERT_EQ(desktop.notices.size(), 1u);
  EXPECT_EQ(desktop.notices[0],
            std::make_pair(std::string("Contract.docx was cleaned"), std::string("Inbox \u00b7 no one reviewed it")));
  EXPECT_EQ(desktop.badge, 0);
  EXPECT_EQ(
      run("/usr/bin/python3 -c \"import docx,sys; print(repr(docx.Document(sys.argv[1]).core_properties.author))\" " +
          quoted(output / "Contract.docx")),
      "''\n");
  // Read in binary because the signature is checked against the stored text exactly as written.
  std::ifstream in(output / "Contract.report.json", std::ios::binary);
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto report = duzadezi::Report::decode(
      duzadezi::Report::ByteView(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()));
  EXPECT_TRUE(report.unattended);
  EXPECT_TRUE(report.signatureIsValid(stored));
  EXPECT_NE(run("qpdf --check " + quoted(output / "Contract.report.pdf")).find("No syntax or stream encoding errors"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(input / ".calverin-pending"));
  // Also shows that no working files were left beside the document.
  EXPECT_EQ(std::distance(fs::directory_iterator(input), fs::directory_iterator()), 1) << "the input is untouched";

  // A new launch finds the output no older than the input and passes over it silently.
  service.reset();
  desktop.notices.clear();
  auto& next = make();
  next.start(next.folders(), {});
  ASSERT_TRUE(quiet());
  EXPECT_TRUE(next.recent().empty());
  EXPECT_TRUE(desktop.notices.empty());
  // The document and its two reports from the first run. A repeated clean would have added a
  // "Contract 2" set.
  EXPECT_EQ(std::distance(fs::directory_iterator(output), fs::directory_iterator()), 3);

  // Edited afterwards: cleaned again under the next free name. Here no key can sign its report:
  // the cleaned file stays, and the line saying so sits below the cleaned line.
  service.reset();
  auto env = environment();
  env.signingKey = nullptr;
  service = std::make_unique<WatchService>(env);
  service->start(service->folders(), {});
  ASSERT_TRUE(quiet());
  // The outputs are made older than the edit, however quickly the first clean ran.
  for (const auto& entry : fs::directory_iterator(output)) age(entry.path(), 120);
  dropDocx(input / "Contract.docx");
  // Two seconds is past the settle time, so the file is taken at once, and newer than the outputs
  // dated 120 seconds back, so it counts as edited.
  age(input / "Contract.docx", 2);
  service->scan(service->folders()[0]);
  ASSERT_TRUE(quiet());
  EXPECT_TRUE(fs::exists(output / "Contract 2.docx"));
  EXPECT_FALSE(fs::exists(output / "Contract 2.report.json"));
  ASSERT_EQ(service->recent().size(), 2u);
  EXPECT_EQ(service->recent()[0], "Contract.docx: cleaned with \u201cWatch\u201d, with no one reviewing it");
  // Only the start is compared, as the rest of the line gives the reason.
  EXPECT_EQ(service->recent()[1].rfind("Contract.docx: The report was not written. ", 0), 0u) << service->recent()[1];
}

// A report signed with a key the keyring could not keep: the line below the cleaned one says so.
TEST_F(Watch, aReportSignedWithAOneTimeKeySaysSoBelowTheCleanedLine) {
  saveCleanProfile("Watch", unattendedChoices());
  dropDocx(input / "Contract.docx");
  auto env = environment();
  // Claims that any signed report used a one-time key, so the notice appears without a failing
  // keyring.
  env.signedOnce = [](const duzadezi::Report& report) { return report.signature.has_value(); };
  service = std::make_unique<WatchService>(env);
  service->setDesktop(&desktop);
  service->start({folder("A", "Inbox", input, output, "Watch")}, {});
  ASSERT_TRUE(quiet());
  ASSERT_TRUE(fs::exists(output / "Contract.report.json"));
  ASSERT_EQ(service->recent().size(), 2u);
  EXPECT_EQ(service->recent()[0], "Contract.docx: cleaned with \u201cWatch\u201d, with no one reviewing it");
  EXPECT_EQ(service->recent()[1], "Contract.docx: " + calverin::app::oneTimeKeyNotice().toStdString());
}

TEST_F(Watch, officeFilesWaitForReviewOrFailAsTheirFolderAndProfileDecide) {
  auto unanswered = unattendedChoices();
  // Unattended use stays allowed here, so the open question alone sends the file to review.
  unanswered.hiddenSheets.reset();
  saveCleanProfile("Open", unanswered);
  saveCleanProfile("Watch", unattendedChoices());
  struct Case {
    std::string label;
    std::optional<std::string> profile;
    bool outputGone = false;
    bool outputIsInput = false;
    bool failingVerifier = false;
    bool queued = false;
    std::vector<std::string> lines;
    std::vector<std::string> outputs;
    std::optional<std::string> notice;
  };
  // The first three cases cannot be cleaned unattended and fall back to the queue. In the other
  // three the profile is usable but the folder or the check fails; those files are not queued and
  // nothing is written.
  const std::vector<Case> cases = {
      {"no profile", std::nullopt, false, false, false, true, {}, {}, "a.docx is ready to review"},
      {"deleted profile", "Deleted", false, false, false, true, {}, {}, "a.docx is ready to review"},
      {"unanswered question", "Open", false, false, false, true, {}, {}, "a.docx is ready to review"},
      {"output gone",
       "Watch",
       true,
       false,
       false,
       false,
       {"Inbox: the output folder could not be reopened"},
       {},
       std::nullopt},
      {"output is the input", "Watch", false, true, false, false, {"a.docx: <message>"}, {}, std::nullopt},
      {"verification fails",
       "Watch",
       false,
       false,
       true,
       false,
       {"a.docx: failed verification, so nothing was written"},
       {},
       "a.docx needs attention"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Fresh folders for each case, so no output or seen file carries over; the settings file is
    // shared, and each start replaces its list.
    TempFolder area;
    const fs::path in = area / "in";
    const fs::path out = c.outputIsInput ? in : area / "out";
    fs::create_directories(in);
    fs::create_directories(out);
    dropDocx(in / "a.docx");
    auto env = environment();
    if (c.failingVerifier) {
      // A helper that ends with status 3 stands in for the verifier, so the cleaned file is never
      // confirmed. It must be marked executable before the service can run it.
      std::ofstream(area / "verifier") << "#!/bin/sh\nexit 3\n";
      fs::permissions(area / "verifier", fs::perms::owner_all);
      env.verifier.helper = area / "verifier";
    }
    desktop.notices.clear();
    service = std::make_unique<WatchService>(env);
    service->setDesktop(&desktop);
    const auto f = folder("A", "Inbox", in, out, c.profile);
    if (c.outputGone) fs::remove(out);
    service->start({f}, {});
    ASSERT_TRUE(quiet());
    EXPECT_EQ(service->queue().size(), c.queued ? 1u : 0u);
    if (c.queued) {
      EXPECT_TRUE(service->queue()[0].isOffice);
    }
    // Engine sentences are the Office model's own; the line around them is this service's.
    std::vector<std::string> lines = service->recent();
    // Replaces the engine's own wording with a placeholder, so this test does not break when that
    // text changes. The verification line is kept, since it is compared word for word.
    for (auto& line : lines)
      if (line.rfind("a.docx: ", 0) == 0 && line.find("failed verification") == std::string::npos)
        line = "a.docx: <message>";
    EXPECT_EQ(lines, c.lines);
    std::vector<std::string> outputs;
    if (!c.outputIsInput && fs::exists(out))
      for (const auto& entry : fs::directory_iterator(out)) outputs.push_back(entry.path().filename().string());
    EXPECT_EQ(outputs, c.outputs);
    if (c.notice) {
      ASSERT_EQ(desktop.notices.size(), 1u);
      EXPECT_EQ(desktop.notices[0].first, *c.notice);
    } else {
      EXPECT_TRUE(desktop.notices.empty());
    }
    // Destroyed before area goes out of scope, so no service is still watching the folders when
    // they are deleted.
    service.reset();
  }
}

}  // namespace
