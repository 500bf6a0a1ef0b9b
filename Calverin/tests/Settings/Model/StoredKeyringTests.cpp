// The five deletions over the desktop's real keyring and the real data folder. Runs where a
// Secret Service answers (the test script starts one); elsewhere it is skipped, and with none at
// all every key item must read as not deleted.
#include <gtest/gtest.h>

#include "Settings/Model/StoredSettings.h"
#include "TempFolder.h"

#include <sys/stat.h>

#include <cstdio>

#include <QtGlobal>

#include <calverin/platform/Paths.h>
#include <duzadezi/Pseudonymize.h>

using namespace calverin;
using namespace calverin::app;
using platform::testing::ScopedEnv;
using platform::testing::TempFolder;
using Deletion = StoredSettings::Deletion;
namespace fs = std::filesystem;

namespace {

// Reads the pipe in blocks until fread gives 0. A shell that cannot be started gives an empty
// string, as does a command that prints nothing, so the deletion test asserts non-empty lookups
// first and only then takes an empty one to mean gone.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// Whether the desktop keyring answers at all.
bool keyringAnswers() {
  try {
    // The value itself is dropped, since the entry need not exist: only a SecretStoreError counts
    // as no answer.
    platform::SecretStore::system()->get("org.calverin.test.probe", "probe");
    return true;
  } catch (const platform::SecretStoreError&) {
    return false;
  }
}

std::string lookup(const std::string& service, const std::string& account) {
  return run("secret-tool lookup service '" + service + "' account '" + account + "' 2>/dev/null");
}

std::string mode(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "missing";
  char text[8];
  // The mask removes the file type bits, so a regular file with st_mode 0100600 reads as "600".
  // The word "missing" can never equal an octal mode.
  std::snprintf(text, sizeof text, "%o", info.st_mode & 07777);
  return text;
}

struct Populated {
  // Members are initialised in the order declared: the folder, then XDG_DATA_HOME pointing into
  // it, and only then the standard stores. With stores placed above data, standard() would be
  // called while the variable still held the session's own value.
  TempFolder home;
  ScopedEnv data{"XDG_DATA_HOME", (home / "data").c_str()};
  StoredSettings::Stores stores = StoredSettings::Stores::standard();
  std::string reviewID;
  fs::path keyFile;

  explicit Populated(bool fill = true) {
    // Without a keyring the saves below cannot work, so that case asks for the bare folder and
    // stores.
    if (!fill) return;
    kit::DocumentResume resume(stores.environment);
    kit::DocumentResume::Snapshot snapshot;
    snapshot.savedAt = std::chrono::system_clock::now();
    resume.save(snapshot, "sha256:0011");
    reviewID = resume.recordID("sha256:0011");
    auto ledger = kit::BatesLedger::load(stores.environment);
    ledger.record("abc", 1, 10, std::chrono::system_clock::now());
    ledger.save(stores.environment);
    stores.projects.save(duzadezi::Mapping(), "Smith v Jones");
    const std::string sealed = "sealed";
    keyFile = stores.keys.save(platform::ByteView(reinterpret_cast<const std::uint8_t*>(sealed.data()), sealed.size()),
                               "Matter key");
  }
  fs::path support() const { return home / "data" / "Calverin"; }
};

}  // namespace

TEST(StoredKeyring, EachDeletionLeavesNoKeyAndNoFileAndSaysDeleted) {
  if (!keyringAnswers()) GTEST_SKIP() << "no Secret Service on this session bus";
  Populated p;
  // Private folders and files where the data lives.
  for (const char* folder : {"", "Documents", "Productions", "Projects", "Pseudonym Keys"})
    EXPECT_EQ(mode(p.support() / folder), "700") << folder;
  // The modes are checked before any deletion, while the files written by Populated are still
  // there to look at.
  for (const auto& entry : fs::recursive_directory_iterator(p.support())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(mode(entry.path()), "600") << entry.path();
    }
  }
  const std::string projectAccount = duzadezi::MappingStore::safe("Smith v Jones");
  ASSERT_FALSE(lookup(kit::DocumentResume::service, p.reviewID).empty());
  ASSERT_FALSE(lookup(kit::BatesLedger::service, kit::BatesLedger::recordID).empty());
  ASSERT_FALSE(lookup(p.stores.projects.service(), projectAccount).empty());

  StoredSettings pane(p.stores);
  pane.reload();
  // The list is built before the first deletion runs, so keys().at(0) still finds the key that
  // reload() read. The whole ledger goes last, because the prefix deletion before it needs a
  // record holding "abc".
  for (const Deletion& deletion :
       {Deletion::savedReviews(), Deletion::project("Smith v Jones"), Deletion::pseudonymKey(pane.keys().at(0)),
        Deletion::batesPrefix("abc"), Deletion::ledger()}) {
    pane.perform(deletion);
    ASSERT_TRUE(pane.receipt().has_value()) << deletion.identifier();
    EXPECT_TRUE(pane.receipt()->allDeleted()) << deletion.identifier() << " " << pane.receipt()->json();
  }
  EXPECT_EQ(lookup(kit::DocumentResume::service, p.reviewID), "");
  EXPECT_EQ(lookup(kit::BatesLedger::service, kit::BatesLedger::recordID), "");
  EXPECT_EQ(lookup(p.stores.projects.service(), projectAccount), "");
  // Only the project folder's lock file is left.
  const std::string files = run("find '" + p.support().string() + "' -type f ! -name .projects.lock");
  EXPECT_EQ(files, "");
}

TEST(StoredKeyring, WithoutAKeyringKeyItemsReadNotDeleted) {
  // The variable is tested first, so that with no session bus the keyring is not asked at all.
  if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") && keyringAnswers())
    GTEST_SKIP() << "a keyring answers here; run with no session bus to see this case";
  // Nothing can be stored without a keyring; what matters is that not knowing is never "Deleted".
  Populated p(false);
  StoredSettings pane(p.stores);
  pane.reload();
  pane.perform(Deletion::ledger());
  ASSERT_TRUE(pane.receipt().has_value());
  EXPECT_EQ(pane.receipt()->items.at(0).part, kit::DeletionReceipt::Item::Part::key);
  EXPECT_FALSE(pane.receipt()->items.at(0).deleted);
  EXPECT_FALSE(pane.receipt()->allDeleted());
  // The ledger's receipt is dropped first; otherwise the check after the project deletion could
  // not tell a receipt left over from a new one.
  pane.dismissReceipt();
  pane.perform(Deletion::project("Smith v Jones"));
  EXPECT_FALSE(pane.receipt().has_value());
  EXPECT_TRUE(pane.ledgerProblem().has_value());
}
