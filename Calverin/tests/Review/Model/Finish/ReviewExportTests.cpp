// The export of one reviewed document: what it would leave visible, the boxes it fills, and the
// run itself over a faked production (the real model, folders, key store, ledger and evidence
// writers), with the written files checked by sha256sum, openssl, qpdf and jq.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QTemporaryDir>

#include <calverin/kit/Evidence/AuditSidecar.h>
#include <calverin/kit/Writers/BatesLedger.h>
#include <calverin/platform/Executor.h>

#include "../../../Common/Model/TestSupport.h"
#include "ExportTestSupport.h"
#include "UnnamedFiles.h"
#include "Review/Model/Window/WindowContent.h"

namespace calverin::app {
namespace {

namespace fs = std::filesystem;
using testing::quoted;
using testing::run;

std::string sha256Text(platform::ByteView data) {
  return "sha256:" + platform::hexEncode(platform::crypto::sha256(data));
}

// Produces what the request asks for without rendering: one PDF per volume with a page per unit,
// records made from the units' approvals, every check passed unless told otherwise.
class FakeProduction : public testing::FakeServices {
public:
  std::vector<kit::DocumentPipeline::Output> produce(ProductionRequest request, const Progress& progress,
                                                     std::stop_token stop) override {
    lastRequest = request.reviewed.units.size();
    lastUndecidedLeftVisible.clear();
    for (const auto& u : request.reviewed.units) lastUndecidedLeftVisible.push_back(u.undecidedLeftVisible);
    lastApprovals.clear();
    for (const auto& u : request.reviewed.units) lastApprovals.push_back(u.approvals);
    lastDirections.clear();
    for (const auto& u : request.reviewed.units) lastDirections.emplace_back(u.textTurns, u.textAngles);
    if (realProduction) {
      auto outputs = FakeServices::produce(std::move(request), progress, stop);
      waitedIn = platform::testing::foldersOfUnnamedFiles();
      return outputs;
    }
    if (waitForStop) {
      started = true;
      while (!stop.stop_requested()) std::this_thread::yield();
      throw platform::CancellationError();
    }
    std::vector<kit::DocumentPipeline::Output> outputs;
    const std::size_t per = (request.reviewed.units.size() + volumes - 1) / volumes;
    for (std::size_t v = 0; v < volumes; ++v) {
      kit::DocumentPipeline::Output o;
      std::vector<std::vector<std::string>> pages;
      o.record.documentID = request.documentID;
      o.record.outputContainer.format = "pdf";
      for (std::size_t i = v * per; i < std::min(request.reviewed.units.size(), (v + 1) * per); ++i) {
        const auto& u = request.reviewed.units[i];
        kit::UnitRecord r;
        r.unit.kind = kit::UnitKind::pdfPage;
        r.unit.pageIndex = u.index;
        for (const auto& a : u.approvals) r.detection.approvedRegions.push_back(kit::ApprovedRegionRecord::from(a));
        r.detection.approvedCount = static_cast<std::int64_t>(u.approvals.size());
        r.verification.checkedRegionCount = r.detection.approvedCount;
        r.verificationAfterWrite.checkedRegionCount = r.detection.approvedCount;
        if (failCheck && i == 0) r.verificationAfterWrite.outcome = kit::VerificationOutcome::failed({});
        r.viewedByReviewer = request.reviewed.viewed.contains(u.index);
        o.record.units.push_back(r);
        pages.push_back({"page " + std::to_string(u.index + 1)});
        for (const auto& a : u.approvals) {
          if (a.placeholder) o.places.push_back({"", static_cast<int>(u.index), a.bounds, {}});
        }
        if (progress) progress(static_cast<std::int64_t>(i + 1));
      }
      o.data = testing::makePdf(pages);
      o.record.outputSHA256 = sha256Text(o.data);
      o.guarantees = {kit::GuaranteeRecord::irreversibleFill()};
      outputs.push_back(std::move(o));
    }
    return outputs;
  }

  std::size_t volumes = 1;
  // The real production, noting where its written PDFs wait (in `waitedIn`) while they are checked.
  bool realProduction = false;
  std::vector<fs::path> waitedIn;
  bool failCheck = false;
  bool waitForStop = false;
  std::atomic<bool> started{false};
  std::size_t lastRequest = 0;
  std::vector<std::optional<std::int64_t>> lastUndecidedLeftVisible;
  std::vector<std::vector<kit::ApprovedRegion>> lastApprovals;
  // Per unit: the quarter turns and slants its check is asked to read the page in.
  std::vector<std::pair<std::vector<int>, std::vector<double>>> lastDirections;
};

// A real model that opened a real two-page PDF from "In", with its own key store and ledger.
struct Exporting {
  QTemporaryDir dir;
  testing::LoadHarness h{dir.path()};
  std::shared_ptr<FakeProduction> services = std::make_shared<FakeProduction>();
  std::shared_ptr<platform::InMemorySecretStore> secrets = std::make_shared<platform::InMemorySecretStore>();
  fs::path root{dir.path().toStdString()};
  fs::path input;
  fs::path out;

