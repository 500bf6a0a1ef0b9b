// The Office files model end to end: files are inspected, answered, cleaned and verified by the
// real helper process; outputs are opened by the tools a recipient would use.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>

#include "../../Common/Model/SpinUntil.h"
#include "calverin/platform/Crypto.h"
#include "calverin/platform/PassphraseSeal.h"
#include "CalverinTestCorpora.h"
#include "duzadezi/Package/CleanError.h"
#include "duzadezi/Package/UnsupportedFormat.h"
#include "duzadezi/Pseudonymize.h"
#include "Office/Model/ReziModel.h"
#include "TempFolder.h"

namespace rezi_model_tests {

namespace {

namespace fs = std::filesystem;
using calverin::app::ReziModel;
using calverin::platform::testing::TempFolder;
using duzadezi::CleanChoices;
using duzadezi::Verification;

// Samples are read from the corpora directory. Tests that use them begin with
// CALVERIN_SKIP_WITHOUT_CORPORA, and a new test that reads from here needs that guard as well.
const fs::path corpus = fs::path(CALVERIN_CORPORA_DIR) / "office-mat2";

// Returns what the command printed, with a failing exit code added at the end. A tool that prints
// ok and then exits with 3 yields "ok", an empty line and "[exit 3]", so a comparison with "ok\n"
// fails and the message shows why. If the pipe can't be opened the result is empty.
std::string run(const std::string& command) {
  std::string out;
  // Error output is folded into the same stream, so a Python traceback or a missing tool appears
  // in the failed assertion.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  // The buffer is never treated as a C string: the count fread returns decides how much is
  // appended, so zero bytes in the output are kept.
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  // pclose also waits for the shell. Without that, noChildLeft would find this helper's own child
  // and blame the verifier.
  const int status = ::pclose(pipe);
  // The raw wait status is not the exit code: on Linux a tool that exits with 1 gives 256, which
  // WEXITSTATUS turns back into 1.
  if (status != 0) out += "\n[exit " + std::to_string(WEXITSTATUS(status)) + "]";
  return out;
}

// Single quotes keep the shell from splitting a path at spaces or expanding characters in it. The
// path itself must hold no single quote, which is true of the names these tests choose.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::string sha256(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  // sha256sum prints the digest and then the file name. The digest is 256 bits at four bits per
  // hex character, so the first 64 characters are the digest alone.
  return run("sha256sum " + quoted(file)).substr(0, 64);
}

using calverin::app::testing::spinUntil;

// Stands in for the dialogs: each answer is set by the test beforehand, and an empty optional is
// what a cancelled dialog would give. Choosing files returns nothing, because the tests hand their
// paths straight to the model.
class Panels : public ReziModel::Panels {
public:
  std::optional<fs::path> folder;
  // Counted so that a run over several files can be shown to ask for its folder once and not once
  // per file.
  int folderAsked = 0;
  std::vector<fs::path> chooseOfficeFiles() override { return {}; }
  std::optional<fs::path> chooseFolder(const fs::path&, const std::string&) override {
    ++folderAsked;
    return folder;
  }
  std::optional<fs::path> saveTo;
  int saveAsked = 0;
  std::string proposedName;
  std::optional<fs::path> chooseSaveLocation(const std::string& name, const std::string&) override {
    ++saveAsked;
    proposedName = name;
    return saveTo;
  }
};

// Records files handed to the review window instead of opening anything. Calls append to one list,
// so the count grows over a whole test.
class Router : public ReziModel::Router {
public:
  std::vector<fs::path> opened;
  void openInReview(const std::vector<fs::path>& files) override {
    opened.insert(opened.end(), files.begin(), files.end());
  }
};

// Keeps announcements in order. Comparing the entire list shows both that a sentence was spoken
// and that no other was.
class Announcements : public calverin::app::Announcer {
public:
  std::vector<std::string> said;
  void announce(const QString& text) override { said.push_back(text.toStdString()); }
};

// The model is given plain pointers to the panels, router and announcer, so they are declared
// before it and destroyed after it. The temporary folder comes first and therefore outlives them
// all. Keep that order when adding a member the model points to.
class OfficeModel : public ::testing::Test {
protected:
  TempFolder dir;
  Panels panels;
  Router router;
  Announcements announcer;
  std::unique_ptr<ReziModel> model;
  // Inputs and outputs sit in sibling folders, so a listing of the exports can't pick up an
  // original.
  fs::path originals = dir / "originals";
  fs::path exports = dir / "exports";

