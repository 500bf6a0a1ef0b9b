// A batch of generated PDFs read, decided, exported and reported, checked with qpdf, pdftotext,
// find and Python (json, cryptography).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "TempFolder.h"
#include "ThreadLimit.h"
#include "calverin/kit/Batch/BatchExport.h"
#include "calverin/kit/Batch/BatchSession.h"
#include "calverin/kit/Intake/LoadedDocument.h"
#include "calverin/kit/Pipeline/ReviewedDocument.h"
#include "calverin/kit/Writers/MinimalPDFWriter.h"
#include "calverin/pdfsyntax/Limits.h"
#include "calverin/platform/Crypto.h"
#include "calverin/platform/Uuid.h"

using namespace calverin;
using namespace calverin::kit;
using calverin::platform::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

// The status is what pclose returns, a wait status rather than a plain exit code, so compare it
// with 0 only. It stays -1 when the pipe could not be opened.
struct Command {
  int status;
  std::string text;
};

// Standard error is folded into the text, so a failing tool's message shows up in the assertion
// output.
Command run(const std::string& command) {
  Command out{-1, {}};
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.text.append(buffer, n);
  // Closed only after the read loop has reached the end of the output, so the command is never cut
  // off while still writing.
  out.status = ::pclose(pipe);
  return out;
}

// Nothing inside the path is escaped, so it must not contain a single quote itself.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A file that cannot be opened yields an empty vector rather than an error. In the producer that
// shows up as a digest mismatch.
std::vector<std::uint8_t> readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The values on the pages: every document names the shared contact, each its own person.
const std::vector<std::string> kValues{"shared.contact@example.com", "alpha.person@example.org",
                                       "bravo.person@example.org",   "charlie.person@example.org",
                                       "delta.person@example.org",   "echo.person@example.org"};

// The input PDFs are generated once for the suite and shared by its tests, so a test that needs to
// change one works on a copy.
class BatchEndToEnd : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    inputs_ = new TempFolder;
    // The values arrive as arguments after the folder. Each page gets values[0] and values[i + 1],
    // so case-1 holds the shared address and alpha's, and case-5 the shared one and echo's.
    const std::string script = R"(import fitz, sys
values = sys.argv[2:]
for i in range(5):
    doc = fitz.open()
    page = doc.new_page(width=595, height=842)
    page.insert_text((72, 120), "Case file %d" % (i + 1), fontsize=16)
    page.insert_text((72, 180), "Write for the hearing to:", fontsize=14)
    page.insert_text((72, 240), values[0], fontsize=14)
    page.insert_text((72, 300), "The applicant is reachable at:", fontsize=14)
    page.insert_text((72, 360), values[i + 1], fontsize=14)
    doc.save("%s/case-%d.pdf" % (sys.argv[1], i + 1))
)";
    // The stream is a temporary, closed at the end of this statement, so the script is fully on
    // disk before Python starts.
    std::ofstream(inputs_->path() / "make.py") << script;
    std::string command = "/usr/bin/python3 " + quoted(inputs_->path() / "make.py") + " " + quoted(inputs_->path());
    // Passed to the shell unquoted, so the values must stay free of spaces and shell characters.
    for (const auto& v : kValues) command += " " + v;
    const auto made = run(command);
    ASSERT_EQ(made.status, 0) << made.text;
  }
  static void TearDownTestSuite() {
    delete inputs_;
    inputs_ = nullptr;
  }

  // Session, pipeline and producer in a test all take the same profile, so that what was read and
  // what is produced follow the same settings.
  static RedactionProfile profile() {
    RedactionProfile p = RedactionProfile::standard();
    p.enabledTiers = {detect::DetectionTier::deterministic};
    p.dpi = 150;  // small rasters keep recognition quick; the text is large enough to read
    return p;
  }

  // Numbered from 1, like the names the script saves.
  static fs::path input(int n) { return inputs_->path() / ("case-" + std::to_string(n) + ".pdf"); }

  static TempFolder* inputs_;
};

TempFolder* BatchEndToEnd::inputs_ = nullptr;

