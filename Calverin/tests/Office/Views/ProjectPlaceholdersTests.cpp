// A reviewed PDF exported through the review window's finish sheet with its placeholders taken
// from an Office project: the written file's text layer read with pdftotext holds the project's
// placeholders and none of the values, the project's stored mapping gains the decided value it
// lacked (after the person agreed) but not the one nobody decided, and the Office model that has
// the project open shows it and drops its value steps.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMainWindow>
#include <QTemporaryDir>

#include <calverin/platform/SecretStore.h>
#include <calverin/platform/Settings.h>

#include "../../Review/Model/Finish/ExportTestSupport.h"
#include "../../Review/Views/ReviewWindowRun.h"
#include "../../Review/Views/TextLayerReview.h"
#include "Office/Model/OfficeProjectLabels.h"
#include "Office/Model/ReziModel.h"
#include "Review/Views/Finish/FinishSheet.h"
#include "Review/Views/LiveReview.h"
#include "Review/Model/ReviewModelVerification.h"
#include "Review/Views/ReviewWindow.h"

namespace calverin::app {
namespace project_placeholders_tests {
namespace {

namespace fs = std::filesystem;
using testing::quoted;
using testing::run;
using testing::waitFor;

bool hasPlaceholderEntity(const duzadezi::Mapping& mapping, const std::string& placeholder, const std::string& value) {
  for (const auto& entity : mapping.entities) {
    if (entity.placeholder != placeholder) continue;
    for (const auto& variant : entity.variants)
      if (variant == value) return true;
  }
  return false;
}

// A one-page letter of the given lines in "In" under root, with an "Out" folder beside it.
fs::path letterIn(const fs::path& root, const QString& lines) {
  fs::create_directories(root / "In");
  fs::create_directories(root / "Out");
  const fs::path input = root / "In" / "letter.pdf";
  EXPECT_TRUE(testing::writeTextPdf(QString::fromStdString(input.string()), {lines}));
  return input;
}

// The review's export labels with the Office model's projects, asking before a project grows
// (each time kept in `asked`); the page is read at a legible resolution, as the written
// placeholders are read back.
struct ProjectReview : testing::ReviewWindowRun {
  ProjectReview(const fs::path& root, ReziModel& rezi, std::vector<std::pair<std::string, std::size_t>>& asked)
      : ReviewWindowRun(root, legible(), [&](testing::FakeServices& services) {
          services.setProjectHost(
              OfficeProjectLabels::host(rezi, [&asked](const std::string& project, std::size_t count) {
                asked.emplace_back(project, count);
                return true;
              }));
        }) {}

  static LiveReview::Options legible() {
    LiveReview::Options options;
    options.profile.dpi = 150;
    return options;
  }

  // The file dropped on the window and pseudonymised as the toolbar's Handling picker does; the
  // values take their placeholders once the review has worked the new handling in.
  void pseudonymise(const fs::path& input) {
    ASSERT_NO_FATAL_FAILURE(drop(input));
    review.model().setHandlingMode(kit::HandlingMode::pseudonymise);
    ASSERT_TRUE(waitFor([&] {
      const auto& groups = review.model().valueGroups();
      return !groups.empty() &&
             std::all_of(groups.begin(), groups.end(), [](const ValueGroup& g) { return g.placeholder.has_value(); });
    }));
  }

  // Every value decided hidden, and the finish sheet opened with its placeholder picker.
  void decideEveryValueAndFinish(FinishSheet*& sheet, QComboBox*& source) {
    for (const auto& group : review.model().valueGroups())
      review.model().decideEveryOccurrence(group.id, Decision::approved);
    sheet = finishSheet();
    ASSERT_TRUE(sheet);
    source = sheet->findChild<QComboBox*>(QStringLiteral("placeholderSource"));
    ASSERT_TRUE(source);
  }
};

TEST(ProjectPlaceholders, AReviewExportTakesTheProjectsPlaceholdersAndAddsItsNewValues) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  const fs::path input = letterIn(root, QStringLiteral("Write to ann@example.org today.|Copy bob@example.org as well.|"
                                                       "Ask carl@example.org too."));
  ASSERT_TRUE(fs::is_regular_file(input));

