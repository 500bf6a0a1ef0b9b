/*
 * Checks file writing, XDG folders, resource lookup and file name escaping against a real
 * temporary folder made anew for each case. Writer tests follow data from a pending file to its
 * final name through commit, commitAs or commitSet, then compare folder listings and contents to
 * show that nothing extra was left or replaced. Crash tests fork a child that kills itself
 * mid-write, and where a set is involved the parent then sweeps the folder and inspects it. Path
 * and resource tests steer the code through environment variables held by scoped objects.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>
#include <sstream>

#include "calverin/platform/FileWriter.h"
#include "calverin/platform/Paths.h"
#include "calverin/platform/Resources.h"
#include "TempFolder.h"

using namespace calverin::platform;
using calverin::platform::testing::ScopedEnv;
using calverin::platform::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file, so tests that
// care about existence also check entries() or the mode.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

mode_t modeOf(const fs::path& p) {
  struct stat info {};
  // lstat describes a symlink itself instead of its target. The mask below drops the file type
  // bits and keeps the permission, setuid, setgid and sticky bits.
  EXPECT_EQ(::lstat(p.c_str(), &info), 0) << p;
  return info.st_mode & 07777;
}

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order. Sorting compares bytes, so expected lists must put
  // '.' before letters and upper case before lower case.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(FileWriterTest, WritesNewFilesWithModeAndLeavesNoPendingFile) {
  TempFolder tmp;
  writeNewFile(tmp / "out.pdf", std::string_view("payload"));
  EXPECT_EQ(readAll(tmp / "out.pdf"), "payload");
  // No mode was passed, so this pins the default: readable and writable by the owner only.
  EXPECT_EQ(modeOf(tmp / "out.pdf"), 0600u);
  writeNewFile(tmp / "shared.txt", std::string_view(""), 0644);
  EXPECT_EQ(modeOf(tmp / "shared.txt"), 0644u);
  EXPECT_EQ(entries(tmp.path()), (std::vector<std::string>{"out.pdf", "shared.txt"}));

  // A name of 240 bytes fits the usual limit of 255, but a pending name built from it would not: a
  // leading dot, ".pending-" and 16 digits make 1 + 240 + 9 + 16 = 266.
  const std::string longName(240, 'n');
  writeNewFile(tmp / longName, std::string_view("x"));
  EXPECT_EQ(readAll(tmp / longName), "x");
}

TEST(FileWriterTest, NeverReplacesAnythingAtTheDestination) {
  TempFolder tmp;
  std::ofstream(tmp / "existing.txt") << "original";
  std::ofstream(tmp / "target.txt") << "target";
  fs::create_symlink(tmp / "target.txt", tmp / "link.txt");
  // fs::exists follows links and reports false for this one, yet the name is taken. The writer has
  // to look at the directory entry, not at what it points to.
  fs::create_symlink(tmp / "nowhere.txt", tmp / "dangling.txt");
  fs::create_directory(tmp / "folder");

  for (const char* name : {"existing.txt", "link.txt", "dangling.txt", "folder"}) {
    try {
      writeNewFile(tmp / name, std::string_view("new data"));
      // ADD_FAILURE records the problem and lets the loop go on to the remaining names, where FAIL
      // would leave the test.
      ADD_FAILURE() << name << " was replaced";
    } catch (const FileWriteError& e) {
      EXPECT_EQ(e.kind(), FileWriteError::Kind::destinationExists) << name;
    }
  }
  EXPECT_EQ(readAll(tmp / "existing.txt"), "original");
  EXPECT_EQ(readAll(tmp / "target.txt"), "target");
  // Had the write followed the dangling link, this file would now exist.
  EXPECT_FALSE(fs::exists(tmp / "nowhere.txt"));
  EXPECT_TRUE(fs::is_symlink(tmp / "dangling.txt"));
  EXPECT_EQ(entries(tmp.path()),
            (std::vector<std::string>{"dangling.txt", "existing.txt", "folder", "link.txt", "target.txt"}));
}

TEST(FileWriterTest, ReplacingMovesOverRegularFilesOnly) {
  TempFolder tmp;
  std::ofstream(tmp / "store.json") << "old";
  replaceFile(tmp / "store.json", std::string_view("new"));
  EXPECT_EQ(readAll(tmp / "store.json"), "new");
  // Replacing does not require an old file; with nothing at the destination it creates one.
  replaceFile(tmp / "fresh.json", std::string_view("created"));
  EXPECT_EQ(readAll(tmp / "fresh.json"), "created");

  std::ofstream(tmp / "elsewhere.json") << "keep";
  fs::create_symlink(tmp / "elsewhere.json", tmp / "linked.json");
  try {
    replaceFile(tmp / "linked.json", std::string_view("through the link?"));
    ADD_FAILURE() << "replaced a symlink";
  } catch (const FileWriteError& e) {
    EXPECT_EQ(e.kind(), FileWriteError::Kind::destinationNotRegular);
  }
  EXPECT_EQ(readAll(tmp / "elsewhere.json"), "keep");
  EXPECT_TRUE(fs::is_symlink(tmp / "linked.json"));
  EXPECT_EQ(entries(tmp.path()),
            (std::vector<std::string>{"elsewhere.json", "fresh.json", "linked.json", "store.json"}));
}

TEST(FileWriterTest, PendingFileLifecycle) {
  TempFolder tmp;
  {
    PendingFile pending(tmp / "report.pdf");
    pending.write(std::string_view("draft"));
    EXPECT_TRUE(pending.isUnnamed());
    EXPECT_EQ(readAll(pending.pendingPath()), "draft");
    // Nothing stands in the folder until the commit, not even under a hidden name.
    EXPECT_TRUE(entries(tmp.path()).empty());
  }  // dropped without commit
  EXPECT_TRUE(entries(tmp.path()).empty());

  std::ofstream(tmp / "report.pdf") << "first";
  PendingFile pending(tmp / "report.pdf");
  pending.write(std::string_view("second"));
  // A commit that fails on a taken name must leave the pending data intact, because the same
  // object is committed under other names next. commitAs reports a taken name by returning false
  // instead of throwing, so a caller can try further names in a loop.
  EXPECT_THROW(pending.commit(), FileWriteError);
  EXPECT_FALSE(pending.commitAs("report.pdf"));
  EXPECT_TRUE(pending.commitAs("report 2.pdf"));
  EXPECT_TRUE(pending.isCommitted());
  EXPECT_EQ(pending.destination(), tmp / "report 2.pdf");
  EXPECT_EQ(readAll(tmp / "report.pdf"), "first");
  EXPECT_EQ(readAll(tmp / "report 2.pdf"), "second");
  EXPECT_EQ(entries(tmp.path()), (std::vector<std::string>{"report 2.pdf", "report.pdf"}));

  PendingFile moved = PendingFile(tmp / "moved.bin");
  moved.write(std::string_view("m"));
  moved.commit();
  EXPECT_EQ(readAll(tmp / "moved.bin"), "m");
}

namespace {

// Runs `body` in a child process that is killed at the point `body` chooses; returns once it died.
template <typename Body>
void inKilledChild(Body body) {
  // The child gets a copy of the parent's memory but works on the same folder on disk, so what it
  // leaves there is visible to the parent after waitpid.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Should body return, _exit ends the child without running destructors or exit handlers, so
    // the child's copy of TempFolder cannot clean up the folder the parent is about to inspect.
    body();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
}

// SIGKILL cannot be caught, so no destructor or handler runs and only the kernel cleans up, as in
// a real crash.
void killSelf() { ::raise(SIGKILL); }

}  // namespace

TEST(FileWriterTest, AWriterKilledBeforeItsCommitLeavesNothing) {
  TempFolder tmp;
  inKilledChild([&] {
    PendingFile pending(tmp / "export.pdf", 0644);
    pending.write(std::string_view("the whole redacted output"));
    killSelf();
  });
  // No sweep is needed here: the unnamed file had no directory entry, and its data goes when the
  // kernel closes the dead child's descriptor.
  EXPECT_TRUE(entries(tmp.path()).empty());
}

TEST(FileWriterTest, SweepRemovesOnlyStalePendingFilesOfOurs) {
  TempFolder tmp;
  const auto make = [&](const std::string& name) { std::ofstream(tmp / name) << "left"; };
  // What writers that died left behind.
  make(".export.pdf.pending-0123456789abcdef");
  make(".report part 2 of 5.pdf.pending-00000000ffffffff");
  make(".0f8fad5b-d9cb-469f-a165-70867728950e.calverin-pending");
  make(".spool-00ff00ff00ff00ff");  // an output's spool where the file system has no unnamed files
  // Not ours, or not of this form.
  make(".spool-0123456789ABCDEF");
  // The names around this one each miss the form in one way: upper case digits, 17 digits instead
  // of 16, no leading dot, or only four digits.
  make(".spool-0123456789abcdef0");
  make("spool-0123456789abcdef");
  make("export.pdf.pending-0123456789abcdef");
  make(".export.pdf.pending-0123456789ABCDEF");
  make(".export.pdf.pending-0123");
  make(".export.pdf");
  make("export.pdf");
  // The link's name has the right form, but it is not a regular file, so the sweep has to leave
  // it.
  fs::create_symlink(tmp / "export.pdf", tmp / ".link.pdf.pending-0123456789abcdef");
  // A writer still at work holds its file locked.
  make(".busy.pdf.pending-aaaaaaaaaaaaaaaa");
  const int busy = ::open((tmp / ".busy.pdf.pending-aaaaaaaaaaaaaaaa").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  // A flock lock belongs to this open file description, so even another open in the same process
  // finds the file locked. It lasts until the descriptor is closed.
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  PendingFile live(tmp / "live.pdf");
  live.write(std::string_view("still being written"));

  // Four names match and are unlocked. The pending live.pdf is still unnamed, so it shows up
  // neither in this count nor in the listing.
  EXPECT_EQ(sweepPendingFiles(tmp.path()), 4u);
  EXPECT_EQ(entries(tmp.path()),
            (std::vector<std::string>{".busy.pdf.pending-aaaaaaaaaaaaaaaa", ".export.pdf", ".export.pdf.pending-0123",
                                      ".export.pdf.pending-0123456789ABCDEF", ".link.pdf.pending-0123456789abcdef",
                                      ".spool-0123456789ABCDEF", ".spool-0123456789abcdef0", "export.pdf",
                                      "export.pdf.pending-0123456789abcdef", "spool-0123456789abcdef"}));
  live.commit();
  EXPECT_EQ(readAll(tmp / "live.pdf"), "still being written");
  ::close(busy);
  // Closing the descriptor released the lock, so the busy file now counts as left behind and is
  // the one removed.
  EXPECT_EQ(sweepPendingFiles(tmp.path()), 1u);
  EXPECT_EQ(sweepPendingFiles(tmp / "missing"), 0u);
  // The names a spool takes are the names the sweep removes.
  EXPECT_TRUE(isPendingFileName(spoolFileName()));
}

TEST(FileWriterTest, ASetTakesItsNamesWithTheFirstLast) {
  TempFolder tmp;
  const std::vector<std::string> names{"r part 1 of 3.pdf", "r part 2 of 3.pdf", "r part 3 of 3.pdf"};
  std::vector<PendingFile> files;
  for (const auto& name : names) {
    // Growing the vector moves the files already in it, so a PendingFile with written data has to
    // stay usable after a move.
    files.emplace_back(tmp / name, 0644);
    // Each file holds its own name as content, so a mix-up between volumes would show when they
    // are read back.
    files.back().write(name);
  }
  std::vector<std::vector<std::string>> seen;
  SetNaming naming;
  // The hook runs between the steps of commitSet and records what another process would see in the
  // folder. Names with a leading dot are skipped, since a reader looking for volumes would not
  // pick them up.
  naming.afterStep = [&](int) {
    std::vector<std::string> visible;
    for (const auto& name : entries(tmp.path()))
      if (name.front() != '.') visible.push_back(name);
    seen.push_back(visible);
  };
  const auto given = commitSet(files, naming);
  ASSERT_EQ(given.size(), 3u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(given[i], tmp / names[i]);
    EXPECT_EQ(readAll(given[i]), names[i]);
    EXPECT_EQ(files[i].destination(), tmp / names[i]);
  }
  // Until the first volume has its name, a reader finds no first volume.
  for (const auto& visible : seen) {
    // With three volumes, parts 2 and 3 have to appear before part 1. Whoever finds part 1 can
    // therefore rely on the others being there.
    if (visible.size() < 3) {
      EXPECT_EQ(std::count(visible.begin(), visible.end(), names[0]), 0);
    }
  }
  EXPECT_EQ(entries(tmp.path()), names);
}

TEST(FileWriterTest, ASetKilledAtAnyStepIsCompleteOrGoneAfterTheSweep) {
  const std::vector<std::string> names{"v part 1 of 4.pdf", "v part 2 of 4.pdf", "v part 3 of 4.pdf",
                                       "v part 4 of 4.pdf"};
  // Steps: journal started, each of the four names given, journal removed.
  for (int killAt = 1; killAt <= 6; ++killAt) {
    TempFolder tmp;
    std::ofstream(tmp / "unrelated.pdf") << "keep";
    inKilledChild([&] {
      std::vector<PendingFile> files;
      for (const auto& name : names) {
        files.emplace_back(tmp / name, 0644);
        files.back().write(name);
      }
      SetNaming naming;
      naming.afterStep = [&](int step) {
        if (step == killAt) killSelf();
      };
      commitSet(files, naming);
    });
    // The child died without cleaning up, so completing or undoing the set falls to this sweep,
    // using what is on disk.
    sweepPendingFiles(tmp.path());
    std::vector<std::string> expected{"unrelated.pdf"};
    // Step 1 starts the journal and steps 2 to 5 give the four names. Killed at 2, 3 or 4, the set
    // is partial and is removed; at 5 all names are given, so it stays although the journal is
    // still there. Appending keeps the list sorted because "unrelated.pdf" sorts before "v part".
    if (killAt >= 5) expected.insert(expected.end(), names.begin(), names.end());
    EXPECT_EQ(entries(tmp.path()), expected) << "killed at step " << killAt;
    EXPECT_EQ(readAll(tmp / "unrelated.pdf"), "keep");
  }
}

TEST(FileWriterTest, ASetThatFindsANameTakenTriesTheNextOrGivesUpWhole) {
  TempFolder tmp;
  std::ofstream(tmp / "d part 2 of 2.pdf") << "someone's";
  const auto pendingSet = [&] {
    std::vector<PendingFile> files;
    files.emplace_back(tmp / "d part 1 of 2.pdf", 0644);
    files.emplace_back(tmp / "d part 2 of 2.pdf", 0644);
    for (auto& file : files) file.write(std::string_view("ours"));
    return files;
  };
  auto refused = pendingSet();
  EXPECT_THROW(commitSet(refused), FileWriteError);
  // Part 1 was free, but it must not remain alone once part 2 cannot be named.
  EXPECT_EQ(entries(tmp.path()), (std::vector<std::string>{"d part 2 of 2.pdf"}));

  auto numbered = pendingSet();
  SetNaming naming;
  // Attempts count from 1, and the first one adds no suffix. For index 1, attempt 1 gives the
  // taken "d part 2 of 2.pdf" and attempt 2 gives "d part 2 of 2 2.pdf". Returning nullopt ends
  // the search.
  naming.choose = [](std::size_t index, int attempt) -> std::optional<std::string> {
    if (attempt > 3) return std::nullopt;
    const std::string suffix = attempt == 1 ? "" : " " + std::to_string(attempt);
    return "d part " + std::to_string(index + 1) + " of 2" + suffix + ".pdf";
  };
  const auto given = commitSet(numbered, naming);
  EXPECT_EQ(given[0], tmp / "d part 1 of 2.pdf");
  EXPECT_EQ(given[1], tmp / "d part 2 of 2 2.pdf");
  EXPECT_EQ(readAll(tmp / "d part 2 of 2.pdf"), "someone's");
  EXPECT_EQ(entries(tmp.path()),
            (std::vector<std::string>{"d part 1 of 2.pdf", "d part 2 of 2 2.pdf", "d part 2 of 2.pdf"}));
}

TEST(FileWriterTest, MissingFolderIsAnError) {
  TempFolder tmp;
  try {
    writeNewFile(tmp / "missing" / "out.txt", std::string_view("x"));
    FAIL();
  } catch (const FileWriteError& e) {
    EXPECT_EQ(e.kind(), FileWriteError::Kind::folderUnavailable);
  }
  // A path ending in a separator has an empty file name, so there is nothing to commit to.
  EXPECT_THROW(PendingFile(tmp.path() / ""), FileWriteError);
}

TEST(PathsTest, FollowsXdgVariablesAndCreatesPrivateFolders) {
  TempFolder tmp;
  ScopedEnv data("XDG_DATA_HOME", (tmp / "data").c_str());
  ScopedEnv config("XDG_CONFIG_HOME", (tmp / "config").c_str());
  EXPECT_EQ(paths::dataHome(), tmp / "data");
  const fs::path support = paths::applicationSupportFolder();
  EXPECT_EQ(support, tmp / "data" / "Calverin");
  EXPECT_EQ(modeOf(support), 0700u);
  EXPECT_EQ(modeOf(tmp / "data"), 0700u);
  EXPECT_EQ(paths::configFolder(), tmp / "config" / "Calverin");
  EXPECT_EQ(paths::userSettingsFile(), tmp / "config" / "Calverin" / "Calverin.conf");

  // A relative value is ignored as if unset, and the lookup falls back to the default below HOME.
  // HOME is pointed at the temporary folder so the real one is not involved.
  ScopedEnv relative("XDG_DATA_HOME", "relative/data");
  ScopedEnv home("HOME", tmp.path().c_str());
  EXPECT_EQ(paths::dataHome(), tmp / ".local" / "share");
  ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(paths::configHome(), tmp / ".config");
}

TEST(PathsTest, NarrowsExistingFolderAndRefusesFiles) {
  TempFolder tmp;
  // The mode is set with a separate chmod because the umask would otherwise affect what the new
  // folder gets.
  fs::create_directory(tmp / "wide");
  ::chmod((tmp / "wide").c_str(), 0755);
  paths::ensurePrivateFolder(tmp / "wide");
  EXPECT_EQ(modeOf(tmp / "wide"), 0700u);
  std::ofstream(tmp / "file") << "x";
  EXPECT_THROW(paths::ensurePrivateFolder(tmp / "file"), PathError);
  EXPECT_THROW(paths::ensurePrivateFolder(tmp / "file" / "below"), PathError);
}

TEST(ResourcesTest, FindsReadsAndReportsMissingResources) {
  TempFolder tmp;
  fs::create_directories(tmp / "patterns");
  std::ofstream(tmp / "patterns" / "secrets.json") << "{}";
  const Resources resources(tmp.path());
  EXPECT_EQ(resources.path("patterns/secrets.json"), tmp / "patterns" / "secrets.json");
  EXPECT_EQ(resources.read("patterns/secrets.json"), "{}");
  EXPECT_FALSE(resources.find("patterns/other.json").has_value());
  EXPECT_THROW(resources.path("patterns/other.json"), ResourceError);
  EXPECT_THROW(resources.read("patterns"), ResourceError);  // a folder is not a resource
  // The second argument caps the size: the file holds the two bytes "{}", so a limit of 1 is
  // refused instead of returning a shortened text.
  EXPECT_THROW(resources.read("patterns/secrets.json", 1), ResourceError);
  EXPECT_EQ(resources.findFolder("patterns"), tmp / "patterns");  // a model or sample folder
  EXPECT_FALSE(resources.findFolder("patterns/secrets.json").has_value());
  EXPECT_FALSE(resources.findFolder("missing").has_value());
  // Some of these would resolve to things that exist, such as "patterns/../patterns/secrets.json".
  // They are refused for their form, before existence matters.
  for (const char* bad : {"", "/etc/passwd", "../secrets.json", "patterns/../patterns/secrets.json",
                          "./patterns/secrets.json", "patterns//secrets.json", "../patterns", "/tmp"}) {
    EXPECT_FALSE(resources.find(bad).has_value()) << bad;
    EXPECT_FALSE(resources.findFolder(bad).has_value()) << bad;
    EXPECT_THROW(resources.path(bad), ResourceError) << bad;
  }
}

TEST(ResourcesTest, LocatesFromEnvironmentOrExecutable) {
  TempFolder tmp;
  {
    ScopedEnv env("CALVERIN_RESOURCES", tmp.path().c_str());
    EXPECT_EQ(Resources::locate().root(), tmp.path());
  }
  {
    ScopedEnv env("CALVERIN_RESOURCES", (tmp / "absent").c_str());
    // A variable that is set but names no folder is an error; there is no quiet fallback to the
    // folder beside the executable.
    EXPECT_THROW(Resources::locate(), ResourceError);
  }
  {
    // A relative folder would depend on where the program was started: refused even when it exists.
    ScopedEnv env("CALVERIN_RESOURCES", ".");
    EXPECT_THROW(Resources::locate(), ResourceError);
  }
  EXPECT_EQ(Resources::executablePath().filename(), "calverin_platform_tests");
  {
    // Without the variable the folder beside the executable is used; in a build tree it is
    // absent, which must be an error and not an abort.
    ScopedEnv env("CALVERIN_RESOURCES", nullptr);
    const fs::path expected = Resources::executablePath().parent_path() / ".." / "share" / "calverin";
    if (fs::is_directory(expected)) {
      EXPECT_EQ(Resources::locate().root(), expected.lexically_normal());
    } else {
      EXPECT_THROW(Resources::locate(), ResourceError);
    }
  }
}

TEST(PathsTest, FileNameComponentKeepsWordsAndEscapesEverythingElse) {
  // Escaping works byte by byte: '.' is 0x2E and becomes %2E, and the emoji becomes four escapes.
  // '%' is escaped too, so an escape in the result cannot be confused with one in the input. Bytes
  // that are not valid UTF-8, like the lone 0xFF and the cut-off 0xC3, are escaped as well.
  const std::pair<const char*, const char*> table[] = {
      {"Dossier Müller_2024-x", "Dossier Müller_2024-x"},
      {"e\xCC\x81", "e\xCC\x81"},  // a combining mark stays with its letter
      {"Ⅻ ²", "Ⅻ ²"},              // letter-like and superscript numbers are numbers
      {"../a/b", "%2E%2E%2Fa%2Fb"},
      {"a.json", "a%2Ejson"},
      {"50%", "50%25"},
      {"nul\x01", "nul%01"},
      {"bad\xFF\xC3", "bad%FF%C3"},
      {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
      {"", ""},
  };
  for (const auto& [name, component] : table) EXPECT_EQ(paths::fileNameComponent(name), component) << name;
}
