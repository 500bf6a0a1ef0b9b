// The sealed per-project mapping store: names, files, keys, failures, receipts,
// concurrent writers, and an independent decryption of a project file.

#include <gtest/gtest.h>

#include "duzadezi/Pseudonymize.h"

#include "TempFolder.h"

#include <calverin/platform/Crypto.h>
#include <calverin/platform/SecretStore.h>
#include <calverin/platform/Uuid.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mapping_store_tests {

namespace {

namespace fs = std::filesystem;
namespace platform = calverin::platform;
using duzadezi::Mapping;
using duzadezi::MappingStore;
using Case = MappingStore::Failure::Case;

using Folder = calverin::platform::testing::TempFolder;

platform::Bytes readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return platform::Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& file, const platform::Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs a command and returns its standard output and exit status.
std::pair<std::string, int> run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {"", -1};
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

Case failureOf(const std::function<void()>& action, std::string* message = nullptr) {
  try {
    action();
  } catch (const MappingStore::Failure& failure) {
    if (message) *message = failure.what();
    return failure.kind();
  }
  ADD_FAILURE() << "no MappingStore::Failure";
  return Case::invalidName;
}

Mapping sample() {
  Mapping mapping;
  mapping.add("person", {"Ann Lee", "A. Lee"});
  mapping.add("org", {"Acme Ltd"});
  mapping.add("email", {"ann@example.org"});
  return mapping;
}

// "2024-05-01T09:30:00Z": UTC, whole seconds.
bool isoSeconds(const std::string& text) {
  const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i]) return false;
  return true;
}

std::set<std::string> allVariants(const Mapping& mapping) {
  std::set<std::string> out;
  for (const auto& entity : mapping.entities) out.insert(entity.variants.begin(), entity.variants.end());
  return out;
}

}  // namespace

