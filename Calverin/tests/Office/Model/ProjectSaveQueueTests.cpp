// A PDF export that labels its values through an Office project: it asks before it adds, saves
// nothing until its output is delivered, then adds only values someone decided, joins a spelling
// with a sentence's full stop to the value the project knows, and saves in order with the Office
// model's own saves, so neither the export's placeholders nor a value the person just added is
// written away.
#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <latch>
#include <thread>

#include <calverin/platform/Executor.h>

#include "../../Common/Model/SpinUntil.h"
#include "../../Review/Model/Finish/ExportTestSupport.h"
#include "Office/Model/OfficeProjectLabels.h"
#include "Office/Model/ReziModel.h"

namespace calverin::app {
namespace project_save_queue_tests {
namespace {

using platform::testing::TempFolder;

// A value someone decided to hide, as both exports hand it over.
kit::EntityIndex::Entity value(std::string id, detect::PIICategory category, std::string label,
                               std::set<std::string> spellings = {}) {
  kit::EntityIndex::Entity e;
  e.id = std::move(id);
  e.category = category;
  e.label = label;
  spellings.insert(label);
  e.spellings = std::move(spellings);
  e.approved = true;
  return e;
}

kit::EntityIndex::Entity undecided(kit::EntityIndex::Entity e) {
  e.approved.reset();
  return e;
}

kit::EntityIndex::Entity person(std::string id, std::string label) {
  return value(std::move(id), detect::PIICategory::personalName, std::move(label));
}

std::optional<std::string> placeholderOf(const duzadezi::Mapping& mapping, const std::string& spelling) {
  for (const auto& entity : mapping.entities)
    for (const auto& variant : entity.variants)
      if (variant == spelling) return entity.placeholder;
  return std::nullopt;
}

struct Project {
  TempFolder dir;
  duzadezi::MappingStore store = duzadezi::MappingStore::inMemory(dir / "Projects");
  ReziModel rezi;
  std::vector<std::pair<std::string, std::size_t>> asked;
  bool agree = true;
  std::shared_ptr<testing::FakeServices> services = std::make_shared<testing::FakeServices>();

