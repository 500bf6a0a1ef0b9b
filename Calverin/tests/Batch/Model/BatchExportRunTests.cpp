// A batch of generated PDFs read by the real session, decided and exported through the batch
// model: outputs checked with qpdf and pdftotext, the signed report with Python's Ed25519, the
// key file on disk, a file changed after reading refused, and a stopped export that leaves
// nothing newer than a mark (or says what it could not delete).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include <calverin/platform/SecretStore.h>

#include "../../Common/Model/TestSupport.h"
#include "../../Review/Model/Finish/ExportTestSupport.h"
#include "Batch/Model/BatchModel.h"
#include "UnnamedFiles.h"

namespace calverin::app {
namespace {

namespace fs = std::filesystem;
using Phase = BatchModel::Phase;
using testing::quoted;
using testing::run;

const std::vector<std::string> kNames{"Anna Schmidt", "Bernd Keller", "Clara Vogel", "Dieter Braun", "Eva Lang"};
const std::vector<std::string> kEmails{"anna.schmidt@example.org", "bernd.keller@example.org",
                                       "clara.vogel@example.org", "dieter.braun@example.org", "eva.lang@example.org"};
const std::string kIban = "DE89 3704 0044 0532 0130 00";

struct Exporting {
  testing::TempFolder dir;
  ManualScheduler clock;
  std::shared_ptr<testing::FakeServices> services = std::make_shared<testing::FakeServices>();
  std::unique_ptr<BatchModel> model;
  fs::path in, out;
  std::vector<fs::path> inputs;

  // `makePipeline`: the export's pipeline, when not the profile's own.
  explicit Exporting(
      int documents, bool pseudonymise,
      std::function<kit::DocumentPipeline(const kit::RedactionProfile&, const FinishPlan&)> makePipeline = {}) {
    in = dir.path / "In";
    out = dir.path / "Out";
    fs::create_directories(in);
    fs::create_directories(out);
    services->ledger =
        kit::SealedStore::Environment{std::make_shared<platform::InMemorySecretStore>(), dir.path / "support"};
    services->keys = dir.path / "keys";
    for (int i = 0; i < documents; ++i) {
      const auto bytes = testing::makePdf({{"Case file " + std::to_string(i + 1), "Applicant: " + kNames[i],
                                            "Write to " + kEmails[i], "Pay to IBAN " + kIban}});
      const fs::path file = in / ("case-" + std::to_string(i + 1) + ".pdf");
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      inputs.push_back(file);
    }
    BatchModel::Environment env;
    env.scheduler = &clock;
    env.services = services;
    env.keyFileName = [] { return std::string("Batch 13-12-26 10.00"); };
    env.makePipeline = std::move(makePipeline);
    model = std::make_unique<BatchModel>(env);
    kit::RedactionProfile p = kit::RedactionProfile::standard();
    p.id = "batch-test";
    p.enabledTiers = {detect::DetectionTier::deterministic};
    p.dpi = 150;
    p.pseudonymise = pseudonymise;
    model->selectProfile(p);
  }

  void read() {
    bool done = false;
    model->add(inputs, [&] { done = true; });
    ASSERT_TRUE(clock.runUntil([&] { return done; }, std::chrono::seconds(300)));
    ASSERT_EQ(model->phase(), Phase::reviewing());
    for (const auto& d : model->documents())
      ASSERT_EQ(d.state, kit::BatchDocumentState::reviewable()) << d.state.payload;
    done = false;
    model->decideAllRemaining(true, [&] { done = true; });
    ASSERT_TRUE(clock.runUntil([&] { return done; }));
    ASSERT_EQ(model->undecidedCount(), 0);
  }

  FinishPlan plan(const std::string& passphrase) const {
    FinishPlan p;
    p.folder = out;
    p.passphrase = platform::SecureBytes::fromString(passphrase);
    p.job = kit::EvidenceJob::wooDecision;
    return p;
  }