// The batch's producer as the batch model makes it: the file is read again and refused when its
// bytes are not the ones reviewed, then produced from the session's decisions. `faulty` names a
// document whose writer puts the unredacted page back, which the read-back check must catch.
BatchExport::Producer producer(BatchSession& session, const DocumentPipeline& pipeline, const RedactionProfile& profile,
                               const std::string& faulty) {
  // The session and pipeline are held by reference and must outlive the returned producer; the
  // profile and the faulty name are copied.
  return [&session, &pipeline, profile, faulty](const BatchDocument& document, std::int64_t,
                                                std::stop_token stop) -> std::vector<BatchExport::Item> {
    // The file is read once, and the bytes that are hashed are the very ones loaded below. Reading
    // it again after the check would let a change slip in between.
    auto bytes = readBytes(document.url);
    const auto stored = session.hash(document.id);
    // A document with no stored hash is refused as well. The message becomes the text of that
    // document's failed outcome.
    if (!stored || platform::hexEncode(platform::crypto::sha256(bytes)) != *stored)
      throw std::runtime_error("The file changed since it was read.");
    const auto& limits = pdf::Limits::standard();
    const LoadedDocument loaded =
        LoadedDocument::load(std::move(bytes), document.name, LoadedDocument::declaredType("pdf"), profile.rasteriser(),
                             std::nullopt, static_cast<std::int64_t>(limits.workingCopyPages));
    // Uses the analyses the session already holds instead of analysing again, so the session must
    // have read the document and its decisions must be made before the export.
    const auto reviewed =
        ReviewedDocument::fromAnalyses(loaded.pageCount, *session.analyses(document.id),
                                       session.approvals(document.id, std::nullopt, UndecidedPolicy::handle));
    // A copy for each document, so a fault set for one does not carry over to the others sharing
    // the pipeline.
    DocumentPipeline own = pipeline;
#ifdef CALVERIN_PIPELINE_WRITER_FAULT
    if (document.name == faulty) {
      const auto original = loaded.image(0);
      // Captures the page by value because the function runs later, inside produceReviewed, after
      // this block has ended. It ignores the bytes the writer made and returns the original page
      // instead.
      own.writerFault = [original](DocumentPipeline::Bytes) {
        return MinimalPDFWriter::write({RasterPage{original.first, original.second}}, PDFImageCompression::lossless);
      };
    }
#endif
    ProductionPlan plan;
    plan.documentID = platform::Uuid::random().toString();
    plan.stop = stop;
    // One output is taken per document; at(0) throws if there is none.
    auto outputs = produceReviewed(own, loaded, reviewed, plan);
    return {{std::move(outputs.at(0)),
             profile.outputFileName(document.name, "pdf", std::chrono::system_clock::now(), std::nullopt)}};
  };
}

