// The Batch window through a whole set, light and dark, over real PDFs read by the real session:
// empty, reading, the map filtered, the inspector, and the summary after an export in which one
// written file failed its check and went to needs-attention. Each state is saved as a picture
// when CALVERIN_SCREENSHOTS names a folder (batch_screenshots.sh beside this file runs it under Xvfb).
#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QStyleFactory>
#include <QTableView>
#include <QTemporaryDir>

#include <calverin/platform/SecretStore.h>

#include "Batch/Views/BatchWindow.h"
#include "Common/Views/Design/DesignSystem.h"

namespace calverin::app {
namespace {

namespace fs = std::filesystem;
using Phase = BatchModel::Phase;

// Signs with a fixed key; ledger and keys in the test's folder.
class Services : public ExportServices {
public:
  explicit Services(fs::path support) : support_(std::move(support)) {}
  kit::ToolRecord producer() const override { return {"Calverin", "1.0", "1", "engine 1"}; }
  kit::RedactionReportV3 signReport(const kit::RedactionReportV3& report) override {
    // The array has 32 bytes: the three listed values and 29 zeros after them, so two reports in
    // one run are signed with the same key.
    const std::array<std::uint8_t, 32> seed{7, 7, 7};
    return report.signedWith(seed);
  }
  // Each call makes a new in-memory secret store; the support folder is the one thing two calls
  // have in common.
  kit::SealedStore::Environment ledgerEnvironment() const override {
    return {std::make_shared<platform::InMemorySecretStore>(), support_};
  }
  kit::PseudonymKeyStore keyStore() const override { return kit::PseudonymKeyStore(support_ / "keys"); }

private:
  fs::path support_;
};

// The palette and the current appearance belong to the whole process, so the fixture sets both
// before a pass and puts them back after it. TearDown also runs after a skip or a fatal assertion,
// which keeps a dark pass from leaking into later tests. The palette returns to the saved one, the
// appearance to light.
class Pictures : public ::testing::TestWithParam<Appearance> {
protected:
  void SetUp() override {
    previous_ = QApplication::palette();
    DesignSystem::setCurrentAppearance(GetParam());
    QApplication::setPalette(DesignSystem::palette(GetParam()));
  }
  void TearDown() override {
    DesignSystem::setCurrentAppearance(Appearance::light);
    QApplication::setPalette(previous_);
  }

private:
  QPalette previous_;
};

// Blocks until the script ends. A script that cannot be started, crashes or exits with an error
// gives a non-zero result, so the caller sees false in all three cases.
bool makePdf(const fs::path& file, const QString& lines) {
  return QProcess::execute(
             QStringLiteral("/usr/bin/python3"),
             {QString::fromUtf8(CALVERIN_SOURCE_DIR) + QStringLiteral("/Calverin/tests/Review/Views/make_pdf.py"),
              QString::fromStdString(file.string()), lines}) == 0;
}

TEST_P(Pictures, EachStateOfTheWindowShowsWhole) {
  const bool dark = GetParam() == Appearance::dark;
  const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
  // Unset and empty both give an empty string: no picture is saved then, but the checks of the
  // light pass still run.
  const QString folder = qEnvironmentVariable("CALVERIN_SCREENSHOTS");
  // The dark pass adds pictures, not checks: the suite runs it only when pictures are asked for.
  if (dark && folder.isEmpty()) GTEST_SKIP() << "dark pictures only with CALVERIN_SCREENSHOTS";
  // Declared before the model and the window, so the folder is deleted after both are gone.
  QTemporaryDir dir;
  const fs::path root(dir.path().toStdString());
  fs::create_directories(root / "Case 2291");
  std::vector<fs::path> inputs;
  // Each entry differs in name and address, while the IBAN appended below is the same in all
  // three. That is why the map must reach at least three rows, and why a search for one surname
  // must leave at least one row but fewer than three.
  const std::vector<QString> people = {QStringLiteral("Anna Schmidt|Write to anna.schmidt@example.org"),
                                       QStringLiteral("Bernd Keller|Write to bernd.keller@example.org"),
                                       QStringLiteral("Clara Vogel|Write to clara.vogel@example.org")};
  for (std::size_t i = 0; i < people.size(); ++i) {
    inputs.push_back(root / "Case 2291" / ("statement-" + std::to_string(i + 1) + ".pdf"));
    ASSERT_TRUE(makePdf(inputs.back(), people[i] + QStringLiteral("|Pay to IBAN DE89 3704 0044 0532 0130 00")));
  }

  QObject context;
  QtScheduler scheduler(&context);
  UndoManager undo{nullptr, &scheduler};
  BatchModel::Environment env;
  env.scheduler = &scheduler;
  env.services = std::make_shared<Services>(root / "support");
  env.keyFileName = [] { return std::string("Batch pictures"); };
  // Every written file is damaged before its check, so each goes to needs-attention.
  env.makePipeline = [](const kit::RedactionProfile& profile, const FinishPlan& plan) {
    // The pipeline is built from the profile and the plan's own choices; the one change is the
    // fault put on its written bytes.
    auto pipeline = profile.makePipeline(profile.makeAnalyser(), plan.searchable, plan.compression,
                                         plan.keepAllowedDigits, plan.accessibleTitle);
#ifdef CALVERIN_PIPELINE_WRITER_FAULT
    pipeline.writerFault = [](kit::DocumentPipeline::Bytes bytes) {
      // A file of 10,000 bytes is cut to 5,000; one of 64 bytes or fewer passes unchanged.
      if (bytes.size() > 64) bytes.resize(bytes.size() / 2);
      return bytes;
    };
#endif
    return pipeline;
  };
  BatchModel model(env);
  kit::RedactionProfile profile = kit::RedactionProfile::standard();
  profile.id = "pictures";
  profile.enabledTiers = {detect::DetectionTier::deterministic};
  // At 72 dots per inch one pixel covers one PDF point, which keeps the rendered pages small.
  profile.dpi = 72;
  model.selectProfile(profile);

  QMainWindow host;
  BatchWindowHooks hooks;
  // An INI file in the temporary folder keeps the user's own settings from being read or changed.
  hooks.settings = std::make_shared<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat);
  hooks.chooseExportFolder = [&root](const FinishContext&) -> std::optional<fs::path> { return root / "Out"; };
  // The host owns the window and is declared after the model and the undo manager, so the window
  // is destroyed while both references it was given are still valid.
  auto* window = new BatchWindow(model, std::move(hooks), &host, &undo);
  host.setCentralWidget(window);
  host.resize(1200, 800);
  host.show();
  // The first state in the light pass is saved as batch-empty-light.png. Events are processed even
  // when no folder is named, so the checks that follow a picture see the same settled layout
  // either way.
  const auto picture = [&](const char* name) {
    // Wrapped labels settle their height over a second layout pass.
    for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
    if (!folder.isEmpty())
      host.grab().save(folder + QStringLiteral("/batch-") + name + suffix + QStringLiteral(".png"));
  };
  // Keeps the event loop turning until the condition holds or two minutes have passed. The
  // condition is asked once more at the end, so a timeout comes back as false and fails the
  // caller's assertion.
  const auto waitFor = [](const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  };