  // `whenDone` runs once the export phase shows `atDone` documents finished.
  void exportAll(const std::string& passphrase, std::function<void()> whenDone = {}, int atDone = 1) {
    bool done = false;
    if (whenDone) {
      QObject::connect(model.get(), &BatchModel::phaseChanged, model.get(), [this, whenDone, atDone] {
        if (model->phase().is(Phase::Kind::exporting) && model->phase().done == atDone) whenDone();
      });
    }
    model->exportPlan(plan(passphrase), [&] { done = true; });
    ASSERT_TRUE(clock.runUntil([&] { return done; }, std::chrono::seconds(600)));
    EXPECT_EQ(model->phase(), Phase::reviewing());
    EXPECT_FALSE(model->hasKeyPassphrase());
  }
};

TEST(BatchExportRun, FiveDocumentsAreWrittenReportedAndSignedAndAChangedOneIsRefused) {
  Exporting e(5, true);
  e.read();
  // One input changes by a byte after it was read.
  { std::ofstream(e.inputs[2], std::ios::binary | std::ios::app) << " "; }
  e.exportAll("correct horse battery");
  ASSERT_EQ(e.model->outcomes().size(), 5u) << e.model->exportProblem().value_or("").toStdString();
  EXPECT_EQ(e.model->writtenCount(), 4);
  EXPECT_EQ(e.model->failedCount(), 1);
  const auto& docs = e.model->documents();
  const auto& refused = e.model->outcomes().at(docs[2].id);
  EXPECT_EQ(refused.kind, kit::BatchExport::Outcome::Kind::failed);
  EXPECT_EQ(refused.text, ChangedSinceRead().what());
  EXPECT_EQ(e.model->exportProblem(), std::nullopt);

  const fs::path exports = e.out / "Calverin Exports";
  EXPECT_EQ(e.model->exportsFolder(), std::optional<fs::path>(exports));
  for (std::size_t i = 0; i < docs.size(); ++i) {
    if (i == 2) continue;
    const auto& outcome = e.model->outcomes().at(docs[i].id);
    ASSERT_EQ(outcome.kind, kit::BatchExport::Outcome::Kind::written) << outcome.text;
    ASSERT_EQ(outcome.files.size(), 1u);
    EXPECT_EQ(outcome.files[0].parent_path(), exports);
    const auto check = run("qpdf --check " + quoted(outcome.files[0]));
    EXPECT_EQ(check.status, 0) << check.output;
    const auto text = run("pdftotext " + quoted(outcome.files[0]) + " -");
    ASSERT_EQ(text.status, 0) << text.output;
    for (const auto& v : kEmails) EXPECT_EQ(text.output.find(v), std::string::npos) << v;
    EXPECT_EQ(text.output.find("3704 0044"), std::string::npos);
  }
  // The written files and each input's output, as the evidence reads them.
  const auto written = e.model->writtenFiles();
  ASSERT_TRUE(written);
  EXPECT_EQ(written->size(), 4u);
  EXPECT_EQ(e.model->writtenOutput(0).size(), 1u);
  EXPECT_TRUE(e.model->writtenOutput(2).empty());
  EXPECT_TRUE(e.model->writtenOutput(-1).empty());
  EXPECT_TRUE(e.model->writtenOutput(5).empty());
  EXPECT_FALSE(e.model->changedSinceExport());

  // The key file exists where the model says and the report names its digest.
  ASSERT_TRUE(e.model->keyWritten());
  EXPECT_TRUE(fs::exists(*e.model->keyWritten()));
  ASSERT_TRUE(e.model->lastReport());
  const auto& report = *e.model->lastReport();
  EXPECT_EQ(report.job, std::optional<std::string>("woo-decision"));
  EXPECT_EQ(report.pseudonymKeyWritten, std::optional<bool>(true));
  std::ofstream(e.dir.path / "report.json") << report.canonicalJSON();
  std::ofstream(e.dir.path / "check.py") << R"(import json, sys, base64
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey
report = json.load(open(sys.argv[1], encoding="utf-8"))
assert len(report["documents"]) == 4, len(report["documents"])
signature = report.pop("signature")
assert signature["algorithm"] == "ed25519"
message = json.dumps(report, sort_keys=True, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
Ed25519PublicKey.from_public_bytes(base64.b64decode(signature["publicKey"])).verify(base64.b64decode(signature["signature"]), message)
)";
  const auto checked =
      run("/usr/bin/python3 " + quoted(e.dir.path / "check.py") + " " + quoted(e.dir.path / "report.json"));
  EXPECT_EQ(checked.status, 0) << checked.output;
}

TEST(BatchExportRun, APassphraseOfElevenCharactersIsSaidAndTwelveWritesTheKey) {
  Exporting e(1, true);
  e.read();
  e.exportAll("abcdefghijk");
  EXPECT_EQ(e.model->writtenCount(), 1);
  EXPECT_EQ(e.model->keyWritten(), std::nullopt);
  ASSERT_TRUE(e.model->exportProblem());
  EXPECT_TRUE(e.model->exportProblem()->contains("12 characters")) << e.model->exportProblem()->toStdString();
  ASSERT_TRUE(e.model->lastReport());
  EXPECT_EQ(e.model->lastReport()->pseudonymKeyWritten, std::optional<bool>(false));

  e.exportAll("abcdefghijkl");
  EXPECT_EQ(e.model->exportProblem(), std::nullopt);
  ASSERT_TRUE(e.model->keyWritten());
  EXPECT_TRUE(fs::exists(*e.model->keyWritten()));
  EXPECT_TRUE(e.model->keyFile().has_value());

  // An empty passphrase stays "no key" and says nothing.
  e.exportAll("");
  EXPECT_EQ(e.model->exportProblem(), std::nullopt);
  EXPECT_EQ(e.model->keyWritten(), std::nullopt);
}

#ifdef CALVERIN_PIPELINE_WRITER_FAULT
// A written PDF waits in the exports folder it goes to while it is checked, so that it is moved into
// place on one file system and a full system temporary folder fails no export.
TEST(BatchExportRun, AWrittenPdfWaitsInTheExportsFolder) {
  const auto waitedIn = std::make_shared<std::vector<fs::path>>();
  Exporting e(1, false, [waitedIn](const kit::RedactionProfile& profile, const FinishPlan& plan) {
    auto pipeline = profile.makePipeline(profile.makeAnalyser(), plan.searchable, plan.compression,
                                         plan.keepAllowedDigits, plan.accessibleTitle);
    // Called with the written bytes as they are about to be checked.
    pipeline.writerFault = [waitedIn](kit::DocumentPipeline::Bytes bytes) {
      const auto folders = platform::testing::foldersOfUnnamedFiles();
      waitedIn->insert(waitedIn->end(), folders.begin(), folders.end());
      return bytes;
    };
    return pipeline;
  });
  e.read();
  e.exportAll("correct horse battery");
  EXPECT_EQ(e.model->writtenCount(), 1) << e.model->exportProblem().value_or("").toStdString();
  const fs::path exports = e.out / "Calverin Exports";
  EXPECT_NE(std::find(waitedIn->begin(), waitedIn->end(), exports), waitedIn->end());
}
#endif

TEST(BatchExportRun, AnExportIntoTheInputsFolderIsRefusedBeforeAnythingIsWritten) {
  Exporting e(1, false);
  // The input lies in the very folder the export would write into.
  const fs::path inside = e.out / "Calverin Exports";
  fs::create_directories(inside);
  fs::rename(e.inputs[0], inside / "case-1.pdf");
  e.inputs = {inside / "case-1.pdf"};
  e.read();
  bool done = false;
  e.model->exportPlan(e.plan("abcdefghijkl"), [&] { done = true; });
  ASSERT_TRUE(e.clock.runUntil([&] { return done; }));
  ASSERT_TRUE(e.model->exportProblem());
  EXPECT_TRUE(e.model->exportProblem()->contains("original is in")) << e.model->exportProblem()->toStdString();
  EXPECT_TRUE(e.model->outcomes().empty());
  EXPECT_EQ(e.model->phase(), Phase::reviewing());
  EXPECT_FALSE(e.model->hasKeyPassphrase());
  EXPECT_EQ(std::distance(fs::directory_iterator(inside), fs::directory_iterator()), 1);
}

TEST(BatchExportRun, AStopMidExportKeepsNothing) {
  Exporting e(3, false);
  e.read();
  const fs::path mark = e.dir.path / "mark";
  std::ofstream(mark) << "";
  ::utimbuf past{1'000'000'000, 1'000'000'000};
  ASSERT_EQ(::utime(mark.c_str(), &past), 0);
  // Stopped as the export starts: documents are produced several at once and written together,
  // so a stop after the first written one could come too late to find the run.
  e.exportAll(
      "", [&] { e.model->stop(); }, 0);
  EXPECT_TRUE(e.model->outcomes().empty());
  EXPECT_EQ(e.model->exportsFolder(), std::nullopt);
  EXPECT_EQ(e.model->writtenFiles(), std::nullopt);
  EXPECT_EQ(e.model->lastReport(), std::nullopt);
  EXPECT_FALSE(e.model->isStopping());
  ASSERT_EQ(e.model->messages().size(), 1u);
  EXPECT_EQ(e.model->messages().front().text, "The export was stopped. Nothing of it was kept.");
  const auto left = run("find " + quoted(e.out) + " -type f -newer " + quoted(mark));
  EXPECT_EQ(left.status, 0);
  EXPECT_EQ(left.output, "");
  // Nor the folder the export made for itself.
  EXPECT_FALSE(fs::exists(e.out / "Calverin Exports"));
  const auto anything = run("find " + quoted(e.out) + " -mindepth 1 -newer " + quoted(mark));
  EXPECT_EQ(anything.output, "");
}

TEST(BatchExportRun, AStopThatCannotDeleteNamesWhatIsLeft) {
  Exporting e(2, false);
  // A folder that refuses deletion: the notice names what was left.
  const fs::path exports = e.out / "Calverin Exports";
  fs::create_directories(exports);
  ::chmod(exports.c_str(), 0555);
  const bool privileged = ::access(exports.c_str(), W_OK) == 0;
  ::chmod(exports.c_str(), 0755);
  if (privileged) GTEST_SKIP() << "a read-only folder does not stop this user from deleting";
  e.read();
  e.exportAll("", [&] {
    ::chmod(exports.c_str(), 0555);
    e.model->stop();
  });
  ::chmod(exports.c_str(), 0755);
  ASSERT_FALSE(e.model->messages().empty());
  const auto& notice = e.model->messages().back();
  EXPECT_TRUE(notice.isProblem);
  EXPECT_TRUE(notice.text.contains("could not be deleted")) << notice.text.toStdString();
  EXPECT_TRUE(notice.text.contains("case-1")) << notice.text.toStdString();
}

// A value on a line running up the page is looked for in that direction too: upright it reads as
// nothing, so a box that missed it would otherwise pass the check.
TEST(BatchExportRun, AValueOnATurnedLineIsCheckedAlongIt) {
  Exporting e(0, false);
  const std::string email = "ann.turner@example.org";
  const auto bytes =
      testing::makePdfFromContent({"BT /F1 12 Tf 72 720 Td (Case file) Tj ET\n"
                                   "BT /F1 14 Tf 0 1 -1 0 420 240 Tm (Write to " +
                                   email + ") Tj ET"});
  e.inputs.push_back(e.in / "turned.pdf");
  std::ofstream(e.inputs.back(), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  e.read();
  const auto& document = e.model->documents().front();

  BatchModel::ProducerInputs in;
  in.profile = e.model->chosenProfile();
  in.session = e.model->session();
  in.pipeline = std::make_shared<kit::DocumentPipeline>(
      in.profile.makePipeline(in.profile.makeAnalyser(), std::nullopt, std::nullopt, false, std::nullopt));
  const auto boxed = in.session->entities();
  // The index's box lands in the empty left margin at the line's height, away from the value.
  const auto misplaced = [&](std::optional<kit::DecisionOrigin> origin) {
    auto index = boxed;
    bool moved = false;
    for (auto& entity : index.entities) {
      if (entity.category != detect::PIICategory::emailAddress) continue;
      for (auto& occurrence : entity.occurrences) occurrence.bounds.x = 0.02;
      if (origin) entity.origin = origin;
      moved = true;
    }
    EXPECT_TRUE(moved) << "the value on the turned line is found";
    return index;
  };

  // Whether every page of the export passed both checks; `written` receives its bytes.
  const auto passed = [&](const kit::EntityIndex& index, std::vector<std::uint8_t>* written = nullptr) {
    in.index = index;
    const auto items = BatchModel::produce(in, document, 0, {});
    bool all = !items.empty();
    for (const auto& item : items) {
      for (const auto& unit : item.output.record.units)
        all = all && unit.verification.outcome.isPassed() && unit.verificationAfterWrite.outcome.isPassed();
      if (written) written->assign(item.output.data.begin(), item.output.data.end());
    }
    return all;
  };
  EXPECT_TRUE(passed(boxed));

  // A value decided for every occurrence is boxed where the page reads it, whatever box the index
  // holds: the output passes and nothing in it reads the value.
  std::vector<std::uint8_t> spread;
  EXPECT_TRUE(passed(misplaced(std::nullopt), &spread));
  const fs::path written = e.dir.path / "spread.pdf";
  std::ofstream(written, std::ios::binary)
      .write(reinterpret_cast<const char*>(spread.data()), static_cast<std::streamsize>(spread.size()));
  const auto text = run("pdftotext " + quoted(written) + " -");
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.output.find("turner"), std::string::npos) << text.output;

  // Decided in its one box alone, the value is not spread: read along the turned line, it stands
  // outside every box and fails the page.
  EXPECT_FALSE(passed(misplaced(kit::DecisionOrigin::reviewer)))
      << "a readable value on a turned line is never verified";
}

}  // namespace
}  // namespace calverin::app