  // The project knows one of the two addresses, under a placeholder of its own.
  const auto store = duzadezi::MappingStore::inMemory(root / "Projects");
  duzadezi::Mapping start;
  start.add("EMAIL", {"ann@example.org"});
  start.entities[0].placeholder = "(EMAIL-4)";
  store.save(start, "Case");

  // The Office model has the project open with a value step that can still be undone.
  ReziModel rezi;
  rezi.setSettings(std::make_shared<platform::InMemorySettings>());
  rezi.setStore(store);
  platform::UndoRegistry undo;
  rezi.setUndoManager(&undo);
  bool opened = false;
  rezi.openProject("Case", [&] { opened = true; });
  ASSERT_TRUE(waitFor([&] { return opened; }));
  bool added = false;
  rezi.addValue("PERSON", {"Zoe Quill"}, [&] { added = true; });
  ASSERT_TRUE(waitFor([&] { return added; }));
  ASSERT_EQ(rezi.mapping().entities.size(), 2u);
  ASSERT_TRUE(undo.canUndo());

  std::vector<std::pair<std::string, std::size_t>> asked;
  ProjectReview project(root, rezi, asked);
  ASSERT_NO_FATAL_FAILURE(project.pseudonymise(input));
  auto& review = project.review;

  // The person decides two of the three addresses; the third stays as the review proposed it.
  bool proposed = false;
  for (const auto& group : review.model().valueGroups()) {
    if (group.label == "carl@example.org")
      proposed = true;
    else
      review.model().decideEveryOccurrence(group.id, Decision::approved);
  }
  ASSERT_TRUE(proposed);

  auto* sheet = project.finishSheet();
  ASSERT_TRUE(sheet);
  auto& m = sheet->model();
  ASSERT_TRUE(m.context().pseudonymise);
  // The sheet offers the project from the store the export labels with.
  auto* source = sheet->findChild<QComboBox*>(QStringLiteral("placeholderSource"));
  ASSERT_TRUE(source);
  const int index = source->findText(QStringLiteral("From Office project “Case”"));
  ASSERT_GE(index, 0);
  const auto placeholderOf = [&](const std::string& value) {
    for (const auto& group : review.model().valueGroups())
      if (group.label == value) return group.placeholder.value_or(std::string());
    return std::string();
  };
  EXPECT_NE(placeholderOf("ann@example.org"), "(EMAIL-4)") << "numbered for this export until a project is chosen";
  source->setCurrentIndex(index);
  ASSERT_EQ(m.plan().pseudonymProject, std::optional<std::string>("Case"));
  // The review shows the project's placeholders at once: the value the project knows takes its
  // own, and the others are numbered after the project's highest, as the export will write them.
  EXPECT_EQ(placeholderOf("ann@example.org"), "(EMAIL-4)");
  EXPECT_EQ(placeholderOf("bob@example.org"), "(EMAIL-5)");
  EXPECT_EQ(placeholderOf("carl@example.org"), "(EMAIL-6)");
  ASSERT_GT(m.context().consequences.undecided, 0);
  m.setUndecided(kit::UndecidedPolicy::handle);
  if (m.visibleHighSeverity() > 0) m.setMeansToLeaveVisible(true);
  m.setFolder(root / "Out");
  ASSERT_TRUE(m.canExport());
  ASSERT_NO_FATAL_FAILURE(project.exportNow(*sheet));

  ASSERT_EQ(review.model().lastExportURLs().size(), 1u);
  const fs::path written = review.model().lastExportURLs().front();
  const auto text = run("pdftotext " + quoted(written) + " -");
  ASSERT_EQ(text.status, 0) << text.output;
  EXPECT_NE(text.output.find("(EMAIL-4)"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("(EMAIL-5)"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("(EMAIL-6)"), std::string::npos) << text.output;
  for (const char* email : {"ann@example.org", "bob@example.org", "carl@example.org"})
    EXPECT_EQ(text.output.find(email), std::string::npos) << text.output;
  // The person was asked before the one decided value the project lacked was added.
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::size_t>>{{"Case", 1}}));

