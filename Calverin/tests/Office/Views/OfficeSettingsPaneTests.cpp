// The Office Files tab of Settings as the app shows it: the picker writes the starting preset to
// the settings file at once, the description follows, and only files added afterwards start from
// the new answers.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>

#include <filesystem>

#include "../../Common/Model/SpinUntil.h"
#include "calverin/platform/IniSettings.h"
#include "Office/Model/ReziModel.h"
#include "Office/Views/OfficeFiles.h"
#include "calverin/platform/Paths.h"
#include "Settings/Views/SettingsView.h"

namespace calverin::app {
namespace office_settings_pane_tests {
namespace {

namespace fs = std::filesystem;
const fs::path corpus = fs::path(CALVERIN_CORPORA_DIR) / "office-mat2";

TEST(OfficeSettingsPane, ThePickerSetsTheAnswersOfFilesAddedAfterwards) {
  if (!fs::exists(corpus / "dirty.docx")) GTEST_SKIP() << "no corpus";
  QTemporaryDir dir;
  const fs::path file = fs::path(dir.path().toStdString()) / "Calverin.conf";
  SharedSettings settings(QString::fromStdString(file.string()));
  OfficeFilesPane pane(settings, 0);
  ASSERT_EQ(pane.picker()->currentText(), QStringLiteral("Remove all hidden content"));
  EXPECT_EQ(pane.description()->text(),
            QStringLiteral("Comments, document properties and every other kind of hidden content are removed."));

  ReziModel model;
  const auto add = [&](const fs::path& docx) {
    model.setSettings(std::make_shared<platform::IniSettings>(platform::IniSettings::load(file)));
    bool done = false;
    model.addFiles({docx}, [&] { done = true; });
    ASSERT_TRUE(testing::spinUntil([&] { return done; }));
  };
  const fs::path first = fs::path(dir.path().toStdString()) / "first.docx";
  const fs::path second = fs::path(dir.path().toStdString()) / "second.docx";
  fs::copy_file(corpus / "dirty.docx", first);
  fs::copy_file(corpus / "dirty.docx", second);
  add(first);
  ASSERT_EQ(model.items().size(), 1u);
  EXPECT_FALSE(model.items()[0].choices.keepComments);

  pane.picker()->setCurrentIndex(pane.picker()->findData(QStringLiteral("colleague")));
  EXPECT_EQ(platform::IniSettings::load(file).string("startingPreset"), std::optional<std::string>("colleague"));
  EXPECT_EQ(
      pane.description()->text(),
      QStringLiteral("Removes all hidden content except comments, which are kept with their authors anonymised."));
  add(second);
  ASSERT_EQ(model.items().size(), 2u);
  EXPECT_FALSE(model.items()[0].choices.keepComments);  // a listed file keeps its answers
  EXPECT_TRUE(model.items()[1].choices.keepComments);
  EXPECT_FALSE(model.items()[1].choices.trackedChanges.has_value());

  // A value another tool wrote reads as the default, in the picker and for new files alike.
  {
    QSettings raw(QString::fromStdString(file.string()), QSettings::IniFormat);
    raw.setValue(QStringLiteral("startingPreset"), QStringLiteral("written by another tool"));
  }
  OfficeFilesPane again(settings, 0);
  EXPECT_EQ(again.picker()->currentData().toString(), QStringLiteral("other-side"));
  EXPECT_EQ(again.description()->text(),
            QStringLiteral("Comments, document properties and every other kind of hidden content are removed."));
}

// The Office window of the running app follows the picker at once: a file added after the default
// was changed in Settings starts from the new answers, with no restart and nothing read again by hand.
TEST(OfficeSettingsPane, TheOpenOfficeWindowTakesADefaultChangedInSettings) {
  if (!fs::exists(corpus / "dirty.docx")) GTEST_SKIP() << "no corpus";
  QTemporaryDir dir;
  const QByteArray before = qgetenv("XDG_CONFIG_HOME");
  const bool had = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  struct Restore {
    QByteArray value;
    bool had;
    ~Restore() {
      if (had)
        qputenv("XDG_CONFIG_HOME", value);
      else
        qunsetenv("XDG_CONFIG_HOME");
    }
  } restore{before, had};
  const fs::path file = platform::paths::userSettingsFile();
  fs::create_directories(file.parent_path());
  SharedSettings settings(QString::fromStdString(file.string()));
  OfficeFilesPane pane(settings, 0);
  OfficeFiles office([](const QStringList&) {});

  const auto add = [&](const std::string& name) {
    const fs::path copy = fs::path(dir.path().toStdString()) / name;
    fs::copy_file(corpus / "dirty.docx", copy);
    const std::size_t count = office.model().items().size();
    office.addFiles({QString::fromStdString(copy.string())});
    ASSERT_TRUE(testing::spinUntil([&] {
      const auto& items = office.model().items();
      return items.size() == count + 1 && !items.back().working;
    }));
  };
  add("first.docx");
  EXPECT_FALSE(office.model().items().back().choices.keepComments);
  pane.picker()->setCurrentIndex(pane.picker()->findData(QStringLiteral("colleague")));
  add("second.docx");
  EXPECT_TRUE(office.model().items().back().choices.keepComments);
  EXPECT_FALSE(office.model().items().front().choices.keepComments);  // a listed file keeps its answers
  pane.picker()->setCurrentIndex(pane.picker()->findData(QStringLiteral("other-side")));
  add("third.docx");
  EXPECT_FALSE(office.model().items().back().choices.keepComments);
}

}  // namespace
}  // namespace office_settings_pane_tests
}  // namespace calverin::app