  explicit Exporting(const std::vector<std::uint8_t>& pdf = testing::makePdf({{"Write to ann@example.org today"},
                                                                              {"Nothing here"}})) {
    fs::create_directories(root / "In");
    fs::create_directories(root / "Out");
    const auto url = testing::writeFile(QString::fromStdString((root / "In").string()), "letter.pdf", pdf);
    input = url.toLocalFile().toStdString();
    out = root / "Out";
    services->ledger = kit::SealedStore::Environment{secrets, root / "support"};
    services->keys = root / "keys";
    h.model->setExportServices(services);
    EXPECT_TRUE(h.openAndWait(url));
  }

  FinishPlan plan(fs::path folder) const {
    FinishPlan p;
    p.folder = std::move(folder);
    return p;
  }

  // Starts the export and runs posted work until it has ended.
  void exportAndWait(FinishPlan p) {
    h.model->exportPlan(std::move(p));
    EXPECT_TRUE(h.clock.runUntil([this] { return !h.model->isExporting(); }));
    h.clock.runPosted();
  }

  // Starts the export, stops it once production has begun and runs posted work until it has ended.
  void exportThenStop(FinishPlan p) {
    services->waitForStop = true;
    h.model->exportPlan(std::move(p));
    while (!services->started) std::this_thread::yield();
    h.model->cancelExport();
    ASSERT_TRUE(h.clock.runUntil([this] { return !h.model->isExporting(); }));
  }

  fs::path exports() const { return out / "Calverin Exports"; }
};

TEST(ReviewExport, WritesOutputsAndRecordsThatTheRealToolsAccept) {
  Exporting e;
  ASSERT_FALSE(e.h.model->units().empty());
  e.h.model->setHandling(kit::HandlingState(kit::HandlingMode::pseudonymise));
  FinishPlan plan = e.plan(e.out);
  plan.items = {PackageItem::report, PackageItem::redactionIndex, PackageItem::coverSheet};
  plan.stamp =
      kit::ProductionStamp::fromFields("ABC", 7, 4, kit::ProductionStamp::Corner::bottomRight, "-", std::nullopt);
  plan.passphrase = platform::SecureBytes::fromString("twelve chars");
  plan.reviewer = "  Ann  ";
  plan.job = kit::EvidenceJob::foiRelease;
  e.exportAndWait(plan);

  const auto& m = *e.h.model;
  ASSERT_FALSE(m.exportProblem()) << m.exportProblem()->toStdString();
  ASSERT_TRUE(m.exportSuccess());
  EXPECT_EQ(m.phase(), Phase::reviewing());
  EXPECT_EQ(e.h.announcer.said.back(), "Exported. Every page passed its check.");
  ASSERT_EQ(m.lastExportURLs().size(), 1u);
  const fs::path output = m.lastExportURLs().front();
  EXPECT_EQ(output.parent_path(), e.exports());

  // Audit record: exactly its keys, the output's digest.
  const fs::path sidecar = kit::AuditSidecar::url(output);
  const auto keys = run("jq -S -c keys " + quoted(sidecar));
  EXPECT_EQ(keys.output,
            "[\"appVersion\",\"generatedAt\",\"outputHash\",\"redactionStyle\",\"regions\",\"version\"]\n");
  const auto same = run("test \"$(jq -r .outputHash " + quoted(sidecar) + ")\" = \"sha256:$(sha256sum " +
                        quoted(output) + " | cut -c1-64)\"");
  EXPECT_EQ(same.status, 0) << same.output;

  // Key, report, Bates record.
  ASSERT_TRUE(m.keyWritten()) << (m.keyProblem() ? m.keyProblem()->toStdString() : "");
  EXPECT_EQ(m.keyWritten()->parent_path(), e.root / "keys");
  EXPECT_FALSE(m.hasKeyPassphrase());
  ASSERT_TRUE(m.lastReport());
  EXPECT_TRUE(m.lastReport()->hasValidSignature());
  EXPECT_EQ(m.lastReport()->pseudonymKeyWritten, true);
  ASSERT_TRUE(m.lastReport()->pseudonymisation);
  EXPECT_TRUE(m.lastReport()->pseudonymisation->keyFileSHA256);
  EXPECT_EQ(m.lastReport()->signOff->reviewer, "Ann");
  EXPECT_EQ(m.lastReport()->job, "foi-release");
  const auto uses = kit::BatesLedger::load(e.services->ledger).uses.at("abc");
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0].first, 7);
  EXPECT_EQ(uses[0].last, 8);