TEST(MappingStoreNames, SafeNamesKeepLettersAndEncodeTheRest) {
  const std::pair<const char*, const char*> table[] = {
      {"Client A/B", "Client A%2FB"},
      {"Dossier Müller", "Dossier Müller"},
      {"Δοκιμή 2024_x-y", "Δοκιμή 2024_x-y"},
      {"e\xCC\x81t\xC3\xA9", "e\xCC\x81t\xC3\xA9"},  // a combining mark is a mark: kept
      {"..", "%2E%2E"},
      {"../../etc/passwd", "%2E%2E%2F%2E%2E%2Fetc%2Fpasswd"},
      {"a.mapping", "a%2Emapping"},
      {"100%", "100%25"},
      {"tab\there", "tab%09here"},
      {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
  };
  for (const auto& [name, safe] : table) EXPECT_EQ(MappingStore::safe(name), safe) << name;

  std::string message;
  EXPECT_EQ(failureOf([] { (void)MappingStore::safe(""); }, &message), Case::invalidName);
  EXPECT_EQ(message, "This project name can't be used: it is empty.");
  EXPECT_EQ(failureOf([] { (void)MappingStore::safe("bad\xFF"); }), Case::invalidName);
  EXPECT_EQ(failureOf([] { (void)MappingStore::safe(std::string(248, 'a')); }), Case::invalidName);
  EXPECT_EQ(MappingStore::safe(std::string(247, 'a')).size(), 247u);
  EXPECT_EQ(failureOf([] { (void)MappingStore::safe(std::string(83, '/')); }), Case::invalidName);
}

TEST(MappingStoreNames, EveryFileStaysInsideTheFolder) {
  Folder folder;
  const auto store = MappingStore::inMemory(folder.path() / "Projects");
  for (const char* name : {"..", ".", "../x", "/etc/passwd", "a/../../b", "..\\..", "%2F", " ", "-"}) {
    const fs::path file = store.fileFor(name);
    EXPECT_EQ(file.parent_path(), folder.path() / "Projects") << name;
    store.save(sample(), name);
    EXPECT_TRUE(fs::is_regular_file(file)) << name;
    EXPECT_EQ(store.load(name), sample()) << name;
  }
  // Nothing was written beside the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
  EXPECT_EQ(store.projects(),
            (std::vector<std::string>{" ", "%2F", "-", ".", "..", "../x", "..\\..", "/etc/passwd", "a/../../b"}));
  // Names that cannot be encoded are refused before anything is touched.
  EXPECT_EQ(failureOf([&] { store.save(sample(), "x\xC3"); }), Case::invalidName);
  EXPECT_EQ(failureOf([&] { (void)store.load(""); }), Case::invalidName);
  EXPECT_FALSE(store.savedAt("").has_value());
}

TEST(MappingStore, CreatesListsLoadsAndSaves) {
  Folder folder;
  const fs::path projects = folder.path() / "Calverin" / "Projects";
  const auto store = MappingStore::inMemory(projects);

  EXPECT_TRUE(store.projects().empty());
  EXPECT_EQ(store.loadOrCreate("Client A/B"), Mapping{});
  EXPECT_FALSE(fs::exists(projects)) << "loadOrCreate wrote something";
  EXPECT_FALSE(store.memory()->get(store.service(), "Client A%2FB").has_value()) << "loadOrCreate made a key";
  EXPECT_FALSE(store.savedAt("Client A/B").has_value());

  const Mapping mapping = sample();
  for (const char* name : {"Client A/B", "Dossier Müller", "beta", "Alpha"}) store.save(mapping, name);
  EXPECT_TRUE(fs::is_regular_file(projects / "Client A%2FB.mapping"));
  EXPECT_TRUE(fs::is_regular_file(projects / "Dossier Müller.mapping"));

  // Private folder and files.
  struct stat info {};
  ASSERT_EQ(::stat(projects.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((projects / "beta.mapping").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Other files, non-canonical spellings and folders are not projects.
  writeAll(projects / "notes.txt", {1, 2, 3});
  writeAll(projects / "%41.mapping", {1, 2, 3});
  writeAll(projects / "bad%zz.mapping", {1, 2, 3});
  fs::create_directory(projects / "dir.mapping");
  EXPECT_EQ(store.projects(), (std::vector<std::string>{"Alpha", "Client A/B", "Dossier Müller", "beta"}));

  EXPECT_EQ(store.load("Client A/B"), mapping);
  // The folder named with a trailing separator is the same store.
  const MappingStore slashed(projects.string() + "//", store.service(), store.memory());
  EXPECT_EQ(slashed.fileFor("beta"), projects / "beta.mapping");
  EXPECT_EQ(slashed.load("Client A/B"), mapping);
  EXPECT_EQ(store.loadOrCreate("Dossier Müller"), mapping);
  const auto saved = store.savedAt("beta");
  ASSERT_TRUE(saved.has_value());
  EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - *saved), std::chrono::hours(1));

  // The file is the sealed JSON and nothing else: no real value in the clear.
  const auto bytes = readAll(projects / "beta.mapping");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("Ann Lee"), std::string::npos);
  EXPECT_EQ(bytes.size(), 12 + mapping.encoded().size() + 16);

  // A fresh nonce each save: different bytes, both open.
  store.save(mapping, "beta");
  const auto again = readAll(projects / "beta.mapping");
  EXPECT_NE(bytes, again);
  EXPECT_EQ(store.load("beta"), mapping);
  writeAll(projects / "beta.mapping", bytes);
  EXPECT_EQ(store.load("beta"), mapping);
}

TEST(MappingStore, LoadTellsTheSituationsApart) {
  Folder folder;
  const auto store = MappingStore::inMemory(folder.path());
  std::string message;

  EXPECT_EQ(failureOf([&] { (void)store.load("Dossier Müller"); }, &message), Case::noSuchProject);
  EXPECT_EQ(message, "There is no project called Dossier Müller on this computer.");

  store.save(sample(), "Dossier Müller");
  ASSERT_TRUE(store.memory()->remove(store.service(), MappingStore::safe("Dossier Müller")));
  EXPECT_EQ(failureOf([&] { (void)store.load("Dossier Müller"); }, &message), Case::keyMissing);
  EXPECT_EQ(message,
            "The key for Dossier Müller is not in this computer's keyring, so its mapping can't be read. "
            "Restore only works on the computer that made it.");
  // Still listed: the file outlives its key.
  EXPECT_EQ(store.projects(), std::vector<std::string>{"Dossier Müller"});

  // A key without a file.
  store.save(sample(), "keyed");
  fs::remove(store.fileFor("keyed"));
  EXPECT_EQ(failureOf([&] { (void)store.load("keyed"); }), Case::noSuchProject);
}

TEST(MappingStore, DamagedFilesAreUnreadable) {
  Folder folder;
  const auto store = MappingStore::inMemory(folder.path());
  store.save(sample(), "p");
  store.save(Mapping{}, "other");
  const fs::path file = store.fileFor("p");
  const auto good = readAll(file);

  std::vector<platform::Bytes> damaged;
  for (std::size_t i = 0; i < good.size(); i += 7) {
    auto copy = good;
    copy[i] ^= 0x01;
    damaged.push_back(copy);
  }
  damaged.push_back(platform::Bytes(good.begin(), good.begin() + 27));
  damaged.push_back(platform::Bytes(good.begin(), good.begin() + 28));
  damaged.push_back({});
  damaged.push_back(readAll(store.fileFor("other")));  // sealed under another key
  // Sealed correctly, but not a mapping.
  const auto key = store.memory()->get(store.service(), "p");
  ASSERT_TRUE(key.has_value());
  const std::string notMapping = R"json({"entities":[{"placeholder":"(A-1)","type":"A"}]})json";
  damaged.push_back(platform::crypto::aesGcmSeal(
      key->view(), platform::ByteView(reinterpret_cast<const std::uint8_t*>(notMapping.data()), notMapping.size())));

  for (const auto& bytes : damaged) {
    writeAll(file, bytes);
    std::string message;
    EXPECT_EQ(failureOf([&] { (void)store.load("p"); }, &message), Case::unreadable) << bytes.size();
    EXPECT_EQ(message, "The mapping for p could not be decrypted.");
    EXPECT_EQ(failureOf([&] { (void)store.loadOrCreate("p"); }), Case::unreadable);
  }

  // A pipe planted at a project's name does not stall the reader.
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(failureOf([&] { (void)store.load("p"); }), Case::unreadable);
  EXPECT_TRUE(store.projects() == std::vector<std::string>{"other"});

  // A symlink planted at a project's name is neither followed nor replaced.
  fs::remove(file);
  fs::create_symlink(store.fileFor("other"), file);
  EXPECT_EQ(failureOf([&] { (void)store.load("p"); }), Case::unreadable);
  EXPECT_THROW(store.save(sample(), "p"), std::exception);
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(store.load("other"), Mapping{});
}

TEST(MappingStore, KeyringFailuresPassThroughAndWriteNothing) {
  Folder folder;
  auto secrets = std::make_shared<platform::InMemorySecretStore>();
  const MappingStore store(folder.path(), MappingStore::standardService, secrets);
  store.save(sample(), "kept");
  const auto before = readAll(store.fileFor("kept"));
  secrets->makeUnavailable(true);

  std::string message;
  EXPECT_EQ(failureOf([&] { (void)store.load("kept"); }, &message), Case::keyringUnavailable);
  EXPECT_NE(message.find("No keyring is available"), std::string::npos) << message;
  EXPECT_EQ(failureOf([&] { store.save(Mapping{}, "kept"); }), Case::keyringUnavailable);
  EXPECT_EQ(failureOf([&] { store.save(Mapping{}, "new"); }), Case::keyringUnavailable);
  EXPECT_EQ(failureOf([&] { (void)store.forget("kept"); }), Case::keyringUnavailable);
  EXPECT_FALSE(fs::exists(store.fileFor("new")));
  EXPECT_EQ(readAll(store.fileFor("kept")), before);

  secrets->makeUnavailable(false);
  EXPECT_EQ(store.load("kept"), sample());
  // A stored secret that is no 256-bit key is refused, not used.
  secrets->set(store.service(), "kept", platform::Bytes(16, 7));
  EXPECT_EQ(failureOf([&] { (void)store.load("kept"); }, &message), Case::keyring);
  EXPECT_EQ(message, "The keyring refused (the stored key is not a 256-bit key).");
}

TEST(MappingStore, MergedNumbersAreNotHandedOutAgain) {
  Folder folder;
  const auto store = MappingStore::inMemory(folder.path());
  store.update("p", [](Mapping& m) {
    m.add("PERSON", {"Ann Lee"});
    m.add("PERSON", {"A. Lee"});
  });
  Mapping merged;
  store.update("p", [&](Mapping& m) {
    m.merge("(PERSON-2)", "(PERSON-1)");
    merged = m;
  });
  // The store keeps exactly what the mapping holds after a merge.
  EXPECT_EQ(store.load("p"), merged);
  Mapping inMemory = merged;
  inMemory.add("PERSON", {"Bo Berg"});
  const Mapping after = store.update("p", [](Mapping& m) { m.add("PERSON", {"Bo Berg"}); });
  EXPECT_EQ(after, inMemory) << "a save and load changed how numbers are handed out";
  EXPECT_EQ(store.load("p"), after);

  // The merged number stays taken across a save and load.
  ASSERT_EQ(after.entities.size(), 3u);
  EXPECT_EQ(after.entities[2].placeholder, "(PERSON-3)");
  EXPECT_EQ(after.entities[2].variants, std::vector<std::string>{"Bo Berg"});
}

TEST(MappingStore, ForgetDeletesKeyAndFileWithAReceipt) {
  Folder folder;
  const auto store = MappingStore::inMemory(folder.path());
  store.save(sample(), "Dossier Müller");
  const auto receipt = store.forget("Dossier Müller");
  EXPECT_TRUE(receipt.keyDeleted);
  EXPECT_TRUE(receipt.fileDeleted);
  // Hash of the name as typed (not the safe name), checked with an independent tool.
  const auto [sum, status] = run("printf '%s' 'Dossier Müller' | sha256sum");
  ASSERT_EQ(status, 0);
  EXPECT_EQ(receipt.projectIDHash, "sha256:" + sum.substr(0, 64));
  EXPECT_TRUE(isoSeconds(receipt.at)) << receipt.at;
  EXPECT_FALSE(store.memory()->get(store.service(), MappingStore::safe("Dossier Müller")).has_value());
  EXPECT_TRUE(store.projects().empty());
  EXPECT_EQ(failureOf([&] { (void)store.load("Dossier Müller"); }), Case::noSuchProject);

  // Receipt JSON: exactly the four members, in order, and back.
  const auto json = receipt.toJSON();
  EXPECT_EQ(json.dump().substr(0, 17), R"({"projectIDHash":)");
  EXPECT_EQ(json.size(), 4u);
  EXPECT_EQ(MappingStore::Receipt::fromJSON(nlohmann::json::parse(json.dump())), receipt);
  EXPECT_THROW(MappingStore::Receipt::fromJSON(nlohmann::json::parse(R"({"projectIDHash":"x"})")), std::exception);

  // A mistyped name is said to be missing, never reported as forgotten.
  store.save(sample(), "Client");
  std::string message;
  EXPECT_EQ(failureOf([&] { (void)store.forget("Clinet"); }, &message), Case::noSuchProject);
  EXPECT_EQ(message, "There is no project called Clinet on this computer.");
  EXPECT_EQ(store.load("Client"), sample());

  // Half a project (file without key, key without file) is forgotten.
  ASSERT_TRUE(store.memory()->remove(store.service(), "Client"));
  auto half = store.forget("Client");
  EXPECT_TRUE(half.keyDeleted && half.fileDeleted);
  store.save(sample(), "keyed");
  fs::remove(store.fileFor("keyed"));
  half = store.forget("keyed");
  EXPECT_TRUE(half.keyDeleted && half.fileDeleted);
  EXPECT_FALSE(store.memory()->get(store.service(), "keyed").has_value());
}

TEST(MappingStore, UpdateReadsUnderTheLockAndKeepsFailedEdits) {
  Folder folder;
  const auto store = MappingStore::inMemory(folder.path());
  store.save(sample(), "source");
  // An edit that uses the store itself does not wait for its own lock.
  const Mapping copied = store.update("copy", [&](Mapping& m) {
    m = store.load("source");
    EXPECT_EQ(store.loadOrCreate("copy"), Mapping{});
    store.save(Mapping{}, "third");
  });
  EXPECT_EQ(copied, sample());
  EXPECT_EQ(store.projects(), (std::vector<std::string>{"copy", "source", "third"}));

  // An edit that throws writes nothing.
  const auto before = readAll(store.fileFor("copy"));
  EXPECT_THROW(store.update("copy",
                            [](Mapping& m) {
                              m.add("PERSON", {"Never Saved"});
                              throw std::runtime_error("stop");
                            }),
               std::runtime_error);
  EXPECT_EQ(readAll(store.fileFor("copy")), before);
  EXPECT_EQ(store.load("copy"), sample());
  // A damaged project is not replaced by an edit of an empty mapping.
  writeAll(store.fileFor("copy"), {1, 2, 3});
  EXPECT_EQ(failureOf([&] { (void)store.update("copy", [](Mapping&) {}); }), Case::unreadable);
  EXPECT_EQ(readAll(store.fileFor("copy")), (platform::Bytes{1, 2, 3}));
}

// Two processes editing one project through the folder lock: every value of
// both arrives, and every placeholder is handed out once.
TEST(MappingStoreConcurrency, TwoProcessesLoseNothing) {
  Folder folder;
  const auto store = MappingStore::inMemory(folder.path());
  store.save(Mapping{}, "shared");  // the key exists before the children inherit the table
  constexpr int rounds = 25;
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A store object of its own, as another program would have.
      const MappingStore mine(store.directory(), store.service(), store.memory());
      int status = 0;
      try {
        for (int i = 0; i < rounds; ++i)
          mine.update("shared", [&](Mapping& m) {
            m.add("PERSON", {"Person " + std::to_string(child) + "-" + std::to_string(i)});
          });
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const Mapping result = store.load("shared");
  EXPECT_EQ(result.entities.size(), 2u * rounds);
  EXPECT_EQ(allVariants(result).size(), 2u * rounds);
  EXPECT_TRUE(result.isConsistent());
}

// Two store objects in one process creating a project at once: one key, and
// both values in the file.
TEST(MappingStoreConcurrency, FirstSavesCreateOneKey) {
  Folder folder;
  const auto first = MappingStore::inMemory(folder.path());
  const MappingStore second(first.directory(), first.service(), first.memory());
  for (int round = 0; round < 10; ++round) {
    const std::string name = "fresh " + std::to_string(round);
    std::thread a([&] { first.update(name, [](Mapping& m) { m.add("ORG", {"Acme"}); }); });
    std::thread b([&] { second.update(name, [](Mapping& m) { m.add("PERSON", {"Ann"}); }); });
    a.join();
    b.join();
    EXPECT_EQ(allVariants(first.load(name)), (std::set<std::string>{"Acme", "Ann"}));
  }
}

// Python's cryptography package opens a project file given its key: the file
// is exactly nonce, ciphertext and tag around the mapping's JSON.
TEST(MappingStoreFormat, PythonDecryptsAProjectFile) {
  Folder folder;
  const auto store = MappingStore::inMemory(folder.path());
  store.save(sample(), "Dossier Müller");
  const auto key = store.memory()->get(store.service(), MappingStore::safe("Dossier Müller"));
  ASSERT_TRUE(key.has_value());
  const fs::path script = folder.path() / "open.py";
  std::ofstream(script) << "import sys, json\n"
                           "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
                           "data = open(sys.argv[1], 'rb').read()\n"
                           "plain = AESGCM(bytes.fromhex(sys.argv[2])).decrypt(data[:12], data[12:], None)\n"
                           "m = json.loads(plain)\n"
                           "print(json.dumps(m, sort_keys=True))\n";
  const auto [out, status] = run("/usr/bin/python3 '" + script.string() + "' '" +
                                 store.fileFor("Dossier Müller").string() + "' " + platform::hexEncode(key->view()));
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(Mapping::fromJSON(nlohmann::json::parse(out)), sample());
}

// Against the desktop keyring that the test command starts (dbus-run-session
// plus scripts/with-keyring); secret-tool sees the item the store made.
TEST(MappingStoreIntegration, KeyringHoldsTheProjectKey) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') GTEST_SKIP() << "no D-Bus session bus";
  if (::access("/usr/bin/secret-tool", X_OK) != 0) GTEST_SKIP() << "secret-tool is not installed";

  Folder folder;
  const MappingStore store(folder.path() / "Projects", MappingStore::standardService);
  const std::string name = "Calverin test " + platform::Uuid::random().toString();
  const std::string account = MappingStore::safe(name);
  const std::string search =
      "secret-tool search --all service com.tollerbylab.calverin.mapping account '" + account + "' 2>&1";

  store.save(sample(), name);
  EXPECT_EQ(store.projects(), std::vector<std::string>{name});
  const auto [found, status] = run(search);
  EXPECT_EQ(status, 0);
  EXPECT_NE(found.find("attribute.account = " + account), std::string::npos) << found;

  // The key secret-tool reads from the keyring opens the file in Python.
  const fs::path script = folder.path() / "open.py";
  std::ofstream(script)
      << "import sys, json\n"
         "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
         "key = sys.stdin.buffer.read()\n"
         "assert len(key) == 32, len(key)\n"
         "data = open(sys.argv[1], 'rb').read()\n"
         "print(json.loads(AESGCM(key).decrypt(data[:12], data[12:], None))['entities'][0]['variants'][0])\n";
  const auto [opened, openedStatus] =
      run("secret-tool lookup service com.tollerbylab.calverin.mapping account '" + account + "' | /usr/bin/python3 '" +
          script.string() + "' '" + store.fileFor(name).string() + "' 2>&1");
  EXPECT_EQ(openedStatus, 0) << opened;
  EXPECT_EQ(opened, "Ann Lee\n");

  const Mapping updated = store.update(name, [](Mapping& m) { m.add("PHONE", {"+44 20 7946 0000"}); });
  EXPECT_EQ(updated.entities.size(), 4u);
  // Another store over the same folder and keyring reads it.
  const MappingStore other(folder.path() / "Projects", MappingStore::standardService);
  EXPECT_EQ(other.load(name), updated);

  const auto receipt = store.forget(name);
  EXPECT_TRUE(receipt.keyDeleted);
  EXPECT_TRUE(receipt.fileDeleted);
  const auto [gone, goneStatus] = run(search);
  EXPECT_EQ(gone.find(account), std::string::npos) << gone;
  (void)goneStatus;
  EXPECT_EQ(failureOf([&] { (void)store.load(name); }), Case::noSuchProject);
}

// Without a reachable Secret Service the store says so and writes no project;
// run in a child process of this test program whose session bus leads nowhere.
TEST(MappingStoreIntegration, NoKeyringGivesAClearMessage) {
  if (std::getenv("CALVERIN_MAPPING_STORE_NO_BUS") != nullptr) {
    Folder folder;
    const MappingStore store(folder.path(), MappingStore::standardService,
                             std::make_shared<platform::SecretServiceStore>());
    std::string message;
    EXPECT_EQ(failureOf([&] { store.save(sample(), "p"); }, &message), Case::keyringUnavailable);
    std::printf("message: %s\n", message.c_str());
    EXPECT_FALSE(fs::exists(store.fileFor("p")));
    EXPECT_EQ(failureOf([&] { (void)store.forget("p"); }), Case::keyringUnavailable);
    return;
  }
  const auto [out, status] =
      run("env CALVERIN_MAPPING_STORE_NO_BUS=1 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/calverin-bus "
          "/proc/" +
          std::to_string(::getpid()) + "/exe --gtest_filter=MappingStoreIntegration.NoKeyringGivesAClearMessage 2>&1");
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("message: No keyring is available to keep the project keys ("), std::string::npos) << out;
  EXPECT_NE(out.find("project keys are never kept in a file."), std::string::npos) << out;
}

}  // namespace mapping_store_tests