  // A workbook with a hidden sheet and an author, made once with openpyxl.
  static fs::path hiddenSheetWorkbook() {
    // A function static, so the folder and the workbook in it last until the test process ends,
    // beyond the fixture that first asked for them.
    static TempFolder folder;
    const fs::path file = folder / "hidden.xlsx";
    if (!fs::exists(file)) {
      // The same name is planted as creator, as last editor and in a cell of the hidden sheet, so
      // the output checks have something to find if cleaning leaves it behind.
      const std::string script =
          "import openpyxl,sys\n"
          "wb=openpyxl.Workbook(); ws=wb.active; ws.title='Visible'; ws['A1']='shown'\n"
          "h=wb.create_sheet('Secret'); h['A1']='Jane Roe salary 90000'; h.sheet_state='hidden'\n"
          "wb.properties.creator='Jane Roe'; wb.properties.lastModifiedBy='Jane Roe'\n"
          "wb.save(sys.argv[1])\n";
      // The temporary stream is closed at the end of this statement, so the script is complete on
      // disk before Python reads it.
      std::ofstream(folder / "make.py") << script;
      // The output is not looked at here. If openpyxl is missing, no workbook appears and the copy
      // in original() throws.
      run("/usr/bin/python3 " + quoted(folder / "make.py") + " " + quoted(file));
    }
    return file;
  }

  // Each test gets a fresh model with empty in-memory settings, so nothing is read from or left in
  // the settings of the person running it. No router is set; the test that needs one sets it.
  void SetUp() override {
    fs::create_directories(originals);
    fs::create_directories(exports);
    // cleanAll takes no folder argument, so this answer from the panel decides where its copies
    // go.
    panels.folder = exports;
    model = std::make_unique<ReziModel>();
    model->setPanels(&panels);
    model->setAnnouncer(&announcer);
    model->setSettings(std::make_shared<calverin::platform::InMemorySettings>());
  }

  // Works on a copy so the shared sample is never at risk. copy_file throws when the target
  // exists, so a test that copies one sample twice must give the second a name of its own.
  fs::path original(const fs::path& from, const std::string& name = {}) {
    const fs::path to = originals / (name.empty() ? from.filename().string() : name);
    fs::copy_file(from, to);
    return to;
  }

  // Returns once the model has reported the files as inspected. The fatal assertion ends only this
  // helper: after a timeout the calling test carries on and fails at its own checks.
  void addAll(const std::vector<fs::path>& files) {
    bool done = false;
    model->addFiles(files, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
  }

  // Gives a reference into the model's list, so look the item up again after files are added or
  // removed instead of keeping it. An unknown path throws, which fails the test with the path in
  // the message.
  const ReziModel::Item& itemFor(const fs::path& url) {
    for (const auto& i : model->items())
      if (i.url == url) return i;
    throw std::runtime_error("no item for " + url.string());
  }

  // Looks in the subfolder the model creates inside the chosen folder; a missing subfolder counts
  // as no exports. It lists whatever is there, so a leftover temporary file would count too.
  // Sorting is needed because directory_iterator promises no order.
  std::vector<fs::path> exported() {
    std::vector<fs::path> files;
    if (fs::exists(exports / "Calverin Exports"))
      for (const auto& e : fs::directory_iterator(exports / "Calverin Exports")) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
  }
};

// True only when the process has no child at all, since that is when waitid fails with ECHILD. A
// child still running makes it return 0, and so does one that ended but was not collected, so both
// count as left behind. WNOHANG keeps the check from blocking and WNOWAIT leaves a finished child
// uncollected.
bool noChildLeft() {
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
}

// Follows four files through inspection, one open question, cleaning and verification, then judges
// the copies with python-docx, openpyxl, unzip and exiftool, not with the code that wrote them.
TEST_F(OfficeModel, CleanAllDeliversVerifiedCopiesThatRecipientsToolsOpen) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const fs::path comments = original(corpus / "comment.docx");
  const fs::path revisions = original(corpus / "revision.docx");
  const fs::path author = original(corpus / "dirty.docx");
  const fs::path workbook = original(hiddenSheetWorkbook());
  // Hashed before the files are added, so the comparison at the end covers inspection as well as
  // cleaning.
  std::map<fs::path, std::string> before;
  for (const auto& f : {comments, revisions, author, workbook}) before[f] = sha256(f);

