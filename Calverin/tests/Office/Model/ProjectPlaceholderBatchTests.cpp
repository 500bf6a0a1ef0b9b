// A batch of generated PDFs exported with its placeholders taken from an Office project: each
// written file's text layer, read with pdftotext, holds the project's placeholders and none of
// the values; the project's stored mapping gains the values it lacked; the Office model that has
// the project open shows them, though the batch labels on its own worker thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <QCoreApplication>

#include <calverin/platform/SecretStore.h>

#include "../../Common/Model/SpinUntil.h"
#include "../../Common/Model/TestSupport.h"
#include "../../Review/Model/Finish/ExportTestSupport.h"
#include "Batch/Model/BatchModel.h"
#include "Office/Model/OfficeProjectLabels.h"
#include "Office/Model/ReziModel.h"

namespace calverin::app {
namespace project_placeholder_batch_tests {
namespace {

namespace fs = std::filesystem;
using testing::quoted;
using testing::run;

std::optional<std::string> placeholderOf(const duzadezi::Mapping& mapping, const std::string& value) {
  for (const auto& entity : mapping.entities)
    for (const auto& variant : entity.variants)
      if (variant == value) return entity.placeholder;
  return std::nullopt;
}

TEST(ProjectPlaceholderBatch, ABatchExportTakesTheProjectsPlaceholdersAndAddsItsNewValues) {
  testing::TempFolder dir;
  const fs::path in = dir.path / "In";
  const fs::path out = dir.path / "Out";
  fs::create_directories(in);
  fs::create_directories(out);
  const std::vector<std::string> emails{"anna.schmidt@example.org", "bernd.keller@example.org"};
  std::vector<fs::path> inputs;
  for (std::size_t i = 0; i < emails.size(); ++i) {
    const auto bytes = testing::makePdf({{"Case file " + std::to_string(i + 1), "Write to " + emails[i]}});
    const fs::path file = in / ("case-" + std::to_string(i + 1) + ".pdf");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    inputs.push_back(file);
  }

  // The project knows the first address under its own number; the Office model has it open.
  const auto store = duzadezi::MappingStore::inMemory(dir.path / "Projects");
  duzadezi::Mapping start;
  start.add("EMAIL", {emails[0]});
  start.entities[0].placeholder = "(EMAIL-3)";
  store.save(start, "Case");
  ReziModel rezi;
  rezi.setSettings(std::make_shared<platform::InMemorySettings>());
  rezi.setStore(store);
  bool opened = false;
  rezi.openProject("Case", [&] { opened = true; });
  ASSERT_TRUE(testing::spinUntil([&] { return opened; }));

  ManualScheduler clock;
  auto services = std::make_shared<testing::FakeServices>();
  services->ledger =
      kit::SealedStore::Environment{std::make_shared<platform::InMemorySecretStore>(), dir.path / "support"};
  services->keys = dir.path / "keys";
  services->setProjectHost(OfficeProjectLabels::host(rezi));
  BatchModel::Environment env;
  env.scheduler = &clock;
  env.services = services;
  env.keyFileName = [] { return std::string("Batch 13-12-26 10.00"); };
  BatchModel model(env);
  kit::RedactionProfile profile = kit::RedactionProfile::standard();
  profile.id = "batch-test";
  profile.enabledTiers = {detect::DetectionTier::deterministic};
  profile.dpi = 150;
  profile.pseudonymise = true;
  model.selectProfile(profile);

  bool done = false;
  model.add(inputs, [&] { done = true; });
  ASSERT_TRUE(clock.runUntil([&] { return done; }, std::chrono::seconds(300)));
  done = false;
  model.decideAllRemaining(true, [&] { done = true; });
  ASSERT_TRUE(clock.runUntil([&] { return done; }));

  FinishPlan plan;
  plan.folder = out;
  plan.searchable = true;
  plan.pseudonymProject = "Case";
  done = false;
  model.exportPlan(plan, [&] { done = true; });
  // The batch labels through the Office model's queue of project saves, on the Qt event loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(600);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    clock.runUntil([] { return true; });
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(done);
  ASSERT_FALSE(model.exportProblem()) << model.exportProblem()->toStdString();
  ASSERT_EQ(model.writtenCount(), 2);

  // The project keeps its number for the first address and numbers the second after it.
  const auto saved = store.load("Case");
  EXPECT_EQ(placeholderOf(saved, emails[0]), std::optional<std::string>("(EMAIL-3)"));
  EXPECT_EQ(placeholderOf(saved, emails[1]), std::optional<std::string>("(EMAIL-4)"));
  const std::vector<std::string> expected{"(EMAIL-3)", "(EMAIL-4)"};
  for (std::size_t i = 0; i < model.documents().size(); ++i) {
    const auto& document = model.documents()[i];
    const auto& outcome = model.outcomes().at(document.id);
    ASSERT_EQ(outcome.kind, kit::BatchExport::Outcome::Kind::written) << outcome.text;
    ASSERT_EQ(outcome.files.size(), 1u);
    const auto text = run("pdftotext " + quoted(outcome.files[0]) + " -");
    ASSERT_EQ(text.status, 0) << text.output;
    const std::size_t n = document.url.filename() == "case-1.pdf" ? 0 : 1;
    EXPECT_NE(text.output.find(expected[n]), std::string::npos) << document.url << "\n" << text.output;
    for (const auto& email : emails) EXPECT_EQ(text.output.find(email), std::string::npos) << text.output;
  }
  // The window's model reloads the project it shows once the batch has saved it.
  EXPECT_TRUE(testing::spinUntil([&] { return placeholderOf(rezi.mapping(), emails[1]).has_value(); }));
}

// Of a batch's values only those someone decided join the project, after the person agreed to
// their number; one left as the batch proposed it is hidden under a placeholder of this export's.
TEST(ProjectPlaceholderBatch, OnlyTheValuesSomeoneDecidedJoinTheProjectAfterTheyAgreed) {
  testing::TempFolder dir;
  const fs::path in = dir.path / "In";
  const fs::path out = dir.path / "Out";
  fs::create_directories(in);
  fs::create_directories(out);
  const std::vector<std::string> emails{"anna.schmidt@example.org", "bernd.keller@example.org",
                                        "chris.vogel@example.org"};
  std::vector<fs::path> inputs;
  for (std::size_t i = 0; i < emails.size(); ++i) {
    const auto bytes = testing::makePdf({{"Case file " + std::to_string(i + 1), "Write to " + emails[i]}});
    const fs::path file = in / ("case-" + std::to_string(i + 1) + ".pdf");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    inputs.push_back(file);
  }

  const auto store = duzadezi::MappingStore::inMemory(dir.path / "Projects");
  duzadezi::Mapping start;
  start.add("EMAIL", {emails[0]});
  start.entities[0].placeholder = "(EMAIL-3)";
  store.save(start, "Case");
  ReziModel rezi;
  rezi.setSettings(std::make_shared<platform::InMemorySettings>());
  rezi.setStore(store);

  ManualScheduler clock;
  auto services = std::make_shared<testing::FakeServices>();
  services->ledger =
      kit::SealedStore::Environment{std::make_shared<platform::InMemorySecretStore>(), dir.path / "support"};
  services->keys = dir.path / "keys";
  std::vector<std::pair<std::string, std::size_t>> asked;
  services->setProjectHost(OfficeProjectLabels::host(rezi, [&](const std::string& project, std::size_t count) {
    asked.emplace_back(project, count);
    return true;
  }));
  BatchModel::Environment env;
  env.scheduler = &clock;
  env.services = services;
  env.keyFileName = [] { return std::string("Batch 13-12-26 10.00"); };
  BatchModel model(env);
  kit::RedactionProfile profile = kit::RedactionProfile::standard();
  profile.id = "batch-test";
  profile.enabledTiers = {detect::DetectionTier::deterministic};
  profile.dpi = 150;
  profile.pseudonymise = true;
  model.selectProfile(profile);

  bool done = false;
  model.add(inputs, [&] { done = true; });
  ASSERT_TRUE(clock.runUntil([&] { return done; }, std::chrono::seconds(300)));
  // The person decides the first two addresses; the third stays as the batch proposed it.
  std::vector<std::string> decided;
  std::optional<std::string> proposed;  // as the page was read
  for (const auto& entity : model.entities()) {
    if (entity.label == emails[0] || entity.label == emails[1])
      decided.push_back(entity.id);
    else if (entity.category == detect::PIICategory::emailAddress)
      proposed = entity.label;
  }
  ASSERT_TRUE(proposed);
  ASSERT_EQ(decided.size(), 2u);
  done = false;
  model.decide(decided, true, [&] { done = true; });
  ASSERT_TRUE(clock.runUntil([&] { return done; }));

  FinishPlan plan;
  plan.folder = out;
  plan.searchable = true;
  plan.pseudonymProject = "Case";
  plan.undecided = kit::UndecidedPolicy::handle;
  done = false;
  model.exportPlan(plan, [&] { done = true; });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(600);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    clock.runUntil([] { return true; });
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(done);
  ASSERT_FALSE(model.exportProblem()) << model.exportProblem()->toStdString();
  ASSERT_EQ(model.writtenCount(), 3);

  // Asked once, for the one decided value the project lacked.
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::size_t>>{{"Case", 1}}));
  const auto saved = store.load("Case");
  EXPECT_EQ(placeholderOf(saved, emails[0]), std::optional<std::string>("(EMAIL-3)"));
  EXPECT_EQ(placeholderOf(saved, emails[1]), std::optional<std::string>("(EMAIL-4)"));
  EXPECT_EQ(placeholderOf(saved, *proposed), std::nullopt);
  EXPECT_EQ(saved.entities.size(), 2u);
  // Every written file hides its address: the decided ones under the project's placeholders, the
  // undecided one (which takes no pseudonym in a batch) under a plain box.
  const std::map<std::string, std::string> expected{{"case-1.pdf", "(EMAIL-3)"}, {"case-2.pdf", "(EMAIL-4)"}};
  for (const auto& document : model.documents()) {
    const auto& outcome = model.outcomes().at(document.id);
    ASSERT_EQ(outcome.kind, kit::BatchExport::Outcome::Kind::written) << outcome.text;
    ASSERT_EQ(outcome.files.size(), 1u);
    const auto text = run("pdftotext " + quoted(outcome.files[0]) + " -");
    ASSERT_EQ(text.status, 0) << text.output;
    const auto placeholder = expected.find(document.url.filename().string());
    if (placeholder != expected.end())
      EXPECT_NE(text.output.find(placeholder->second), std::string::npos) << document.url << "\n" << text.output;
    else
      EXPECT_EQ(text.output.find("(EMAIL-"), std::string::npos) << document.url << "\n" << text.output;
    for (const auto& email : emails) EXPECT_EQ(text.output.find(email), std::string::npos) << text.output;
  }
}

}  // namespace
}  // namespace project_placeholder_batch_tests
}  // namespace calverin::app