TEST_F(BatchEndToEnd, ReadDecideExportAndReport) {
  if (kit::testing::rerunWithThreadLimit()) return;
  const RedactionProfile p = profile();
  BatchSession session(platform::Uuid::random().toString(), 4, p);
  for (int n = 1; n <= 5; ++n) session.add({input(n)});
  session.read();

  const auto documents = session.documents();
  ASSERT_EQ(documents.size(), 5u);
  for (const auto& d : documents) {
    ASSERT_EQ(d.state, BatchDocumentState::reviewable()) << d.name << ": " << d.state.payload;
    EXPECT_EQ(d.pageCount, 1);
    // The stored hash is the file's, as sha256sum computes it.
    const auto sum = run("sha256sum " + quoted(d.url));
    // sha256sum prints the file name after the digest, so only the first 64 characters, two for
    // each of the 32 bytes, are compared.
    EXPECT_EQ(sum.text.substr(0, 64), *session.hash(d.id));
  }
  // One value across all five documents.
  const auto index = session.entities();
  std::map<std::string, int> counts;
  // Without this flag the loop would pass silently if the shared address had not been found at
  // all.
  bool sharedSeen = false;
  for (const auto& entity : index.entities) {
    counts[entity.id] = entity.occurrenceCount();
    if (entity.spellings.contains(kValues[0])) {
      sharedSeen = true;
      EXPECT_EQ(entity.documentIDs().size(), 5u);
    }
  }
  EXPECT_TRUE(sharedSeen);
  // Takes the occurrence count of every entity in the index just read. It has to come before the
  // export, because the producer asks the session for its approvals.
  session.decideRemaining(true, counts);

  const auto analyser = p.makeAnalyser();
  const DocumentPipeline pipeline = p.makePipeline(analyser, false, std::nullopt, false, std::nullopt);
  TempFolder exports;
  std::vector<int> progress;
  const auto result = BatchExport::run(documents, exports.path(), producer(session, pipeline, p, "case-5.pdf"),
                                       [&](int done) { progress.push_back(done); });
  // Progress rises by one for each document, including the one that ends up needing attention.
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5}));

  std::vector<fs::path> outputs;
  for (const auto& d : documents) {
    const auto& outcome = result.outcomes.at(d.id);
#ifdef CALVERIN_PIPELINE_WRITER_FAULT
    // With the fault compiled in, the read-back finds the text, and the file goes to a subfolder
    // instead of beside the good outputs. It still joins the list for the checks below.
    if (d.name == "case-5.pdf") {
      ASSERT_EQ(outcome.kind, BatchExport::Outcome::Kind::needsAttention) << outcome.text;
      ASSERT_EQ(outcome.urls().size(), 1u);
      EXPECT_EQ(outcome.urls()[0], exports.path() / "needs-attention" / "case-5.pdf");
      EXPECT_EQ(outcome.text, "readable text remains in a redacted region on page 1");
      outputs.push_back(outcome.urls()[0]);
      continue;
    }
#endif
    ASSERT_EQ(outcome.kind, BatchExport::Outcome::Kind::written) << d.name << ": " << outcome.text;
    ASSERT_EQ(outcome.urls().size(), 1u);
    EXPECT_EQ(outcome.urls()[0].parent_path(), exports.path());
    outputs.push_back(outcome.urls()[0]);
  }
  for (const auto& file : outputs) {
    // qpdf also exits with a nonzero status for mere warnings, so this asks for a file without
    // either errors or warnings.
    const auto check = run("qpdf --check " + quoted(file));
    EXPECT_EQ(check.status, 0) << file << "\n" << check.text;
    const auto text = run("pdftotext " + quoted(file) + " -");
    EXPECT_EQ(text.status, 0) << text.text;
    // This looks at extractable text only. The faulty page is written back as a raster, so its
    // address is visible to recognition but not to pdftotext.
    for (const auto& value : kValues) EXPECT_EQ(text.text.find(value), std::string::npos) << file << ": " << value;
  }
  // The document that needs attention is counted too, so the report covers all five.
  EXPECT_EQ(result.documents.size(), 5u);

  // The batch report: schema by its rules, signed over the canonical bytes.
  BatchExport::ReportInputs inputs;
  inputs.generatedAt = std::chrono::system_clock::now();
  inputs.tool = ToolRecord{"Calverin", "1.0", "1", "1"};
  inputs.profile = p;
  const auto key = platform::crypto::ed25519Generate();
  const auto report =
      result.makeReport(inputs).signedWith(platform::ByteView(key.privateKey.data(), key.privateKey.size()));
  EXPECT_EQ(report.review, ReviewRecord::interactive(result.documents));
  std::ofstream(exports.path() / "report.json") << report.canonicalJSON();
  // Newer features are tested first, so one 3.2 marker decides the version even if 3.1 fields are
  // present too. The signature is removed before the report is serialised again with sorted keys,
  // no spaces and unescaped UTF-8, which must reproduce the signed bytes exactly. A failed
  // assertion or verification raises, so the script exits with a nonzero status.
  const std::string script = R"(import json, sys, base64
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey
report = json.load(open(sys.argv[1], encoding="utf-8"))
def newer(unit):
    if "placeholdersWritten" in unit.get("searchableText", {}): return True
    if "undecidedLeftVisible" in unit["detection"]: return True
    return any("handling" in r for r in unit["detection"]["approvedRegions"])