  addAll({comments, revisions, author, workbook});
  ASSERT_EQ(model->items().size(), 4u);
  for (const auto& i : model->items()) ASSERT_TRUE(i.inventory.has_value()) << i.url << " " << i.problem.value_or("");
  // Tracked changes have no safe default: that file waits for an answer.
  EXPECT_EQ(itemFor(revisions).openQuestions(), std::vector<duzadezi::Choice>{duzadezi::Choice::trackedChanges});
  auto candidates = model->cleanAllCandidates();
  EXPECT_EQ(candidates.ready.size(), 3u);
  EXPECT_EQ(candidates.undecided.size(), 1u);
  // With one file undecided the request raises a question and starts nothing. The test then clears
  // the flag in place of the person and answers for the file itself.
  model->requestCleanAll();
  EXPECT_TRUE(model->isAskingAboutUndecided());
  model->setAskingAboutUndecided(false);

  // Starts from a copy of the file's present choices, so answering the one question leaves the
  // others at their starting values.
  CleanChoices answered = itemFor(revisions).choices;
  answered.trackedChanges = CleanChoices::TrackedChanges::acceptAll;
  model->setChoices(itemFor(revisions).id, answered);
  EXPECT_TRUE(itemFor(revisions).openQuestions().empty());
  ASSERT_TRUE(model->hasSeveralCleanable());

  bool done = false;
  model->cleanAll([&] { done = true; });
  // Checked before the event loop runs again, so cleanAll has to switch the mode during the call
  // and not when the work ends.
  EXPECT_EQ(model->mode(), ReziModel::Mode::clean);
  ASSERT_TRUE(spinUntil([&] { return done; }, 300));
  ASSERT_TRUE(model->cleanAllSummary().has_value());
  const auto summary = *model->cleanAllSummary();
  // Each file is checked before the totals, so a failure names the file and prints its
  // verification and not just a wrong count.
  for (const auto& i : model->items())
    ASSERT_TRUE(i.outcome && i.outcome->url)
        << i.url << " " << i.exportError.value_or("") << (i.outcome ? i.outcome->verification.toJSON().dump() : "");
  // All four files fall under the first count and the others stay zero. The summary names the
  // subfolder that holds the copies, while exportFolder below remembers the folder the person
  // chose.
  EXPECT_EQ(summary, (ReziModel::CleanAllSummary{4, 0, 0, 0, 0, exports / "Calverin Exports"}));
  EXPECT_FALSE(model->cleanAllProgress().has_value());
  EXPECT_EQ(model->exportFolder(), exports);
  // The run may report its end only after every verifier process has been collected.
  EXPECT_TRUE(noChildLeft());

