// Projects through the model: what reaches the store, when, and what Undo does to it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <fstream>

#include "../../Common/Model/SpinUntil.h"
#include "CalverinTestCorpora.h"
#include "duzadezi/Pseudonymize.h"
#include "Office/Model/ReziModel.h"
#include "TempFolder.h"

namespace rezi_project_tests {

namespace {

namespace fs = std::filesystem;
using calverin::app::ReziModel;
using calverin::platform::testing::TempFolder;
using duzadezi::Mapping;

// Only the test of copied and restored text reads from here, and it skips when the corpora are
// absent.
const fs::path corpus = fs::path(CALVERIN_CORPORA_DIR) / "office-mat2";

// Returns once the command has ended, because pclose waits for it, so a file the command writes
// can be used straight away. The exit status is not kept.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

using calverin::app::testing::spinUntil;

// Holds the test's answers in place of the dialogs. An export goes to saveTo, and leaving that
// empty is what a cancelled dialog would give.
class Panels : public ReziModel::Panels {
public:
  std::optional<fs::path> saveTo;
  int saveAsked = 0;
  std::optional<fs::path> folder;
  std::vector<fs::path> chooseOfficeFiles() override { return {}; }
  std::optional<fs::path> chooseFolder(const fs::path&, const std::string&) override { return folder; }
  std::optional<fs::path> chooseSaveLocation(const std::string&, const std::string&) override {
    ++saveAsked;
    return saveTo;
  }
};

// Keeps every text in order, so a test can show that one copy wrote to the clipboard once.
class Clipboard : public ReziModel::Clipboard {
public:
  std::vector<std::string> texts;
  void setText(const std::string& text) override { texts.push_back(text); }
};

// The model points to the undo registry, panels and clipboard, so these are declared before it and
// outlive it. The store is shared with the model: reading a project through it shows what was
// really saved, not only what the model holds.
class Projects : public ::testing::Test {
protected:
  TempFolder dir;
  duzadezi::MappingStore store = duzadezi::MappingStore::inMemory(dir / "Projects");
  calverin::platform::UndoRegistry undo;
  Panels panels;
  Clipboard clipboard;
  std::unique_ptr<ReziModel> model;

  void SetUp() override {
    model = std::make_unique<ReziModel>();
    model->setStore(store);
    model->setUndoManager(&undo);
    model->setPanels(&panels);
    model->setClipboard(&clipboard);
    model->setSettings(std::make_shared<calverin::platform::InMemorySettings>());
  }
  // Detaches the registry while it and the model both still exist.
  void TearDown() override { model->setUndoManager(nullptr); }