  // Evidence: checksums, every PDF, the report signature over the stored JSON.
  const std::string base = "letter";
  const auto sums = run("cd " + quoted(e.exports()) + " && sha256sum -c --strict " + base + ".sha256");
  EXPECT_EQ(sums.status, 0) << sums.output;
  EXPECT_NE(testing::readFile(e.exports() / (base + ".sha256")).find(sidecar.filename().string()), std::string::npos);
  for (const auto& entry : fs::directory_iterator(e.exports())) {
    if (entry.path().extension() != ".pdf") continue;
    const auto checked = run("qpdf --check " + quoted(entry.path()));
    EXPECT_EQ(checked.status, 0) << entry.path() << checked.output;
  }
}

// Text running up the page or set at a slant reads as nothing upright: the export asks the check
// to read each page the ways its text runs, and a page of straight text upright only.
TEST(ReviewExport, EachPageIsCheckedInTheDirectionsOfItsText) {
  const std::string turned =
      "BT /F1 14 Tf 0 1 -1 0 520 120 Tm (Account NL91 ABNA 0417 1643 00 for ann@example.org) Tj ET";
  const std::string slanted =
      "BT /F1 14 Tf 0.866 0.5 -0.5 0.866 90 200 Tm (Paid by Daan Mulder on the first of the month) Tj ET";
  Exporting e(testing::makePdfFromContent({"BT /F1 12 Tf 72 720 Td (A letter) Tj ET\n" + turned + "\n" + slanted,
                                           "BT /F1 12 Tf 72 720 Td (Nothing here) Tj ET"}));
  ASSERT_EQ(e.h.model->units().size(), 2u);
  e.exportAndWait(e.plan(e.out));
  ASSERT_EQ(e.services->lastDirections.size(), 2u);
  const auto& [turns, angles] = e.services->lastDirections[0];
  EXPECT_EQ(turns, e.h.model->units()[0]->textTurns());
  EXPECT_EQ(turns.size(), 1u) << "the line running up the page";
  EXPECT_EQ(angles, (std::vector<double>{30}));
  EXPECT_TRUE(e.services->lastDirections[1].first.empty());
  EXPECT_TRUE(e.services->lastDirections[1].second.empty());
}

// The placeholder the Values tab shows for a value is the one the export writes for it, whether
// the export pseudonymises the findings nobody decided or leaves them visible.
TEST(ReviewExport, EachValueIsWrittenWithThePlaceholderTheReviewShowsForIt) {
  for (const auto undecided : {kit::UndecidedPolicy::handle, kit::UndecidedPolicy::leaveVisible}) {
    Exporting e(testing::makePdf({{"Write to ann@example.org", "or to bob@example.org", "or to cid@example.org"}}));
    e.h.model->setHandlingMode(kit::HandlingMode::pseudonymise);
    const auto group = [&](const std::string& label) {
      for (const ValueGroup& g : e.h.model->valueGroups())
        if (g.label == label) return g;
      ADD_FAILURE() << "no value " << label;
      return ValueGroup{};
    };
    // Only the last is decided; the first two wait.
    const ValueGroup cid = group("cid@example.org");
    ASSERT_FALSE(cid.occurrences.empty());
    e.h.model->decide(cid.occurrences.front().detectionID, Decision::approved);
    std::map<std::string, std::string> shown;
    for (const char* value : {"ann@example.org", "bob@example.org", "cid@example.org"}) {
      const ValueGroup g = group(value);
      ASSERT_TRUE(g.placeholder.has_value()) << value;
      for (const auto& o : g.occurrences) shown[o.detectionID.toString()] = *g.placeholder;
    }
    FinishPlan plan = e.plan(e.out);
    plan.undecided = undecided;
    e.exportAndWait(plan);
    ASSERT_TRUE(e.h.model->exportSuccess());
    ASSERT_EQ(e.services->lastApprovals.size(), 1u);
    std::size_t written = 0;
    for (const auto& region : e.services->lastApprovals[0]) {
      if (!region.placeholder) continue;
      ++written;
      ASSERT_TRUE(shown.contains(region.id)) << region.id;
      EXPECT_EQ(*region.placeholder, shown.at(region.id)) << region.id;
    }
    EXPECT_EQ(written, undecided == kit::UndecidedPolicy::handle ? 3u : 1u);
  }
}

