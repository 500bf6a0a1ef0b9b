/*
 * Runs the model behind the Stored settings over a temporary folder and an in-memory secret store,
 * then checks the receipts it hands out and the files made from them. Most model tests fill the
 * stores through Stored, build a StoredSettings on the same folder and secrets, call reload() and
 * then perform(), and read back either a receipt or a problem text. The receipt file tests go
 * outside the process: Python, openssl, qpdf and the poppler tools judge the written JSON,
 * signature and PDF, so these programs must be installed.
 */
#include <gtest/gtest.h>

#include "Settings/Model/CanonicalJSON.h"
#include "Settings/Model/StoredSettings.h"
#include "TempFolder.h"

#include <QLocale>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include <calverin/kit/Evidence/EvidenceText.h>
#include <calverin/platform/Crypto.h>
#include <calverin/platform/Iso8601.h>
#include <duzadezi/Pseudonymize.h>

namespace stored_settings_tests {

using namespace calverin::app;
using namespace calverin;
using platform::testing::TempFolder;
using Part = kit::DeletionReceipt::Item::Part;
using Deletion = StoredSettings::Deletion;
namespace fs = std::filesystem;

namespace {

// Each call to stores() builds new store objects, but they share one folder and one secret store.
// That is why data saved by the helpers is visible to a pane built later, and why making the
// secrets unavailable also reaches a pane that already exists.
struct Stored {
  TempFolder folder;
  std::shared_ptr<platform::InMemorySecretStore> secrets = std::make_shared<platform::InMemorySecretStore>();
  StoredSettings::Stores stores() {
    return {kit::SealedStore::Environment{secrets, folder.path()}, kit::PseudonymKeyStore(folder / "Pseudonym Keys"),
            duzadezi::MappingStore(folder / "Projects", "test.mapping", secrets)};
  }
  void saveReview(const std::string& hash) {
    kit::DocumentResume::Snapshot snapshot;
    snapshot.documentName = "contract.pdf";
    snapshot.savedAt = std::chrono::system_clock::now();
    kit::DocumentResume({secrets, folder.path()}).save(snapshot, hash);
  }
  void recordBates(const std::string& prefix, std::int64_t first, std::int64_t count) {
    // The ledger is loaded before it is added to, so a second call keeps the earlier prefixes:
    // "abc" then "def" leaves both.
    auto ledger = kit::BatesLedger::load({secrets, folder.path()});
    ledger.record(prefix, first, count, std::chrono::system_clock::now());
    ledger.save({secrets, folder.path()});
  }
  fs::path saveKey(const std::string& name) {
    const std::string bytes = "sealed";
    return kit::PseudonymKeyStore(folder / "Pseudonym Keys")
        .save(platform::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), name);
  }
  void saveProject(const std::string& name) { stores().projects.save(duzadezi::Mapping(), name); }
};

// Reduces a receipt to part and result pairs in their stored order, so one comparison checks the
// number of items, their order and their outcome.
std::vector<std::pair<Part, bool>> items(const kit::DeletionReceipt& receipt) {
  std::vector<std::pair<Part, bool>> out;
  for (const auto& item : receipt.items) out.emplace_back(item.part, item.deleted);
  return out;
}

// Runs a command; its standard output, and its exit status in `status`.
std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = ::pclose(pipe);
  // pclose gives a wait status, not an exit code. A command ended by a signal reads as -1, which
  // no check for 0 can take as success.
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// One "Name: value" field of pdfinfo's output, trimmed.
std::string field(const std::string& info, const std::string& name) {
  std::istringstream lines(info);
  std::string line;
  while (std::getline(lines, line)) {
    // rfind with position 0 tests for a prefix only. The colon belongs to the test, so "Pages"
    // does not stop at the line "Page size:".
    if (line.rfind(name + ":", 0) != 0) continue;
    // Skips the name and its colon, then the padding: for "Pages:   1" the search starts at index
    // 6 and the field is "1". A field with nothing but spaces after the colon gives an empty
    // string, like a field that is absent.
    const auto start = line.find_first_not_of(' ', name.size() + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return {};
}

// Names such as "Deletion receipt.pdf" contain spaces and have to reach the shell as one argument.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string readAll(const fs::path& path) {
  // Binary mode, because the bytes are compared with what Python wrote and are also fed to the
  // signature check.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(StoredSettings, NothingStoredListsNothing) {
  Stored stored;
  StoredSettings pane(stored.stores());
  pane.reload();
  EXPECT_TRUE(pane.savedDates().empty());
  EXPECT_TRUE(pane.projects().empty());
  EXPECT_TRUE(pane.keys().empty());
  EXPECT_TRUE(pane.ledger().prefixes().empty());
  EXPECT_FALSE(pane.ledgerProblem().has_value());
  // The C locale is passed in so that the text does not depend on the language of the machine
  // running the test.
  EXPECT_EQ(pane.savedSummary(QLocale::c()), "None");
}

TEST(StoredSettings, ListsWhatEachStoreHolds) {
  Stored stored;
  stored.saveReview("sha256:aa");
  stored.recordBates("  ABC ", 100, 21);  // 100…120
  // The three numbers are -5, -4 and -3. Counting on would give -2, but the next number offered
  // must be at least 1.
  stored.recordBates("neg", -5, 3);       // all below 1
  stored.saveKey("Matter key");
  stored.saveProject("Smith v Jones");
  // A slash cannot stand in a file name and a percent sign is easily confused with an escape, so
  // this name shows that a project comes back exactly as it was typed.
  stored.saveProject("100% sure/odd");
  StoredSettings pane(stored.stores());
  pane.reload();
  EXPECT_EQ(pane.savedDates().size(), 1u);
  EXPECT_TRUE(pane.savedSummary(QLocale::c()).startsWith("1, the oldest from "));
  ASSERT_EQ(pane.projects().size(), 2u);
  EXPECT_EQ(pane.projects()[0].name, "100% sure/odd");  // decoded, sorted
  EXPECT_TRUE(pane.projects()[1].savedAt.has_value());
  ASSERT_EQ(pane.keys().size(), 1u);
  // The prefix recorded as "  ABC " is kept trimmed and in lower case, and that form is the one to
  // use for lookups and deletions.
  EXPECT_EQ(pane.ledger().prefixes(), (std::vector<std::string>{"abc", "neg"}));
  EXPECT_EQ(pane.nextNumber("abc"), 121);
  EXPECT_EQ(pane.nextNumber("neg"), 1);
}

TEST(StoredSettings, ConfirmationTitlesNameWhatGoes) {
  // The prefix is passed as "abc" but shown as ABC, so the title uses upper case while the
  // identifier further down keeps the stored form.
  const std::vector<std::pair<Deletion, QString>> cases = {
      {Deletion::project("Smith"), "Delete the project “Smith”?"},
      {Deletion::pseudonymKey({"/k/a.json", "Key A", std::nullopt}),
       "Delete the pseudonym key “Key A”? Its export can no longer be read back."},
      {Deletion::batesPrefix("abc"), "Delete the Bates numbers recorded under ABC?"},
      {Deletion::savedReviews(), "Delete every saved review?"},
      {Deletion::ledger(), "Delete the whole record of Bates numbers?"},
  };
  for (const auto& [deletion, title] : cases) EXPECT_EQ(StoredSettings::confirmationTitle(deletion), title);
  EXPECT_EQ(Deletion::project("x").identifier(), "project:x");
  // A pseudonym key is identified by its path and not by its name, so two keys with the same name
  // stay distinct.
  EXPECT_EQ(Deletion::pseudonymKey({"/k/a.json", "A", std::nullopt}).identifier(), "key:/k/a.json");
  EXPECT_EQ(Deletion::batesPrefix("abc").identifier(), "prefix:abc");
  EXPECT_EQ(Deletion::savedReviews().identifier(), "saved");
  EXPECT_EQ(Deletion::ledger().identifier(), "ledger");

  Stored stored;
  StoredSettings pane(stored.stores());
  // The member form speaks for the pending question, so it is empty until ask() sets one. The
  // static form above takes the deletion as an argument and needs no pane state.
  EXPECT_EQ(pane.confirmationTitle(), "");
  pane.ask(Deletion::ledger());
  EXPECT_EQ(pane.confirmationTitle(), "Delete the whole record of Bates numbers?");
  pane.cancel();
  EXPECT_FALSE(pane.confirming().has_value());
}

TEST(StoredSettings, EachDeletionLeavesNothingAndSaysSo) {
  Stored stored;
  stored.saveReview("sha256:aa");
  stored.saveReview("sha256:bb");
  stored.recordBates("abc", 1, 10);
  stored.recordBates("def", 1, 10);
  const fs::path keyFile = stored.saveKey("Matter key");
  stored.saveProject("Smith");
  StoredSettings pane(stored.stores());
  pane.reload();
  // Counted while the review, ledger and project are all stored; the fall checked at the end shows
  // that secrets really left the store and were not merely reported as deleted.
  const std::size_t secretsBefore = stored.secrets->size();

  pane.perform(Deletion::savedReviews());
  ASSERT_TRUE(pane.receipt().has_value());
  EXPECT_EQ(pane.receipt()->kind, kit::DeletionReceipt::Kind::savedReviews);
  // Two reviews were saved, yet the receipt has one key item and one file item: the count says how
  // many reviews went, and each item speaks for all of them.
  EXPECT_EQ(pane.receipt()->count, 2);
  EXPECT_EQ(items(*pane.receipt()), (std::vector<std::pair<Part, bool>>{{Part::key, true}, {Part::file, true}}));
  EXPECT_TRUE(pane.savedDates().empty());

  pane.perform(Deletion::project("Smith"));
  EXPECT_EQ(pane.receipt()->kind, kit::DeletionReceipt::Kind::officeProject);
  // A project deletion concerns one named thing, so the count stays unset. Unset differs from 0,
  // which means a search that found none.
  EXPECT_FALSE(pane.receipt()->count.has_value());
  EXPECT_EQ(items(*pane.receipt()), (std::vector<std::pair<Part, bool>>{{Part::key, true}, {Part::file, true}}));
  EXPECT_TRUE(pane.projects().empty());

  pane.perform(Deletion::pseudonymKey(pane.keys().at(0)));
  EXPECT_EQ(pane.receipt()->kind, kit::DeletionReceipt::Kind::pseudonymKey);
  // There is no key item here, because a pseudonym key is a file in its folder and the receipt
  // claims nothing about the keyring.
  EXPECT_EQ(items(*pane.receipt()), (std::vector<std::pair<Part, bool>>{{Part::file, true}}));
  EXPECT_FALSE(fs::exists(keyFile));

  pane.perform(Deletion::batesPrefix("abc"));
  EXPECT_EQ(pane.receipt()->kind, kit::DeletionReceipt::Kind::batesPrefix);
  // Removing a prefix takes one entry out of a record that stays, so the receipt speaks of an
  // entry and not of a key or file, and "def" must survive.
  EXPECT_EQ(items(*pane.receipt()), (std::vector<std::pair<Part, bool>>{{Part::entry, true}}));
  EXPECT_EQ(pane.ledger().prefixes(), std::vector<std::string>{"def"});
  // Removed meanwhile: still gone.
  pane.perform(Deletion::batesPrefix("abc"));
  EXPECT_EQ(items(*pane.receipt()), (std::vector<std::pair<Part, bool>>{{Part::entry, true}}));

  pane.perform(Deletion::ledger());
  EXPECT_EQ(pane.receipt()->kind, kit::DeletionReceipt::Kind::batesLedger);
  EXPECT_EQ(items(*pane.receipt()), (std::vector<std::pair<Part, bool>>{{Part::key, true}, {Part::file, true}}));
  EXPECT_TRUE(pane.ledger().prefixes().empty());
  // Checked with "less than" only, so the test does not fix how many secrets each store keeps.
  EXPECT_LT(stored.secrets->size(), secretsBefore);
  EXPECT_FALSE(pane.ledgerProblem().has_value());
  pane.dismissReceipt();
  EXPECT_FALSE(pane.receipt().has_value());
}

TEST(StoredSettings, NoSavedReviewsStillGivesAReceiptOfNone) {
  Stored stored;
  StoredSettings pane(stored.stores());
  // Performed without a reload() first: the deletion must work from the stores and not from a list
  // loaded earlier.
  pane.perform(Deletion::savedReviews());
  ASSERT_TRUE(pane.receipt().has_value());
  EXPECT_EQ(pane.receipt()->count, 0);
  EXPECT_TRUE(pane.receipt()->allDeleted());
}

TEST(StoredSettings, AKeyringThatCannotAnswerNeverReadsAsDeleted) {
  Stored stored;
  stored.saveReview("sha256:aa");
  stored.saveProject("Smith");
  StoredSettings pane(stored.stores());
  pane.reload();
  // Switched off only after the data was saved and listed, so there is something to delete and the
  // pane still holds its project list.
  stored.secrets->makeUnavailable(true);

  pane.perform(Deletion::savedReviews());
  ASSERT_TRUE(pane.receipt().has_value());
  // The two parts are judged separately: the files can be removed without the keyring, but the
  // key's absence cannot be confirmed, so it reads false and allDeleted() fails with it.
  EXPECT_EQ(items(*pane.receipt()), (std::vector<std::pair<Part, bool>>{{Part::key, false}, {Part::file, true}}));
  EXPECT_FALSE(pane.receipt()->allDeleted());

  pane.perform(Deletion::ledger());
  // Only the key item is checked; no ledger was recorded here, so the file item is not what this
  // step is about.
  EXPECT_EQ(items(*pane.receipt()).at(0), (std::pair<Part, bool>{Part::key, false}));

  // The project store refuses before touching anything: no receipt, the reason in the problem line.
  pane.dismissReceipt();
  pane.perform(Deletion::project("Smith"));
  EXPECT_FALSE(pane.receipt().has_value());
  ASSERT_TRUE(pane.ledgerProblem().has_value());
  EXPECT_TRUE(pane.ledgerProblem()->contains("keyring")) << pane.ledgerProblem()->toStdString();
  // The project is still listed, which matches a deletion that was refused as a whole.
  EXPECT_EQ(pane.projects().size(), 1u);
}

TEST(StoredSettings, AnUnreadableBatesRecordKeepsTheLastOneAndSaysWhy) {
  Stored stored;
  stored.recordBates("abc", 1, 5);
  StoredSettings pane(stored.stores());
  pane.reload();
  ASSERT_EQ(pane.ledger().prefixes().size(), 1u);
  std::ofstream(stored.folder / "Productions" / "ledger.sealed", std::ios::trunc) << "garbage";
  // Every file in the folder is overwritten, so the damage reaches the record whatever name it is
  // stored under.
  for (const auto& entry : fs::directory_iterator(stored.folder / "Productions"))
    std::ofstream(entry.path(), std::ios::trunc) << "not a sealed box at all, just text";
  pane.reload();
  ASSERT_TRUE(pane.ledgerProblem().has_value());
  EXPECT_TRUE(pane.ledgerProblem()->startsWith("The record of Bates numbers could not be read: "));
  // The pane keeps "abc" from the first reload(). An empty list here would look as though no
  // numbers had ever been used, and numbering could start again at 1.
  EXPECT_EQ(pane.ledger().prefixes().size(), 1u);
  // A prefix deletion over the damaged record fails as a whole and is reported.
  pane.perform(Deletion::batesPrefix("abc"));
  EXPECT_FALSE(pane.receipt().has_value());
  EXPECT_TRUE(pane.ledgerProblem().has_value());
}

TEST(StoredSettings, ForgottenProjectReceiptCarriesOnlyKeyAndFile) {
  // The false is the key's result and the true is the file's, as the item list below shows.
  // Different values are used so that swapping the two would fail the test.
  duzadezi::MappingStore::Receipt store{"sha256:00", false, true, "2026-01-01T00:00:00Z"};
  const auto receipt = forOfficeProject(store);
  EXPECT_EQ(receipt.kind, kit::DeletionReceipt::Kind::officeProject);
  EXPECT_FALSE(receipt.count.has_value());
  EXPECT_FALSE(receipt.signature.has_value());
  EXPECT_EQ(items(receipt), (std::vector<std::pair<Part, bool>>{{Part::key, false}, {Part::file, true}}));
  // The project's hash is in the store's own receipt but must not pass into the one that can be
  // saved and handed on.
  EXPECT_EQ(receipt.json().find("sha256"), std::string::npos);
}

TEST(ReceiptFiles, NamesComeFromTheDeletionDayAndTheChosenStem) {
  kit::DeletionReceipt receipt;
  // 23:30 at five hours behind UTC is 04:30 UTC on the next day, so the proposed name must carry
  // 2026-03-02, the UTC day, and not the day in the text.
  receipt.deletedAt = *platform::iso8601::parse("2026-03-01T23:30:00-05:00");
  EXPECT_EQ(ReceiptFiles::proposedName(receipt), "Deletion receipt 2026-03-02");
  // Only the last extension goes, so "a.b.json" becomes "a.b". The leading dot of ".hidden" starts
  // the name and is not an extension; cutting there would leave no name at all.
  const std::vector<std::pair<fs::path, fs::path>> cases = {
      {"/d/receipt.pdf", "/d/receipt"},
      {"/d/receipt", "/d/receipt"},
      {"/d/a.b.json", "/d/a.b"},
      {"/d/.hidden", "/d/.hidden"},
  };
  for (const auto& [chosen, base] : cases) EXPECT_EQ(ReceiptFiles::baseName(chosen), base) << chosen;
}

TEST(CanonicalJSON, MatchesPythonsSortedCompactForm) {
  TempFolder folder;
  // Each entry tries a point where JSON writers differ: a slash, text outside ASCII, the line
  // separator U+2028, control characters, nested keys out of order, and an upper-case key. By code
  // point the outer keys sort as B, a, ctl, z, é.
  const nlohmann::json value = {{"z", "a/b"},
                                {"é", "ünïcode ✓ \u2028"},
                                {"a", {{"y", 1}, {"b", {true, nullptr}}}},
                                {"ctl", std::string("tab\there\x01")},
                                {"B", -3}};
  const std::string ours = CanonicalJSON::encode(value);
  std::ofstream(folder / "in.json", std::ios::binary) << ours;
  const std::string python =
      run("/usr/bin/python3 -c 'import json,sys; sys.stdout.write(json.dumps(json.load(open(sys.argv[1], "
          "encoding=\"utf-8\")), sort_keys=True, separators=(\",\",\":\"), ensure_ascii=False))' " +
          quoted(folder / "in.json"));
  EXPECT_EQ(ours, python);
}

TEST(ReceiptFiles, SavedReceiptIsSignedCanonicalJSONAndAOnePageTaggedPDF) {
  TempFolder folder;
  kit::DeletionReceipt receipt;
  receipt.kind = kit::DeletionReceipt::Kind::savedReviews;
  receipt.count = 3;
  receipt.deletedAt = *platform::iso8601::parse("2026-03-02T10:11:12Z");
  receipt.items = {{Part::key, true}, {Part::file, false}};
  const platform::Bytes key = platform::crypto::randomBytes(32);
  // The chosen path ends in .pdf, but both files are made from its base name, so the JSON lands
  // beside the PDF with the same stem.
  const auto written = ReceiptFiles::save(receipt, folder / "Deletion receipt.pdf", key, kit::EvidenceText::english(),
                                          kit::PaperSize::a4);
  EXPECT_EQ(written.json, folder / "Deletion receipt.json");
  EXPECT_EQ(written.pdf, folder / "Deletion receipt.pdf");
  const std::string json = readAll(written.json);

  // Python's canonical dump of the file is the file; without "signature" it is the signed message.
  const std::string script =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
      "dump=lambda o: json.dumps(o,sort_keys=True,separators=(',',':'),ensure_ascii=False)\n"
      "assert dump(d)==open(sys.argv[1],encoding='utf-8').read(), 'not canonical'\n"
      "sig=d.pop('signature')\n"
      "open(sys.argv[2],'w',encoding='utf-8').write(dump(d))\n"
      "import base64\n"
      "open(sys.argv[3],'wb').write(base64.b64decode(sig['signature']))\n"
      "der=bytes.fromhex('302a300506032b6570032100')+base64.b64decode(sig['publicKey'])\n"
      "open(sys.argv[4],'w').write('-----BEGIN PUBLIC KEY-----\\n'+base64.b64encode(der).decode()+'\\n-----END PUBLIC "
      "KEY-----\\n')\n"
      "print(sig['algorithm'])\n";
  // The script takes the JSON path and three output paths: the message without its signature, the
  // raw signature bytes, and the public key as a PEM file for openssl. A failed assert in it ends
  // Python with a non-zero status.
  std::ofstream(folder / "split.py") << script;
  int status = -1;
  const std::string algorithm =
      run("/usr/bin/python3 " + quoted(folder / "split.py") + " " + quoted(written.json) + " " +
              quoted(folder / "message") + " " + quoted(folder / "sig") + " " + quoted(folder / "pub.pem"),
          &status);
  // This has to stop the test, because the steps below read the files the script should have
  // written.
  ASSERT_EQ(status, 0);
  EXPECT_EQ(algorithm, "ed25519\n");
  // With -rawin openssl takes the file as the message itself and not as a digest made beforehand,
  // which is what an Ed25519 check needs.
  const std::string verify = "openssl pkeyutl -verify -pubin -inkey " + quoted(folder / "pub.pem") + " -rawin -in ";
  EXPECT_NE(run(verify + quoted(folder / "message") + " -sigfile " + quoted(folder / "sig") + " 2>&1", &status)
                .find("Signature Verified Successfully"),
            std::string::npos);
  EXPECT_EQ(status, 0);
  std::string flipped = readAll(folder / "message");
  // One bit changes and the length stays the same, so the second check can fail only because the
  // content no longer fits the signature.
  flipped[flipped.size() / 2] ^= 0x01;
  std::ofstream(folder / "flipped", std::ios::binary) << flipped;
  run(verify + quoted(folder / "flipped") + " -sigfile " + quoted(folder / "sig") + " 2>&1", &status);
  EXPECT_NE(status, 0);

  run("qpdf --check " + quoted(written.pdf) + " >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 0);
  const std::string info = run("pdfinfo " + quoted(written.pdf));
  EXPECT_EQ(field(info, "Pages"), "1") << info;
  EXPECT_EQ(field(info, "Tagged"), "yes") << info;
  // A4 is 210 by 297 mm, which is 595.28 by 841.89 points and rounds to 595 x 842.
  EXPECT_EQ(field(info, "Page size"), "595 x 842 pts (A4)") << info;
  const std::string fonts = run("pdffonts " + quoted(written.pdf));
  std::istringstream lines(fonts);
  std::string line;
  int rows = 0;
  while (std::getline(lines, line)) {
    if (++rows <= 2) continue;  // header and rule
    // Columns: name type encoding emb sub uni object ID; "emb" must be yes for every font.
    EXPECT_NE(line.find(" yes "), std::string::npos) << line;
  }
  // The first two rows are the header and the rule, so a total above 2 proves that at least one
  // font was listed; with none, the loop would have checked nothing.
  EXPECT_GT(rows, 2) << fonts;
  const std::string text = run("pdftotext -layout " + quoted(written.pdf) + " -");
  EXPECT_NE(text.find("this computer"), std::string::npos) << text;
  EXPECT_EQ(text.find("Mac"), std::string::npos) << text;

  // Saving again replaces both files with a newly signed copy.
  const auto again = ReceiptFiles::save(receipt, folder / "Deletion receipt", key, kit::EvidenceText::english(),
                                        kit::PaperSize::letter);
  EXPECT_EQ(again.json, written.json);
  EXPECT_EQ(field(run("pdfinfo " + quoted(again.pdf)), "Page size"), "612 x 792 pts (letter)");
}

TEST(ReceiptFiles, AnUnwritablePlaceFailsLoudly) {
  kit::DeletionReceipt receipt;
  receipt.deletedAt = std::chrono::system_clock::now();
  const platform::Bytes key = platform::crypto::randomBytes(32);
  // The parent folder does not exist. Saving has to throw and not return paths, because the
  // receipt sheet shows the reason to the user.
  EXPECT_ANY_THROW(ReceiptFiles::save(receipt, "/nonexistent-folder/receipt", key, kit::EvidenceText::english(),
                                      kit::PaperSize::a4));
}

}  // namespace stored_settings_tests
