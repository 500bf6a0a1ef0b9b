/*
 * Runs batch exports with small made-up producers against temporary folders and compares the
 * returned outcomes, records, file paths and progress with what is really on disk. The helpers
 * build outputs whose bytes name the document they came from, so a file's content tells which
 * output landed under which name. A producer gets a document, the count of pages before it and a
 * stop token, and returns items, each an output with a wished file name; the run then chooses free
 * names and writes. The later tests use AheadRun, whose producers run on several threads and wait
 * for one another, so its set of started documents is shared under a mutex. Pure functions for
 * covering and carrying regions are checked with hand-computed rectangles.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "TempFolder.h"
#include "calverin/kit/Batch/BatchExport.h"
#include "calverin/platform/FileWriter.h"

using namespace calverin;
using namespace calverin::kit;
using calverin::platform::testing::TempFolder;
namespace fs = std::filesystem;
using BatchExport::Item;
using BatchExport::Outcome;

namespace {

// Builds an output whose bytes and record both carry documentID, the key under which a result
// lists its files. With problem set, pages must be at least 1, because the last unit is the one
// marked as failed.
DocumentPipeline::Output output(const std::string& documentID, int pages, bool problem = false,
                                std::vector<GuaranteeRecord> guarantees = {}) {
  DocumentPipeline::Output out;
  const std::string text = "%PDF-1.7 output of " + documentID + "\n";
  out.data = std::vector<std::uint8_t>(text.begin(), text.end());
  out.record.documentID = documentID;
  out.record.units.resize(static_cast<std::size_t>(pages));
  // One failed unit is enough to give the record problems, which is what sends its document to
  // needs-attention. Using the last unit shows that units after the first are looked at too.
  if (problem) out.record.units.back().verificationAfterWrite.outcome = VerificationOutcome::failed({});
  out.guarantees = std::move(guarantees);
  // One place per output lets a test count places to see how many outputs were taken.
  out.places.push_back(PseudonymKey::Place{"sha256:" + documentID, 0, {}, {}});
  return out;
}

BatchDocument document(const std::string& id) {
  BatchDocument d;
  d.id = id;
  d.name = id + ".pdf";
  return d;
}

std::vector<BatchDocument> documents(std::initializer_list<const char*> ids) {
  std::vector<BatchDocument> out;
  for (const char* id : ids) out.push_back(document(id));
  return out;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison with the expected text, not as an exception.
std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Lists folders as well as files, at any depth, in no fixed order. Comparing directly with a
// vector therefore works only where at most one entry is expected; otherwise compare sizes or go
// through a set.
std::vector<fs::path> everything(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) out.push_back(entry.path());
  return out;
}

}  // namespace

TEST(BatchExport, EmptyRunWritesNothingAndCallsNoProgress) {
  TempFolder folder;
  int progressCalls = 0;
  // The producer is null here, so the run has to return before it would need one.
  const auto result = BatchExport::run({}, folder.path(), nullptr, [&](int) { ++progressCalls; });
  EXPECT_TRUE(result.outcomes.empty());
  EXPECT_TRUE(result.files.empty());
  EXPECT_TRUE(result.documents.empty());
  EXPECT_TRUE(result.guarantees.empty());
  EXPECT_TRUE(result.places.empty());
  EXPECT_EQ(progressCalls, 0);

  std::stop_source stop;
  // The stop is requested before the run begins, so it must be noticed before the first
  // production: the producer's counter stays at 0 and the folder stays empty.
  stop.request_stop();
  int produced = 0;
  EXPECT_THROW(BatchExport::run(
                   documents({"a"}), folder.path(),
                   [&](const BatchDocument&, std::int64_t, std::stop_token) {
                     ++produced;
                     return std::vector<Item>{};
                   },
                   nullptr, stop.get_token()),
               BatchExport::Stopped);
  EXPECT_EQ(produced, 0);
  EXPECT_TRUE(everything(folder.path()).empty());
}

TEST(BatchExport, FreeNamesNeverReplaceAFile) {
  TempFolder folder;
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the run looks for free names. The same holds for the other one-line files in these
  // tests.
  std::ofstream(folder / "report.pdf") << "someone else's";
  std::ofstream(folder / "report") << "someone else's";
  const auto result = BatchExport::run(
      documents({"a", "b", "c"}), folder.path(),
      [](const BatchDocument& d, std::int64_t, std::stop_token) {
        // Four of the five items want a name that is taken or would leave the folder. Numbering
        // starts at 2 and goes on across documents: "a" gets "report 2.pdf", then the two items of
        // "b" get 3 and 4.
        if (d.id == "a") return std::vector<Item>{{output("A", 1), "report.pdf"}};
        if (d.id == "b") return std::vector<Item>{{output("B1", 1), "report.pdf"}, {output("B2", 1), "report.pdf"}};
        return std::vector<Item>{{output("C", 1), "report"}, {output("C2", 1), "../../escape/report.pdf"}};
      },
      nullptr);
  EXPECT_EQ(result.outcomes.at("a"), Outcome::written({folder / "report 2.pdf"}));
  // Two items of one document with one name: the second never replaces the first.
  EXPECT_EQ(result.outcomes.at("b"), Outcome::written({folder / "report 3.pdf", folder / "report 4.pdf"}));
  // A name that tries to leave the folder stays one name inside it.
  ASSERT_EQ(result.outcomes.at("c").kind, Outcome::Kind::written);
  // Without an extension the number goes at the end, so "report" becomes "report 2". It does not
  // clash with "report 2.pdf", which is another name.
  EXPECT_EQ(result.outcomes.at("c").urls()[0], folder / "report 2");
  // Only the parent folder is checked, so the test leaves open how the path separators are turned
  // into one name.
  EXPECT_EQ(result.outcomes.at("c").urls()[1].parent_path(), folder.path());
  EXPECT_EQ(readFile(folder / "report.pdf"), "someone else's");
  EXPECT_EQ(readFile(folder / "report 3.pdf"), "%PDF-1.7 output of B1\n");
  EXPECT_EQ(readFile(folder / "report 4.pdf"), "%PDF-1.7 output of B2\n");
  // writtenCount counts documents, here 3, while the records and places below count outputs, 1 + 2
  // + 2 = 5.
  EXPECT_EQ(result.writtenCount(), 3);
  EXPECT_EQ(result.files.at("B2"), folder / "report 4.pdf");
  EXPECT_EQ(result.documents.size(), 5u);
  EXPECT_EQ(result.places.size(), 5u);
}

TEST(BatchExport, ARunStartsBySweepingWhatAKilledRunLeft) {
  TempFolder folder;
  fs::create_directory(folder / "needs-attention");
  // A run killed while it named the volumes of a document: two of three under their names.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child makes the leftovers through the real naming code. SIGKILL cannot be caught, so no
  // destructor gets to tidy up, and the folder is left as a sudden end would leave it.
  if (child == 0) {
    std::vector<platform::PendingFile> files;
    for (const char* name : {"case part 1 of 3.pdf", "case part 2 of 3.pdf", "case part 3 of 3.pdf"}) {
      files.emplace_back(folder / name, 0644);
      files.back().write(std::string_view(name));
    }
    platform::SetNaming naming;
    // The hook runs between naming steps, which puts the kill at a repeatable point halfway
    // through the set.
    naming.afterStep = [](int step) {
      if (step == 3) ::raise(SIGKILL);
    };
    platform::commitSet(files, naming);
    ::_exit(0);
  }
  int status = 0;
  // Waiting for the child makes sure it has ended before the folder is inspected and the next run
  // starts. The assertion after it proves that a final name was left behind, without which the
  // sweep would have nothing to show.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(fs::exists(folder / "case part 3 of 3.pdf"));
  // A pending file in the subfolder has to be swept too, while kept.pdf, an ordinary file no run
  // made, has to survive.
  std::ofstream(folder / "needs-attention" / ".case.pdf.pending-00112233445566ff") << "left";
  std::ofstream(folder / "kept.pdf") << "someone else's";

  const auto result = BatchExport::run(
      documents({"a"}), folder.path(),
      [](const BatchDocument&, std::int64_t, std::stop_token) {
        return std::vector<Item>{{output("A", 1), "a.pdf"}};
      },
      nullptr);
  EXPECT_EQ(result.outcomes.at("a"), Outcome::written({folder / "a.pdf"}));
  // Directory order is unspecified, so the entries are gathered in a set before comparing. The
  // needs-attention folder itself stays, although the sweep emptied it.
  std::set<fs::path> left;
  for (const auto& file : everything(folder.path())) left.insert(file);
  EXPECT_EQ(left, (std::set<fs::path>{folder / "a.pdf", folder / "kept.pdf", folder / "needs-attention"}));
}

// Having nothing to write is a success with an empty file list, neither a failure nor a document
// absent from the outcomes.
TEST(BatchExport, ProducerWithNoItemsIsWrittenWithNoFiles) {
  TempFolder folder;
  const auto result = BatchExport::run(
      documents({"a"}), folder.path(),
      [](const BatchDocument&, std::int64_t, std::stop_token) { return std::vector<Item>{}; }, nullptr);
  EXPECT_EQ(result.outcomes.at("a"), Outcome::written({}));
}

TEST(BatchExport, AVolumeWithAProblemSendsTheWholeDocumentToNeedsAttention) {
  TempFolder folder;
  fs::create_directory(folder / "needs-attention");
  // Each volume meets a taken name in a different folder: part 1 in needs-attention and part 2 in
  // the export folder. Both end up with " 2" before the extension.
  std::ofstream(folder / "needs-attention" / "big part 1 of 2.pdf") << "earlier";
  std::ofstream(folder / "big part 2 of 2.pdf") << "earlier";
  // Kept outside the producer so that the expected outcome can be compared with the problems of
  // this very record. Dereferencing problems() relies on the output having been made with a
  // problem.
  const auto problemOutput = output("V2", 2, true);
  const auto result = BatchExport::run(
      documents({"big", "next"}), folder.path(),
      [&](const BatchDocument& d, std::int64_t, std::stop_token) {
        if (d.id == "big")
          return std::vector<Item>{{output("V1", 3), "big part 1 of 2.pdf"}, {problemOutput, "big part 2 of 2.pdf"}};
        return std::vector<Item>{{output("N", 1), "next.pdf"}};
      },
      nullptr);
  const auto attention = folder / "needs-attention";
  // The second volume's name was taken in the export folder, so it keeps its numbered name there too.
  EXPECT_EQ(result.outcomes.at("big"),
            Outcome::needsAttention({attention / "big part 1 of 2 2.pdf", attention / "big part 2 of 2 2.pdf"},
                                    *problemOutput.record.problems()));
  EXPECT_EQ(result.outcomes.at("next"), Outcome::written({folder / "next.pdf"}));
  // A document sent to needs-attention does not count as written, yet its records are kept: two
  // volumes of "big" and one of "next" make 3.
  EXPECT_EQ(result.writtenCount(), 1);
  EXPECT_EQ(result.documents.size(), 3u);
  EXPECT_EQ(result.files.at("V2"), attention / "big part 2 of 2 2.pdf");
}

// Following the link would put files outside the export folder. The output carries a problem so
// that the run has to use needs-attention; the document then fails, the link's target stays empty
// and no record is kept.
TEST(BatchExport, LinkedNeedsAttentionFolderIsRefused) {
  TempFolder folder, elsewhere;
  fs::create_directory_symlink(elsewhere.path(), folder / "needs-attention");
  const auto result = BatchExport::run(
      documents({"a"}), folder.path(),
      [&](const BatchDocument&, std::int64_t, std::stop_token) {
        return std::vector<Item>{{output("A", 1, true), "a.pdf"}};
      },
      nullptr);
  EXPECT_EQ(result.outcomes.at("a").kind, Outcome::Kind::failed);
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_TRUE(result.documents.empty());
}

TEST(BatchExport, FailedWriteRemovesTheDocumentsFilesAndTheRunGoesOn) {
  TempFolder folder;
  // A name at the length limit that is taken: its numbered form is too long to exist, so the
  // second file of the document cannot be written.
  const std::string longName = std::string(251, 'n') + ".pdf";
  // The name is 251 + 4 = 255 bytes long, the usual limit for one file name. Adding " 2" would
  // make it 257, so the write fails after first.pdf has already been dealt with.
  std::ofstream(folder / longName) << "taken";
  std::vector<std::int64_t> pagesBefore;
  std::vector<int> progress;
  const auto result = BatchExport::run(
      documents({"a", "b", "c"}), folder.path(),
      [&](const BatchDocument& d, std::int64_t before, std::stop_token) {
        pagesBefore.push_back(before);
        if (d.id == "a") return std::vector<Item>{{output("A1", 2), "first.pdf"}, {output("A2", 3), longName}};
        if (d.id == "b") throw LoaderError::unreadable();
        return std::vector<Item>{{output("C", 1), "c.pdf"}};
      },
      [&](int done) { progress.push_back(done); });
  // A document is kept whole or not at all: when its second file fails, the first must not stay
  // behind.
  EXPECT_EQ(result.outcomes.at("a").kind, Outcome::Kind::failed);
  EXPECT_FALSE(fs::exists(folder / "first.pdf"));
  EXPECT_EQ(result.outcomes.at("b"), Outcome::failed(LoaderError::message(LoaderError::unreadable())));
  EXPECT_EQ(result.outcomes.at("c"), Outcome::written({folder / "c.pdf"}));
  // The failed write still counted its pages; the failed production did not.
  EXPECT_EQ(pagesBefore, (std::vector<std::int64_t>{0, 5, 5}));
  // Progress counts documents that are finished with, failed ones included, so it reaches 3
  // although only "c" was written.
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(result.documents.size(), 1u);
  // An empty notDeleted says that cleaning up after "a" left no file that could not be removed.
  EXPECT_TRUE(result.notDeleted.empty());
}

TEST(BatchExport, StopDuringTheThirdDocumentDeletesEverythingWritten) {
  TempFolder folder;
  std::ofstream(folder / "keep.txt") << "not ours";
  std::stop_source stop;
  EXPECT_THROW(
      {
        try {
          BatchExport::run(
              documents({"a", "b", "c"}), folder.path(),
              [&](const BatchDocument& d, std::int64_t, std::stop_token) {
                // By the time "c" asks for the stop there is one file in the export folder and one
                // in needs-attention, so the deletion has to reach both places.
                if (d.id == "a") return std::vector<Item>{{output("A", 1), "a.pdf"}};
                if (d.id == "b") return std::vector<Item>{{output("B", 1, true), "b.pdf"}};
                stop.request_stop();
                return std::vector<Item>{{output("C", 1), "c.pdf"}};
              },
              nullptr, stop.get_token());
        } catch (const BatchExport::Stopped& stopped) {
          EXPECT_TRUE(stopped.nothingKept());
          // Rethrown so that EXPECT_THROW still sees the exception after its contents have been
          // checked.
          throw;
        }
      },
      BatchExport::Stopped);
  // A single remaining entry also means that the needs-attention folder made for "b" is gone, not
  // just its file.
  EXPECT_EQ(everything(folder.path()), std::vector<fs::path>{folder / "keep.txt"});
}

TEST(BatchExport, GuaranteesHoldOnlyWhenEveryOutputHoldsThem) {
  TempFolder folder;
  // Gives the first list to document "a" and the second to "b", in a fresh folder per call, and
  // returns only the merged guarantees.
  auto run = [&](std::vector<GuaranteeRecord> first, std::vector<GuaranteeRecord> second) {
    TempFolder out;
    return BatchExport::run(
               documents({"a", "b"}), out.path(),
               [&](const BatchDocument& d, std::int64_t, std::stop_token) {
                 return std::vector<Item>{{output(d.id, 1, false, d.id == "a" ? first : second), d.id}};
               },
               nullptr)
        .guarantees;
  };
  const GuaranteeRecord holding{"fill", "early claim", GuaranteeRecord::Establishment::construction, true};
  const GuaranteeRecord failing{"fill", "late claim", GuaranteeRecord::Establishment::runtimeReadBack, false};
  const GuaranteeRecord other{"other", "x", GuaranteeRecord::Establishment::construction, true};
  // Records are merged by their first field. For "fill" the failing record replaces the holding
  // one, claim text included, but keeps its position before "other", which only the first document
  // has.
  EXPECT_EQ(run({holding, other}, {failing}), (std::vector<GuaranteeRecord>{failing, other}));
  auto earlierFailing = holding;
  earlierFailing.holds = false;
  // Between two failing records the later one wins; in the next check a later holding record does
  // not undo an earlier failure.
  EXPECT_EQ(run({earlierFailing}, {failing}), std::vector<GuaranteeRecord>{failing});
  EXPECT_EQ(run({earlierFailing}, {holding}), std::vector<GuaranteeRecord>{earlierFailing});
}

TEST(BatchExport, MostlyCovers) {
  const detect::Rect detection{0, 0, 1, 1};
  struct Case {
    detect::Rect box;
    detect::Rect of;
    bool covers;
  };
  // The share of the detection that lies under the box decides, and 0.9 is just enough: 0.9 x 1 of
  // a 1 x 1 detection passes, 0.89 does not. A larger box around it passes as well. A detection
  // with no width or no height is not covered, even when it lies inside the box, as there is no
  // area to take a share of.
  for (const auto& c : std::vector<Case>{{{0, 0, 0.9, 1}, detection, true},
                                         {{0, 0, 0.89, 1}, detection, false},
                                         {{-1, -1, 3, 3}, detection, true},
                                         {{2, 2, 1, 1}, detection, false},
                                         {{0, 0, 1, 1}, {0.5, 0.5, 0, 0.2}, false},
                                         {{0, 0, 1, 1}, {0.5, 0.5, 0.2, 0}, false}})
    EXPECT_EQ(BatchExport::mostlyCovers(c.box, c.of), c.covers) << c.box.width;
}

TEST(BatchExport, CarriedRegionsBecomeFindingsOrBoxes) {
  const auto id = platform::Uuid::random();
  // The coordinates are multiples of 1/8, which floating point holds exactly, so the computed
  // unions can be compared for equality.
  const detect::Rect own{0.125, 0.125, 0.5, 0.125};
  const detect::DetectionResult finding(id, detect::PIICategory::emailAddress, own, 0.9f, std::string("a@example.com"),
                                        "Test", std::nullopt);
  const detect::DetectionResult unread(id, detect::PIICategory::unreadText, own, 0.9f, std::nullopt, "Test",
                                       std::nullopt);
  auto region = [](std::string regionID, detect::Rect bounds) {
    return ApprovedRegion(std::move(regionID), "email_address", bounds, std::nullopt, RegionSource::detector,
                          std::nullopt, std::nullopt, std::nullopt);
  };
  using BatchExport::Carried;
  // The finding spans 0.125 to 0.625 across. "inside" spans 0.25 to 0.375 and needs no new bounds;
  // "beyond" spans 0.5 to 0.875, so the union runs from 0.125 to 0.875, a width of 0.75.
  const detect::Rect inside{0.25, 0.125, 0.125, 0.125}, beyond{0.5, 0.125, 0.375, 0.125};
  EXPECT_EQ(BatchExport::carried(region("not-a-uuid", inside), {finding}), (Carried{Carried::Box{inside}}));
  EXPECT_EQ(BatchExport::carried(region(id.toString(), inside), {finding}),
            (Carried{Carried::Finding{id, std::nullopt}}));
  EXPECT_EQ(BatchExport::carried(region(id.toString(), beyond), {finding}),
            (Carried{Carried::Finding{id, detect::Rect{0.125, 0.125, 0.75, 0.125}}}));
  // A match by id is not enough: an unread-text finding gives a plain box, just as an unknown id
  // or one that is no UUID does.
  EXPECT_EQ(BatchExport::carried(region(id.toString(), inside), {unread}), (Carried{Carried::Box{inside}}));
  EXPECT_EQ(BatchExport::carried(region(platform::Uuid::random().toString(), inside), {finding}),
            (Carried{Carried::Box{inside}}));
}

TEST(BatchExport, MergeCarriedKeepsOnlyRegionsNotAlreadyHeld) {
  auto region = [](std::string id, detect::Rect bounds) {
    return ApprovedRegion(std::move(id), "x", bounds, std::nullopt, RegionSource::manual, std::nullopt, std::nullopt,
                          std::nullopt);
  };
  const std::map<int, std::vector<ApprovedRegion>> held{{0, {region("h0", {0.1, 0.1, 0.5, 0.5})}},
                                                        {2, {region("h2", {0, 0, 1, 1})}}};
  // "inside" ends at 0.6 + 1e-7, a hair below the held region's edge at 0.6, and still counts as
  // held, so rounding does not create duplicates. "outside" reaches 0.8 and is added.
  const std::map<int, std::vector<ApprovedRegion>> brought{
      {0, {region("inside", {0.2, 0.2, 0.4, 0.4 + 1e-7}), region("outside", {0.5, 0.5, 0.3, 0.3})}},
      {1, {region("new page", {0.1, 0.1, 0.1, 0.1}), region("new page again", {0.1, 0.1, 0.1, 0.1})}}};
  const auto merged = BatchExport::mergeCarried(held, brought);
  auto ids = [&](int page) {
    std::vector<std::string> out;
    for (const auto& r : merged.at(page)) out.push_back(r.id);
    return out;
  };
  EXPECT_EQ(ids(0), (std::vector<std::string>{"h0", "outside"}));
  // Brought regions are compared with the held ones, not with each other, so two equal boxes on a
  // new page both stay.
  EXPECT_EQ(ids(1), (std::vector<std::string>{"new page", "new page again"}));
  EXPECT_EQ(ids(2), std::vector<std::string>{"h2"});
}

namespace {

// Documents with the page counts the batch read, and a producer that writes the pages-before it
// was told into its output, so that a file shows what it was made with.
struct AheadRun {
  // readPages is what the run is told beforehand, 0 where no count is known; producedPages is what
  // the output really has. Cases where the two differ test whether a count guessed ahead is put
  // right.
  struct Doc {
    const char* id;
    std::int64_t readPages;
    int producedPages;  // 0: the production fails
  };
  // Filled before the run and only read by the producers, so it needs no lock, unlike started,
  // which several threads change.
  std::vector<Doc> docs;
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::string> started;

  std::vector<BatchDocument> inputs() const {
    std::vector<BatchDocument> out;
    for (const auto& d : docs) {
      auto doc = document(d.id);
      doc.pageCount = d.readPages;
      out.push_back(doc);
    }
    return out;
  }
  // Waits until `id` has started (or gives up after a long while, so that a fault fails the test
  // instead of hanging it).
  bool waitForStart(const std::string& id) {
    std::unique_lock lock(mutex);
    // Ids are not removed from started, so a start that came before this call counts too. The
    // result is false only if the time runs out.
    return changed.wait_for(lock, std::chrono::seconds(60), [&] { return started.count(id) > 0; });
  }
  // Reports the start before doing anything that can fail, so a waiting producer wakes even for a
  // document that then throws. The id must be one of docs, as the search result is used without a
  // check.
  std::vector<Item> produce(const BatchDocument& d, std::int64_t before) {
    {
      std::lock_guard lock(mutex);
      started.insert(d.id);
    }
    changed.notify_all();
    const auto& doc = *std::find_if(docs.begin(), docs.end(), [&](const Doc& x) { return d.id == x.id; });
    if (doc.producedPages == 0) throw LoaderError::unreadable();
    auto out = output(d.id, doc.producedPages);
    const std::string text = d.id + " before=" + std::to_string(before);
    out.data = std::vector<std::uint8_t>(text.begin(), text.end());
    // All documents ask for the same name, so the number in the final name shows the order in
    // which names were given out.
    return {{out, "out.pdf"}};
  }
};

}  // namespace

// Documents are produced several at a time, yet names, records and progress follow the
// documents' order, and every file was made with the true count of pages before it, even when a
// document before it failed or gave other pages than the batch read.
TEST(BatchExport, ProductionRunsAheadButEverythingTakenFollowsTheOrder) {
  struct Case {
    const char* name;
    std::vector<AheadRun::Doc> docs;
  };
  // With "b" read as 3 pages but giving 5, "c" would be expected after 2 + 3 = 5 pages, yet its
  // file must say 2 + 5 = 7. With "b" failing, "c" must say 2.
  const std::vector<Case> cases = {
      {"page counts as read", {{"a", 2, 2}, {"b", 3, 3}, {"c", 1, 1}, {"d", 4, 4}, {"e", 2, 2}, {"f", 1, 1}}},
      {"a document fails", {{"a", 2, 2}, {"b", 3, 0}, {"c", 1, 1}, {"d", 4, 4}, {"e", 2, 0}, {"f", 1, 1}}},
      {"a document gives other pages", {{"a", 2, 2}, {"b", 3, 5}, {"c", 1, 1}, {"d", 4, 4}, {"e", 2, 2}, {"f", 1, 1}}},
      {"a document without a page count",
       {{"a", 2, 2}, {"b", 0, 3}, {"c", 1, 1}, {"d", 4, 4}, {"e", 2, 2}, {"f", 1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    AheadRun run;
    run.docs = c.docs;
    bool bStartedWhileAWasProduced = false;
    std::vector<int> progress;
    const auto result = BatchExport::run(
        run.inputs(), folder.path(),
        [&](const BatchDocument& d, std::int64_t before, std::stop_token) {
          // The first document waits for the second to start: only a run ahead lets it go on.
          if (d.id == "a" && !bStartedWhileAWasProduced) bStartedWhileAWasProduced = run.waitForStart("b");
          return run.produce(d, before);
        },
        [&](int done) { progress.push_back(done); });
    EXPECT_TRUE(bStartedWhileAWasProduced);
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5, 6}));

    // Follows the run by hand, adding produced pages, not read ones. A failed document adds no
    // pages and uses up no name, so the next file takes the number it would have had.
    std::int64_t before = 0;
    int nth = 0;
    std::vector<std::string> recorded;
    for (const auto& d : c.docs) {
      SCOPED_TRACE(d.id);
      const Outcome& outcome = result.outcomes.at(d.id);
      if (d.producedPages == 0) {
        EXPECT_EQ(outcome, Outcome::failed(LoaderError::message(LoaderError::unreadable())));
        continue;
      }
      // Free names are handed out in the documents' order.
      ++nth;
      const fs::path expected = nth == 1 ? folder / "out.pdf" : folder / ("out " + std::to_string(nth) + ".pdf");
      EXPECT_EQ(outcome, Outcome::written({expected}));
      EXPECT_EQ(readFile(expected), std::string(d.id) + " before=" + std::to_string(before));
      before += d.producedPages;
      recorded.push_back(d.id);
    }
    std::vector<std::string> records;
    for (const auto& record : result.documents) records.push_back(record.documentID);
    EXPECT_EQ(records, recorded);
    // One file per successful document also rules out leftovers from output made with a wrong page
    // count.
    EXPECT_EQ(everything(folder.path()).size(), recorded.size());
  }
}

// The first document in production is taken as soon as it is done and the next document starts
// in its place, without waiting for the others produced beside it: the second document, waiting
// for the one just past the first round, goes on.
TEST(BatchExport, ADocumentTakenMakesRoomForTheNextAtOnce) {
  // The test takes the run to produce this many documents side by side, from 1 to 4 depending on
  // the pool. With 4, docs[4] is "e", the first one that has to wait for a free place.
  const std::size_t atOnce = std::clamp<std::size_t>(platform::ThreadPool::shared().size(), 1, 4);
  // With one document at a time, "b" would wait for a document that cannot start before "b" itself
  // is done.
  if (atOnce < 2) GTEST_SKIP() << "documents are produced one at a time here";
  TempFolder folder;
  AheadRun run;
  run.docs = {{"a", 1, 1}, {"b", 1, 1}, {"c", 1, 1}, {"d", 1, 1}, {"e", 1, 1}, {"f", 1, 1}};
  const std::string awaited = run.docs[atOnce].id;
  bool secondWentOn = false;
  const auto result = BatchExport::run(
      run.inputs(), folder.path(),
      [&](const BatchDocument& d, std::int64_t before, std::stop_token) {
        // "b" holds its own place while it waits, so the awaited document can start only in the
        // place that "a" gives up.
        if (d.id == "b") secondWentOn = run.waitForStart(awaited);
        return run.produce(d, before);
      },
      nullptr);
  EXPECT_TRUE(secondWentOn) << awaited;
  EXPECT_EQ(result.writtenCount(), 6);
  EXPECT_EQ(everything(folder.path()).size(), 6u);
}

// A stop while later documents are being produced: the producers still at work see it, and every
// file of the documents already written is deleted again.
TEST(BatchExport, StopWhileDocumentsAreProducedAheadKeepsNothing) {
  TempFolder folder;
  std::ofstream(folder / "keep.txt") << "not ours";
  AheadRun run;
  run.docs = {{"a", 1, 1}, {"b", 1, 1}, {"c", 1, 1}, {"d", 1, 1}, {"e", 1, 1}, {"f", 1, 1}};
  std::stop_source stop;
  // Atomic because the producer of "f" sets it on its own thread while the test reads it from
  // another.
  std::atomic<bool> fSawTheStop = false;
  std::vector<int> progress;
  try {
    BatchExport::run(
        run.inputs(), folder.path(),
        [&](const BatchDocument& d, std::int64_t before, std::stop_token token) {
          {
            std::lock_guard lock(run.mutex);
            // Recorded here and not left to produce(), which is called only after the waiting: "e"
            // needs to see "f" start while "f" is still held up. The second insert in produce()
            // changes nothing in a set.
            run.started.insert(d.id);
          }
          run.changed.notify_all();
          // The stop comes once "f" is at work beside "e" (a task not yet started is skipped).
          if (d.id == "e" && run.waitForStart("f")) stop.request_stop();
          if (d.id == "f") {
            // Produced beside "e": it waits for the stop to reach it through its own token.
            std::mutex m;
            std::condition_variable cv;
            // The callback takes the mutex so that its notification cannot fall between the
            // waiter's check and its sleep. It is registered before the lock below is taken,
            // because it runs at once if the stop has already come. On leaving, the lock goes
            // first, so the callback's destructor does not wait for a callback blocked on this
            // mutex.
            std::stop_callback wake(token, [&] {
              std::lock_guard lock(m);
              cv.notify_all();
            });
            std::unique_lock lock(m);
            fSawTheStop = cv.wait_for(lock, std::chrono::seconds(60), [&] { return token.stop_requested(); });
            platform::checkCancellation(token);
          }
          return run.produce(d, before);
        },
        [&](int done) { progress.push_back(done); }, stop.get_token());
    ADD_FAILURE() << "the run was not stopped";
  } catch (const BatchExport::Stopped& stopped) {
    EXPECT_TRUE(stopped.nothingKept());
  }
  EXPECT_TRUE(fSawTheStop);
  // Some documents were written before the stop, and none of them is left.
  ASSERT_FALSE(progress.empty());
  // "e", the fifth document, requests the stop from inside its own production, so at most the four
  // before it can have been reported.
  EXPECT_LT(progress.back(), 5);
  EXPECT_EQ(everything(folder.path()), std::vector<fs::path>{folder / "keep.txt"});
}