TEST(ReviewExport, ShortPassphraseWritesNoKeyAndSaysWhy) {
  struct Case {
    const char* passphrase;
    bool written;
  };
  // Twelve emoji are twelve characters though far more bytes; eleven letters are too few.
  for (const Case c :
       {Case{"elevenchars", false}, Case{"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                                         "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                                         "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
                                         true}}) {
    Exporting e;
    e.h.model->setHandling(kit::HandlingState(kit::HandlingMode::pseudonymise));
    FinishPlan plan = e.plan(e.out);
    plan.passphrase = platform::SecureBytes::fromString(c.passphrase);
    e.exportAndWait(plan);
    const auto& m = *e.h.model;
    ASSERT_TRUE(m.exportSuccess()) << c.passphrase;
    EXPECT_EQ(m.keyWritten().has_value(), c.written) << c.passphrase;
    EXPECT_EQ(m.keyProblem().has_value(), !c.written) << c.passphrase;
    if (!c.written) {
      EXPECT_EQ(*m.keyProblem(), "Use at least 12 characters, or leave both blank to write no key.");
    }
    EXPECT_EQ(m.lastReport()->pseudonymKeyWritten, c.written);
    EXPECT_FALSE(m.hasKeyPassphrase());
  }
}

TEST(ReviewExport, SecondExportIntoTheSameFolderTakesTheNextName) {
  Exporting e;
  e.exportAndWait(e.plan(e.out));
  const auto first = e.h.model->lastExportURLs().front();
  const std::string before = testing::readFile(first);
  e.exportAndWait(e.plan(e.out));
  const auto second = e.h.model->lastExportURLs().front();
  EXPECT_NE(first, second);
  EXPECT_NE(second.filename().string().find(" 2."), std::string::npos) << second;
  EXPECT_EQ(testing::readFile(first), before);
}

// The sheet suggests the folder that holds the original: the copy goes into its "Calverin Exports".
TEST(ReviewExport, TheOriginalsOwnFolderTakesTheExportInItsExportsFolder) {
  Exporting e;
  e.exportAndWait(e.plan(e.input.parent_path()));
  ASSERT_FALSE(e.h.model->exportProblem()) << e.h.model->exportProblem()->toStdString();
  ASSERT_TRUE(e.h.model->exportSuccess());
  ASSERT_EQ(e.h.model->lastExportURLs().size(), 1u);
  EXPECT_EQ(e.h.model->lastExportURLs().front().parent_path(), e.input.parent_path() / "Calverin Exports");
  EXPECT_EQ(e.h.model->exportFolder(), std::optional<fs::path>(e.input.parent_path()));
}

// A written PDF waits on the file system of the folder it goes to, never in the system's temporary
// folder (which may be small, or another file system): in the chosen folder while its exports
// folder is not made yet, then in the exports folder itself.
TEST(ReviewExport, AWrittenPdfWaitsBesideWhereItGoes) {
  Exporting e;
  e.services->realProduction = true;
  for (const fs::path& waits : {e.out, e.exports()}) {
    SCOPED_TRACE(waits.string());
    e.services->waitedIn.clear();
    e.exportAndWait(e.plan(e.out));
    ASSERT_FALSE(e.h.model->exportProblem()) << e.h.model->exportProblem()->toStdString();
    ASSERT_EQ(e.h.model->lastExportURLs().size(), 1u);
    EXPECT_EQ(e.h.model->lastExportURLs().front().parent_path(), e.exports());
    const auto& seen = e.services->waitedIn;
    EXPECT_NE(std::find(seen.begin(), seen.end(), waits), seen.end());
  }
}

TEST(ReviewExport, RefusedFolderAndStopWriteNothing) {
  {
    // The chosen folder's "Calverin Exports" leads to the original's folder.
    Exporting e;
    fs::create_directories(e.root / "Chosen");
    fs::create_directory_symlink(e.input.parent_path(), e.root / "Chosen" / "Calverin Exports");
    const auto before = std::distance(fs::directory_iterator(e.input.parent_path()), {});
    e.exportAndWait(e.plan(e.root / "Chosen"));
    ASSERT_TRUE(e.h.model->exportProblem());
    EXPECT_TRUE(e.h.model->exportProblem()->startsWith("The output folder can't be the folder an original is in ("))
        << e.h.model->exportProblem()->toStdString();
    EXPECT_FALSE(e.h.model->exportFolder());
    EXPECT_EQ(std::distance(fs::directory_iterator(e.input.parent_path()), {}), before);
  }
  {
    Exporting e;
    e.services->waitForStop = true;
    testing::writeFile(e.root / "mark", "");
    e.h.model->exportPlan(e.plan(e.out));
    EXPECT_TRUE(e.h.model->isExporting());
    while (!e.services->started) std::this_thread::yield();
    e.h.model->cancelExport();
    EXPECT_TRUE(e.h.clock.runUntil([&] { return !e.h.model->isExporting(); }));
    EXPECT_EQ(e.h.model->phase(), Phase::reviewing());
    EXPECT_EQ(e.h.announcer.said.back(), "Export stopped. Nothing was written.");
    EXPECT_FALSE(e.h.model->exportProblem());
    const auto newer = run("find " + quoted(e.out) + " -newer " + quoted(e.root / "mark"));
    EXPECT_EQ(newer.status, 0);
    // The folder itself was made before the mark; nothing inside it is new.
    EXPECT_EQ(newer.output, "") << newer.output;
  }
}