  // The project keeps what it had and gains the address it lacked, numbered after its highest.
  const auto saved = store.load("Case");
  EXPECT_TRUE(hasPlaceholderEntity(saved, "(EMAIL-4)", "ann@example.org"));
  EXPECT_TRUE(hasPlaceholderEntity(saved, "(EMAIL-5)", "bob@example.org"));
  EXPECT_TRUE(hasPlaceholderEntity(saved, "(PERSON-1)", "Zoe Quill"));
  // What the review proposed and nobody decided is labelled for this export only.
  EXPECT_FALSE(hasPlaceholderEntity(saved, "(EMAIL-6)", "carl@example.org"));
  EXPECT_EQ(saved.entities.size(), 3u);
  // The open project shows it, and its earlier value steps can no longer be undone.
  ASSERT_TRUE(waitFor([&] { return hasPlaceholderEntity(rezi.mapping(), "(EMAIL-5)", "bob@example.org"); }));
  EXPECT_FALSE(undo.canUndo());
}

// A three-page letter with a page turned a quarter, every value decided and pseudonymised with a
// project that already numbers other people: the review shows the project's placeholders, the
// export asks before it adds to the project and writes, and no value can be read in the output.
TEST(ProjectPlaceholders, AMixedLetterIsPseudonymisedThroughAProjectAndWritten) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  const fs::path letters = root / "Letters";
  const auto made =
      run("/usr/bin/python3 " + quoted(fs::path(CALVERIN_SOURCE_DIR) / "tools/letter-fixtures/make-letters.py") + " " +
          quoted(letters) + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  fs::create_directories(root / "Out");

  const auto store = duzadezi::MappingStore::inMemory(root / "Projects");
  duzadezi::Mapping start;
  start.add("PERSON", {"Zoe Quill"});
  start.add("PERSON", {"Ada Finch"});
  start.add("EMAIL", {"zoe@example.org"});
  store.save(start, "Case");
  ReziModel rezi;
  rezi.setSettings(std::make_shared<platform::InMemorySettings>());
  rezi.setStore(store);

  std::vector<std::pair<std::string, std::size_t>> asked;
  ProjectReview project(root, rezi, asked);
  ASSERT_NO_FATAL_FAILURE(project.pseudonymise(letters / "letter-turned.pdf"));
  auto& review = project.review;

  FinishSheet* sheet = nullptr;
  QComboBox* source = nullptr;
  ASSERT_NO_FATAL_FAILURE(project.decideEveryValueAndFinish(sheet, source));
  auto& m = sheet->model();
  const int index = source->findText(QStringLiteral("From Office project “Case”"));
  ASSERT_GE(index, 0);
  source->setCurrentIndex(index);
  // The project's numbers go on: no value of the letter takes a placeholder the project gave
  // someone else.
  for (const auto& group : review.model().valueGroups()) {
    ASSERT_TRUE(group.placeholder) << group.label;
    for (const char* taken : {"(PERSON-1)", "(PERSON-2)", "(EMAIL-1)"})
      EXPECT_NE(*group.placeholder, taken) << group.label;
  }
  if (m.context().consequences.undecided > 0) m.setUndecided(kit::UndecidedPolicy::handle);
  if (m.visibleHighSeverity() > 0) m.setMeansToLeaveVisible(true);
  m.setFolder(root / "Out");
  ASSERT_TRUE(m.canExport());
  ASSERT_NO_FATAL_FAILURE(project.exportNow(*sheet, 600000));
  ASSERT_EQ(asked.size(), 1u) << "the person is asked once before the project grows";
  const fs::path written = review.model().lastExportURLs().front();
  const auto text = run("pdftotext " + quoted(written) + " -");
  ASSERT_EQ(text.status, 0) << text.output;
  for (const auto& group : review.model().valueGroups())
    EXPECT_EQ(text.output.find(group.label), std::string::npos) << group.label << "\n" << text.output;
}

// A first-time user with no project at all names one in the sheet: the picker offers "New
// Project…", the name is asked for (an empty one refused), the new project is chosen, and the
// export creates it with the decided values, none of which can be read in the written file.
TEST(ProjectPlaceholders, AFirstProjectIsNamedInTheSheetAndTheExportCreatesIt) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  const fs::path input =
      letterIn(root, QStringLiteral("Write to ann@example.org today.|Copy bob@example.org as well."));
  ASSERT_TRUE(fs::is_regular_file(input));
  const auto store = duzadezi::MappingStore::inMemory(root / "Projects");
  ReziModel rezi;
  rezi.setSettings(std::make_shared<platform::InMemorySettings>());
  rezi.setStore(store);
  ASSERT_TRUE(store.projects().empty());