  const auto outputs = exported();
  ASSERT_EQ(outputs.size(), 4u);
  for (const auto& out : outputs) {
    SCOPED_TRACE(out.string());
    if (out.extension() == ".docx") {
      EXPECT_EQ(run("/usr/bin/python3 -c 'import docx,sys; docx.Document(sys.argv[1]); print(\"ok\")' " + quoted(out)),
                "ok\n");
      // unzip prints the archive's own path as well as its parts, so this search works only while
      // no path contains the word. The sample is called comment.docx, without the s.
      const std::string listing = run("unzip -l " + quoted(out));
      EXPECT_EQ(listing.find("comments"), std::string::npos) << listing;
    } else {
      // The original would print "Visible,Secret". Only "Visible" is accepted, which shows that
      // the hidden sheet goes by default, with no question asked.
      EXPECT_EQ(run("/usr/bin/python3 -c 'import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1]); "
                    "print(\",\".join(wb.sheetnames))' " +
                    quoted(out)),
                "Visible\n");
    }
    // The options make exiftool show repeated tags, the group each belongs to and short tag names,
    // so a second copy of a tag can't hide behind the first.
    const std::string metadata = run("exiftool -a -G1 -s " + quoted(out));
    // The space added below ends the tag name, so Creator does not match a longer name that merely
    // begins with it.
    for (const char* tag : {"Creator", "LastModifiedBy", "Author"})
      EXPECT_EQ(metadata.find(std::string(tag) + " "), std::string::npos) << tag << "\n" << metadata;
    EXPECT_EQ(metadata.find("Jane Roe"), std::string::npos) << metadata;
  }
  for (const auto& [file, hash] : before) EXPECT_EQ(sha256(file), hash) << file;
  EXPECT_EQ(panels.folderAsked, 1);
}

// A verifier that fails is a result and not an export error: the outcome exists, has no file, and
// carries one failure with the expected wording. The same model and file serve all the cases, so a
// failed run must also leave the file ready for another.
TEST_F(OfficeModel, AnUnverifiedOutputIsWithheldAndNothingIsDelivered) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const fs::path input = original(corpus / "dirty.docx");
  addAll({input});
  struct Case {
    std::string name;
    std::string script;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"exits", "exit 1", "the verifier stopped"},
      // Reads the request first: a stand-in that ended before the request was sent would be a
      // helper that stopped, which is the first case.
      {"garbage", "head -c 1 <&3 >/dev/null; printf 'garbage' >&3", "the verifier did not answer"},
      {"sleeps", "exec /bin/sleep 1000", "the verifier did not answer within 1 minutes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path helper = dir / c.name;
    // The stream closes at the end of the statement. Linux can refuse to run a file that is still
    // open for writing.
    std::ofstream(helper) << "#!/bin/sh\n" << c.script << "\n";
    // A new file has no execute permission, and without it the model could not start the helper.
    fs::permissions(helper, fs::perms::owner_all);
    calverin::app::VerifierClient::Options options;
    options.helper = helper;
    // Only the silent stand-in meets the deadline; the others answer (badly) long before it.
    options.deadline = c.name == "sleeps" ? std::chrono::milliseconds(300) : std::chrono::milliseconds(120000);
    model->setVerifierOptions(options);
    // The id is kept and the item is looked up again after the run, because the outcome is known
    // only then.
    const auto id = model->items().front().id;
    bool done = false;
    model->cleanAndVerify(id, false, exports, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    const auto& item = *model->item(id);
    // The streamed part is evaluated only when the assertion fails, that is, when there is an
    // error to read, so the empty optional is not dereferenced.
    EXPECT_FALSE(item.exportError.has_value()) << *item.exportError;
    ASSERT_TRUE(item.outcome.has_value());
    EXPECT_FALSE(item.outcome->url.has_value());
    ASSERT_EQ(item.outcome->verification.failures().size(), 1u);
    EXPECT_EQ(item.outcome->verification.failures()[0].detail, c.detail);
    EXPECT_TRUE(exported().empty());
    EXPECT_TRUE(noChildLeft());
  }
}

// A stop is neither a success nor a failure: the file ends with no outcome and no error, and the
// person hears one sentence.
TEST_F(OfficeModel, StoppingARunWhileTheVerifierWorksWritesNothing) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const fs::path input = original(corpus / "dirty.docx");
  addAll({input});
  const fs::path started = dir / "started";
  const fs::path helper = dir / "busy";
  // The helper creates the marker file before it sleeps. Waiting for that file ensures the stop
  // arrives while the verifier is running; otherwise it could land earlier and exercise a
  // different path.
  std::ofstream(helper) << "#!/bin/sh\n: > '" << started.string() << "'\nexec /bin/sleep 1000\n";
  fs::permissions(helper, fs::perms::owner_all);
  calverin::app::VerifierClient::Options options;
  options.helper = helper;
  model->setVerifierOptions(options);
  const auto id = model->items().front().id;
  bool done = false;
  model->cleanAndVerify(id, false, exports, [&] { done = true; });
  // Holds as soon as the call returns, before the event loop has run, so a stop can be offered
  // from the start.
  EXPECT_TRUE(model->isStoppable(id));
  ASSERT_TRUE(spinUntil([&] { return fs::exists(started); }));
  model->stop(id);
  ASSERT_TRUE(spinUntil([&] { return done; }));
  const auto& item = *model->item(id);
  EXPECT_FALSE(item.outcome.has_value());
  EXPECT_FALSE(item.exportError.has_value());
  EXPECT_FALSE(item.working);
  EXPECT_FALSE(model->isStoppable(id));
  EXPECT_EQ(announcer.said, std::vector<std::string>{"Export stopped. Nothing was written."});
  EXPECT_TRUE(exported().empty());
  EXPECT_TRUE(noChildLeft());
}