TEST(ReviewExport, FailedCheckWithholdsEverythingUntilKeptAnyway) {
  Exporting e;
  e.services->failCheck = true;
  FinishPlan plan = e.plan(e.out);
  plan.items = {PackageItem::report, PackageItem::coverSheet, PackageItem::redactionIndex,
                PackageItem::redactionLogCSV};
  e.exportAndWait(plan);
  auto& m = *e.h.model;
  ASSERT_TRUE(m.withheld());
  EXPECT_FALSE(m.exportSuccess());
  EXPECT_FALSE(m.lastReport());
  EXPECT_TRUE(m.lastExportURLs().empty());
  EXPECT_FALSE(fs::exists(e.exports()));
  EXPECT_TRUE(e.h.announcer.said.back().startsWith("Not written: "));

  m.keepWithheldOutputs();
  EXPECT_FALSE(m.withheld());
  ASSERT_EQ(m.lastExportURLs().size(), 1u);
  const auto kept = m.lastExportURLs().front();
  EXPECT_EQ(kept.parent_path().filename(), "needs-attention");
  EXPECT_TRUE(fs::exists(kit::AuditSidecar::url(kept)));
  ASSERT_TRUE(m.lastReport());
  ASSERT_TRUE(m.lastReport()->keptAnyway);
  EXPECT_EQ(m.lastReport()->keptAnyway->size(), 1u);
  // The report is kept back from the recipient; the cover sheet, index and log the person ticked
  // are written all the same, and the cover sheet says a document was kept after its check.
  EXPECT_FALSE(m.exportProblem()) << m.exportProblem()->toStdString();
  EXPECT_TRUE(fs::exists(e.exports() / "Not for the recipient" / "letter-report.json"));
  const fs::path cover = e.exports() / "letter-cover-sheet.pdf";
  ASSERT_TRUE(fs::exists(cover));
  EXPECT_EQ(run("qpdf --check " + quoted(cover) + " >/dev/null").status, 0);
  const auto coverText = run("pdftotext " + quoted(cover) + " -");
  EXPECT_NE(coverText.output.find("kept"), std::string::npos) << coverText.output;
  for (const char* name : {"letter-redaction-index.csv", "letter-redaction-index.xlsx", "letter-redaction-log.csv",
                           "letter-redaction-log.xlsx"})
    EXPECT_TRUE(fs::exists(e.exports() / name)) << name;
  const std::string log = testing::readFile(e.exports() / "letter-redaction-log.csv");
  EXPECT_NE(log.find("needs-attention"), std::string::npos) << log;
}

// A project that keeps its values in memory and agrees to every addition, saying how many.
class ProjectsInMemory : public ProjectHost {
public:
  explicit ProjectsInMemory(const fs::path& folder) : projects_(duzadezi::MappingStore::inMemory(folder)) {}
  duzadezi::MappingStore store() const override { return projects_; }
  void saved(const duzadezi::MappingStore&, const std::string&, const duzadezi::Mapping&) override {}
  bool mayAdd(const std::string&, std::size_t count) override {
    asked.push_back(count);
    return true;
  }
  std::vector<std::size_t> asked;

private:
  duzadezi::MappingStore projects_;
};