  explicit Project(const duzadezi::Mapping& start, bool open = true) {
    store.save(start, "Dossier");
    rezi.setSettings(std::make_shared<platform::InMemorySettings>());
    rezi.setStore(store);
    services->setProjectHost(OfficeProjectLabels::host(rezi, [this](const std::string& project, std::size_t count) {
      asked.emplace_back(project, count);
      return agree;
    }));
    if (!open) return;
    bool done = false;
    rezi.openProject("Dossier", [&] { done = true; });
    EXPECT_TRUE(testing::spinUntil([&] { return done; }));
  }
};

duzadezi::Mapping firstRun() {
  duzadezi::Mapping m;
  m.add("PERSON", {"Johanna de Vries"});
  m.add("ADDRESS", {"Kerkstraat 12, 1234 AB Utrecht"});
  return m;
}

TEST(ProjectExportLabels, AsksHowManyValuesJoinAndAddsOnlyDecidedOnesWithoutASentencesFullStop) {
  Project p(firstRun());
  const std::vector<kit::EntityIndex::Entity> entities{
      person("johanna", "Johanna de Vries"),
      value("address", detect::PIICategory::postalAddress, "Kerkstraat 12, 1234 AB Utrecht."),
      person("pieter", "Pieter Bakker."),
      undecided(person("street", "Kerkstraat")),            // proposed as a person, never decided
      person("misread", "Kerkstraat 12, 1234 AB Utrecht"),  // decided, but the project has it as an address
  };
  const auto labels = p.services->projectLabels(entities, "Dossier");
  EXPECT_EQ(p.asked, (std::vector<std::pair<std::string, std::size_t>>{{"Dossier", 1}}));
  EXPECT_EQ(p.store.load("Dossier"), firstRun()) << "nothing joins before an output is delivered";
  EXPECT_EQ(labels.label("johanna"), "(PERSON-1)");
  EXPECT_EQ(labels.label("address"), "(ADDRESS-1)");
  EXPECT_EQ(labels.label("pieter"), "(PERSON-2)");
  // Labelled for this export only, past every number the project has handed out.
  EXPECT_EQ(labels.label("street"), "(PERSON-3)");
  EXPECT_EQ(labels.label("misread"), "(ADDRESS-1)");

  ASSERT_TRUE(p.services->joinProject({"Dossier", entities, labels}));
  const auto saved = p.store.load("Dossier");
  ASSERT_EQ(saved.entities.size(), 3u);
  EXPECT_EQ(saved.entities[1].variants, std::vector<std::string>{"Kerkstraat 12, 1234 AB Utrecht"});
  EXPECT_EQ(placeholderOf(saved, "Pieter Bakker"), std::optional<std::string>("(PERSON-2)"));
  EXPECT_FALSE(placeholderOf(saved, "Kerkstraat"));
  EXPECT_TRUE(saved.isConsistent());
  // The window shows the project as the export left it.
  EXPECT_TRUE(testing::spinUntil([&] { return placeholderOf(p.rezi.mapping(), "Pieter Bakker").has_value(); }));
}

// Whichever export hands the values over (the review's or the batch's), the one nobody decided is
// labelled for the export alone and never joins; the question counts only the decided one.
TEST(ProjectExportLabels, AValueNobodyDecidedNeverJoinsWhicheverExportHandsItOver) {
  Project p(firstRun());
  const std::vector<kit::EntityIndex::Entity> entities{
      person("anna", "Anna Smit"), undecided(value("proposed", detect::PIICategory::emailAddress, "ann@example.org"))};
  const auto labels = p.services->projectLabels(entities, "Dossier");
  EXPECT_EQ(p.asked, (std::vector<std::pair<std::string, std::size_t>>{{"Dossier", 1}}));
  EXPECT_EQ(labels.label("anna"), "(PERSON-2)");
  EXPECT_EQ(labels.label("proposed"), "(EMAIL-1)");
  ASSERT_TRUE(p.services->joinProject({"Dossier", entities, labels}));
  const auto saved = p.store.load("Dossier");
  EXPECT_EQ(placeholderOf(saved, "Anna Smit"), std::optional<std::string>("(PERSON-2)"));
  EXPECT_FALSE(placeholderOf(saved, "ann@example.org"));
  EXPECT_EQ(saved.entities.size(), 3u);
}

TEST(ProjectExportLabels, NothingIsAddedOrLabelledWhenThePersonSaysNo) {
  Project p(firstRun());
  p.agree = false;
  EXPECT_THROW(p.services->projectLabels({person("anna", "Anna Smit")}, "Dossier"), ProjectAdditionRefused);
  EXPECT_EQ(p.asked.size(), 1u);
  EXPECT_EQ(p.store.load("Dossier"), firstRun());
  // Values the project knows already need no question.
  p.asked.clear();
  const auto labels = p.services->projectLabels({person("johanna", "JOHANNA DE VRIES")}, "Dossier");
  EXPECT_TRUE(p.asked.empty());
  EXPECT_EQ(labels.label("johanna"), "(PERSON-1)");
}

// Every pool worker held: the model's save of a value the person added waits in its queue while
// the export labels. The export's save must come after it and build on it.
TEST(ProjectExportLabels, AnExportSavesInOrderWithTheValueThePersonJustAdded) {
  Project p(firstRun());
  auto& pool = platform::ThreadPool::shared();
  std::latch release(1);
  std::latch held(static_cast<std::ptrdiff_t>(pool.size()));
  for (std::size_t i = 0; i < pool.size(); ++i) {
    pool.post([&] {
      held.count_down();
      release.wait();
    });
  }
  held.wait();
  std::atomic<bool> released = false;
  const auto letGo = [&] {
    if (!released.exchange(true)) release.count_down();
  };
  bool added = false;
  p.rezi.addValue("ORG", {"Acme Holding"}, [&] { added = true; });
  ASSERT_TRUE(p.rezi.isStoreBusy());
  QTimer::singleShot(0, letGo);
  const std::vector<kit::EntityIndex::Entity> entities{person("anna", "Anna Smit")};
  const auto labels = p.services->projectLabels(entities, "Dossier");
  letGo();  // when the export did not wait for the queue
  EXPECT_EQ(labels.label("anna"), "(PERSON-2)");
  // The output delivered, its value joins after the person's.
  ASSERT_TRUE(p.services->joinProject({"Dossier", entities, labels}));
  ASSERT_TRUE(testing::spinUntil([&] { return added && !p.rezi.isStoreBusy(); }));
  const auto saved = p.store.load("Dossier");
  EXPECT_TRUE(placeholderOf(saved, "Acme Holding")) << "the person's value";
  EXPECT_TRUE(placeholderOf(saved, "Anna Smit")) << "the export's value";
  EXPECT_TRUE(placeholderOf(p.rezi.mapping(), "Acme Holding"));
  EXPECT_TRUE(placeholderOf(p.rezi.mapping(), "Anna Smit"));
}

// A batch labels on a worker thread: its labelling runs as a step of the model's queue all the same.
TEST(ProjectExportLabels, ABatchWorkerLabelsThroughTheModelsQueue) {
  Project p(firstRun());
  std::optional<kit::Pseudonyms> labels;
  std::exception_ptr failure;
  bool added = false;
  p.rezi.addValue("ORG", {"Acme Holding"}, [&] { added = true; });
  std::thread worker([&] {
    try {
      const std::vector<kit::EntityIndex::Entity> entities{person("anna", "Anna Smit")};
      auto made = p.services->projectLabels(entities, "Dossier");
      p.services->joinProject({"Dossier", entities, made});
      labels = std::move(made);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  const bool finished = testing::spinUntil([&] { return labels.has_value() || failure; });
  worker.join();
  ASSERT_TRUE(finished);
  ASSERT_FALSE(failure);
  ASSERT_TRUE(testing::spinUntil([&] { return added && !p.rezi.isStoreBusy(); }));
  const auto saved = p.store.load("Dossier");
  EXPECT_TRUE(placeholderOf(saved, "Acme Holding"));
  EXPECT_TRUE(placeholderOf(saved, "Anna Smit"));
  EXPECT_EQ(p.asked.size(), 1u);
}

}  // namespace
}  // namespace project_save_queue_tests
}  // namespace calverin::app
