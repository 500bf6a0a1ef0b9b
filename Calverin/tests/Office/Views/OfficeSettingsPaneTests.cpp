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

}  // namespace
}  // namespace office_settings_pane_tests
}  // namespace calverin::app
