// The batch model over a real batch session whose reading is faked: phases and notices, adding
// folders and drops, the session work queue with undo (also during an export), decisions on all
// remaining values, reason codes, the export sheet's context and the page review hand-over.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <QCoreApplication>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <calverin/platform/Crypto.h>
#include <calverin/platform/ManagedSettings.h>

#include "../../Common/Model/TestSupport.h"
#include "Batch/Model/BatchModel.h"
#include "Batch/Model/BatchRules.h"
#include "TempFolder.h"

namespace calverin::app {
namespace {

namespace fs = std::filesystem;
using Phase = BatchModel::Phase;
using testing::FakeFinding;

// The folder goes away with this object, and `file` overwrites a name it has written before, so
// asking twice for "same.pdf" gives one file on disk and the same path twice. With the default
// content, all files hold the single byte "x" and therefore share a digest.
struct TempDir : platform::testing::TempFolder {
  fs::path file(const std::string& name, const std::string& bytes = "x") const {
    std::ofstream(path() / name, std::ios::binary) << bytes;
    return path() / name;
  }
};

// A model whose session "reads" a file by looking up the e-mail addresses listed for its name.
struct Batch {
  // Declared ahead of `undo`, whose initialiser takes its address; members are built in
  // declaration order, so moving it below would hand over the address of an object not yet built.
  ManualScheduler clock;
  UndoManager undo{nullptr, &clock};
  // Keyed by the document's file name, not its path. Fill it before adding files: the readers look
  // things up from pool threads without a lock, so a write during a read would be a data race.
  std::map<std::string, std::vector<std::string>> values;
  std::optional<kit::ManagedConfiguration> managed;
  // When set, every read waits here first, so a test can act while a chunk is surely unfinished.
  std::shared_future<void> gate;
  // Runs on a reader's thread, before the wait at the gate, and possibly on several threads at
  // once, so whatever is put here has to cope with concurrent calls.
  std::function<void()> onRead;
  std::unique_ptr<BatchModel> model;
  TempDir dir;
  // Reads still running on the session's threads; they use this fixture, so it outlives them.
  std::atomic<int> reading{0};

