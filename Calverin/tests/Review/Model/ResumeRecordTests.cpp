/*
 * Takes a real model through open, decide, autosave and reopen on the session's keyring, and
 * inspects the record left on disk in between. The data folder is redirected to a temporary one
 * before the store is made, and put back at the end. The same file is opened twice, so the second
 * open meets the record the first one saved, by then altered by one bit.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <calverin/platform/Paths.h>

#include "../../Common/Model/TestSupport.h"

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;
namespace fs = std::filesystem;

namespace {

// Collects standard output until the pipe ends; a caller that wants error output too adds 2>&1 to
// the command. A pipe that cannot be opened gives an empty string, and the exit status is dropped.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  if (!pipe) return out;
  char buffer[4096];
  while (auto n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

// The address stands on both pages, so there is an email finding to decide on and a known text to
// look for in the saved bytes.
const std::vector<std::vector<std::string>> letterPages{{"Write to dora.kemp@example.org about it."},
                                                        {"Or ring dora.kemp@example.org later."}};

}  // namespace

// Runs against the session's real keyring (the test script starts one); skipped without a bus.
TEST(ResumeRecord, SealedPrivateTextFreeAndRefusedWhenTampered) {
  // The variable is tested first, so no shell is started without a bus. Skipping returns from the
  // test here, before the environment has been changed.
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") || std::system("command -v secret-tool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs a session bus with a keyring";
  QTemporaryDir dir;
  const QByteArray oldData = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", dir.path().toUtf8());
  // A null value means the variable was not set, which is different from set but empty. The
  // destructor also runs when an ASSERT leaves early, and after the store and model declared below
  // are gone.
  struct Restore {
    QByteArray value;
    ~Restore() {
      if (value.isNull())
        qunsetenv("XDG_DATA_HOME");
      else
        qputenv("XDG_DATA_HOME", value);
    }
  } restore{oldData};

  ManualScheduler clock;
  calverin::kit::RecognitionScheduler recognition(1);
  auto store = std::make_shared<calverin::kit::DocumentResume>(calverin::kit::SealedStore::Environment::system());
  ReviewModel::Environment env;
  env.scheduler = &clock;
  env.pageReader = std::make_shared<BlankReader>();
  env.recognition = &recognition;
  env.resumeStore = store;
  ReviewProfile profile;
  profile.dpi = 36;
  ReviewModel model(env, profile);

  const auto url = writeFile(dir.path(), "letter.pdf", makePdf(letterPages));
  model.open(url);
  ASSERT_TRUE(clock.runUntil([&] { return model.isReviewing() && !model.loads().isRunning(); }));
  std::optional<calverin::platform::Uuid> email;
  for (const auto& d : model.units()[0]->detections())
    if (d.category() == PIICategory::emailAddress) email = d.id();
  ASSERT_TRUE(email.has_value());
  model.decide(*email, Decision::approved);
  // The decision is written only once the autosave delay has passed; moving the manual clock does
  // that without real waiting.
  clock.advance(ReviewModel::autosaveDelay);
  EXPECT_FALSE(model.saveProblem().has_value()) << model.saveProblem()->toStdString();

  const fs::path folder = fs::path(dir.path().toStdString()) / "Calverin" / "Documents";
  ASSERT_TRUE(fs::is_directory(folder));
  // The mask keeps the nine permission bits, so the folder must be exactly 0700, and the record
  // below exactly 0600.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  std::vector<fs::path> records;
  for (const auto& entry : fs::directory_iterator(folder)) records.push_back(entry.path());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(fs::status(records[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  QFile file(QString::fromStdString(records[0].string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray bytes = file.readAll();
  file.close();
  EXPECT_FALSE(bytes.startsWith("{"));
  EXPECT_EQ(bytes.indexOf("dora"), -1);
  EXPECT_EQ(bytes.indexOf("example.org"), -1);
  EXPECT_EQ(bytes.indexOf("documentName"), -1);
  const auto keys = run("secret-tool search service com.tollerbylab.calverin.document 2>&1");
  EXPECT_NE(keys.find("com.tollerbylab.calverin.document"), std::string::npos) << keys;

  model.closeDocument();
  // One changed byte: the record no longer opens, and the review starts fresh with no offer.
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
  // The whole record is written back at its old length, so a check of size alone could not tell
  // that it has changed.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
  file.close();
  model.open(url);
  ASSERT_TRUE(clock.runUntil([&] { return model.isReviewing() && !model.loads().isRunning(); }));
  EXPECT_FALSE(model.resumeOffer().has_value());
  for (const auto& unit : model.units())
    for (const auto& [id, decision] : unit->decisions()) EXPECT_EQ(decision, Decision::undecided);
  // The record is found by a hash of the document's bytes, not by its name, so the document must
  // still be open here.
  store->remove(calverin::kit::DocumentResume::documentHash(*model.document()->data));
}
