/*
 * Takes a batch from queued files to decided values: a session reads its documents in chunks
 * through a reader callback and builds an index of the values found, on which decisions, merges
 * and pseudonyms then act. Most tests pass FakeLibrary or a lambda as the reader, so the findings
 * are known beforehand and no document is opened. The usual order is add(), read(), then finding a
 * value's id by its label and acting on it; rebuild() shows what outlives a fresh index. The last
 * tests call analyseUnits() directly on PDF bytes built in memory, with a gated recogniser that
 * makes overlap between pages observable.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "../Audit/AuditTestSupport.h"
#include "TempFolder.h"
#include "calverin/kit/Batch/BatchSession.h"
#include "calverin/kit/Intake/LoadedDocument.h"
#include "calverin/platform/SecretStore.h"

using namespace calverin;
using namespace calverin::kit;
using calverin::platform::testing::TempFolder;
namespace fs = std::filesystem;
using Kind = BatchDocumentState::Kind;

namespace {

// Category and detector name are fixed here, so findings from this helper differ only in id, text
// and bounds. Tests can therefore tell values apart by text alone.
detect::DetectionResult nameAt(const std::string& text, detect::Rect bounds = {0.1, 0.1, 0.2, 0.05}) {
  return detect::DetectionResult(detect::DetectionResult::freshID(), detect::PIICategory::personalName, bounds, 0.9f,
                                 text, "Test.Detector", std::nullopt);
}

UnitAnalysis unitWith(std::int64_t index, std::vector<std::string> names) {
  UnitAnalysis unit;
  unit.index = index;
  // Each name gets its own row, so no two boxes overlap: the third name (i = 2) starts at y = 0.3
  // and is 0.05 high, while the fourth starts at 0.4.
  for (std::size_t i = 0; i < names.size(); ++i)
    unit.detections.push_back(nameAt(names[i], {0.1, 0.1 + 0.1 * static_cast<double>(i), 0.2, 0.05}));
  return unit;
}

// Reads a document as the names listed for its file name, one page each; "fail*" files fail.
struct FakeLibrary {
  // Guards `names` while readers run side by side. Tests fill the map before read() starts, so
  // they do so without the lock.
  std::mutex mutex;
  std::map<std::string, std::vector<std::string>> names;
  std::atomic<int> inFlight{0};
  std::atomic<int> mostInFlight{0};
  // Optional hook that runs on the reading thread, after the document is counted as in flight and
  // before the stop check. A stop requested here is therefore seen by the same document's reader.
  std::function<void(const BatchDocument&, std::stop_token)> during;

  // The returned callback captures `this`, so the library has to outlive the reads. Tests declare
  // it before the session, which makes it the last of the two to be destroyed.
  BatchSession::Reader reader() {
    return [this](const BatchDocument& document, std::stop_token stop) {
      const int now = ++inFlight;
      int seen = mostInFlight.load();
      // Raises the maximum without a lock. A failed exchange reloads `seen`, so the loop ends once
      // this count is stored or a larger one is found: with now = 3 and another thread storing 4
      // first, `seen` becomes 4 and 4 is kept.
      while (now > seen && !mostInFlight.compare_exchange_weak(seen, now)) {}
      // Leaving is tied to scope because the reader can also exit by throwing, on cancellation or
      // for a "fail" file. A plain decrement at the end would miss those exits and inflate the
      // later maximum.
      struct Leave {
        std::atomic<int>& n;
        ~Leave() { --n; }
      } leave{inFlight};
      if (during) during(document, stop);
      // The stop check comes before the failure check, so a "fail" document that has been stopped
      // ends as cancelled and not as failed. The stopping test relies on this order.
      platform::checkCancellation(stop);
      if (document.name.rfind("fail", 0) == 0) throw LoaderError::unreadable();
      std::vector<std::string> listed;
      {
        // The lock is needed even for a lookup, since operator[] inserts an empty list for a name
        // that was not registered. Such a document reads successfully with no findings.
        std::lock_guard lock(mutex);
        listed = names[document.name];
      }
      BatchSession::ReadResult result;
      result.analyses.push_back(unitWith(0, listed));
      result.pageCount = 1;
      result.sha256 = std::string(64, 'a');
      return result;
    };
  }
};

// Builds paths under a folder that need not exist: FakeLibrary looks at the document's name and
// never opens the path.
std::vector<fs::path> files(const std::vector<std::string>& names) {
  std::vector<fs::path> out;
  for (const auto& n : names) out.emplace_back("/batch/" + n);
  return out;
}

// The pointer leads into the given index, so it is valid only as long as that index is. Callers
// either keep a local copy of the index or use the result within the same expression. Null means
// that no entity has this label.
const EntityIndex::Entity* byLabel(const EntityIndex& index, const std::string& label) {
  for (const auto& e : index.entities)
    if (e.label == label) return &e;
  return nullptr;
}

// An unknown label gives an id such as "missing:Bob", which matches no entity, instead of a null
// dereference. One test uses this on purpose to decide a value that is not there.
std::string idOf(BatchSession& session, const std::string& label) {
  const auto index = session.entities();
  const auto* e = byLabel(index, label);
  return e ? e->id : std::string("missing:" + label);
}

}  // namespace

// Zero and negative limits are raised to 1, while 1 and 4 stay as given. Five documents are one
// more than the largest limit, so a session that ignored its limit could show five readers at
// once. The check is an upper bound because how many readers really overlap depends on thread
// timing.
TEST(BatchSession, ConcurrencyBelowOneReadsOneAtATime) {
  for (const auto& [given, expected] : std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {-3, 1}, {4, 4}}) {
    FakeLibrary library;
    BatchSession session("B", given, RedactionProfile::standard(), library.reader());
    EXPECT_EQ(session.concurrency(), expected);
    session.add(files({"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"}));
    session.read();
    EXPECT_LE(library.mostInFlight.load(), expected) << given;
  }
}

TEST(BatchSession, ReadingWithNothingWaitingReturnsAtOnce) {
  FakeLibrary library;
  BatchSession session("B", 4, RedactionProfile::standard(), library.reader());
  // The marker belongs to no document. An index rebuilt from the batch's findings would not
  // contain it, so its survival shows that read() left the index alone.
  EntityIndex marker;
  marker.entities.push_back(EntityIndex::Entity{});
  marker.entities.back().id = "marker";
  session.setEntities(marker);
  int calls = 0;
  session.read([&](int, int) { ++calls; });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(session.entities(), marker);  // no rebuild
}

TEST(BatchSession, NineDocumentsAreReadInChunksWithTheIndexRebuiltAfterEach) {
  FakeLibrary library;
  std::vector<std::string> names;
  for (int i = 1; i <= 9; ++i) {
    names.push_back("doc" + std::to_string(i) + ".pdf");
    // Each document holds a different name, so the number of entities in the index equals the
    // number of documents whose findings have been taken in.
    library.names[names.back()] = {"Person Number " + std::to_string(i)};
  }
  BatchSession session("B", 4, RedactionProfile::standard(), library.reader());
  session.add(files(names));
  // Each reader looks at the index while it reads: the session is free, and the index holds the
  // values of the chunks before.
  std::mutex seenMutex;
  std::map<std::string, std::size_t> seen;
  library.during = [&](const BatchDocument& document, std::stop_token) {
    // The session is asked before seenMutex is taken, so no reader holds that lock while it waits
    // for the session. This call also requires that read() holds no session lock while readers
    // run; otherwise read() would wait for the reader and the reader for read().
    const auto size = session.entities().entities.size();
    std::lock_guard lock(seenMutex);
    seen[document.name] = size;
  };
  std::vector<std::pair<int, int>> progress;
  session.read([&](int done, int total) { progress.emplace_back(done, total); });

  // With a limit of 4, nine documents form chunks of 4, 4 and 1. The twelve calls are one for each
  // of the three chunks and one for each document, running from (0, 9) to (9, 9).
  EXPECT_EQ(progress.size(), 3u + 9u);
  EXPECT_EQ(progress.back(), std::make_pair(9, 9));
  EXPECT_EQ(progress.front(), std::make_pair(0, 9));
  EXPECT_LE(library.mostInFlight.load(), 4);
  // The integer division rounds down to the start of the chunk: documents 1 to 4 see 0 values, 5
  // to 8 see (5 - 1) / 4 * 4 = 4, and document 9 sees 8.
  for (int i = 1; i <= 9; ++i)
    EXPECT_EQ(seen["doc" + std::to_string(i) + ".pdf"], static_cast<std::size_t>((i - 1) / 4 * 4));
  EXPECT_EQ(session.entities().entities.size(), 9u);
  for (const auto& document : session.documents()) {
    EXPECT_EQ(document.state, BatchDocumentState::reviewable());
    EXPECT_EQ(document.pageCount, 1);
    EXPECT_EQ(document.detectionCount, 1);
    EXPECT_EQ(session.hash(document.id), std::string(64, 'a'));
  }
}

// A stopped document goes back to waiting and is not marked as failed, so a later read() can pick
// it up. The test covers a stop before the read begins and a stop in the middle of the first
// chunk.
TEST(BatchSession, StoppingHandsUnfinishedDocumentsBack) {
  FakeLibrary library;
  BatchSession session("B", 2, RedactionProfile::standard(), library.reader());
  session.add(files({"a.pdf", "b.pdf", "c.pdf", "fail.pdf"}));
  std::stop_source before;
  before.request_stop();
  session.read(nullptr, before.get_token());
  for (const auto& d : session.documents()) EXPECT_EQ(d.state, BatchDocumentState::waiting());

  // Stopped while the first chunk reads: "a" finishes first, "b" sees the stop.
  std::stop_source stop;
  library.during = [&](const BatchDocument& document, std::stop_token) {
    // The hook runs ahead of the reader's own stop check, so "b" meets its stop request at a fixed
    // point and not by chance of timing.
    if (document.name == "b.pdf") stop.request_stop();
  };
  session.read(nullptr, stop.get_token());
  const auto documents = session.documents();
  std::map<std::string, BatchDocumentState> states;
  for (const auto& d : documents) states[d.name] = d.state;
  EXPECT_EQ(states["b.pdf"], BatchDocumentState::waiting());
  EXPECT_EQ(states["c.pdf"], BatchDocumentState::waiting());  // its chunk never started
  // This file would fail if it were read. Still waiting means that its reader never got as far as
  // throwing the loader error.
  EXPECT_EQ(states["fail.pdf"], BatchDocumentState::waiting());
  // "a" runs beside "b", so the stop may reach it before or after it finishes. Both reviewable and
  // waiting are acceptable; what must not happen is that it stays marked as being read after
  // read() has returned.
  EXPECT_NE(states["a.pdf"], BatchDocumentState::analysing());
  // A later run picks up whatever still waits; the failure is recorded now.
  library.during = nullptr;
  // This call passes no stop token, so the request made on `stop` no longer matters and the
  // remaining documents run to an end.
  session.read();
  for (const auto& d : session.documents()) {
    if (d.name == "fail.pdf")
      EXPECT_EQ(d.state, BatchDocumentState::failed(LoaderError::message(LoaderError::unreadable())));
    else
      EXPECT_EQ(d.state, BatchDocumentState::reviewable());
  }
}

TEST(BatchSession, DocumentRemovedWhileReadIsDropped) {
  FakeLibrary library;
  library.names["a.pdf"] = {"Alice Example"};
  library.names["b.pdf"] = {"Bob Example"};
  BatchSession session("B", 2, RedactionProfile::standard(), library.reader());
  session.add(files({"a.pdf", "b.pdf"}));
  library.during = [&](const BatchDocument& document, std::stop_token) {
    // The document leaves the session while its own reader is still running, so its result arrives
    // for an id that is no longer listed. That result must neither bring the document back nor add
    // its name to the index.
    if (document.name == "b.pdf") session.remove(document.id);
  };
  std::vector<std::pair<int, int>> progress;
  session.read([&](int done, int total) { progress.emplace_back(done, total); });
  const auto documents = session.documents();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].name, "a.pdf");
  // The removed document is not counted as done, so the first number stays below the total through
  // to the last report.
  for (const auto& [done, total] : progress) EXPECT_LT(done, total);
  EXPECT_NE(byLabel(session.entities(), "Alice Example"), nullptr);
  EXPECT_EQ(byLabel(session.entities(), "Bob Example"), nullptr);
}

// Documents are identified by an id made when they are added, not by path. Both copies are read,
// and their equal names meet in one entity with two occurrences.
TEST(BatchSession, SameFileTwiceIsTwoDocuments) {
  FakeLibrary library;
  library.names["a.pdf"] = {"Alice Example"};
  BatchSession session("B", 4, RedactionProfile::standard(), library.reader());
  session.add(files({"a.pdf", "a.pdf"}));
  session.read();
  const auto documents = session.documents();
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_NE(documents[0].id, documents[1].id);
  EXPECT_EQ(documents[0].state, BatchDocumentState::reviewable());
  EXPECT_EQ(documents[1].state, BatchDocumentState::reviewable());
  EXPECT_EQ(byLabel(session.entities(), "Alice Example")->occurrenceCount(), 2);
}

TEST(BatchSession, FilesThatCannotBeReadFailWithTheLoadersText) {
  TempFolder folder;
  // Opening a named pipe for reading normally blocks until a writer appears, and none ever does
  // here. The pipe has to be turned away without such an open, or the test would hang.
  ASSERT_EQ(::mkfifo((folder / "pipe.pdf").c_str(), 0600), 0);
  std::ofstream(folder / "notes.docx") << "not a page";
  // No reader is passed, so the session uses its default one and these files go through the real
  // loader.
  BatchSession session("B", 4, RedactionProfile::standard());
  session.add({folder / "missing.pdf", folder / "pipe.pdf", folder / "notes.docx"});
  session.read();
  const auto documents = session.documents();
  ASSERT_EQ(documents.size(), 3u);
  // Documents keep the order in which they were added, so each index matches one cause: a missing
  // file gives the system's error text, and the other two give the loader's own messages.
  EXPECT_EQ(documents[0].state, BatchDocumentState::failed("No such file or directory"));
  EXPECT_EQ(documents[1].state, BatchDocumentState::failed(LoaderError::message(LoaderError::unreadable())));
  EXPECT_EQ(documents[2].state,
            BatchDocumentState::failed(LoaderError::message(LoaderError::officeDocument("notes.docx"))));
  for (const auto& d : documents) {
    EXPECT_EQ(d.pageCount, 0);
    EXPECT_EQ(d.detectionCount, 0);
    // A failed document has no analyses and no hash at all, as distinct from a document that was
    // read and contained nothing.
    EXPECT_EQ(session.analyses(d.id), std::nullopt);
    EXPECT_EQ(session.hash(d.id), std::nullopt);
  }
}

TEST(BatchSession, AlwaysRedactTermsAddFindingsWhenRecorded) {
  RedactionProfile profile = RedactionProfile::standard();
  profile.reviewRules.alwaysRedact = {"Project Falcon"};
  BatchSession session("B", 1, profile, [](const BatchDocument&, std::stop_token) {
    BatchSession::ReadResult result;
    UnitAnalysis unit;
    // The term has two words but the text layer holds them as separate, neighbouring entries, so
    // matching has to span them. The reader reports no detections itself; the one finding counted
    // below comes from the rule.
    unit.textLayer = {
        {"About", {0.1, 0.1, 0.1, 0.02}}, {"Project", {0.25, 0.1, 0.1, 0.02}}, {"Falcon", {0.36, 0.1, 0.1, 0.02}}};
    result.analyses.push_back(unit);
    result.pageCount = 1;
    return result;
  });
  session.add(files({"a.pdf"}));
  session.read();
  const auto document = session.documents().front();
  EXPECT_EQ(document.detectionCount, 1);
  ASSERT_TRUE(session.analyses(document.id).has_value());
  // The finding is stored in the document's analyses too, not just added to its count.
  EXPECT_EQ(session.analyses(document.id)->front().detections.size(), 1u);
}

TEST(BatchSession, DecisionsCarryOverRebuilds) {
  FakeLibrary library;
  library.names["one.pdf"] = {"Alice Example", "Bob Example", "Carol Example"};
  library.names["two.pdf"] = {"Alice Example", "Bob Example", "Carol Example", "Dan Example"};
  RedactionProfile profile = RedactionProfile::standard();
  BatchSession session("B", 4, profile, library.reader());
  session.add(files({"one.pdf"}));
  session.read();
  session.markRedacted(idOf(session, "Alice Example"));
  session.markLeftVisible(idOf(session, "Bob Example"));
  // The origin says that a rule made this decision, though the profile has no such rule. The
  // rebuild after the second file therefore has nothing to decide it again with, and it ends
  // undecided.
  session.decide(idOf(session, "Carol Example"), true, DecisionOrigin::categoryRule, false);
  session.decide(idOf(session, "missing"), true, std::nullopt, false);  // no such value: nothing

  session.add(files({"two.pdf"}));
  // Only "two.pdf" is waiting now, yet the rebuilt index covers both files. Alice, Bob and Carol
  // each go from one occurrence to two, and Dan is new.
  session.read();
  const auto index = session.entities();
  EXPECT_EQ(byLabel(index, "Alice Example")->approved, true);
  EXPECT_EQ(byLabel(index, "Alice Example")->occurrenceCount(), 2);
  EXPECT_EQ(byLabel(index, "Bob Example")->approved, std::nullopt);    // gained an unseen occurrence
  EXPECT_EQ(byLabel(index, "Carol Example")->approved, std::nullopt);  // rule decisions are not carried
  EXPECT_EQ(byLabel(index, "Dan Example")->approved, std::nullopt);

  // A left-visible value that gains nothing keeps its decision through a rebuild.
  session.markLeftVisible(idOf(session, "Dan Example"));
  // Dan still has one occurrence, the same as when he was left visible, so the decision holds. Bob
  // lost the same kind of decision above because his count rose from 1 to 2.
  session.rebuild();
  EXPECT_EQ(byLabel(session.entities(), "Dan Example")->approved, false);
}

TEST(BatchSession, RulesDecideAgainOnRebuild) {
  FakeLibrary library;
  library.names["one.pdf"] = {"Alice Example"};
  RedactionProfile profile = RedactionProfile::standard();
  // The rule is keyed by the category's text name, which has to correspond to the personalName
  // category that nameAt() gives its findings.
  profile.reviewRules.categories["personal_name"] = ReviewRules::Action::redact;
  BatchSession session("B", 4, profile, library.reader());
  session.add(files({"one.pdf"}));
  session.read();
  const auto index = session.entities();
  const auto* alice = byLabel(index, "Alice Example");
  ASSERT_NE(alice, nullptr);
  EXPECT_EQ(alice->approved, true);
  EXPECT_EQ(alice->origin, DecisionOrigin::categoryRule);
  // A later profile without the rule leaves the value undecided after the next rebuild.
  session.setProfile(RedactionProfile::standard());
  session.rebuild();
  EXPECT_EQ(byLabel(session.entities(), "Alice Example")->approved, std::nullopt);
}

// Each request pairs a value's id with the occurrence count the caller last saw. A value is
// decided only if that count still holds and nobody has decided it yet.
TEST(BatchSession, DecideRemainingOnlyTouchesValuesWhoseCountsHold) {
  FakeLibrary library;
  library.names["one.pdf"] = {"Alice Example", "Bob Example", "Carol Example"};
  BatchSession session("B", 4, RedactionProfile::standard(), library.reader());
  session.add(files({"one.pdf"}));
  session.read();
  const auto before = session.entities();
  // An empty list means no values, not all values, so the whole index must compare equal
  // afterwards.
  session.decideRemaining(true, {});
  EXPECT_EQ(session.entities(), before);
  session.markLeftVisible(idOf(session, "Carol Example"));
  session.decideRemaining(
      true,
      {{idOf(session, "Alice Example"), 1}, {idOf(session, "Bob Example"), 2}, {idOf(session, "Carol Example"), 1}});
  const auto index = session.entities();
  EXPECT_EQ(byLabel(index, "Alice Example")->approved, true);
  EXPECT_TRUE(byLabel(index, "Alice Example")->inBulk);
  EXPECT_EQ(byLabel(index, "Bob Example")->approved, std::nullopt);
  EXPECT_EQ(byLabel(index, "Carol Example")->approved, false);
}

TEST(BatchSession, MergesAreGuardedRecordedAndForgottenBySplitting) {
  FakeLibrary library;
  library.names["one.pdf"] = {"Anna Smith", "A. Smith", "Annie Smith"};
  BatchSession session("B", 4, RedactionProfile::standard(), library.reader());
  session.add(files({"one.pdf"}));
  session.read();
  // The ids are taken before merging, while each name is still an entity of its own that can be
  // found by its label. They stay usable afterwards: the recorded merges, the replay and the split
  // all refer to them.
  const std::string a = idOf(session, "Anna Smith"), b = idOf(session, "A. Smith"), c = idOf(session, "Annie Smith");

  // Merging a value with itself, or with an id the index does not know on either side, is ignored.
  // Nothing may be recorded, since recorded merges are replayed on each rebuild.
  session.merge(a, a);
  session.merge(a, "unknown");
  session.merge("unknown", a);
  EXPECT_TRUE(session.merges().empty());
  session.splitBySpelling(a);  // one spelling: nothing
  EXPECT_EQ(session.entities().entities.size(), 3u);

  session.merge(a, b);
  session.merge(c, b);
  // Each record is a source followed by its target, in the order the merges were made, so both
  // names end up under `b`.
  EXPECT_EQ(session.merges(), (std::vector<BatchSession::Merge>{{a, b}, {c, b}}));
  EXPECT_EQ(session.entities().entities.size(), 1u);
  session.rebuild();  // merges are replayed
  EXPECT_EQ(session.entities().entities.size(), 1u);

  session.splitBySpelling(b);
  EXPECT_TRUE(session.merges().empty());
  // The rebuild proves that the split also cleared the records. If they had stayed, the replay
  // would join the three names into one again.
  session.rebuild();
  EXPECT_EQ(session.entities().entities.size(), 3u);
}

TEST(BatchSession, SplittingForgetsMergesIntoMergedValuesToo) {
  FakeLibrary library;
  library.names["one.pdf"] = {"Anna Smith", "A. Smith", "Annie Smith", "Other Person"};
  BatchSession session("B", 4, RedactionProfile::standard(), library.reader());
  session.add(files({"one.pdf"}));
  session.read();
  const std::string a = idOf(session, "Anna Smith"), b = idOf(session, "A. Smith"), c = idOf(session, "Annie Smith");
  const std::string other = idOf(session, "Other Person");
  // C into A, then A into B: the merge into A was into a value merged into B.
  session.merge(c, a);
  session.merge(a, b);
  const std::vector<BatchSession::Merge> kept{{other, "nowhere"}};
  auto merges = session.merges();
  // A pair with an unknown target would be refused by merge(), so it is put in through
  // setMerges(). It has no link to `b` and shows that the split removes only the chain leading
  // there.
  merges.insert(merges.begin(), kept.front());
  session.setMerges(merges);
  // Removing only records that target `b` would drop a into b but leave c into a. The split has to
  // follow the chain backwards: a leads to b, c leads to a, so both go.
  session.splitBySpelling(b);
  EXPECT_EQ(session.merges(), kept);
}

TEST(BatchSession, ValuesWithAndWithoutSpellingsNeverMerge) {
  BatchSession session("B", 1, RedactionProfile::standard(), [](const BatchDocument&, std::stop_token) {
    BatchSession::ReadResult result;
    UnitAnalysis unit;
    unit.detections.push_back(nameAt("Alice Example"));
    // A face finding carries no text, so its entity has no spelling to join with a name's. The
    // merge is tried in both directions because either kind could be the source.
    unit.detections.push_back(detect::DetectionResult(detect::DetectionResult::freshID(), detect::PIICategory::face,
                                                      {0.5, 0.5, 0.1, 0.1}, 0.9f, std::nullopt, "Test.Face",
                                                      std::nullopt));
    result.analyses.push_back(unit);
    return result;
  });
  session.add(files({"a.pdf"}));
  session.read();
  const auto index = session.entities();
  ASSERT_EQ(index.entities.size(), 2u);
  session.merge(index.entities[0].id, index.entities[1].id);
  session.merge(index.entities[1].id, index.entities[0].id);
  EXPECT_TRUE(session.merges().empty());
  EXPECT_EQ(session.entities().entities.size(), 2u);
}

TEST(BatchSession, PseudonymsFollowTheCategoryRules) {
  FakeLibrary library;
  library.names["one.pdf"] = {"Alice Example"};
  RedactionProfile profile = RedactionProfile::standard();
  BatchSession session("B", 4, profile, library.reader());
  session.add(files({"one.pdf"}));
  session.read();
  session.markRedacted(idOf(session, "Alice Example"));
  // This is a copy, not a pointer into the index, because it is used after the session's
  // pseudonyms and profile have changed.
  const auto alice = *byLabel(session.entities(), "Alice Example");

  // With no rule for the category, the answer follows the flag that is passed in.
  EXPECT_FALSE(session.categoryAction(alice, false));
  EXPECT_TRUE(session.categoryAction(alice, true));
  session.assignPseudonyms(false);
  // Assigning with the flag off leaves a pseudonym table that exists but is empty. Only
  // clearPseudonyms() at the end returns the session to having no table.
  EXPECT_TRUE(session.pseudonyms()->labels.empty());
  session.assignPseudonyms(true);
  EXPECT_EQ(session.pseudonyms()->label(alice.id), "(PERSON-1)");

  // The flag is true throughout this table, and redact is the one action that overrules it. The
  // other three all give true.
  for (const auto& [action, expected] :
       std::vector<std::pair<ReviewRules::Action, bool>>{{ReviewRules::Action::pseudonymise, true},
                                                         {ReviewRules::Action::redact, false},
                                                         {ReviewRules::Action::leave, true},
                                                         {ReviewRules::Action::ask, true}}) {
    profile.reviewRules.categories = {{"personal_name", action}};
    session.setProfile(profile);
    EXPECT_EQ(session.categoryAction(alice, true), expected);
  }
  session.clearPseudonyms();
  EXPECT_EQ(session.pseudonyms(), std::nullopt);
}

TEST(BatchSession, ApprovalsWithoutAReasonCodeCarryNone) {
  FakeLibrary library;
  library.names["one.pdf"] = {"Alice Example"};
  BatchSession session("B", 4, RedactionProfile::standard(), library.reader());
  session.add(files({"one.pdf"}));
  session.read();
  session.markRedacted(idOf(session, "Alice Example"));
  const std::string id = session.documents().front().id;
  // Approvals are grouped by unit index, and FakeLibrary puts all names into unit 0, hence at(0).
  // Alice has already been decided, so no undecided value is in play.
  const auto plain = session.approvals(id, std::nullopt, UndecidedPolicy::leaveVisible);
  ASSERT_EQ(plain.at(0).size(), 1u);
  EXPECT_EQ(plain.at(0)[0].reasonCode, std::nullopt);
  // No pseudonyms were assigned in this session, so the approval expects no label in place of the
  // name.
  EXPECT_EQ(plain.at(0)[0].expectedLabel, std::nullopt);
  const auto coded = session.approvals(id, std::string("S40"), UndecidedPolicy::leaveVisible);
  EXPECT_EQ(coded.at(0)[0].reasonCode, "S40");
  EXPECT_TRUE(session.approvals("unknown", std::nullopt, UndecidedPolicy::handle).empty());
}

TEST(BatchSession, SurroundingWordsAroundOccurrences) {
  // Seven words in a row, each 1/8 wide (binary fractions, so halves are exact).
  BatchSession session("B", 1, RedactionProfile::standard(), [](const BatchDocument&, std::stop_token) {
    BatchSession::ReadResult result;
    UnitAnalysis unit;
    const std::vector<std::string> words{"w0", "w1", "w2", "w3", "w4", "w5", "w6"};
    for (std::size_t i = 0; i < words.size(); ++i)
      unit.textRegions.emplace_back(platform::Uuid::random(), words[i],
                                    detect::Rect{0.125 * static_cast<double>(i), 0.5, 0.125, 0.125});
    // This word lies at y = 0.75, clear of the recognised row at 0.5, so a region over one source
    // never touches the other.
    unit.textLayer = {{"layer", {0.0, 0.75, 0.25, 0.125}}};
    result.analyses.push_back(unit);
    return result;
  });
  session.add(files({"a.pdf"}));
  session.read();
  const std::string id = session.documents().front().id;
  // Builds an occurrence in the session's one document and its unit 0 unless told otherwise. An
  // empty document name means the real id.
  auto at = [&](detect::Rect bounds, std::string document = "", int unit = 0) {
    EntityIndex::Occurrence o;
    o.documentID = document.empty() ? id : document;
    o.unitIndex = unit;
    o.bounds = bounds;
    return o;
  };
  const auto result = session.surroundingWords({
      at({0.25, 0.5, 0.25, 0.125}),          // words 2 and 3
      at({0.3125, 0.5, 0.125, 0.125}),       // exactly half of 2 and half of 3: neither covered
      at({0.0, 0.75, 0.25, 0.125}),          // only the text layer has a word there
      at({0.25, 0.5, 0.25, 0.125}, "gone"),  // no such document
      at({0.25, 0.5, 0.25, 0.125}, "", 3),   // no such unit
      at({0.75, 0.5, 0.125, 0.125}),         // the last word
  });
  ASSERT_EQ(result.size(), 6u);
  // A word counts as covered when more than half of it lies inside the bounds. The box from 0.25
  // to 0.5 holds words 2 and 3 entirely, while the one from 0.3125 to 0.4375 takes 0.0625 of each
  // 0.125-wide word, exactly half, and so covers neither.
  EXPECT_EQ(result[0], (BatchSession::SurroundingWords{"w0 w1", "w2 w3", "w4 w5 w6"}));
  EXPECT_EQ(result[1], std::nullopt);
  // With no recognised word under the bounds, the text layer is used instead. Its neighbours come
  // from that layer alone, which holds a single word, so both sides are empty.
  EXPECT_EQ(result[2], (BatchSession::SurroundingWords{"", "layer", ""}));
  EXPECT_EQ(result[3], std::nullopt);
  EXPECT_EQ(result[4], std::nullopt);
  // At most four words are given on each side: six words precede w6, but only the nearest four
  // appear. Results stay in request order, with an empty entry where nothing was found, so callers
  // can match them by position.
  EXPECT_EQ(result[5], (BatchSession::SurroundingWords{"w2 w3 w4 w5", "w6", ""}));
}

TEST(BatchSession, RemovingSavedBatchesEmptiesTheStore) {
  TempFolder folder;
  // Secrets stay in memory and files go to the temporary folder, so removing saved batches here
  // cannot reach a real user's data.
  auto secrets = std::make_shared<platform::InMemorySecretStore>();
  const SealedStore::Environment environment{secrets, folder.path()};
  BatchSession::removeSaved(environment);  // missing folder: nothing happens
  fs::create_directories(folder / "Batches");
  BatchSession::removeSaved(environment);  // empty folder
  SealedStore store(BatchSession::savedService, "1B4E28BA-2FA1-11D2-883F-0016D3CCA427", BatchSession::savedDirectory,
                    environment);
  store.saveJSON("{}");
  // Confirms that there is a file to remove; without this, the checks below would also pass if
  // saving had written nothing.
  ASSERT_TRUE(fs::exists(store.fileURL()));
  BatchSession::removeSaved(environment);
  EXPECT_FALSE(fs::exists(store.fileURL()));
  EXPECT_EQ(store.loadJSON(), std::nullopt);
}

namespace {

// A PDF whose pages are the given widths (points), all `height` points tall.
std::vector<std::uint8_t> pdfOfWidths(const std::vector<int>& widths, int height = 200) {
  audittest::PDFText pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Object numbers follow the order of the add() calls: the catalog is 1, the page tree 2 and the
  // pages start at 3. Two widths give the kids "3 0 R 4 0 R ", so adding an object before the
  // pages would break these references.
  for (std::size_t i = 0; i < widths.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
  pdf.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(widths.size()) + " >>");
  for (const int w : widths)
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(height) +
            "] /Resources << >> >>");
  const std::string s = pdf.finish();
  return {s.begin(), s.end()};
}

// Counts the units inside recognition at once. The first `gate` calls wait (at most a minute)
// until that many have arrived, so side-by-side reading shows whatever the machine's load.
class GatedReader : public PageImageReader {
public:
  explicit GatedReader(int gate) : gate_(gate) {}
  // `inside` is the number of calls running now, `most` its highest value and `calls` the total so
  // far. They are atomic because calls arrive from several threads and the test reads them without
  // the mutex.
  std::atomic<int> inside{0}, most{0}, calls{0};
  std::function<void(int)> onCall;

  PageReading analyzeWithRegions(const platform::Image&, const detect::AnalysisOptions&) override {
    const int now = ++inside;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {}
    const int call = calls++;
    if (onCall) onCall(call);
    {
      std::unique_lock lock(mutex_);
      ++arrived_;
      changed_.notify_all();
      // Only the calls numbered below the gate wait. With a gate of 2, call 0 sleeps until call 1
      // has arrived, so both are inside together; with 1 the condition already holds on arrival,
      // and with 0 nobody waits.
      if (call < gate_) changed_.wait_for(lock, std::chrono::minutes(1), [&] { return arrived_ >= gate_; });
    }
    --inside;
    PageReading reading;
    reading.regions = {detect::OCRTextRegion(detect::DetectionResult::freshID(), "Smithson", {0.1, 0.1, 0.2, 0.05})};
    // Only the first call reports the name as a finding. The other pages merely contain the same
    // word as text, so a finding on them has to come from propagation across units.
    if (call == 0)
      reading.detections = {detect::DetectionResult(detect::DetectionResult::freshID(),
                                                    detect::PIICategory::personalName, {0.1, 0.1, 0.2, 0.05}, 0.8f,
                                                    "Smithson", "Test", std::nullopt)};
    return reading;
  }
  std::vector<detect::OCRTextRegion> extractTextRegions(const platform::Image&,
                                                        const detect::AnalysisOptions&) override {
    return {};
  }

private:
  const int gate_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
};

// At 36 dpi a point becomes half a pixel, so a page 200 points wide is rendered 100 pixels wide.
// The last number is the pixel budget that the oversized page goes past.
const PDFRasteriser smallPages{36, {200, 600}, 10'000'000};

DocumentAnalyser gatedAnalyser(std::shared_ptr<PageImageReader> reader, RecognitionScheduler& scheduler,
                               std::int64_t inFlight) {
  return DocumentAnalyser(smallPages, detect::AnalysisOptions::defaultOptions(), inFlight,
                          detect::EngineConfiguration::defaultConfiguration(), scheduler, std::move(reader));
}

}  // namespace

// The batch reads a document's units side by side, as many as the analyser's in-flight count and
// the recognition scheduler allow, and lists them in unit order before propagation.
TEST(BatchSession, UnitsOfOneDocumentAreReadSideBySideInUnitOrder) {
  // All widths differ, so a unit's pixel width tells which page it came from and shows whether
  // index and content still belong together.
  const std::vector<int> widths{200, 240, 280, 320, 360, 400, 440};
  const auto document =
      LoadedDocument::load(pdfOfWidths(widths), "seven.pdf", std::nullopt, smallPages, std::nullopt, 20);
  struct Case {
    std::int64_t inFlight;
    std::int64_t schedulerLimit;
    int gate;
    int most;
  };
  // The expected overlap is the smaller of the two limits: min(2, 8) = 2, min(1, 8) = 1 and min(4,
  // 1) = 1. The gate must not be higher than that, or the first call would wait its full minute
  // for a partner that cannot come.
  for (const auto& c : std::vector<Case>{{2, 8, 2, 2}, {1, 8, 1, 1}, {4, 1, 1, 1}}) {
    RecognitionScheduler scheduler(c.schedulerLimit);
    auto reader = std::make_shared<GatedReader>(c.gate);
    const auto units = BatchSession::analyseUnits(gatedAnalyser(reader, scheduler, c.inFlight), document, {});
    EXPECT_EQ(reader->most.load(), c.most) << c.inFlight << " in flight, " << c.schedulerLimit << " slots";
    ASSERT_EQ(units.size(), widths.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
      EXPECT_EQ(units[i].index, static_cast<std::int64_t>(i));
      EXPECT_EQ(units[i].pixelSize.width, widths[i] / 2);  // 36 dpi
    }
    // The name read on one page is marked on the others by propagation.
    const auto& last = units.back().detections;
    EXPECT_TRUE(std::any_of(last.begin(), last.end(), [](const detect::DetectionResult& d) {
      return d.detectorID() == "CalverinKit.CrossUnitPropagator";
    }));
    EXPECT_EQ(scheduler.activeCount(), 0);
  }
}

TEST(BatchSession, UnitReadingStopsOnFailureAndOnCancellation) {
  // Both parts share this scheduler, so a slot not returned after the failure would also show up
  // in the count after the cancellation.
  RecognitionScheduler scheduler(4);
  {
    // The third page is far over the pixel budget: its error ends the document.
    const auto document = LoadedDocument::load(pdfOfWidths({200, 200, 14000, 200}, 14000), "big.pdf", std::nullopt,
                                               smallPages, std::nullopt, 20);
    auto reader = std::make_shared<GatedReader>(0);
    EXPECT_THROW(BatchSession::analyseUnits(gatedAnalyser(reader, scheduler, 2), document, {}), RasteriserError);
    EXPECT_EQ(scheduler.activeCount(), 0);
  }
  {
    const auto document = LoadedDocument::load(pdfOfWidths(std::vector<int>(12, 200)), "twelve.pdf", std::nullopt,
                                               smallPages, std::nullopt, 20);
    auto reader = std::make_shared<GatedReader>(0);
    std::stop_source stop;
    // The stop comes from within the first recognition call, when at most two units are in flight.
    // Some of the twelve pages must therefore never reach the reader.
    reader->onCall = [&](int) { stop.request_stop(); };
    EXPECT_THROW(BatchSession::analyseUnits(gatedAnalyser(reader, scheduler, 2), document, stop.get_token()),
                 platform::CancellationError);
    EXPECT_LT(reader->calls.load(), 12);
    EXPECT_EQ(scheduler.activeCount(), 0);
  }
}