TEST_F(OfficeModel, FilesThatCannotBeReadGetASentenceAndNothingIsWritten) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  // A document cut short, a ZIP bomb and a pipe under a document's name.
  const fs::path truncated = originals / "truncated.docx";
  {
    std::ifstream in(corpus / "dirty.docx", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  const fs::path bomb = originals / "bomb.docx";
  // Deflate packs a long run of one byte about a thousandfold, far beyond the 200 times named in
  // the sentence below. The content types entry is there so that the file still looks like an
  // Office package.
  run("/usr/bin/python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED); "
      "z.writestr('[Content_Types].xml','<Types/>'); z.writestr('word/document.xml', b'<' + b' '*40000000 + b'/>'); "
      "z.close()\" " +
      quoted(bomb));
  const fs::path fifo = originals / "x.docx";
  // Opening a pipe for reading normally blocks until someone writes to it, and nobody does here.
  // An inspection that simply opened it would hang, and addAll would time out.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  addAll({truncated, bomb, fifo});
  const std::string damaged =
      "This file looks damaged, so Calverin did not open it. Open it in the app that made it, save a fresh copy and "
      "add that.";
  // The bomb is 40 MB of spaces packed into a few kilobytes: refused by its ratio, before anything is inflated.
  const std::string oversized =
      "This file is packed far more tightly than any Word, Excel or LibreOffice document (word/document.xml would "
      "inflate to more than 200 times its packed size), so Calverin did not open it.";
  const std::string notOffice = "This is not a Word, Excel or LibreOffice document.";
  // Cut before its directory, the file no longer reads as a package at all.
  EXPECT_TRUE(itemFor(truncated).problem == damaged || itemFor(truncated).problem == notOffice)
      << itemFor(truncated).problem.value_or("");
  EXPECT_EQ(itemFor(bomb).problem, oversized);
  EXPECT_EQ(itemFor(fifo).problem, notOffice);
  // A refused file must not stay busy, ask questions or be offered for cleaning, or it would hold
  // up a run over the whole list.
  for (const auto& i : model->items()) {
    EXPECT_FALSE(i.working);
    EXPECT_TRUE(i.openQuestions().empty());
    EXPECT_FALSE(model->canRun(i.id, ReziModel::Mode::clean));
  }
  EXPECT_TRUE(model->cleanAllCandidates().ready.empty());
  EXPECT_TRUE(exported().empty());
  EXPECT_FALSE(fs::exists(exports / "Calverin Exports"));
}

// A symlink and a path with ".." resolve to the same path, but a hard link has a path of its own,
// so comparing resolved paths would not be enough. The last call shows that the check also covers
// files listed earlier.
TEST_F(OfficeModel, OneFileReachedByTwoNamesIsListedOnce) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const fs::path input = original(corpus / "dirty.docx");
  fs::create_symlink(input, originals / "link.docx");
  fs::create_hard_link(input, originals / "hard.docx");
  addAll({input, originals / "link.docx", originals / "hard.docx", originals / ".." / "originals" / "dirty.docx"});
  EXPECT_EQ(model->items().size(), 1u);
  addAll({input});
  EXPECT_EQ(model->items().size(), 1u);
}

