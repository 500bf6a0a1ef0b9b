// The Office menu's enable rules, the default answers for new files and project placeholders for
// PDF values.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "../../Common/Model/SpinUntil.h"
#include "CalverinTestCorpora.h"
#include "Office/Model/OfficeCommands.h"
#include "Office/Model/OfficeProjectLabels.h"
#include "Settings/Model/OfficeSettings.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using calverin::app::OfficeCommands;
using calverin::app::ReziModel;
using calverin::platform::testing::TempFolder;

// Only the menu test reads these files, and it skips itself first when they are not there.
const fs::path corpus = fs::path(CALVERIN_CORPORA_DIR) / "office-mat2";

using calverin::app::testing::spinUntil;

// Returns a reference into the list it was given. The tests pass a temporary list, so the result
// must be used within the same expression and never stored. A missing title throws with its name,
// which also makes each lookup a check that the item exists.
const OfficeCommands::Item& titled(const std::vector<OfficeCommands::Item>& items, const std::string& title) {
  for (const auto& i : items)
    if (i.title == title) return i;
  throw std::runtime_error("no item " + title);
}

TEST(OfficeMenu, ItemsFollowTheWindowTheModeAndTheSelectedFile) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  ReziModel rezi;
  rezi.setSettings(std::make_shared<calverin::platform::InMemorySettings>());
  std::vector<std::string> opened;
  // The callback only records which window was asked for. Menus are fetched again for every check
  // below, because an item describes the state at the moment its list was built.
  OfficeCommands commands(rezi, [&](const std::string& id) { opened.push_back(id); }, {});

  // Another window is key: no File group, only the window item enabled.
  EXPECT_TRUE(commands.fileMenuGroup(false).empty());
  for (const auto& item : commands.officeMenu(false))
    if (!item.isSeparator()) {
      EXPECT_EQ(item.enabled, item.title == "Office Files Window") << item.title;
    }
  titled(commands.officeMenu(false), "Office Files Window").action();
  EXPECT_EQ(opened, std::vector<std::string>{"rezi"});

  bool done = false;
  // Files are added in the background and the callback reports the end, so the test runs the event
  // loop until then.
  rezi.addFiles({corpus / "revision.docx", corpus / "dirty.docx"}, [&] { done = true; });
  ASSERT_TRUE(spinUntil([&] { return done; }));
  rezi.setMode(ReziModel::Mode::clean);
  // The selected file has tracked changes still undecided.
  EXPECT_FALSE(titled(commands.fileMenuGroup(true), "Clean and Verify…").enabled);
  // The first command goes by the selected file, this one by the list, so it stays on while the
  // selected file is held back.
  EXPECT_TRUE(titled(commands.fileMenuGroup(true), "Clean All…").enabled);
  rezi.setSelection(rezi.items()[1].id);
  EXPECT_TRUE(titled(commands.fileMenuGroup(true), "Clean and Verify…").enabled);
  EXPECT_EQ(titled(commands.fileMenuGroup(true), "Clean and Verify…").shortcut, "Ctrl+Shift+E");
  rezi.setMode(ReziModel::Mode::pseudonymize);
  // The title follows the mode: the same place that read "Clean and Verify…" now has to be looked
  // up under this name.
  EXPECT_FALSE(titled(commands.fileMenuGroup(true), "Pseudonymise and Verify…").enabled);  // no project open
  rezi.setMode(ReziModel::Mode::inspect);
  // Inspect mode shows the cleaning title again, but switched off, although the selected file
  // could be cleaned.
  EXPECT_FALSE(titled(commands.fileMenuGroup(true), "Clean and Verify…").enabled);

  titled(commands.officeMenu(true), "Pseudonymise").action();
  EXPECT_EQ(rezi.mode(), ReziModel::Mode::pseudonymize);
  EXPECT_EQ(titled(commands.officeMenu(true), "Pseudonymise").checked, true);
  EXPECT_EQ(titled(commands.officeMenu(true), "Pseudonymise").shortcut, "Ctrl+Alt+3");
  EXPECT_EQ(titled(commands.officeMenu(true), "Inspect").checked, false);
  // The second file is still the selected one, so this takes it off and leaves one of the two.
  titled(commands.officeMenu(true), "Remove from List").action();
  EXPECT_EQ(rezi.items().size(), 1u);
  // One cleanable file left: Clean All is off even though it may be ready.
  EXPECT_FALSE(titled(commands.fileMenuGroup(true), "Clean All…").enabled);
}

TEST(OfficeSettingsPane, ThePresetIsStoredAndDescribed) {
  // The settings file lies in a temporary folder, so nothing is stored yet and the first checks
  // see the defaults.
  TempFolder dir;
  auto settings =
      std::make_shared<QSettings>(QString::fromStdString((dir / "Calverin.conf").string()), QSettings::IniFormat);
  calverin::app::OfficeSettings pane(settings);
  EXPECT_EQ(pane.preset(), "other-side");
  EXPECT_EQ(pane.footer()[0], "Comments, document properties and every other kind of hidden content are removed.");
  pane.setPreset("colleague");
  EXPECT_EQ(settings->value("startingPreset").toString(), "colleague");
  EXPECT_EQ(pane.footer()[0],
            "Removes all hidden content except comments, which are kept with their authors anonymised.");
  // Written past the pane, straight into the shared settings. The footer is worked out from the
  // stored value at each call, and a value it does not know is described like the default preset.
  settings->setValue("startingPreset", "written by another tool");
  EXPECT_EQ(pane.footer()[0], "Comments, document properties and every other kind of hidden content are removed.");
  EXPECT_EQ(calverin::app::OfficeSettings::options().front().second, "Remove all hidden content");
}