  // Runs one asynchronous model call to its end.
  void await(const std::function<void(std::function<void()>)>& call) {
    // The flag is set by the callback the model receives. On a timeout the assertion ends this
    // helper alone and the test goes on to its own checks.
    bool done = false;
    call([&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    // Each call stands for one input event of its own.
    undo.closeEventGroup();
  }
  void open(const std::string& name) {
    // Makes no claim about success: the callback also comes when a name is refused, and one test
    // relies on that.
    await([&](auto done) { model->openProject(name, done); });
  }
  // Undo takes no callback, so the end of its write is seen by waiting for the store to fall idle.
  // Reading the store sooner could still find the later mapping.
  void undoOnce() {
    undo.undo();
    ASSERT_TRUE(spinUntil([&] { return !model->isStoreBusy(); }));
    undo.closeEventGroup();
  }
};

// Opening a new name only sets the project in the model. The first value that is really added
// creates it in the store.
TEST_F(Projects, ANewProjectIsWrittenWithItsFirstValueAndNotBefore) {
  open("Case");
  EXPECT_EQ(model->project(), "Case");
  EXPECT_TRUE(model->mapping().entities.empty());
  EXPECT_TRUE(store.projects().empty());
  // Too short or blank spellings add nothing, save nothing, record nothing.
  await([&](auto done) { model->addValue("PERSON", {"J", "  ", "\t"}, done); });
  EXPECT_TRUE(store.projects().empty());
  EXPECT_FALSE(undo.canUndo());
  // The type is put in capitals and the spellings are trimmed: "person" becomes "PERSON" and "
  // Jane Roe\t" becomes "Jane Roe". Both spellings join one value and share the placeholder
  // (PERSON-1).
  await([&](auto done) { model->addValue("person", {"  Jane Roe\t", "J. Roe"}, done); });
  EXPECT_EQ(store.projects(), std::vector<std::string>{"Case"});
  ASSERT_EQ(model->mapping().entities.size(), 1u);
  EXPECT_EQ(model->mapping().entities[0].placeholder, "(PERSON-1)");
  EXPECT_EQ(model->mapping().entities[0].variants, (std::vector<std::string>{"Jane Roe", "J. Roe"}));
  EXPECT_EQ(store.load("Case"), model->mapping());
  // A spelling the value already has, in another case, changes nothing.
  const int version = model->mappingVersion();
  // Spellings are compared without regard to case. The version stays the same and the undo count
  // stays at 1, from the one call that added something.
  await([&](auto done) { model->addValue("PERSON", {"JANE ROE"}, done); });
  EXPECT_EQ(model->mappingVersion(), version);
  EXPECT_EQ(undo.undoCount(), 1u);
}

// The three suggestions arrive in one call and form one step: 1 + 3 = 4 values, and a single undo
// returns to 1, in the model and in the store.
TEST_F(Projects, OneUndoTakesBackSeveralSuggestionsAndWritesTheEarlierMapping) {
  open("Case");
  await([&](auto done) { model->addValue("ORG", {"Acme Ltd"}, done); });
  const Mapping before = model->mapping();
  await([&](auto done) {
    model->addSuggestions({{"PERSON", "Jane Roe"}, {"EMAIL", "jane@example.org"}, {"PERSON", "John Doe"}}, done);
  });
  EXPECT_EQ(model->mapping().entities.size(), 4u);
  EXPECT_EQ(undo.undoActionName(), "Add Values");
  undoOnce();
  EXPECT_EQ(model->mapping(), before);
  EXPECT_EQ(store.load("Case"), before);
  ASSERT_TRUE(undo.canRedo());
  // No helper covers redo, so the test waits for the store itself before reading it.
  undo.redo();
  ASSERT_TRUE(spinUntil([&] { return !model->isStoreBusy(); }));
  EXPECT_EQ(model->mapping().entities.size(), 4u);
  EXPECT_EQ(store.load("Case"), model->mapping());
}

// Undo steps belong to the project they changed. Kept after a switch, they could put one project's
// values into another.
TEST_F(Projects, ReopeningKeepsUndoAndOpeningAnotherDropsIt) {
  open("Case");
  await([&](auto done) { model->addValue("PERSON", {"Jane Roe"}, done); });
  open("Case");
  EXPECT_TRUE(undo.canUndo());
  open("Other");
  EXPECT_FALSE(undo.canUndo());
  EXPECT_TRUE(model->mapping().entities.empty());
}

// The sealed mapping is called "Client". That name and "Client 2" are taken, so the import becomes
// "Client 3" and overwrites neither.
TEST_F(Projects, ImportTakesTheNextFreeNameAndAWrongPassphraseCreatesNothing) {
  for (const char* name : {"Client", "Client 2"}) {
    Mapping m;
    m.add("PERSON", {"Jane Roe"});
    store.save(m, name);
  }
  Mapping carried;
  carried.add("ORG", {"Acme Ltd"});
  const auto bytes = duzadezi::sealMapping(carried, "Client", "correct horse battery");
  const fs::path file = dir / "Client mapping.calverinmapping";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  // The wrong passphrase is tried first, while no project is open, so a half-made import would
  // show as a third project or an open one.
  await([&](auto done) { model->importMapping(file, "wrong passphrase!", done); });
  EXPECT_EQ(model->projectProblem(),
            "That passphrase does not open this mapping. Ask whoever exported it for the passphrase they chose.");
  EXPECT_EQ(store.projects().size(), 2u);
  EXPECT_FALSE(model->project().has_value());

  await([&](auto done) { model->importMapping(file, "correct horse battery", done); });
  // The callback alone is not taken as the end: the test also waits until the project is open and
  // the store is idle.
  ASSERT_TRUE(spinUntil([&] { return model->project().has_value() && !model->isStoreBusy(); }));
  EXPECT_EQ(model->project(), "Client 3");
  EXPECT_EQ(model->mapping(), carried);
  EXPECT_FALSE(model->projectProblem().has_value());
  EXPECT_EQ(store.projects(), (std::vector<std::string>{"Client", "Client 2", "Client 3"}));
}

// A short passphrase is refused before a file exists, and the next successful export clears the
// message.
TEST_F(Projects, ExportSealsTheMappingWhereThePersonChose) {
  open("Case");
  await([&](auto done) { model->addValue("PERSON", {"Jane Roe"}, done); });
  panels.saveTo = dir / "out.calverinmapping";
  await([&](auto done) { model->exportMapping("short", done); });
  EXPECT_EQ(model->projectProblem(), "Use a passphrase of at least 12 characters.");
  EXPECT_FALSE(fs::exists(*panels.saveTo));
  await([&](auto done) { model->exportMapping("a long enough passphrase", done); });
  EXPECT_FALSE(model->projectProblem().has_value());
  std::ifstream in(*panels.saveTo, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // First the value must not be readable in the raw bytes; then opening them with the passphrase
  // must give back the same project name and mapping.
  EXPECT_EQ(bytes.find("Jane Roe"), std::string::npos);
  const auto opened = duzadezi::openSealedMapping(
      calverin::platform::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
      "a long enough passphrase");
  EXPECT_EQ(opened.project, "Case");
  EXPECT_EQ(opened.mapping, model->mapping());
  // The mask leaves only the nine permission bits, so this demands exactly 0600: the owner may
  // read and write, and group and others get nothing.
  EXPECT_EQ(fs::status(*panels.saveTo).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// The receipt lists two items and both must be deleted. The undo steps go as well, since one of
// them could bring the forgotten values back.
TEST_F(Projects, ForgettingLeavesNoProjectAndAReceiptOfKeyAndFile) {
  open("Case");
  await([&](auto done) { model->addValue("PERSON", {"Jane Roe"}, done); });
  await([&](auto done) { model->forgetProject(done); });
  EXPECT_FALSE(model->project().has_value());
  EXPECT_TRUE(model->mapping().entities.empty());
  ASSERT_TRUE(model->deletionReceipt().has_value());
  EXPECT_EQ(model->deletionReceipt()->kind, calverin::kit::DeletionReceipt::Kind::officeProject);
  ASSERT_EQ(model->deletionReceipt()->items.size(), 2u);
  EXPECT_TRUE(model->deletionReceipt()->allDeleted());
  EXPECT_TRUE(store.projects().empty());
  EXPECT_FALSE(undo.canUndo());
}

TEST_F(Projects, ANameThatCannotBeOneFileNameIsRefused) {
  open("");
  EXPECT_FALSE(model->project().has_value());
  EXPECT_TRUE(model->projectProblem().has_value());
  // Accepts an empty folder, no Projects folder or an empty one. The existence check comes before
  // the second is_empty because that call throws on a missing path.
  EXPECT_TRUE(fs::is_empty(dir.path()) || !fs::exists(dir / "Projects") || fs::is_empty(dir / "Projects"));
}

// The two spellings start as separate values and are offered as a link. Accepting it merges them,
// saves the result and is undone as one step.
TEST_F(Projects, AcceptingANameLinkMergesAndADismissedOneStaysHidden) {
  open("Case");
  await([&](auto done) { model->addValue("PERSON", {"Jane Roe"}, done); });
  await([&](auto done) { model->addValue("PERSON", {"J. Roe"}, done); });
  // Kept in a variable because the first offer's id is still needed after the merge has emptied
  // the model's list.
  auto offered = model->nameLinkSuggestions();
  ASSERT_FALSE(offered.empty());
  await([&](auto done) { model->acceptSuggestion(offered.front(), done); });
  EXPECT_TRUE(model->nameLinkSuggestions().empty());
  EXPECT_EQ(undo.undoActionName(), "Merge Values");
  EXPECT_EQ(store.load("Case"), model->mapping());
  // An accepted link is recorded among the dismissed ones too.
  EXPECT_TRUE(model->dismissedSuggestions().count(offered.front().id));
}

// Goes full circle: the value leaves as a placeholder on the clipboard, and pasting that text back
// restores it.
TEST_F(Projects, CopiedTextCarriesPlaceholdersAndRestoringPutsValuesBack) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  open("Case");
  // "please" is a word in the sample that occurs once, so the counts below are 1.
  await([&](auto done) { model->addValue("TERM", {"please"}, done); });
  const fs::path input = dir / "dirty.docx";
  fs::copy_file(corpus / "dirty.docx", input);
  await([&](auto done) { model->addFiles({input}, done); });
  const auto id = model->items().front().id;
  await([&](auto done) { model->copyText(id, done); });
  ASSERT_EQ(clipboard.texts.size(), 1u) << model->items().front().exportError.value_or("");
  EXPECT_NE(clipboard.texts[0].find("(TERM-1)"), std::string::npos) << clipboard.texts[0];
  EXPECT_EQ(clipboard.texts[0].find("please"), std::string::npos);
  EXPECT_EQ(model->copiedText(), id);
  EXPECT_FALSE(undo.canUndo());  // value steps before a copy can no longer be undone

  await([&](auto done) { model->readText(id, done); });
  const auto preview = model->preview(id);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->counts.at("(TERM-1)"), 1u);

  // Restoring runs without a callback, so its result is read right after the call. One placeholder
  // was put back, and this is the first restore, hence 1 for both numbers.
  model->setRestoreInput(clipboard.texts[0]);
  model->restorePastedText();
  ASSERT_TRUE(model->restoreResult().has_value());
  EXPECT_NE(model->restoreResult()->text.find("please"), std::string::npos);
  EXPECT_EQ(model->restoreResult()->exact, 1);
  EXPECT_EQ(model->restoreRevision(), 1);
}

// Makes its own letter with python-docx, so it needs no corpora. Suggestions are first read with
// no project open.
TEST_F(Projects, SuggestedValuesLeaveOutWhatTheProjectHolds) {
  const fs::path input = dir / "letter.docx";
  run("/usr/bin/python3 -c \"import docx,sys; d=docx.Document(); "
      "d.add_paragraph('Please send the signed contract to jane.roe@example.org or call +44 20 7946 0958.'); "
      "d.save(sys.argv[1])\" '" +
      input.string() + "'");
  await([&](auto done) { model->addFiles({input}, done); });
  const auto id = model->items().front().id;
  // Two calls for one file share one reading.
  int finished = 0;
  // The second call comes before the first has finished. Each caller must still get its own
  // callback, so the count has to reach 2.
  model->suggestValues(id, [&] { ++finished; });
  model->suggestValues(id, [&] { ++finished; });
  ASSERT_TRUE(spinUntil([&] { return finished == 2; }));
  ASSERT_TRUE(model->texts().count(id));
  const auto offered = model->suggestions(id);
  const auto email = std::find_if(offered.begin(), offered.end(), [](const auto& s) { return s.type == "EMAIL"; });
  // Collected only for the failure message, to show what was offered when the address is missing.
  std::string listed;
  for (const auto& s : offered) listed += s.type + ":" + s.value + " ";
  ASSERT_NE(email, offered.end()) << listed << model->textProblems().size();
  EXPECT_EQ(email->value, "jane.roe@example.org");
  open("Case");
  // Added in a different case from the letter's, so the suggestion disappears only if the
  // comparison with the project's values ignores case.
  await([&](auto done) { model->addSuggestion({email->type, "JANE.ROE@example.org"}, done); });
  const auto after = model->suggestions(id);
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const auto& s) { return s.type == "EMAIL"; }));
}

}  // namespace

}  // namespace rezi_project_tests