// The decided address joins the project only with an output that carries its placeholder: an
// export that passed, or one kept after its check failed. A refused or stopped export leaves the
// project as it was, and a kept one whose project meanwhile gave that number to another value
// writes nothing.
TEST(ReviewExport, AProjectGainsTheValuesOfAnOutputOnlyOnceItIsDelivered) {
  enum class Then { nothing, keep, changeAndKeep, stop };
  struct Case {
    const char* name;
    bool failCheck;
    Then then;
    bool joins;
  };
  for (const Case c : {Case{"passed", false, Then::nothing, true}, Case{"refused", true, Then::nothing, false},
                       Case{"refused, then kept", true, Then::keep, true},
                       Case{"refused, the project changed, then kept", true, Then::changeAndKeep, false},
                       Case{"stopped", false, Then::stop, false}}) {
    SCOPED_TRACE(c.name);
    Exporting e;
    auto host = std::make_shared<ProjectsInMemory>(e.root / "Projects");
    e.services->setProjectHost(host);
    duzadezi::Mapping start;
    start.add("EMAIL", {"old@example.org"});
    host->store().save(start, "Case");
    e.h.model->setHandlingMode(kit::HandlingMode::pseudonymise);
    for (const ValueGroup& g : e.h.model->valueGroups()) e.h.model->decideEveryOccurrence(g.id, Decision::approved);
    e.services->failCheck = c.failCheck;
    FinishPlan plan = e.plan(e.out);
    plan.pseudonymProject = "Case";

    if (c.then == Then::stop) {
      ASSERT_NO_FATAL_FAILURE(e.exportThenStop(plan));
    } else {
      e.exportAndWait(plan);
    }
    auto& m = *e.h.model;
    // The person agreed to one new value before anything was produced.
    EXPECT_EQ(host->asked, std::vector<std::size_t>{1});
    ASSERT_EQ(m.withheld().has_value(), c.failCheck);
    if (c.failCheck) {
      EXPECT_EQ(host->store().load("Case"), start) << "a refused export adds nothing";
    }

    duzadezi::Mapping meanwhile = start;
    if (c.then == Then::changeAndKeep) {
      meanwhile.add("EMAIL", {"new@example.org"});
      host->store().save(meanwhile, "Case");
    }
    if (c.then == Then::keep || c.then == Then::changeAndKeep) m.keepWithheldOutputs();

    const auto saved = host->store().load("Case");
    if (c.joins) {
      ASSERT_EQ(m.lastExportURLs().size(), 1u);
      duzadezi::Mapping expected = start;
      EXPECT_EQ(expected.add("EMAIL", {"ann@example.org"}), "(EMAIL-2)");
      EXPECT_EQ(saved, expected);
      const auto shown = std::find_if(m.valueGroups().begin(), m.valueGroups().end(),
                                      [](const ValueGroup& g) { return g.label == "ann@example.org"; });
      ASSERT_NE(shown, m.valueGroups().end());
      EXPECT_EQ(shown->placeholder, std::optional<std::string>("(EMAIL-2)"));
    } else {
      EXPECT_EQ(saved, meanwhile);
      EXPECT_TRUE(m.lastExportURLs().empty());
      EXPECT_FALSE(fs::exists(e.exports() / "needs-attention"));
    }
    if (c.then == Then::changeAndKeep) {
      ASSERT_TRUE(m.exportProblem());
      EXPECT_TRUE(m.exportProblem()->contains(QStringLiteral("changed while the export ran")))
          << m.exportProblem()->toStdString();
    }
  }
}

// A project named in the finish sheet that the store does not hold yet is created by the export
// that delivers an output, with the decided value; a refused or stopped export creates nothing.
TEST(ReviewExport, AProjectNamedForTheFirstTimeIsCreatedOnlyWhenAnOutputIsDelivered) {
  struct Case {
    const char* name;
    bool failCheck;
    bool stop;
    bool creates;
  };
  for (const Case c :
       {Case{"passed", false, false, true}, Case{"refused", true, false, false}, Case{"stopped", false, true, false}}) {
    SCOPED_TRACE(c.name);
    Exporting e;
    auto host = std::make_shared<ProjectsInMemory>(e.root / "Projects");
    e.services->setProjectHost(host);
    e.h.model->setHandlingMode(kit::HandlingMode::pseudonymise);
    for (const ValueGroup& g : e.h.model->valueGroups()) e.h.model->decideEveryOccurrence(g.id, Decision::approved);
    e.services->failCheck = c.failCheck;
    FinishPlan plan = e.plan(e.out);
    plan.pseudonymProject = "Fresh";
    e.h.model->setPlaceholderProject(plan.pseudonymProject);
    if (c.stop) {
      ASSERT_NO_FATAL_FAILURE(e.exportThenStop(plan));
    } else {
      e.exportAndWait(plan);
    }
    EXPECT_FALSE(e.h.model->exportProblem()) << e.h.model->exportProblem()->toStdString();
    EXPECT_EQ(host->asked, std::vector<std::size_t>{1});
    if (!c.creates) {
      EXPECT_TRUE(host->store().projects().empty());
      continue;
    }
    ASSERT_EQ(e.h.model->lastExportURLs().size(), 1u);
    EXPECT_EQ(host->store().projects(), std::vector<std::string>{"Fresh"});
    duzadezi::Mapping expected;
    EXPECT_EQ(expected.add("EMAIL", {"ann@example.org"}), "(EMAIL-1)");
    EXPECT_EQ(host->store().load("Fresh"), expected);
  }
}