// The PDFs and images named here are never created, so the sorting has to go by name. One file is
// named in the notice and several are counted.
TEST_F(OfficeModel, DropsSendOtherFilesToTheReviewWindowWithANotice) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  model->setRouter(&router);
  const fs::path docx = original(corpus / "dirty.docx");
  model->add({originals / "scan.pdf"});
  EXPECT_FALSE(model->dropNotice().has_value());  // an empty window keeps no notice for a PDF alone
  model->add({docx, originals / "scan.pdf"});
  EXPECT_EQ(model->dropNotice(), "“scan.pdf” went to the review window, which reads PDFs, scans and images.");
  // Waits until the document has been inspected, so the later drops meet a settled list.
  ASSERT_TRUE(spinUntil([&] { return !model->items().empty() && !model->items().front().working; }));
  model->add({originals / "a.png", originals / "b.jpg", originals / "noextension"});
  EXPECT_EQ(model->dropNotice(), "3 files went to the review window, which reads PDFs, scans and images.");
  EXPECT_EQ(router.opened.size(), 5u);
  // Without a router there is nowhere to send the file, so the notice changes and the recorded
  // total stays at 1 + 1 + 3 = 5.
  model->setRouter(nullptr);
  model->add({originals / "c.pdf"});
  EXPECT_EQ(model->dropNotice(), "Only Word, Excel and LibreOffice files can be added here.");
  EXPECT_EQ(router.opened.size(), 5u);
}

// Selection is tracked by id. Adding to an empty list selects the first file, and removing the
// last file leaves nothing selected.
TEST_F(OfficeModel, RemovingTheSelectedFileSelectsTheFirst) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const fs::path a = original(corpus / "dirty.docx", "a.docx");
  const fs::path b = original(corpus / "comment.docx", "b.docx");
  const fs::path c = original(corpus / "dirty_with_nsid.docx", "c.docx");
  addAll({a, b, c});
  ASSERT_EQ(model->selection(), itemFor(a).id);
  model->setSelection(itemFor(c).id);
  model->remove(itemFor(b).id);
  EXPECT_EQ(model->selection(), itemFor(c).id);  // an unselected file goes; the selection stays
  // The second file is already gone, so the first is the only one left to select.
  model->remove(itemFor(c).id);
  EXPECT_EQ(model->selection(), itemFor(a).id);
  model->remove(itemFor(a).id);
  EXPECT_FALSE(model->selection().has_value());
}

// Only the exact lower-case "colleague" keeps comments; "Colleague" counts as if nothing were set.
// No preset answers tracked changes, so that one question stays open in all four cases.
TEST_F(OfficeModel, TheStartingChoicesFollowTheSetting) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  for (const auto& [preset, keepComments] : std::vector<std::pair<std::optional<std::string>, bool>>{
           {std::nullopt, false}, {"other-side", false}, {"colleague", true}, {"Colleague", false}}) {
    auto settings = std::make_shared<calverin::platform::InMemorySettings>();
    if (preset) settings->set("startingPreset", *preset);
    // The model from SetUp is replaced in each round, so every case starts with an empty list and
    // its own settings. The sample is added in place because the model only inspects it here.
    model = std::make_unique<ReziModel>();
    model->setSettings(settings);
    addAll({corpus / "revision.docx"});
    const auto& item = model->items().front();
    EXPECT_EQ(item.choices.keepComments, keepComments) << preset.value_or("none");
    EXPECT_FALSE(item.choices.trackedChanges.has_value());
    EXPECT_EQ(item.openQuestions().size(), 1u);
  }
}

