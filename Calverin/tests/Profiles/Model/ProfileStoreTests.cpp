/*
 * Runs the profile store on real folders and checks both its in-memory lists and the files it
 * leaves. Opening a store reads the management configuration and the folder, and writes a Default
 * profile where one is needed and allowed. Managed profiles take precedence over files with the
 * same id and refuse changes. Saves go through version and id checks before they reach the disk; a
 * refused save returns nothing and leaves its reason in problem(). Several tests put files in the
 * folder before building the store, since that is when it first lists them.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "Profiles/Model/ProfileStore.h"
#include "TempFolder.h"

namespace calverin::app {
namespace profile_store_tests {
namespace {
namespace fs = std::filesystem;
using kit::ManagedConfiguration;
using kit::RedactionProfile;
using platform::testing::TempFolder;

// The reader passes its notices to the report callback, in order, before it returns the
// configuration. Everything is captured by value, so the reader stays valid after the arguments
// are gone.
ProfileStore::ManagedReader managedBy(std::vector<RedactionProfile> locked, bool onlyLocked,
                                      std::vector<std::string> notices = {}) {
  return [=](const ManagedConfiguration::Report& report) {
    for (const auto& notice : notices) report(notice);
    return ManagedConfiguration(locked, std::nullopt, onlyLocked, false, false, false);
  };
}

ProfileStore::ManagedReader unmanaged() { return managedBy({}, false); }

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, not an error.
std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> names(const std::vector<RedactionProfile>& profiles) {
  std::vector<std::string> result;
  for (const auto& p : profiles) result.push_back(p.name);
  return result;
}

// Keeps just the nine permission bits, without the file type. The struct starts zeroed, so a
// failed stat gives 0, which matches none of the modes expected here.
unsigned mode(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(ProfileStore, FirstLaunchWritesTheDefaultProfilePrivately) {
  TempFolder home;
  const fs::path folder = home / "Calverin/Profiles";
  ProfileStore store(folder, unmanaged());
  ASSERT_EQ(store.profiles().size(), 1u);
  ASSERT_TRUE(store.defaultProfile());
  EXPECT_EQ(store.defaultProfile()->id, "default");
  EXPECT_EQ(store.defaultProfile()->name, "Default");
  EXPECT_EQ(store.defaultProfile()->version, 1);
  EXPECT_FALSE(store.problem());
  // Comparing the whole directory listing also shows that saving leaves no temporary file behind.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"default.json"});
  EXPECT_EQ(mode(folder), 0700u);
  EXPECT_EQ(mode(folder / "default.json"), 0600u);
  EXPECT_EQ(RedactionProfile::contentsOf(folder / "default.json"), *store.defaultProfile());
}

TEST(ProfileStore, OnlyManagedProfilesMakeNoDefaultAndRefuseEverySave) {
  TempFolder home;
  // The names tell sorting rules apart: plain byte order would put Zed before able, since capitals
  // come first, while lower-cased order puts able first. That first entry then serves as the
  // default profile, as no profile has the id default.
  RedactionProfile zed = ProfileStore::standardProfile("org-z", "Zed");
  RedactionProfile able = ProfileStore::standardProfile("org-a", "able");
  ProfileStore store(home / "Profiles", managedBy({zed, able}, true));
  EXPECT_FALSE(fs::exists(home / "Profiles"));
  EXPECT_EQ(names(store.profiles()), (std::vector<std::string>{"able", "Zed"}));
  ASSERT_TRUE(store.defaultProfile());
  EXPECT_EQ(store.defaultProfile()->id, "org-a");
  EXPECT_FALSE(store.save(ProfileStore::standardProfile("default", "Default")));
  EXPECT_EQ(*store.problem(), "Your organisation allows only its own profiles, so none can be made here.");
  // This id is managed and the store is also restricted to managed profiles. The more specific
  // message wins, so the check for a managed id comes first.
  EXPECT_FALSE(store.save(zed));
  EXPECT_EQ(*store.problem(), "That profile is managed by your organisation and cannot be changed here.");
  store.remove(zed);
  EXPECT_EQ(*store.problem(), "That profile is managed by your organisation and cannot be removed here.");
  EXPECT_FALSE(fs::exists(home / "Profiles"));
}

TEST(ProfileStore, UnreadableDefaultIsKeptAsideNotOverwritten) {
  TempFolder home;
  fs::create_directories(home / "Profiles");
  // Well-formed JSON, but with a number for the name, so it cannot be read as a profile. The file
  // must survive, as it may hold settings this build does not know.
  const std::string newer = R"({"id": "default", "name": 42, "fromANewerBuild": true})";
  std::ofstream(home / "Profiles/default.json") << newer;
  ProfileStore store(home / "Profiles", unmanaged());
  ASSERT_TRUE(store.defaultProfile());
  EXPECT_EQ(store.defaultProfile()->version, 1);
  // The original bytes are kept under a new name, which frees default.json for the fresh version 1
  // profile.
  EXPECT_EQ(contents(home / "Profiles/default.json.unreadable"), newer);
}

TEST(ProfileStore, VersionIsRaisedOnlyForAChangedProfileAtItsSavedVersion) {
  TempFolder home;
  ProfileStore store(home / "Profiles", unmanaged());
  RedactionProfile saved = *store.save(ProfileStore::standardProfile("p1", "Letters"));
  EXPECT_EQ(saved.version, 1);  // never saved before: kept

  EXPECT_EQ(store.save(saved)->version, 1);  // unchanged: kept
  RedactionProfile changed = saved;
  changed.dpi = 200;
  // The content differs while the version still equals the saved one, so the store raises it from
  // 1 to 2.
  EXPECT_EQ(store.save(changed)->version, 2);
  // Starts from the stored copy at version 2. Setting 7 moves past the saved version, so the store
  // adds nothing more.
  RedactionProfile raised = *store.current("p1");
  raised.dpi = 150;
  raised.version = 7;
  EXPECT_EQ(store.save(raised)->version, 7);  // the user's own raise stands

  RedactionProfile top = *store.current("p1");
  // The largest 64-bit version can be saved as a raise from 7. The next change needs one more,
  // which does not fit, so that save is refused and the stored 150 DPI stays.
  top.version = std::numeric_limits<std::int64_t>::max();
  ASSERT_TRUE(store.save(top));
  top.dpi = 600;
  EXPECT_FALSE(store.save(top));
  EXPECT_TRUE(store.problem()->startsWith("That profile could not be saved: "));
  EXPECT_EQ(store.current("p1")->dpi, 150);

  RedactionProfile notANumber = ProfileStore::standardProfile("p2", "Odd");
  // JSON has no way to write NaN, so the save must fail before a file appears.
  notANumber.dpi = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(store.save(notANumber));
  EXPECT_FALSE(fs::exists(home / "Profiles/p2.json"));
}

TEST(ProfileStore, DraftsFollowTheirProfile) {
  TempFolder home;
  ProfileStore store(home / "Profiles", unmanaged());
  RedactionProfile base = *store.defaultProfile();
  RedactionProfile first = base;
  first.dpi = 200;
  RedactionProfile fresh = ProfileStore::standardProfile("new-1", "Aaa new");
  store.setDraft(first);
  store.setDraft(fresh);
  // Built from base, not from first, so a second draft for the same id replaces the earlier one
  // instead of merging with it.
  RedactionProfile second = base;
  second.dpi = 250;
  store.setDraft(second);
  ASSERT_EQ(store.drafts().size(), 2u);
  EXPECT_EQ(store.drafts()[0], second);  // the later value, at the first one's place
  EXPECT_EQ(store.current("default")->dpi, 250);
  EXPECT_TRUE(store.hasDraft("default"));
  // Default leads the list although "Aaa new" would sort before it by name.
  EXPECT_EQ(names(store.listed()), (std::vector<std::string>{"Default", "Aaa new"}));

  store.setDraft(base);  // back to its saved state: no unsaved mark
  EXPECT_FALSE(store.hasDraft("default"));
  EXPECT_EQ(store.drafts().size(), 1u);

  ASSERT_TRUE(store.save(fresh));
  // Discarding removes just the draft. The entry stays listed, now from its saved file.
  store.discardDraft("new-1");
  EXPECT_EQ(names(store.listed()), (std::vector<std::string>{"Default", "Aaa new"}));
  EXPECT_TRUE(store.drafts().empty());
}

TEST(ProfileStore, OrderPutsDefaultFirstThenLowerCasedNamesStably) {
  TempFolder home;
  RedactionProfile managedAlpha = ProfileStore::standardProfile("m-alpha", "alpha");
  ProfileStore store(home / "Profiles", managedBy({managedAlpha}, false));
  RedactionProfile zeta = *store.defaultProfile();
  // The default profile is recognised by its id, so it stays first even when its name would sort
  // last.
  zeta.name = "Zeta";
  ASSERT_TRUE(store.save(zeta));
  ASSERT_TRUE(store.save(ProfileStore::standardProfile("b", "beta")));
  ASSERT_TRUE(store.save(ProfileStore::standardProfile("a", "Alpha")));
  // The names alpha and Alpha are equal once lower-cased. The sort is stable and managed profiles
  // go in before saved ones, so the managed alpha comes first.
  EXPECT_EQ(names(store.profiles()), (std::vector<std::string>{"Zeta", "alpha", "Alpha", "beta"}));
}

TEST(ProfileStore, ManagedProfileHidesTheSavedFileOfItsId) {
  TempFolder home;
  fs::create_directories(home / "Profiles");
  // Written straight to disk before the store opens, so that a managed profile and a file compete
  // for one id.
  ProfileStore::standardProfile("shared", "Mine").write(home / "Profiles/shared.json");
  ProfileStore store(home / "Profiles", managedBy({ProfileStore::standardProfile("shared", "Organisation's")}, false));
  std::vector<std::string> listed;
  for (const auto& p : store.profiles()) {
    if (p.id == "shared") listed.push_back(p.name);
  }
  EXPECT_EQ(listed, std::vector<std::string>{"Organisation's"});
  // Only the id decides: a profile with another name still counts as managed. That is also why the
  // removal below is refused and the hidden file stays.
  EXPECT_TRUE(store.isManaged(ProfileStore::standardProfile("shared", "anything")));
  store.remove(ProfileStore::standardProfile("shared", "Mine"));
  EXPECT_EQ(*store.problem(), "That profile is managed by your organisation and cannot be removed here.");
  EXPECT_TRUE(fs::exists(home / "Profiles/shared.json"));
}

TEST(ProfileStore, ListingReadsOnlyRegularLowerCaseJsonFilesByTheirInnerId) {
  TempFolder home;
  fs::create_directories(home / "Profiles");
  // The profile is known by the id inside the file, so it is found as inner and not as other-name.
  ProfileStore::standardProfile("inner", "Renamed by hand").write(home / "Profiles/other-name.json");
  ProfileStore::standardProfile("caps", "Capitals").write(home / "Profiles/caps.JSON");
  ProfileStore::standardProfile("outside", "Outside").write(home / "outside.json");
  // The link's target is a valid profile, so it is missing from the list because it is a link, not
  // because it cannot be read.
  fs::create_symlink(home / "outside.json", home / "Profiles/link.json");
  std::ofstream(home / "Profiles/broken.json") << "{ not json";
  ProfileStore store(home / "Profiles", unmanaged());
  EXPECT_EQ(names(store.profiles()), (std::vector<std::string>{"Default", "Renamed by hand"}));
  EXPECT_TRUE(store.current("inner"));
}

TEST(ProfileStore, IdsThatAreNoPlainFileNameAreNeverWrittenOrRemoved) {
  TempFolder home;
  ProfileStore store(home / "Profiles", unmanaged());
  // This is where the id ../x would lead: Profiles/../x.json is the same file as x.json in the
  // home folder. A save or removal that followed the id would change or delete it.
  std::ofstream(home / "x.json") << "keep";
  for (const char* id : {"../x", "a/b", ".", "..", "", ".hidden", "-dash"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(store.save(ProfileStore::standardProfile(id, "Bad")));
    ASSERT_TRUE(store.problem());
    EXPECT_TRUE(store.problem()->startsWith("That profile could not be saved: "));
    store.remove(ProfileStore::standardProfile(id, "Bad"));
  }
  EXPECT_EQ(contents(home / "x.json"), "keep");
  std::vector<std::string> entries;
  // A recursive listing also catches stray files and folders, such as one made for a/b. Sorting is
  // by bytes, which is why Profiles comes before default.json.
  for (const auto& entry : fs::recursive_directory_iterator(home.path())) entries.push_back(entry.path().filename());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"Profiles", "default.json", "x.json"}));
}

TEST(ProfileStore, DuplicateOfAManagedProfileIsAPlainUserProfile) {
  TempFolder home;
  RedactionProfile locked = ProfileStore::standardProfile("org", "Unattended intake");
  // The flag, the date and the high version are set so that the copy can be seen to drop them. A
  // copy must not inherit consent to run unattended.
  locked.allowUnattended = true;
  locked.acknowledgedUnattendedOn = "2026-01-02";
  locked.version = 9;
  ProfileStore store(home / "Profiles", managedBy({locked}, false));
  RedactionProfile copy = store.duplicate(locked);
  EXPECT_EQ(copy.name, "Unattended intake copy");
  EXPECT_EQ(copy.version, 1);
  EXPECT_FALSE(copy.allowUnattended);
  EXPECT_FALSE(copy.acknowledgedUnattendedOn);
  // The copy has a new upper-case id of 36 characters. With the id org it would still count as
  // managed and could not be saved.
  EXPECT_EQ(copy.id.size(), 36u);
  EXPECT_EQ(copy.id, QString::fromStdString(copy.id).toUpper().toStdString());
  EXPECT_FALSE(store.isManaged(copy));
  EXPECT_EQ(store.current(copy.id), copy);
  EXPECT_TRUE(fs::exists(home / "Profiles" / (copy.id + ".json")));
}

TEST(ProfileStore, RemovingTheDefaultOrAMissingFileChangesNothing) {
  TempFolder home;
  ProfileStore store(home / "Profiles", unmanaged());
  // The Default profile is kept even when its removal is asked for directly. An id with no file
  // behind it is likewise no error, as the next call shows.
  store.remove(*store.defaultProfile());
  EXPECT_TRUE(fs::exists(home / "Profiles/default.json"));
  store.remove(ProfileStore::standardProfile("gone", "Gone"));
  EXPECT_FALSE(store.problem());
  EXPECT_EQ(store.profiles().size(), 1u);
}

TEST(ProfileStore, FailedSaveKeepsTheOldFileAndSaysWhy) {
  TempFolder home;
  ProfileStore store(home / "Profiles", unmanaged());
  RedactionProfile changed = *store.defaultProfile();
  changed.outputNaming = "{name} redacted";
  const std::string before = contents(home / "Profiles/default.json");
  if (::geteuid() == 0) {
    // Permissions do not stop root: put a folder where the temporary file's rename must land.
    fs::remove(home / "Profiles/default.json");
    fs::create_directory(home / "Profiles/default.json");
  } else {
    // Without write permission on the folder no new file can be created in it, so the save fails
    // before it touches the old one.
    fs::permissions(home / "Profiles", fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_FALSE(store.save(changed));
  ASSERT_TRUE(store.problem());
  EXPECT_TRUE(store.problem()->startsWith("That profile could not be saved: "));
  if (::geteuid() != 0) {
    // Write permission is restored so that the folder's contents can be deleted again. The bytes
    // are compared only here, because the root branch has replaced the old file with a folder.
    fs::permissions(home / "Profiles", fs::perms::owner_all);
    EXPECT_EQ(contents(home / "Profiles/default.json"), before);
  }
}

TEST(ProfileStore, ManagementNoticesAreKeptInOrder) {
  TempFolder home;
  ProfileStore store(home / "Profiles", managedBy({}, true, {"first", "second"}));
  EXPECT_EQ(store.managementNotices(), (QStringList{"first", "second"}));
  // The restriction was requested, but it takes effect only with at least one managed profile;
  // otherwise there would be nothing left to use.
  EXPECT_FALSE(store.onlyManaged());  // no locked profile: every profile stays available
}

TEST(ProfileStore, WrittenJsonHasSortedKeysUnescapedSlashesAndNoAbsentOptionals) {
  TempFolder home;
  ProfileStore store(home / "Profiles", unmanaged());
  RedactionProfile profile = ProfileStore::standardProfile("json-check", "A/B");
  profile.outputNaming = "{name}/{date}";
  profile.reviewRules.alwaysRedact = {"Z", "A"};
  ASSERT_TRUE(store.save(profile));
  const fs::path file = home / "Profiles/json-check.json";
  // The hook receives the keys of every object, nested ones included, in file order, before a dict
  // could hide that order. The C++ and Python escapes together make the first assertion look for a
  // backslash followed by a slash. Absent optionals must be left out, not written as null.
  const std::string script =
      "import json,sys\n"
      "raw=open(sys.argv[1]).read()\n"
      "assert '\\\\/' not in raw and 'A/B' in raw\n"
      "def ordered(pairs):\n"
      "  keys=[k for k,_ in pairs]\n"
      "  assert keys==sorted(keys), keys\n"
      "  return dict(pairs)\n"
      "d=json.loads(raw,object_pairs_hook=ordered)\n"
      "for k in ['country','productionStamp','boxWidthStep','acknowledgedUnattendedOn','reasonCodeSetID']:\n"
      "  assert k not in d, k\n";
  // The unnamed stream closes at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(home / "check.py") << script;
  const std::string command = "python3 " + (home / "check.py").string() + " " + file.string();
  // A failed assertion makes Python exit with a non-zero status, and so does a missing
  // interpreter, so zero means that the checks ran and held.
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(RedactionProfile::contentsOf(file), *store.current("json-check"));
}

}  // namespace
}  // namespace profile_store_tests
}  // namespace calverin::app