TEST(ReviewExport, VolumesGiveOneRecordEachAndOneBatesUse) {
  Exporting e;
  e.services->volumes = 2;
  FinishPlan plan = e.plan(e.out);
  plan.stamp = kit::ProductionStamp::fromFields("V", 1, 3, kit::ProductionStamp::Corner::bottomRight, "", std::nullopt);
  e.exportAndWait(plan);
  const auto& m = *e.h.model;
  ASSERT_EQ(m.lastExportURLs().size(), 2u);
  for (const auto& url : m.lastExportURLs()) {
    EXPECT_NE(url.filename().string().find(" of 2"), std::string::npos) << url;
    EXPECT_TRUE(fs::exists(kit::AuditSidecar::url(url)));
  }
  const auto uses = kit::BatesLedger::load(e.services->ledger).uses.at("v");
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0].last - uses[0].first + 1, 2);
  EXPECT_EQ(m.lastReport()->documents.size(), 2u);
}

// A report signed with a key the keyring could not keep is said in the banner that shows the export.
TEST(ReviewExport, AReportSignedWithAOneTimeKeySaysSoWhereTheExportIsShown) {
  Exporting e;
  e.exportAndWait(e.plan(e.out));
  ASSERT_TRUE(e.h.model->exportSuccess());
  EXPECT_FALSE(e.h.model->exportSuccess()->oneTimeKey);
  const auto said = [](const ExportSuccess& s) {
    return BannerText::exportedMessage(s.pages, s.leftOut, s.oneTimeKey).contains(QStringLiteral("one-time key"));
  };
  EXPECT_FALSE(said(*e.h.model->exportSuccess()));
  e.services->oneTimeKey = true;
  e.exportAndWait(e.plan(e.out));
  ASSERT_TRUE(e.h.model->exportSuccess());
  EXPECT_TRUE(e.h.model->exportSuccess()->oneTimeKey);
  EXPECT_TRUE(said(*e.h.model->exportSuccess()));
}

TEST(ReviewExport, SigningFailureKeepsOutputsAndSaysSo) {
  Exporting e;
  e.services->signingFails = true;
  FinishPlan plan = e.plan(e.out);
  plan.stamp = kit::ProductionStamp::fromFields("S", 1, 3, kit::ProductionStamp::Corner::bottomRight, "", std::nullopt);
  e.exportAndWait(plan);
  // The stamped pages are on disk, so their numbers count as used.
  EXPECT_EQ(kit::BatesLedger::load(e.services->ledger).uses.at("s").size(), 1u);
  const auto& m = *e.h.model;
  ASSERT_TRUE(m.exportProblem());
  EXPECT_EQ(*m.exportProblem(), "The report-signing key could not be read.");
  EXPECT_FALSE(m.exportSuccess());
  EXPECT_FALSE(m.lastReport());
  EXPECT_EQ(m.lastExportURLs().size(), 1u);
  EXPECT_EQ(m.phase(), Phase::reviewing());
}

// ---- What an export would leave visible, and the boxes it fills

DetectionResult found(detect::PIICategory category, detect::Rect bounds, float confidence,
                      std::optional<std::string> text, std::string detector = "Test.Detector") {
  testing::FakeFinding f;
  f.category = category;
  f.bounds = bounds;
  f.confidence = confidence;
  f.text = std::move(text);
  f.detector = std::move(detector);
  // Low confidence counts only outside the always-ask categories.
  if (confidence < 0.3f) f.tier = detect::DetectionTier::fuzzy;
  return testing::finding(f);
}