TEST_F(OfficeModel, EveryFailureIsWordedAsOneSentence) {
  using duzadezi::Choice;
  using duzadezi::CleanError;
  using duzadezi::MappingStore;
  using duzadezi::UnsupportedFormat;
  using Seal = calverin::platform::PassphraseSeal;
  // Technical detail such as a byte position must not reach the person. One failure kind can still
  // have two sentences: an unavailable keyring reads differently when its detail says it is
  // locked. The iWork row takes its expected text from description(), so it checks only that the
  // text is passed on unchanged. Errors with no sentence of their own, here sealFailed and a plain
  // runtime_error, share the general one.
  const std::vector<std::pair<std::exception_ptr, std::string>> cases = {
      {std::make_exception_ptr(UnsupportedFormat::damaged("central directory at 1234 is cut short")),
       "This file looks damaged, so Calverin did not open it. Open it in the app that made it, save a fresh copy and "
       "add that."},
      {std::make_exception_ptr(CleanError::unsupported(UnsupportedFormat(UnsupportedFormat::Case::iWork))),
       UnsupportedFormat(UnsupportedFormat::Case::iWork).description()},
      {std::make_exception_ptr(CleanError::choiceRequired({Choice::trackedChanges, Choice::hiddenSheets})),
       "A decision is needed first: This file has tracked changes. Accept all or reject all? Either one changes what "
       "the document says. This workbook has hidden sheets. Remove them, or keep them?"},
      {std::make_exception_ptr(CleanError::choiceRequired({})), "A decision is needed first: "},
      {std::make_exception_ptr(
           MappingStore::Failure(MappingStore::Failure::Case::keyringUnavailable, "the keyring is locked")),
       "The keyring is locked. Unlock your keyring and try again."},
      {std::make_exception_ptr(
           MappingStore::Failure(MappingStore::Failure::Case::keyringUnavailable, "the keyring is not available")),
       "The keyring could not read or save the project's key (the keyring is not available). Try again; if it keeps "
       "happening, restart your computer."},
      {std::make_exception_ptr(MappingStore::Failure(MappingStore::Failure::Case::keyMissing, "Case 12")),
       "The key for Case 12 is not in this computer's keyring, so its values can't be read. A project can only be "
       "used on the computer that made it."},
      {std::make_exception_ptr(Seal::Failure(Seal::Failure::Case::passphraseTooShort)),
       "Use a passphrase of at least 12 characters."},
      {std::make_exception_ptr(Seal::Failure(Seal::Failure::Case::sealFailed)),
       "Something went wrong, so this did not finish. Try again; if it keeps happening, remove the file from the "
       "list and add it again."},
      {std::make_exception_ptr(std::system_error(ENOENT, std::generic_category(), "cannot read /x.docx")),
       "The file is no longer where it was. It may have been moved, renamed or deleted; add it again from where it "
       "is now."},
      {std::make_exception_ptr(std::system_error(EROFS, std::generic_category(), "cannot create /ro")),
       "Calverin can't write to that folder. Choose a folder you can save into."},
      {std::make_exception_ptr(std::system_error(EACCES, std::generic_category(), "cannot create /locked")),
       "Calverin can't write to that folder. Choose a folder you can save into."},
      {std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category(), "cannot write")),
       "The disk is full. Make some room, then try again."},
      {std::make_exception_ptr(std::runtime_error("zip: bad")),
       "Something went wrong, so this did not finish. Try again; if it keeps happening, remove the file from the "
       "list and add it again."},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(ReziModel::message(error), text);
}

}  // namespace

}  // namespace rezi_model_tests
