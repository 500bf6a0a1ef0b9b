/*
 * Tests a store that keeps one JSON value per id in an encrypted file, with its key held apart in
 * a secret store. Each test builds a fixture whose temporary folder and in-memory secret store are
 * shared by the stores made from it, so it can damage the file or take away the key and see what
 * load, save and remove then do. Loading needs both parts: a missing one reads as nothing stored,
 * while an altered, unreadable or unusable one throws. The last test lists and expires whole
 * folders by file name and age.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "calverin/kit/Review/DocumentResume.h"
#include "calverin/kit/Review/SealedStore.h"
#include "TempFolder.h"

using namespace calverin::kit;
using namespace calverin::platform;
namespace fs = std::filesystem;

namespace {

struct Fixture {
  calverin::platform::testing::TempFolder folder;
  std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
  // The secret store goes in as a shared pointer, so a later makeUnavailable, set or remove on
  // `secrets` also affects stores that were made earlier.
  SealedStore::Environment environment() const { return {secrets, folder.path()}; }
  SealedStore store(const std::string& id, const std::string& directory = "Documents") const {
    return SealedStore("com.tollerbylab.calverin.document", id, directory, environment());
  }
};

// Gives a 64-character id. Pass a hex digit, since the Documents folder only lists names of that
// form.
std::string hexID(char c) { return std::string(64, c); }

Bytes readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Rewrites the file in place, so an existing record keeps its permission bits.
void writeAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Moves the access and modification times back by whole days of 86400 seconds. The assertion needs
// a void function, and its failure ends this helper but not the test that called it.
void setAge(const fs::path& path, int days) {
  const std::time_t when = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
  struct utimbuf times {
    when, when
  };
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

void touch(const fs::path& path) { writeAll(path, Bytes{1, 2, 3}); }

}  // namespace

TEST(SealedStore, SaveLoadAndFileLayout) {
  Fixture f;
  const auto store = f.store(hexID('a'));
  const nlohmann::json value{{"name", "Jane"}, {"n", 3}};
  EXPECT_FALSE(store.load<nlohmann::json>());
  store.save(value);
  EXPECT_EQ(store.load<nlohmann::json>(), value);
  const Bytes first = readAll(store.fileURL());
  // Sealing adds 28 bytes to the JSON text, whatever its length.
  EXPECT_EQ(first.size(), value.dump().size() + 28);
  struct stat info {};
  ASSERT_EQ(::stat(store.fileURL().c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: owner only, for the file and for
  // its folder.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(store.fileURL().parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  store.save(value);
  EXPECT_NE(readAll(store.fileURL()), first);  // fresh nonce
  EXPECT_EQ(store.load<nlohmann::json>(), value);
  // Two saves under one id share one key; a second save does not add another.
  EXPECT_EQ(f.secrets->size(), 1u);
}

TEST(SealedStore, LostKeyOrFileAndDamagedRecords) {
  Fixture f;
  const auto store = f.store(hexID('b'));
  store.save(nlohmann::json{{"v", 1}});
  const Bytes old = readAll(store.fileURL());
  f.secrets->remove(store.service(), store.id());
  EXPECT_FALSE(store.load<nlohmann::json>());  // file stays, key gone
  EXPECT_TRUE(fs::exists(store.fileURL()));
  // Saving without a key makes a new one, so the bytes sealed under the removed key cannot be
  // opened when they are put back.
  store.save(nlohmann::json{{"v", 2}});
  writeAll(store.fileURL(), old);  // the earlier content no longer opens
  EXPECT_THROW((void)store.load<nlohmann::json>(), SealedRecordError);

  store.save(nlohmann::json{{"v", 3}});
  Bytes flipped = readAll(store.fileURL());
  // The sealed form of {"v":3} is 7 + 28 = 35 bytes, so index 20 lies inside it, and the XOR is
  // certain to change the byte.
  flipped[20] ^= 0x01;
  writeAll(store.fileURL(), flipped);
  try {
    (void)store.load<nlohmann::json>();
    FAIL() << "a flipped byte opened";
  } catch (const SealedRecordError& e) {
    EXPECT_EQ(e.kind(), SealedRecordError::Kind::authenticationFailure);
  }
  // One byte less than the 28 that sealing adds, so this cannot be a record of even an empty text.
  // It is reported as a wrong size, apart from a failed authentication.
  writeAll(store.fileURL(), Bytes(27, 0));
  try {
    (void)store.load<nlohmann::json>();
    FAIL() << "27 bytes opened";
  } catch (const SealedRecordError& e) {
    EXPECT_EQ(e.kind(), SealedRecordError::Kind::incorrectParameterSize);
  }
  EXPECT_TRUE(fs::exists(store.fileURL()));  // never deleted by loading

  fs::remove(store.fileURL());
  EXPECT_FALSE(store.load<nlohmann::json>());  // key kept, file gone
  store.save(nlohmann::json{{"v", 4}});
  EXPECT_EQ(f.secrets->size(), 1u);  // the key was reused
}

TEST(SealedStore, KeyringFailuresAndUnusableKeys) {
  Fixture f;
  const auto store = f.store(hexID('c'));
  f.secrets->makeUnavailable(true);
  for (auto operation : {0, 1}) {
    try {
      if (operation == 0)
        (void)store.load<nlohmann::json>();
      else
        store.save(nlohmann::json{{"v", 1}});
      FAIL() << "operation " << operation << " succeeded";
    } catch (const ResumeError& e) {
      EXPECT_EQ(e.kind(), ResumeError::Kind::keychainUnavailable);
    }
  }
  // The save that could not get its key left no file behind.
  EXPECT_FALSE(fs::exists(store.fileURL()));
  // The first flag is the key, which could not be removed; the second is the file, and one that
  // does not exist counts as removed.
  EXPECT_EQ(store.remove(), (SealedStore::Removal{false, true}));
  f.secrets->makeUnavailable(false);

  // A key item of another length is never used.
  f.secrets->set(store.service(), store.id(), Bytes(16, 7));
  // 16 bytes instead of the 32 used elsewhere: both directions refuse the item, and save does not
  // replace it with a new key.
  EXPECT_THROW(store.save(nlohmann::json{{"v", 1}}), ResumeError);
  EXPECT_THROW((void)store.load<nlohmann::json>(), ResumeError);
}

TEST(SealedStore, UnreadableRecordIsAnErrorNotNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files regardless of their mode";
  Fixture f;
  const auto store = f.store(hexID('d'));
  store.save(nlohmann::json{{"v", 1}});
  // The key is still there, so an empty result would pass off an existing record as nothing
  // stored. The file system's error has to reach the caller.
  fs::permissions(store.fileURL(), fs::perms::none);
  EXPECT_THROW((void)store.load<nlohmann::json>(), fs::filesystem_error);
}

TEST(SealedStore, DirectoryIsCheckedAsAFolderNotFollowed) {
  Fixture f;
  const auto store = f.store(hexID('e'));
  fs::create_directories(store.fileURL());  // a folder where the record should be
  // A key of the right length is needed here: without one, load would return nothing before the
  // folder in the record's place mattered.
  f.secrets->set(store.service(), store.id(), Bytes(32, 1));
  EXPECT_THROW((void)store.load<nlohmann::json>(), std::exception);
  EXPECT_THROW(store.save(nlohmann::json{{"v", 1}}), std::exception);
  EXPECT_TRUE(fs::is_directory(store.fileURL()));
  // The id becomes part of a file name, so one that is empty or climbs out of the folder is
  // refused on construction.
  EXPECT_THROW(SealedStore("s", "../x", "Documents", f.environment()), std::invalid_argument);
  EXPECT_THROW(SealedStore("s", "", "Documents", f.environment()), std::invalid_argument);
}

TEST(SealedStore, RemoveReportsBothParts) {
  Fixture f;
  // Nothing was saved under this id, and both parts still count as removed.
  EXPECT_EQ(f.store(hexID('f')).remove(), (SealedStore::Removal{true, true}));
  const auto one = f.store(hexID('1')), two = f.store(hexID('2'));
  one.save(nlohmann::json{{"v", 1}});
  two.save(nlohmann::json{{"v", 2}});
  EXPECT_EQ(one.remove(), (SealedStore::Removal{true, true}));
  EXPECT_EQ(two.load<nlohmann::json>(), (nlohmann::json{{"v", 2}}));
}

TEST(SealedStore, SweepsIdsAndDates) {
  Fixture f;
  const auto env = f.environment();
  // The Batches folder does not exist yet, which gives an empty result and no error.
  EXPECT_TRUE(SealedStore::sweep("Batches", "com.tollerbylab.calverin.batch", -1, env).empty());
  const fs::path documents = f.folder.path() / "Documents";
  const auto young = f.store(hexID('a')), old = f.store(hexID('b'));
  young.save(nlohmann::json{{"v", 1}});
  old.save(nlohmann::json{{"v", 2}});
  // The two ages lie on either side of the 30-day limit used below: 29 days stays and 31 days
  // goes.
  setAge(young.fileURL(), 29);
  setAge(old.fileURL(), 31);
  touch(documents / "notes.txt");
  // The id is well formed, but the extension is matched by case, so the file is neither listed nor
  // swept.
  touch(documents / (hexID('c') + ".RESUME"));
  touch(documents / "record-id-salt.resume");  // not a record name here
  f.secrets->set(DocumentResume::service, DocumentResume::saltAccount, Bytes(32, 9));
  EXPECT_EQ(SealedStore::ids("Documents", env), (std::vector<std::string>{hexID('a'), hexID('b')}));
  EXPECT_EQ(SealedStore::modificationDates("Documents", env).size(), 2u);

  auto swept = SealedStore::sweep("Documents", DocumentResume::service, 30, env);
  ASSERT_EQ(swept.size(), 1u);
  EXPECT_FALSE(fs::exists(old.fileURL()));
  EXPECT_TRUE(fs::exists(young.fileURL()));
  // With a limit of -1 even a file written just now is too old, so this clears the remaining
  // record whatever its age. Files that are not records stay, and so does the salt's secret.
  swept = SealedStore::sweep("Documents", DocumentResume::service, -1, env);
  EXPECT_EQ(swept, (std::vector<SealedStore::Removal>{{true, true}}));
  EXPECT_TRUE(fs::exists(documents / "notes.txt"));
  EXPECT_TRUE(fs::exists(documents / (hexID('c') + ".RESUME")));
  EXPECT_TRUE(fs::exists(documents / "record-id-salt.resume"));
  EXPECT_TRUE(f.secrets->get(DocumentResume::service, DocumentResume::saltAccount).has_value());

  const fs::path batches = f.folder.path() / "Batches";
  fs::create_directories(batches);
  // Written in the order b, a and expected as a, b: the ids come back sorted. Batches accepts
  // short names that Documents would pass over.
  touch(batches / "b.resume");
  touch(batches / "a.resume");
  touch(batches / "notes.txt");
  EXPECT_EQ(SealedStore::ids("Batches", env), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SealedStore::sweep("Batches", "com.tollerbylab.calverin.batch", -1, env).size(), 2u);
  const fs::path productions = f.folder.path() / "Productions";
  fs::create_directories(productions);
  // In Productions only the name "ledger" counts as a record.
  touch(productions / "ledger.resume");
  touch(productions / "other.resume");
  EXPECT_EQ(SealedStore::ids("Productions", env), (std::vector<std::string>{"ledger"}));
}