  std::vector<std::pair<std::string, std::size_t>> asked;
  ProjectReview project(root, rezi, asked);
  ASSERT_NO_FATAL_FAILURE(project.pseudonymise(input));
  auto& review = project.review;

  FinishSheet* sheet = nullptr;
  QComboBox* source = nullptr;
  ASSERT_NO_FATAL_FAILURE(project.decideEveryValueAndFinish(sheet, source));
  auto& m = sheet->model();
  EXPECT_TRUE(source->isVisibleTo(sheet)) << "offered with no project in the store";
  const int named = source->findText(QStringLiteral("New Project…"));
  ASSERT_GE(named, 0);
  source->setCurrentIndex(named);
  auto* ask = sheet->findChild<QDialog*>(QStringLiteral("newProject"));
  ASSERT_TRUE(ask);
  EXPECT_EQ(source->currentText(), QStringLiteral("Numbered for this export")) << "nothing chosen until named";
  auto* name = ask->findChild<QLineEdit*>(QStringLiteral("name"));
  auto* problem = ask->findChild<QLabel*>(QStringLiteral("problem"));
  QPushButton* create = nullptr;
  for (auto* button : ask->findChildren<QPushButton*>())
    if (button->text() == QStringLiteral("Create")) create = button;
  ASSERT_TRUE(name && problem && create);
  create->click();
  EXPECT_TRUE(problem->isVisibleTo(ask));
  EXPECT_EQ(problem->text(), QStringLiteral("Give the project a name."));
  EXPECT_FALSE(m.plan().pseudonymProject);
  name->setText(QStringLiteral(" Lease "));
  create->click();
  ASSERT_TRUE(waitFor([&] { return !sheet->findChild<QDialog*>(QStringLiteral("newProject")); }));
  EXPECT_EQ(m.plan().pseudonymProject, std::optional<std::string>("Lease"));
  EXPECT_EQ(source->currentText(), QStringLiteral("Into new Office project “Lease”"));
  for (const auto& group : review.model().valueGroups()) {
    ASSERT_TRUE(group.placeholder) << group.label;
  }

  if (m.context().consequences.undecided > 0) m.setUndecided(kit::UndecidedPolicy::handle);
  if (m.visibleHighSeverity() > 0) m.setMeansToLeaveVisible(true);
  m.setFolder(root / "Out");
  ASSERT_TRUE(m.canExport());
  ASSERT_NO_FATAL_FAILURE(project.exportNow(*sheet));
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::size_t>>{{"Lease", 2}}));

  ASSERT_EQ(review.model().lastExportURLs().size(), 1u);
  const auto text = run("pdftotext " + quoted(review.model().lastExportURLs().front()) + " -");
  ASSERT_EQ(text.status, 0) << text.output;
  for (const char* email : {"ann@example.org", "bob@example.org"})
    EXPECT_EQ(text.output.find(email), std::string::npos) << text.output;
  EXPECT_EQ(store.projects(), std::vector<std::string>{"Lease"});
  const auto saved = store.load("Lease");
  for (const auto& group : review.model().valueGroups())
    EXPECT_TRUE(hasPlaceholderEntity(saved, *group.placeholder, group.label)) << group.label;
  EXPECT_EQ(saved.entities.size(), 2u);
}

}  // namespace
}  // namespace project_placeholders_tests
}  // namespace calverin::app