// A person someone decided to hide: only such values join a project.
calverin::kit::EntityIndex::Entity person(std::string id, std::string label, std::set<std::string> spellings = {}) {
  calverin::kit::EntityIndex::Entity e;
  e.id = std::move(id);
  e.category = calverin::detect::PIICategory::personalName;
  e.label = label;
  // The label always counts as a spelling. Adding it to a set does no harm if the caller listed it
  // already, and it has to happen before the set is moved into the entity.
  spellings.insert(label);
  e.spellings = std::move(spellings);
  e.approved = true;
  return e;
}

TEST(ProjectLabels, PdfValuesShareTheProjectsPlaceholdersAndJoinIt) {
  TempFolder dir;
  const auto store = duzadezi::MappingStore::inMemory(dir / "Projects");
  duzadezi::Mapping start;
  start.add("PERSON", {"Jane Roe"});
  // Set to 7 by hand so that the next number tells how it was found: one above the highest in use
  // gives 8, while counting the entities would give 2.
  start.entities[0].placeholder = "(PERSON-7)";
  store.save(start, "Case");
  // "JANE ROE" matches the stored "Jane Roe" despite the capitals, so it gets (PERSON-7) and is
  // not saved as another variant; only the new spelling "J. Roe" is added. John Doe matches
  // nothing and becomes a new entity. The null stands where an open model would be passed.
  const auto labels = calverin::app::OfficeProjectLabels::assignLabels(
      {person("a", "JANE ROE", {"J. Roe"}), person("b", "John Doe")}, "Case", nullptr, store);
  EXPECT_EQ(labels.label("a"), "(PERSON-7)");
  EXPECT_EQ(labels.label("b"), "(PERSON-8)");
  const auto saved = store.load("Case");
  ASSERT_EQ(saved.entities.size(), 2u);
  EXPECT_EQ(saved.entities[0].variants, (std::vector<std::string>{"Jane Roe", "J. Roe"}));
  EXPECT_EQ(saved.entities[1].variants, std::vector<std::string>{"John Doe"});

  // A project that does not exist is an error, and the check below shows that the failed call did
  // not create it.
  EXPECT_THROW(calverin::app::OfficeProjectLabels::assignLabels({person("c", "Ann Smith")}, "Missing", nullptr, store),
               duzadezi::MappingStore::Failure);
  EXPECT_EQ(store.projects(), std::vector<std::string>{"Case"});
}

// The Office window's model shows what a PDF export added to its open project before the export
// goes on, and a value the person adds right after builds on it rather than writing it away.
TEST(ProjectLabels, TheOpenProjectShowsTheNewValuesAtOnceAndKeepsThemThroughTheNextStep) {
  TempFolder dir;
  const auto store = duzadezi::MappingStore::inMemory(dir / "Projects");
  duzadezi::Mapping start;
  start.add("PERSON", {"Jane Roe"});
  store.save(start, "Case");
  ReziModel rezi;
  rezi.setSettings(std::make_shared<calverin::platform::InMemorySettings>());
  rezi.setStore(store);
  calverin::platform::UndoRegistry undo;
  rezi.setUndoManager(&undo);
  bool done = false;
  rezi.openProject("Case", [&] { done = true; });
  ASSERT_TRUE(spinUntil([&] { return done; }));
  // Has to be reset, or the next wait would end at once on the value left by openProject.
  done = false;
  rezi.addValue("ORG", {"Acme Ltd"}, [&] { done = true; });
  ASSERT_TRUE(spinUntil([&] { return done; }));
  // Makes sure there is an undo step to lose; otherwise the later check that none is left would
  // pass for nothing.
  ASSERT_TRUE(undo.canUndo());

  // A value step waits behind a store step still running when the export labels.
  rezi.refreshProjects();
  bool added = false;
  rezi.addValue("PERSON", {"Ann Smith"}, [&] { added = true; });
  // Confirms that a store step is still running, so the export really meets the waiting value and
  // not an idle model.
  ASSERT_TRUE(rezi.isStoreBusy());
  const auto labels = calverin::app::OfficeProjectLabels::assignLabels({person("b", "John Doe")}, "Case", &rezi, store);
  // Ann Smith was asked for first but is still waiting, so John Doe takes the number after Jane
  // Roe's.
  EXPECT_EQ(labels.label("b"), "(PERSON-2)");
  const auto has = [](const duzadezi::Mapping& mapping, const std::string& value) {
    for (const auto& entity : mapping.entities)
      for (const auto& variant : entity.variants)
        if (variant == value) return true;
    return false;
  };
  // No event loop runs in the test between the export and this check, so the model must be up to
  // date when assignLabels returns.
  EXPECT_TRUE(has(rezi.mapping(), "John Doe")) << "shown before the export goes on";
  // The step left by adding Acme Ltd is gone once the export has changed the project.
  EXPECT_FALSE(undo.canUndo());
  // Waits for both the callback and an idle store, so that what is loaded next is the final state
  // on disk.
  ASSERT_TRUE(spinUntil([&] { return added && !rezi.isStoreBusy(); }));
  const auto saved = store.load("Case");
  // All four values must be in the saved project and in the model: the one it began with, the one
  // added before the export, the export's own and the one that had to wait.
  for (const char* value : {"Jane Roe", "Acme Ltd", "John Doe", "Ann Smith"}) {
    EXPECT_TRUE(has(saved, value)) << value;
    EXPECT_TRUE(has(rezi.mapping(), value)) << value;
  }
}

}  // namespace