  // The model goes first so that it starts no further reads, then the destructor waits for those
  // under way, since the reader lambda holds `this`. A gate that is still closed at this point
  // would keep the loop going for ever, so a test that sets one must open it.
  ~Batch() {
    model.reset();
    while (reading.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  Batch() {
    BatchModel::Environment env;
    env.scheduler = &clock;
    env.managedConfiguration = [this] { return managed; };
    // Stands in for reading a PDF: each file becomes one page whose findings are the addresses
    // listed under its name. A name that isn't listed still gives a page, only without findings,
    // so the document counts as read.
    env.reader = [this](const kit::BatchDocument& d, std::stop_token) {
      ++reading;
      // Counts down on every way out, an exception included. As the first local declared it is the
      // last destroyed, so the count drops only after the other locals of the read are gone.
      struct Done {
        std::atomic<int>& n;
        ~Done() { --n; }
      } done{reading};
      if (onRead) onRead();
      // A default-made future has no shared state and must not be waited on; the check lets tests
      // without a gate read straight through.
      if (gate.valid()) gate.wait();
      kit::BatchSession::ReadResult r;
      std::vector<detect::DetectionResult> found;
      // Each address gets a line of its own: boxes 0.02 high start at 0.1, 0.15, 0.2 and so on, so
      // no two findings on the page overlap.
      double y = 0.1;
      // Readers run on several pool threads at once: look up without inserting.
      if (const auto known = values.find(d.name); known != values.end()) {
        for (const auto& v : known->second) {
          found.push_back(testing::finding(FakeFinding{
              detect::PIICategory::emailAddress, {0.1, y, 0.3, 0.02}, 0.9f, v, "Test.Detector", std::nullopt}));
          y += 0.05;
        }
      }
      r.analyses.push_back(testing::analysis(0, std::move(found)));
      r.pageCount = 1;
      // The digest is taken from the bytes really on disk, so the session holds a true hash for
      // the file although its findings are made up.
      std::ifstream in(d.url, std::ios::binary);
      std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
      r.sha256 = platform::hexEncode(platform::crypto::sha256(bytes));
      return r;
    };
    model = std::make_unique<BatchModel>(env);
    model->setUndoManager(&undo);
  }

  // Decisions, merges and undo steps reach the session through a queue, so the entities show their
  // effect only once tracking has ended and the queue is empty. Callers assert the result, because
  // going on after a timeout would check a half-applied state.
  bool settle() {
    return clock.runUntil([&] { return !model->isTracking() && model->queued() == 0; });
  }
  // Adds files and waits for the reading to end.
  void add(const std::vector<fs::path>& files) {
    // Works only if the model calls back for refused and empty additions too; the tests for those
    // cases rely on that. A failed assertion here leaves this helper alone, and the calling test
    // carries on.
    bool done = false;
    model->add(files, [&] { done = true; });
    ASSERT_TRUE(clock.runUntil([&] { return done; }));
  }
  // Gives an empty string when no entity has that label. Tests look ids up by label because the
  // ids are made by the session and are not known beforehand.
  std::string id(const std::string& label) const {
    for (const auto& e : model->entities()) {
      if (e.label == label) return e.id;
    }
    return {};
  }
  // The pointer leads into the model's own entity list, so the tests ask again after each change
  // instead of keeping it. Null means that no entity has the label.
  const kit::EntityIndex::Entity* entity(const std::string& label) const {
    for (const auto& e : model->entities()) {
      if (e.label == label) return &e;
    }
    return nullptr;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& d : model->documents()) out.push_back(d.name);
    return out;
  }
  std::vector<QString> texts() const {
    std::vector<QString> out;
    for (const auto& m : model->messages()) out.push_back(m.text);
    return out;
  }
};

TEST(BatchModel, StartsEmptyWithTheManagedStandardProfile) {
  Batch b;
  EXPECT_EQ(b.model->phase(), Phase::empty());
  EXPECT_TRUE(b.model->messages().empty());
  EXPECT_EQ(b.model->session(), nullptr);
  EXPECT_EQ(b.model->filter(), kit::EntityFilter{});
  EXPECT_FALSE(b.model->hasKeyPassphrase());
  EXPECT_EQ(b.model->chosenProfile().id, kit::RedactionProfile::standard().id);
  EXPECT_FALSE(b.model->canExport());
}

TEST(BatchModel, ARepostedNoticeMovesLastWithANewIdAndDismissingUnknownChangesNothing) {
  Batch b;
  b.model->post("A", false);
  b.model->post("B", true);
  // Copied before the second post, because reposting takes the notice out of the front place and a
  // reference into the list would no longer mean the same notice.
  const auto firstA = b.model->messages().front().id;
  b.model->post("A", false);
  ASSERT_EQ(b.texts(), (std::vector<QString>{"B", "A"}));
  EXPECT_NE(b.model->messages().back().id, firstA);
  // The problem flag stays with its own notice: B was posted as a problem and has moved to the
  // front only because A went to the end.
  EXPECT_TRUE(b.model->messages().front().isProblem);
  b.model->dismissMessage(platform::Uuid::random());
  EXPECT_EQ(b.model->messages().size(), 2u);
  b.model->dismissMessage(b.model->messages().front().id);
  EXPECT_EQ(b.texts(), (std::vector<QString>{"A"}));
}

TEST(BatchModel, PhaseNotifiesOnlyOnRealChange) {
  Batch b;
  int told = 0;
  // Three calls follow and two count: empty to 1 of 3 is a change, 1 of 3 again is not, and 2 of 3
  // is one, since the progress numbers are part of the phase.
  QObject::connect(b.model.get(), &BatchModel::phaseChanged, [&] { ++told; });
  b.model->setPhase(Phase::analysing(1, 3));
  b.model->setPhase(Phase::analysing(1, 3));
  b.model->setPhase(Phase::analysing(2, 3));
  EXPECT_EQ(told, 2);
}

TEST(BatchModel, AFolderAddsItsVisibleDocumentsInCodePointOrderAndReadsThem) {
  Batch b;
  // Five files, of which two may be taken: the dot file is hidden, the text file is of the wrong
  // kind, and inner.pdf lies a level down, which shows that subfolders are not searched.
  const fs::path folder = b.dir.path() / "set";
  fs::create_directories(folder / "c");
  std::ofstream(folder / "b.pdf") << "b";
  std::ofstream(folder / "A.png") << "a";
  std::ofstream(folder / ".hidden.pdf") << "h";
  std::ofstream(folder / "notes.txt") << "n";
  std::ofstream(folder / "c" / "inner.pdf") << "i";
  b.values["A.png"] = {"ann@example.org"};
  b.values["b.pdf"] = {"ann@example.org", "bob@example.org"};

  // Connected before the files are added, so that the very first phase is caught; it must already
  // give the total of two with none done.
  std::vector<Phase> phases;
  QObject::connect(b.model.get(), &BatchModel::phaseChanged, [&] { phases.push_back(b.model->phase()); });
  b.add({folder});
  EXPECT_EQ(b.names(), (std::vector<std::string>{"A.png", "b.pdf"}));
  ASSERT_FALSE(phases.empty());
  EXPECT_EQ(phases.front(), Phase::analysing(0, 2));
  EXPECT_EQ(b.model->phase(), Phase::reviewing());
  // True although nothing has been exported yet: a freshly read set counts as changed.
  EXPECT_TRUE(b.model->changedSinceExport());
  ASSERT_NE(b.entity("ann@example.org"), nullptr);
  // The same address in two files becomes one entity with two occurrences, which is what lets one
  // decision cover the whole batch.
  EXPECT_EQ(b.entity("ann@example.org")->occurrenceCount(), 2);
  EXPECT_TRUE(b.model->canExport());
  // Counts occurrences, not values: two of ann and one of bob make 3, although there are just two
  // entities. Export is allowed all the same, as the line above shows.
  EXPECT_EQ(b.model->undecidedCount(), 3);
}

TEST(BatchModel, AddingRefusalsAndOfficeNotices) {
  struct Case {
    std::vector<std::string> files;
    std::vector<QString> notices;
    std::vector<std::string> added;
  };
  // The rows fix the singular and plural wording, the order of the two notices when only Office
  // files came, and that one path given twice is added twice, not merged.
  const std::vector<Case> cases{
      {{"letter.docx", "scan.pdf"}, {"1 Office file was left out; the Office Files window cleans it."}, {"scan.pdf"}},
      {{"letter.docx", "sheet.xlsx", "scan.pdf"},
       {"2 Office files were left out; the Office Files window cleans those."},
       {"scan.pdf"}},
      {{"letter.docx"},
       {"1 Office file was left out; the Office Files window cleans it.", "No PDFs, scans or images were found there."},
       {}},
      {{"notes.txt"}, {"No PDFs, scans or images were found there."}, {}},
      {{"same.pdf", "same.pdf"}, {}, {"same.pdf", "same.pdf"}},
  };
  for (const auto& c : cases) {
    // A new fixture for each row, since notices and documents of an earlier row would otherwise
    // add up.
    Batch b;
    std::vector<fs::path> files;
    for (const auto& f : c.files) files.push_back(b.dir.file(f));
    b.add(files);
    EXPECT_EQ(b.texts(), c.notices) << c.files.front();
    EXPECT_EQ(b.names(), c.added) << c.files.front();
  }
  // Missing paths contribute nothing.
  Batch b;
  b.add({b.dir.path() / "gone.pdf"});
  EXPECT_EQ(b.texts(), (std::vector<QString>{"No PDFs, scans or images were found there."}));
  // An addition that finds nothing must fall back to the empty phase and not stay in reading.
  EXPECT_EQ(b.model->phase(), Phase::empty());
}

TEST(BatchModel, AddingWhileBusyIsRefusedWithANotice) {
  Batch b;
  // The phase alone makes the model busy, so no real export has to run for this check.
  b.model->setPhase(Phase::exporting(0, 1));
  b.add({b.dir.file("a.pdf")});
  EXPECT_TRUE(b.model->documents().empty());
  ASSERT_EQ(b.model->messages().size(), 1u);
  EXPECT_TRUE(b.model->messages().front().isProblem);
  EXPECT_TRUE(b.model->messages().front().text.startsWith("Nothing was added"));
}

TEST(BatchModel, AnOfficeOnlyDropOpensTheOfficeWindowAndSaysSo) {
  Batch b;
  std::vector<fs::path> opened;
  b.model->addDropped({b.dir.file("sheet.xlsx")}, [&](const std::vector<fs::path>& files) { opened = files; });
  // The hand-over is checked only after posted work has run, so the test does not depend on
  // whether the opener is called at once or later.
  b.clock.runPosted();
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(b.texts(),
            (std::vector<QString>{"1 Office file opened in the Office Files window, which keeps it editable."}));
  EXPECT_TRUE(b.model->documents().empty());

  // A drop of a spreadsheet and a PDF reads the PDF afterwards.
  b.model->addDropped({b.dir.file("sheet2.xlsx"), b.dir.file("scan.pdf")}, [&](const auto&) {});
  // The drop is given no completion callback, so the end of reading is recognised by the phase.
  ASSERT_TRUE(b.clock.runUntil([&] { return b.model->phase() == Phase::reviewing(); }));
  EXPECT_EQ(b.names(), (std::vector<std::string>{"scan.pdf"}));
}

TEST(BatchModel, RedactThenQuicklyLeaveVisibleAndUndoRestoresRedact) {
  Batch b;
  b.values["a.pdf"] = {"ann@example.org"};
  b.add({b.dir.file("a.pdf")});
  const std::string ann = b.id("ann@example.org");
  b.model->decide(std::set<std::string>{ann}, true);
  // Ends the undo step here. Left open, both decisions could fall into one step, and a single undo
  // would take the value back to undecided instead of to redacted.
  b.undo.closeEventGroup();
  b.model->decide(std::set<std::string>{ann}, false);  // before the first has reached the session
  b.undo.closeEventGroup();
  ASSERT_TRUE(b.settle());
  EXPECT_TRUE(b.model->pending().empty());
  EXPECT_EQ(b.model->queued(), 0);
  EXPECT_EQ(b.entity("ann@example.org")->approved, std::optional<bool>(false));
  EXPECT_TRUE(b.model->canUndo());
  EXPECT_EQ(b.undo.undoActionName(), "Leave Visible");

  // Undo sends its change through the same queue as a decision, so the result can be read only
  // after settling again.
  b.undo.undo();
  ASSERT_TRUE(b.settle());
  EXPECT_EQ(b.entity("ann@example.org")->approved, std::optional<bool>(true));
  // Undo and redo keep the name of the step they move: the step just undone was "Leave Visible",
  // so that is what redo offers.
  EXPECT_EQ(b.undo.redoActionName(), "Leave Visible");
  b.undo.redo();
  ASSERT_TRUE(b.settle());
  EXPECT_EQ(b.entity("ann@example.org")->approved, std::optional<bool>(false));
  EXPECT_EQ(b.undo.undoActionName(), "Leave Visible");
}

TEST(BatchModel, UndoDuringAnExportChangesNothingAndKeepsStacksAndNames) {
  Batch b;
  b.values["a.pdf"] = {"ann@example.org", "bob@example.org"};
  b.add({b.dir.file("a.pdf")});
  // Three separate steps: redact ann, leave bob visible, redact bob. After the undo below, two
  // steps remain to undo and one to redo, so the export check has something to lose on both
  // stacks.
  b.model->decide(std::set<std::string>{b.id("ann@example.org")}, true);
  b.undo.closeEventGroup();
  b.model->decide(std::set<std::string>{b.id("bob@example.org")}, false);
  b.undo.closeEventGroup();
  b.model->decide(std::set<std::string>{b.id("bob@example.org")}, true);
  b.undo.closeEventGroup();
  ASSERT_TRUE(b.settle());
  b.undo.undo();  // bob back to left visible; one redo step
  ASSERT_TRUE(b.settle());
  // Taken as copies, so that the comparison after the export phase is with the earlier state and
  // not with the live list.
  const auto entities = b.model->entities();
  const auto undoCount = b.undo.registry().undoCount();
  const auto redoCount = b.undo.registry().redoCount();
  const auto changes = b.model->changes();

  b.model->setPhase(Phase::exporting(0, 1));
  b.undo.undo();
  // Posted work is run before anything is compared, so that a refused step which is put back on
  // its stack later has had its chance. The same goes for the redo.
  b.clock.runPosted();
  ASSERT_TRUE(b.settle());
  b.undo.redo();
  b.clock.runPosted();
  ASSERT_TRUE(b.settle());
  EXPECT_EQ(b.model->entities(), entities);
  EXPECT_EQ(b.model->changes(), changes);
  EXPECT_EQ(b.undo.registry().undoCount(), undoCount);
  EXPECT_EQ(b.undo.registry().redoCount(), redoCount);
  // The names show which steps lie on top, which the counts alone would not: bob's leave-visible
  // to undo, his redaction to redo.
  EXPECT_EQ(b.undo.undoActionName(), "Leave Visible");
  EXPECT_EQ(b.undo.redoActionName(), "Redact");

  // Once the export is over, undo applies.
  b.model->setPhase(Phase::reviewing());
  b.undo.undo();
  ASSERT_TRUE(b.settle());
  // Undoing the leave-visible takes bob back to no decision, because that was his state before the
  // first step that touched him.
  EXPECT_EQ(b.entity("bob@example.org")->approved, std::nullopt);
}

TEST(BatchModel, DecideAllRemainingCoversOnlyUndecidedValuesWhoseCountsHeld) {
  Batch b;
  b.values["a.pdf"] = {"ann@example.org", "bob@example.org", "cat@example.org", "dan@example.org"};
  b.values["b.pdf"] = {"eve@example.org"};
  b.add({b.dir.file("a.pdf"), b.dir.file("b.pdf")});
  b.model->decide(std::set<std::string>{b.id("ann@example.org")}, true);
  b.undo.closeEventGroup();
  // A queued leave-visible counts as decided; a merge queued first grows dan's count.
  b.model->decide(std::set<std::string>{b.id("bob@example.org")}, false);
  b.undo.closeEventGroup();
  // Deliberately not settled: the merge is still queued when the bulk decision is made, which
  // therefore saw dan with one occurrence. When its turn comes he has two, so the decision passes
  // him by instead of covering an occurrence nobody was shown.
  b.model->merge(b.id("eve@example.org"), b.id("dan@example.org"));
  b.model->decideAllRemaining(false);
  b.undo.closeEventGroup();
  ASSERT_TRUE(b.settle());
  EXPECT_EQ(b.entity("ann@example.org")->approved, std::optional<bool>(true));
  EXPECT_EQ(b.entity("bob@example.org")->approved, std::optional<bool>(false));
  // Marks how a value was decided: bob's own decision is not a bulk one, while cat was swept up by
  // the bulk step.
  EXPECT_FALSE(b.entity("bob@example.org")->inBulk);
  EXPECT_EQ(b.entity("cat@example.org")->approved, std::optional<bool>(false));
  EXPECT_TRUE(b.entity("cat@example.org")->inBulk);
  ASSERT_NE(b.entity("dan@example.org"), nullptr);
  EXPECT_EQ(b.entity("dan@example.org")->occurrenceCount(), 2);
  EXPECT_EQ(b.entity("dan@example.org")->approved, std::nullopt);  // its count moved under it
  // Both belong to dan: his own occurrence and the one merged in from eve.
  EXPECT_EQ(b.model->undecidedCount(), 2);
  EXPECT_EQ(b.undo.undoActionName(), "Leave All Remaining");
  b.undo.undo();
  ASSERT_TRUE(b.settle());
  EXPECT_EQ(b.entity("cat@example.org")->approved, std::nullopt);
  // Only the bulk step is taken back. Bob was decided in a step of his own, so he stays left
  // visible.
  EXPECT_EQ(b.entity("bob@example.org")->approved, std::optional<bool>(false));
}

TEST(BatchModel, ValueOperationsDoNothingWhileExportingOrWithoutASession) {
  Batch b;
  int changed = 0;
  // There is no session yet, so the made-up id cannot match a value; the calls must return without
  // counting a change.
  b.model->decide(std::set<std::string>{"x"}, true);
  b.model->decideAllRemaining(true);
  EXPECT_EQ(b.model->changes(), 0);
  b.values["a.pdf"] = {"ann@example.org"};
  b.add({b.dir.file("a.pdf")});
  // Read after the files were added, so that changes made by the adding do not enter the
  // comparison. The signal is connected after it for the same reason.
  const auto before = b.model->changes();
  QObject::connect(b.model.get(), &BatchModel::entitiesVersionChanged, [&] { ++changed; });
  b.model->setPhase(Phase::exporting(0, 1));
  b.model->decide(std::set<std::string>{b.id("ann@example.org")}, true);
  b.model->decideAllRemaining(true);
  b.model->splitBySpelling(b.id("ann@example.org"));
  b.model->setReasonCode(std::string("A"), std::nullopt);
  ASSERT_TRUE(b.settle());
  EXPECT_EQ(b.model->changes(), before);
  EXPECT_EQ(changed, 0);
  // A refused operation must leave no undo step either, or a later undo would reverse something
  // that was not done.
  EXPECT_FALSE(b.undo.canUndo());
  // Deciding an empty set registers nothing either.
  b.model->setPhase(Phase::reviewing());
  b.model->decide(std::set<std::string>{}, true);
  EXPECT_EQ(b.model->changes(), before);
}

TEST(BatchModel, RemovingDocumentsClearsUndoFilterOutcomeAndFinallyTheSession) {
  Batch b;
  b.values["a.pdf"] = {"ann@example.org"};
  b.values["b.pdf"] = {"bob@example.org"};
  b.add({b.dir.file("a.pdf"), b.dir.file("b.pdf")});
  // Held past the removal of every document, so that its batch ID can still be compared with that
  // of the next session.
  const auto firstSession = b.model->session();
  b.model->decide(std::set<std::string>{b.id("ann@example.org")}, true);
  b.undo.closeEventGroup();
  ASSERT_TRUE(b.settle());
  ASSERT_TRUE(b.model->canUndo());
  // Sets both parts of the filter to tell them apart: removal must clear the document, which no
  // longer exists, and keep the typed text, which still makes sense.
  auto filter = b.model->filter();
  filter.documentID = b.model->documents().front().id;
  filter.text = "ann";
  b.model->setFilter(filter);
  b.model->storePageReview({}, b.model->documents().front().id);

  bool done = false;
  b.model->remove(b.model->documents().front(), [&] { done = true; });
  ASSERT_TRUE(b.clock.runUntil([&] { return done; }));
  EXPECT_FALSE(b.model->canUndo());
  // Earlier steps may name values that went with the document, so the whole undo history goes, in
  // the model and in the manager.
  EXPECT_FALSE(b.undo.canUndo());
  EXPECT_EQ(b.model->filter().documentID, std::nullopt);
  EXPECT_EQ(b.model->filter().text, "ann");
  EXPECT_TRUE(b.model->pageReviews().empty());
  EXPECT_EQ(b.names(), (std::vector<std::string>{"b.pdf"}));
  EXPECT_EQ(b.entity("ann@example.org"), nullptr);

  done = false;
  b.model->remove(b.model->documents().front(), [&] { done = true; });
  ASSERT_TRUE(b.clock.runUntil([&] { return done; }));
  // Removing the last document drops the session too; the next addition starts a batch with a new
  // ID instead of reviving the old one.
  EXPECT_EQ(b.model->session(), nullptr);
  EXPECT_EQ(b.model->phase(), Phase::empty());
  b.add({b.dir.file("c.pdf")});
  ASSERT_NE(b.model->session(), nullptr);
  EXPECT_NE(b.model->session()->batchID(), firstSession->batchID());
}

TEST(BatchModel, AStoppedReadingLeavesUnreadDocumentsToReadOrRemove) {
  Batch b;
  for (const char* n : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"})
    b.values[n] = {std::string(n) + "@example.org"};
  std::vector<fs::path> files;
  for (const char* n : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"}) files.push_back(b.dir.file(n));
  std::promise<void> open;
  b.gate = open.get_future().share();
  std::promise<void> started;
  std::once_flag once;
  // Up to four readers may arrive together, and setting a promise a second time throws, so only
  // the first reports. The hook is set before adding, as the readers call it without a lock.
  b.onRead = [&] { std::call_once(once, [&] { started.set_value(); }); };
  bool done = false;
  // Goes to the model directly: the fixture's own helper waits for the end, which cannot come
  // while the gate is closed.
  b.model->add(files, [&] { done = true; });
  // Stopped while the first chunk is being read: what started finishes, the rest waits again.
  started.get_future().wait();
  b.model->stop();
  // Opened only after the stop. The other way round, all six reads might finish before the stop
  // was noticed.
  open.set_value();
  // Stopping lasts until the reads already begun have ended, and clears before or with the
  // callback.
  EXPECT_TRUE(b.model->isStopping());
  ASSERT_TRUE(b.clock.runUntil([&] { return done; }));
  EXPECT_FALSE(b.model->isStopping());
  const auto unread = b.model->unreadCount();
  const auto read = std::count_if(b.model->documents().begin(), b.model->documents().end(), [](const auto& d) {
    return d.state.kind == kit::BatchDocumentState::Kind::reviewable;
  });
  EXPECT_GE(read, 1);
  EXPECT_GE(unread, 2);         // four at a time: the second chunk never started
  EXPECT_EQ(read + unread, 6);  // none is left "analysing" with nothing reading it
  std::vector<Phase> phases;
  QObject::connect(b.model.get(), &BatchModel::phaseChanged, [&] { phases.push_back(b.model->phase()); });
  done = false;
  b.model->readUnread([&] { done = true; });
  EXPECT_EQ(b.model->unreadCount(), 0);  // zero while reading
  ASSERT_TRUE(b.clock.runUntil([&] { return done; }));
  ASSERT_FALSE(phases.empty());
  // The progress counts only the documents left over, not all six; the ones already read are not
  // read again.
  EXPECT_EQ(phases.front(), Phase::analysing(0, static_cast<int>(unread)));
  EXPECT_EQ(b.model->unreadCount(), 0);
  EXPECT_EQ(b.model->documents().size(), 6u);
  // Stop without a run, or while reviewing, changes nothing.
  b.model->stop();
  EXPECT_FALSE(b.model->isStopping());
}

TEST(BatchModel, MergeSelectsTheTargetSplitClearsAndSuggestionsHideOnce) {
  Batch b;
  b.values["a.pdf"] = {"ann@example.org", "ANN@example.org", "bob@example.org"};
  b.add({b.dir.file("a.pdf")});
  const auto ann = b.model->entities();
  bool done = false;
  // The first value is merged into the second, so the second survives and becomes the selection.
  // Splitting clears the selection.
  b.model->merge(b.id("bob@example.org"), b.id("ann@example.org"), [&] { done = true; });
  ASSERT_TRUE(b.clock.runUntil([&] { return done; }));
  EXPECT_EQ(b.model->selectedValues(), (std::set<std::string>{b.id("ann@example.org")}));
  done = false;
  b.model->splitBySpelling(b.id("ann@example.org"), [&] { done = true; });
  ASSERT_TRUE(b.clock.runUntil([&] { return done; }));
  EXPECT_TRUE(b.model->selectedValues().empty());

  // Accepting a suggestion without a session merges nothing but hides it.
  Batch empty;
  kit::NameLinking::Suggestion s;
  s.id = "s1";
  s.from = "x";
  s.into = "y";
  done = false;
  empty.model->acceptSuggestion(s, [&] { done = true; });
  ASSERT_TRUE(empty.clock.runUntil([&] { return done; }));
  EXPECT_TRUE(empty.model->dismissedSuggestions().contains("s1"));
  // Surrounding words without a session: one empty entry per occurrence.
  std::optional<BatchModel::Words> words;
  empty.model->surroundingWords(std::vector<kit::EntityIndex::Occurrence>(3), [&](BatchModel::Words w) { words = w; });
  // Checked without running the clock: with no session the answer comes within the call. The list
  // is as long as the request, so callers can match entries to occurrences by position.
  ASSERT_TRUE(words);
  EXPECT_EQ(words->size(), 3u);
  EXPECT_FALSE((*words)[0].has_value());
}

TEST(BatchModel, ReasonCodeSetFollowsTheCodesInUse) {
  Batch b;
  kit::ReasonCodeSet first, second;
  first.id = "first";
  second.id = "second";
  // Without a set of values the code applies to the batch as a whole; with one, it applies to
  // those values alone.
  b.model->setReasonCode(std::string("D1"), first);
  b.model->setReasonCode(std::string("V"), std::set<std::string>{"v1", "v2"}, second);
  // While a code of the first set is in use, a second set does not replace it, so codes from two
  // sets are not mixed.
  EXPECT_EQ(b.model->reasonCodeSet()->id, "first");
  // Clears the batch-wide code only. The codes on v1 and v2 remain, and they keep the set in place
  // until they are cleared below.
  b.model->setReasonCode(std::nullopt, std::nullopt);
  EXPECT_EQ(b.model->reasonCodeSet()->id, "first");
  EXPECT_EQ(b.model->reasonCode("v1"), std::optional<std::string>("V"));
  EXPECT_EQ(b.model->reasonCode("v3"), std::nullopt);
  b.model->setReasonCode(std::nullopt, std::set<std::string>{"v1", "v2"}, std::nullopt);
  EXPECT_EQ(b.model->reasonCodeSet(), std::nullopt);
  const auto changes = b.model->changes();
  // An empty selection is no change at all, so the counter stays and the offered set is not taken
  // up.
  b.model->setReasonCode(std::string("X"), std::set<std::string>{}, first);
  EXPECT_EQ(b.model->changes(), changes);
  EXPECT_FALSE(b.model->reasonCodesInUse());
  kit::BatchExport::PageReview review;
  // The box carries a code of its own, "P". Codes set on boxes during page review count as in use
  // even when no value of the batch has one.
  kit::ApprovedRegion box("b1", "manual", detect::Rect{0.1, 0.1, 0.1, 0.1}, std::string("P"), kit::RegionSource::manual,
                          std::nullopt, std::nullopt, std::nullopt);
  review.approvals[0] = {box};
  b.model->storePageReview(review, "doc");
  EXPECT_TRUE(b.model->reasonCodesInUse());
}

TEST(BatchModel, FinishContextCountsReviewableDocumentsAndSuggestsTheGrandparent) {
  Batch b;
  // The input lies in A/B, and A is suggested: the folder above the one that holds the original.
  const fs::path nested = b.dir.path() / "A" / "B";
  fs::create_directories(nested);
  std::ofstream(nested / "doc.pdf") << "d";
  b.values["doc.pdf"] = {"ann@example.org"};
  b.add({nested / "doc.pdf"});
  const auto c = b.model->makeFinishContext();
  EXPECT_EQ(c.title, "1 document");
  EXPECT_TRUE(c.batch);
  EXPECT_EQ(c.inputs, (std::vector<fs::path>{nested / "doc.pdf"}));
  EXPECT_EQ(c.suggestedFolder, std::optional<fs::path>(b.dir.path() / "A"));
  EXPECT_EQ(c.consequences.undecided, 1);

  Batch none;
  const auto empty = none.model->makeFinishContext();
  EXPECT_EQ(empty.title, "0 documents");
  EXPECT_EQ(empty.pageCount, 0);
  // With no input there is no folder to start from, so none is suggested.
  EXPECT_EQ(empty.suggestedFolder, std::nullopt);
}

TEST(BatchModel, ProfileChoiceParksWhileLoadedAndReadsAgainOnConfirmation) {
  Batch b;
  b.values["a.pdf"] = {"ann@example.org"};
  b.values["b.pdf"] = {"bob@example.org"};
  b.add({b.dir.file("a.pdf"), b.dir.file("b.pdf")});
  auto newer = b.model->chosenProfile();
  // Same id, next version: enough to count as a different profile, so the documents would have to
  // be read again.
  newer.version += 1;
  b.model->selectProfile(b.model->chosenProfile());
  EXPECT_EQ(b.model->pendingProfile(), std::nullopt);
  // With documents loaded, the choice is only parked. Applying it at once would leave a set that
  // was read under one profile shown under another.
  b.model->selectProfile(newer);
  ASSERT_TRUE(b.model->pendingProfile());
  b.model->setSelectedValues({b.id("ann@example.org")});
  // Keeping the old session also keeps its address taken, so the comparison further down cannot be
  // fooled by a new session at the same place.
  const auto oldSession = b.model->session();
  b.model->readAgain(true);
  EXPECT_EQ(b.model->pendingProfile(), std::nullopt);
  // Session, documents and selection are cleared within the call, before the clock runs; the same
  // files then come back through the reader.
  EXPECT_EQ(b.model->session(), nullptr);
  EXPECT_TRUE(b.model->documents().empty());
  EXPECT_TRUE(b.model->selectedValues().empty());
  ASSERT_TRUE(b.clock.runUntil([&] { return b.model->phase() == Phase::reviewing(); }));
  EXPECT_EQ(b.names(), (std::vector<std::string>{"a.pdf", "b.pdf"}));
  EXPECT_NE(b.model->session(), oldSession);
  EXPECT_EQ(b.model->chosenProfile().version, newer.version);
  // Read Again with nothing pending does nothing.
  b.model->readAgain(true);
  EXPECT_EQ(b.model->pendingProfile(), std::nullopt);
}

// The review window's side of the hand-over, recorded.
struct RecordingReviewer : BatchPageReviewer {
  std::map<int, std::vector<kit::ApprovedRegion>> approvals;
  std::optional<std::string> hash;
  // Kept so that the test decides when the review comes back, including after the model is gone.
  std::function<void(kit::BatchExport::PageReview)> onReturn;
  int opened = 0;
  void openBatchDocument(const fs::path&, const std::string&, const std::string&,
                         std::optional<std::vector<kit::UnitAnalysis>>, std::optional<std::string> h,
                         std::map<int, std::vector<kit::ApprovedRegion>> a, kit::RedactionProfile,
                         std::function<void(kit::BatchExport::PageReview)> back) override {
    ++opened;
    approvals = std::move(a);
    hash = std::move(h);
    onReturn = std::move(back);
  }
};

TEST(BatchModel, PageReviewHandOverCarriesDecisionsAndEarlierBoxesAndComesBack) {
  Batch b;
  b.values["a.pdf"] = {"ann@example.org"};
  b.add({b.dir.file("a.pdf")});
  b.model->decide(std::set<std::string>{b.id("ann@example.org")}, true);
  auto reviewer = std::make_shared<RecordingReviewer>();
  bool done = false;
  b.model->openForPageReview(b.model->documents().front(), reviewer, [&] { done = true; });
  ASSERT_TRUE(b.clock.runUntil([&] { return done; }));
  ASSERT_EQ(reviewer->opened, 1);
  ASSERT_EQ(reviewer->approvals[0].size(), 1u);  // the decision queued before reached the session first
  EXPECT_TRUE(reviewer->hash.has_value());

  kit::BatchExport::PageReview review;
  review.viewed = {0};
  // Placed at 0.6, away from the finding at 0.1, so that it cannot be taken for the value's own
  // box.
  review.approvals[0] = {kit::ApprovedRegion("own", "manual", detect::Rect{0.6, 0.6, 0.1, 0.1}, std::nullopt,
                                             kit::RegionSource::manual, std::nullopt, std::nullopt, std::nullopt)};
  const auto changes = b.model->changes();
  reviewer->onReturn(review);
  EXPECT_EQ(b.model->pageReviews().size(), 1u);
  // Taking a review back counts as exactly one change, as it can alter what an export would
  // contain.
  EXPECT_EQ(b.model->changes(), changes + 1);

  done = false;
  b.model->openForPageReview(b.model->documents().front(), reviewer, [&] { done = true; });
  ASSERT_TRUE(b.clock.runUntil([&] { return done; }));
  // One box from the decision on ann and one from the stored review: reopening joins both instead
  // of letting either replace the other.
  EXPECT_EQ(reviewer->approvals[0].size(), 2u);  // the reviewer's own box is kept

  // A review handed back after the model is gone changes nothing.
  auto back = reviewer->onReturn;
  // The callback outlives the model here, so it has to notice that the model is gone before it
  // stores anything.
  b.model.reset();
  back(review);
}

}  // namespace
}  // namespace calverin::app

namespace calverin::app {
namespace {

// The organisation allows only its locked profile, read from its settings file as deployed: the
// batch starts under it; neither a pick of another profile nor a copy that kept the locked id with
// other settings reads the set under anything else; the set added is read under the locked one.
TEST(BatchModel, ALockedProfileOfTheOrganisationHoldsInTheBatch) {
  TempDir etc;
  fs::permissions(etc.path(), fs::perms::owner_all, fs::perm_options::replace);
  kit::RedactionProfile locked = kit::RedactionProfile::standard();
  locked.id = "org.court";
  locked.name = "Court filings";
  locked.version = 3;
  locked.dpi = 300;
  // The profiles are a string that itself holds JSON, hence the inner `dump()`, whereas the flag
  // beside them is a plain boolean.
  const nlohmann::json settings{{"lockedProfiles", nlohmann::json::array({locked.toJSON()}).dump()},
                                {"onlyLockedProfiles", true}};
  const fs::path file = etc.file("managed.json", settings.dump());
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  // Holds the path by value, as the model's environment keeps a copy of it. Each call reads the
  // file afresh, and a file that doesn't load gives no configuration instead of an empty one.
  const auto readManaged = [file]() -> std::optional<kit::ManagedConfiguration> {
    const platform::ManagedSettings deployed(file, ::getuid());
    if (!deployed.isLoaded()) return std::nullopt;
    return kit::ManagedConfiguration::read(deployed);
  };
  // Checked first, because without loaded settings the refusals below would be testing nothing.
  ASSERT_TRUE(readManaged() && readManaged()->onlyLockedProfiles());

  ManualScheduler clock;
  BatchModel::Environment env;
  env.scheduler = &clock;
  env.managedConfiguration = readManaged;
  // Captures nothing, so a read still running at the end of the test cannot touch a destroyed
  // local; the waiting done by the shared fixture is not needed.
  env.reader = [](const kit::BatchDocument&, std::stop_token) {
    kit::BatchSession::ReadResult r;
    r.analyses.push_back(testing::analysis(0, {}));
    r.pageCount = 1;
    return r;
  };
  BatchModel model(env);
  // Compares whole profiles, not ids, which is what would expose a copy with the locked id but a
  // resolution of 72.
  EXPECT_EQ(model.chosenProfile(), locked);

  kit::RedactionProfile mine = kit::RedactionProfile::standard();
  mine.id = "mine";
  mine.name = "Mine";
  model.selectProfile(mine);
  EXPECT_EQ(model.chosenProfile(), locked);
  kit::RedactionProfile copy = locked;
  copy.version = 4;
  copy.dpi = 72;  // same id, other settings
  model.selectProfile(copy);
  EXPECT_EQ(model.chosenProfile(), locked);
  // The setter is tried as well as the selection, since the lock has to hold on both ways in.
  model.setChosenProfile(mine);
  EXPECT_EQ(model.chosenProfile(), locked);

  bool done = false;
  model.add({etc.file("a.pdf")}, [&] { done = true; });
  ASSERT_TRUE(clock.runUntil([&] { return done; }));
  ASSERT_NE(model.session(), nullptr);
  EXPECT_EQ(model.session()->profile(), locked);
  EXPECT_EQ(model.makeFinishContext().profile, locked);

  // With the set loaded, a confirmed change to another profile changes nothing and reads nothing.
  const auto session = model.session();
  // The pick is parked as usual even though it is not allowed; it is turned down when the reading
  // is confirmed. The unchanged session shows that the loaded set was left alone.
  model.selectProfile(mine);
  ASSERT_TRUE(model.pendingProfile());
  model.readAgain(true);
  EXPECT_EQ(model.pendingProfile(), std::nullopt);
  EXPECT_EQ(model.chosenProfile(), locked);
  EXPECT_EQ(model.session(), session);
  EXPECT_EQ(model.documents().size(), 1u);
}

TEST(BatchModel, KeyFileNamesCarryNoSlashOrColon) {
  struct Case {
    QString formatted;
    std::string name;
  };
  // Slashes become hyphens and colons become dots, while commas, spaces and existing dots stay:
  // "13/12/2026, 10:00" turns into "13-12-2026, 10.00". A slash left in would split the file name
  // into folders.
  const std::vector<Case> cases{
      {"13/12/2026, 10:00", "Batch 13-12-2026, 10.00"},
      {"12/13/26 10:00 PM", "Batch 12-13-26 10.00 PM"},
      {"13.12.26 10:00", "Batch 13.12.26 10.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(BatchModel::keyFileNameFor(c.formatted), c.name);
}

}  // namespace
}  // namespace calverin::app