TEST(ExportConsequences, CountsFollowDecisionsOriginsAndTiers) {
  testing::Harness h;
  auto email = testing::finding({});
  auto ibanLow = found(detect::PIICategory::iban, {0.1, 0.3, 0.2, 0.02}, 0.1f, std::string("NL00"), "Test.Low");
  auto ibanRule = found(detect::PIICategory::iban, {0.1, 0.4, 0.2, 0.02}, 0.9f, std::string("NL01"));
  auto nameKept = found(detect::PIICategory::personalName, {0.1, 0.5, 0.2, 0.02}, 0.9f, std::string("Ann"));
  auto term = found(detect::PIICategory::dateOfBirth, {0.1, 0.6, 0.2, 0.02}, 0.9f, std::string("1 May"));
  auto manual = found(detect::PIICategory::manualRedaction, {0.1, 0.7, 0.2, 0.02}, 0.9f, std::nullopt);
  auto unread = found(detect::PIICategory::unreadText, {0.1, 0.8, 0.2, 0.02}, 0.9f, std::nullopt);
  auto p = testing::page(0, {email, ibanLow, ibanRule, nameKept, term, manual, unread});
  p->setDecision(Decision::rejected, ibanRule.id(), DecisionOrigin::categoryRule);
  p->setDecision(Decision::rejected, nameKept.id(), DecisionOrigin::reviewer);
  p->setDecision(Decision::rejected, term.id(), DecisionOrigin::termRule);
  p->setDecision(Decision::rejected, manual.id(), DecisionOrigin::categoryRule);
  h.review({p, testing::page(1, {})});
  const auto c = h.model->exportConsequences();
  EXPECT_EQ(c.undecided, 1);  // the email; unread text never counts as a finding
  EXPECT_EQ(c.belowFloorVisible, 1);
  EXPECT_TRUE(c.undecidedHighSeverity.empty());
  EXPECT_EQ(c.changedToLeave, 1);
  ASSERT_EQ(c.leftVisibleByRule.size(), 2u);
  EXPECT_EQ(c.leftVisibleByRule[0].category, detect::PIICategory::iban);
  EXPECT_EQ(c.leftVisibleByRule[1].category, detect::PIICategory::manualRedaction);
  ASSERT_EQ(c.highSeverityVisible.size(), 2u);  // the IBAN by rule and the date of birth by term
  EXPECT_EQ(c.redacted, 1);                     // the undecided email under the handle policy
  EXPECT_EQ(c.pseudonymised, 0);
  EXPECT_EQ(c.pagesWithoutText, 2);
  EXPECT_EQ(h.model->leftVisibleCount(detect::PIICategory::iban), 1);
  EXPECT_FALSE(c.requesterNameMissing);
}

TEST(ApprovedRegions, SourcesDecidersCodesAndPolicies) {
  testing::Harness h;
  auto undecided = testing::finding({});
  auto drawn = found(detect::PIICategory::manualRedaction, {0.2, 0.2, 0.1, 0.1}, 1.0f, std::nullopt, "Calverin.Manual");
  auto term = found(detect::PIICategory::personalName, {0.3, 0.3, 0.1, 0.1}, 1.0f, std::string("Bo"), "Calverin.Rule");
  auto low = found(detect::PIICategory::phoneNumber, {0.4, 0.4, 0.1, 0.1}, 0.1f, std::string("1"));
  auto p = testing::page(0, {undecided, drawn, term, low});
  p->setDecision(Decision::approved, drawn.id(), DecisionOrigin::reviewer);
  p->setDecision(Decision::approved, term.id(), DecisionOrigin::reviewer);
  p->setReasonCode(std::string("OWN"), term.id());
  auto rejected = testing::finding({});
  auto q = testing::page(1, {rejected});
  q->setDecision(Decision::rejected, rejected.id(), DecisionOrigin::reviewer);
  h.review({p, q});

  const auto handled = h.model->approvedRegions(UndecidedPolicy::handle, std::nullopt);
  ASSERT_EQ(handled.size(), 2u);
  EXPECT_TRUE(handled.at(1).empty());
  const auto& regions = handled.at(0);
  ASSERT_EQ(regions.size(), 3u);  // the low-confidence phone number is below the floor
  std::map<std::string, kit::ApprovedRegion> byID;
  for (const auto& r : regions) byID.emplace(r.id, r);
  const auto& u = byID.at(undecided.id().toString());
  EXPECT_EQ(u.decidedBy, DecisionOrigin::undecidedDefault);
  EXPECT_EQ(u.source, kit::RegionSource::detector);
  EXPECT_FALSE(u.reasonCode);
  EXPECT_EQ(u.handling, kit::Handling::redact);
  const auto& d = byID.at(drawn.id().toString());
  EXPECT_EQ(d.source, kit::RegionSource::manual);
  EXPECT_EQ(d.decidedBy, DecisionOrigin::reviewer);
  const auto& t = byID.at(term.id().toString());
  EXPECT_EQ(t.source, kit::RegionSource::manual);
  EXPECT_EQ(t.decidedBy, DecisionOrigin::termRule);
  EXPECT_EQ(t.reasonCode, "OWN");
  EXPECT_FALSE(t.expectedLabel);  // a plain box draws no text

  const auto visible = h.model->approvedRegions(UndecidedPolicy::leaveVisible, std::nullopt);
  EXPECT_EQ(visible.at(0).size(), 2u);
  EXPECT_TRUE(h.model->usesReasonCodes());
}

}  // namespace
}  // namespace calverin::app