units = [u for d in report["documents"] for u in d["units"]]
if any(newer(u) for u in units): expected = "3.2"
elif "disclosure" in report or "job" in report or any("archival" in d["outputContainer"] for d in report["documents"]): expected = "3.1"
else: expected = "3.0"
assert report["schemaVersion"] == expected, (report["schemaVersion"], expected)
assert report["review"]["pageCount"] == len(units) == 5
signature = report.pop("signature")
assert signature["algorithm"] == "ed25519"
message = json.dumps(report, sort_keys=True, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
Ed25519PublicKey.from_public_bytes(base64.b64decode(signature["publicKey"])).verify(base64.b64decode(signature["signature"]), message)
)";
  std::ofstream(exports.path() / "check.py") << script;
  const auto checked =
      run("/usr/bin/python3 " + quoted(exports.path() / "check.py") + " " + quoted(exports.path() / "report.json"));
  EXPECT_EQ(checked.status, 0) << checked.text;

  // A stop during the third document leaves nothing newer than the mark behind.
  std::map<std::string, BatchExport::Item> made;
  // Packs the finished outputs as ready-made items, so the stopped run needs no new recognition.
  // Records are paired by index, which relies on the result keeping the order of the documents.
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const auto& file = result.outcomes.at(documents[i].id).urls().at(0);
    DocumentPipeline::Output again;
    again.data = readBytes(file);
    again.record = result.documents[i];
    made[documents[i].id] = BatchExport::Item{again, file.filename().string()};
  }
  TempFolder stopped;
  ASSERT_EQ(run("touch " + quoted(stopped / "mark")).status, 0);
  ::utimbuf past{1'000'000'000, 1'000'000'000};
  // Back-dates the mark so that whatever the run writes is clearly newer. With a fresh mark, a
  // file written within the same clock tick could go unnoticed.
  ASSERT_EQ(::utime((stopped / "mark").c_str(), &past), 0);
  std::vector<BatchDocument> order{documents[4], documents[0], documents[1], documents[2]};
  std::stop_source stop;
  int produced = 0;
  try {
    BatchExport::run(
        order, stopped.path(),
        [&](const BatchDocument& d, std::int64_t, std::stop_token) {
          // The third call requests the stop but still returns its item, so the run has to notice
          // the stop with two documents behind it and a third in hand.
          if (++produced == 3) stop.request_stop();
          return std::vector<BatchExport::Item>{made.at(d.id)};
        },
        nullptr, stop.get_token());
    // Returning normally is a failure here; the stop has to surface as the Stopped exception.
    ADD_FAILURE() << "the stopped run returned";
  } catch (const BatchExport::Stopped& error) {
    EXPECT_TRUE(error.nothingKept());
  }
  // The mark is not newer than itself, and -mindepth 1 leaves out the folder, so only leftovers
  // from the run would be listed.
  const auto left = run("find " + quoted(stopped.path()) + " -mindepth 1 -newer " + quoted(stopped / "mark"));
  EXPECT_EQ(left.status, 0);
  EXPECT_EQ(left.text, "");
}

TEST_F(BatchEndToEnd, FileChangedSinceItWasReadIsNotExported) {
  if (kit::testing::rerunWithThreadLimit()) return;
  const RedactionProfile p = profile();
  TempFolder copies;
  fs::copy_file(input(1), copies / "case-1.pdf");
  BatchSession session("B", 1, p);
  session.add({copies / "case-1.pdf"});
  session.read();
  const auto documents = session.documents();
  ASSERT_EQ(documents[0].state, BatchDocumentState::reviewable()) << documents[0].state.payload;
  // Replaces the file after it was read, with another valid PDF under the same name. Only the
  // digest can tell them apart, since loading it would succeed.
  fs::copy_file(input(2), copies / "case-1.pdf", fs::copy_options::overwrite_existing);
  const auto analyser = p.makeAnalyser();
  const DocumentPipeline pipeline = p.makePipeline(analyser, false, std::nullopt, false, std::nullopt);
  TempFolder exports;
  const auto result = BatchExport::run(documents, exports.path(), producer(session, pipeline, p, ""), nullptr);
  // The refusal is recorded as this document's outcome and does not escape from the run. No
  // decisions were needed, because the producer throws before it asks for approvals.
  EXPECT_EQ(result.outcomes.at(documents[0].id), BatchExport::Outcome::failed("The file changed since it was read."));
  EXPECT_TRUE(fs::is_empty(exports.path()));
}
}  // namespace