  picture("empty");
  EXPECT_FALSE(window->showsWorkingLayout());

  bool added = false;
  bool sawReading = false;
  model.add(inputs, [&] { added = true; });
  // Reading is a passing state, so it is caught from inside the polled condition, the first time
  // the phase and the layout both show it. The wait ends when the callback has run and the phase
  // is reviewing; either alone is not enough.
  ASSERT_TRUE(waitFor([&] {
    if (!sawReading && model.phase().is(Phase::Kind::analysing) && window->showsWorkingLayout()) {
      sawReading = true;
      picture("reading");
    }
    return added && model.phase().is(Phase::Kind::reviewing);
  }));
  EXPECT_TRUE(sawReading);
  ASSERT_TRUE(window->showsWorkingLayout());
  ASSERT_GE(window->values()->rowCount(), 3);

  window->searchField()->setText(QStringLiteral("keller"));
  // Read straight after setText with no events processed between, so the filter has to apply at
  // once.
  EXPECT_GE(window->values()->rowCount(), 1);
  EXPECT_LT(window->values()->rowCount(), 3);
  picture("map-filtered");
  window->searchField()->clear();

  window->table()->selectRow(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(model.selectedValues().size(), 1u);
  picture("inspector");

  bool decided = false;
  model.decideAllRemaining(true, [&] { decided = true; });
  ASSERT_TRUE(waitFor([&] { return decided && model.undecidedCount() == 0; }));
  FinishPlan plan;
  plan.folder = root / "Out";
  bool exported = false;
  // The plan goes directly to the model, without the finish sheet or the folder hook, and after
  // the wait above has left nothing undecided.
  model.exportPlan(plan, [&] { exported = true; });
  ASSERT_TRUE(waitFor([&] { return exported; }));
  // A file that fails its check is no export problem: the three damaged files below are counted as
  // needing attention while this stays empty.
  ASSERT_FALSE(model.exportProblem()) << model.exportProblem()->toStdString();
#ifdef CALVERIN_PIPELINE_WRITER_FAULT
  EXPECT_EQ(model.needsAttentionCount(), 3);
  bool warned = false;
  for (auto* label : host.findChildren<QLabel*>()) {
    if (!label->isVisible() || !label->text().contains(QStringLiteral("needs-attention"))) continue;
    warned = true;
    for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
    // heightForWidth gives the height the wrapped text needs at the label's present width; a
    // smaller label would hide its last lines.
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the warning is cut off";
  }
  EXPECT_TRUE(warned) << "the summary says where the files that failed their check went";
#endif
  picture("summary");
}

// The generator replaces the numeric suffix, so a pass can be picked by name, as in
// Appearances/Pictures.EachStateOfTheWindowShowsWhole/dark.
INSTANTIATE_TEST_SUITE_P(Appearances, Pictures, ::testing::Values(Appearance::light, Appearance::dark),
                         [](const auto& info) { return info.param == Appearance::dark ? "dark" : "light"; });

}  // namespace
}  // namespace calverin::app
