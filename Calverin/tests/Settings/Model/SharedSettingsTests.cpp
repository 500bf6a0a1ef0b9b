/*
 * Runs SharedSettings against real ini files, each in a temporary folder, so stored values do not
 * pass from one test to the next. Reading tests write the file text first and then construct the
 * settings on it. Writing tests go through the setters and read the result back through a second
 * SharedSettings or through IniSettings, which ties the two readers to one file format. The last
 * test also changes the process-wide default locale and puts it back.
 */
#include <gtest/gtest.h>

#include "calverin/platform/IniSettings.h"
#include "Settings/Model/SharedSettings.h"
#include "TempFolder.h"

#include <QLocale>

#include <fstream>

using namespace calverin::app;
using calverin::platform::IniSettings;
using calverin::platform::testing::TempFolder;

namespace {

// The temporary stream closes at the end of the statement, flushing the text, so settings
// constructed on the next line see the whole file.
void write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

TEST(SharedSettings, EmptyFileReadsEveryDefault) {
  TempFolder folder;
  write(folder / "Calverin.conf", "");
  SharedSettings settings(qpath(folder / "Calverin.conf"));
  const std::vector<std::pair<QString, QVariant>> expected = {
      {"settingsTab", QStringLiteral("general")},
      {"interfaceLanguages", QStringList()},
      {"appearance", QStringLiteral("system")},
      {"textSizeStep", 0},
      {"rememberRecentDocuments", false},
      {"viewMode", QStringLiteral("continuous")},
      {"suggestionDisplay", QStringLiteral("all")},
      {"outlineRedactions", false},
      {"singleKeyDecisions", true},
      {"advanceAfterDecision", true},
      {"startingPreset", QStringLiteral("other-side")},
  };
  // A key added to keys() without a row above fails here, so the table has to grow with the key
  // list.
  ASSERT_EQ(SharedSettings::keys().size(), expected.size());
  for (const auto& [key, value] : expected) {
    EXPECT_EQ(settings.value(key), value) << key.toStdString();
    EXPECT_EQ(SharedSettings::defaultValue(key), value) << key.toStdString();
  }
  EXPECT_EQ(settings.tab(), SettingsTab::general);
}

TEST(SharedSettings, StoredValuesOutsideTheirKeyReadAsTheDefault) {
  TempFolder folder;
  // The first four values are invalid for their keys: two unknown names, a step of 7 and a
  // non-boolean word. The last three are valid and differ from their defaults, so reading them
  // back shows that one bad value does not discard the rest.
  write(folder / "Calverin.conf",
        "[General]\nsettingsTab=bogus\nviewMode=sideways\ntextSizeStep=7\noutlineRedactions=maybe\n"
        "singleKeyDecisions=false\nsuggestionDisplay=toReview\nappearance=dark\n");
  SharedSettings settings(qpath(folder / "Calverin.conf"));
  EXPECT_EQ(settings.tab(), SettingsTab::general);
  EXPECT_EQ(settings.text("viewMode"), "continuous");
  EXPECT_EQ(settings.integer("textSizeStep"), 0);
  EXPECT_FALSE(settings.truthValue("outlineRedactions"));
  EXPECT_FALSE(settings.truthValue("singleKeyDecisions"));
  EXPECT_EQ(settings.text("suggestionDisplay"), "toReview");
  EXPECT_EQ(settings.text("appearance"), "dark");
}

TEST(SharedSettings, TabsRoundTripThroughTheirRawValues) {
  ASSERT_EQ(allSettingsTabs().size(), 9u);
  for (SettingsTab tab : allSettingsTabs()) EXPECT_EQ(settingsTabFromRaw(rawValue(tab)), tab);
  // Raw values are case-sensitive: "general" names a tab, "General" gives no value.
  EXPECT_FALSE(settingsTabFromRaw("General").has_value());
  TempFolder folder;
  SharedSettings settings(qpath(folder / "Calverin.conf"));
  settings.setTab(SettingsTab::reasonCodes);
  // Another reader of the same file, as on the next launch.
  SharedSettings again(qpath(folder / "Calverin.conf"));
  EXPECT_EQ(again.tab(), SettingsTab::reasonCodes);
}

TEST(SharedSettings, WritesAtOnceTellsReadersAndRefusesValuesTheKeyDoesNotAllow) {
  TempFolder folder;
  SharedSettings settings(qpath(folder / "Calverin.conf"));
  QStringList told;
  // A connection to a plain lambda runs directly in the emitting call, so told is up to date as
  // soon as setValue returns.
  QObject::connect(&settings, &SharedSettings::changed, [&told](const QString& key) { told << key; });
  EXPECT_TRUE(settings.setValue("viewMode", QStringLiteral("twoUp")));
  EXPECT_TRUE(settings.setValue("textSizeStep", 2));
  EXPECT_TRUE(settings.setValue("outlineRedactions", true));
  // A refused write returns false, emits no signal and leaves the earlier value in place: the file
  // still holds twoUp and 2 below.
  EXPECT_FALSE(settings.setValue("viewMode", QStringLiteral("bogus")));
  EXPECT_FALSE(settings.setValue("textSizeStep", 3));
  EXPECT_EQ(told, QStringList({"viewMode", "textSizeStep", "outlineRedactions"}));
  // Code outside the GUI reads the same file through the platform's reader.
  const IniSettings ini = IniSettings::load(folder / "Calverin.conf");
  EXPECT_EQ(ini.string("viewMode"), "twoUp");
  EXPECT_EQ(ini.integer("textSizeStep"), 2);
  EXPECT_EQ(ini.boolean("outlineRedactions"), true);
  settings.remove("viewMode");
  // After removal, text() falls back to the default while contains() reports only what is stored.
  EXPECT_EQ(settings.text("viewMode"), "continuous");
  EXPECT_FALSE(settings.contains("viewMode"));
}

TEST(SharedSettings, ChosenLanguageIsTheFirstStoredEntryByPrefix) {
  // Only the first entry counts: "fr-CA, en" gives "fr", but "de, nl" gives an empty choice
  // although nl follows.
  const std::vector<std::pair<std::string, QString>> cases = {
      {"", ""},
      {"interfaceLanguages=nl\n", "nl"},
      {"interfaceLanguages=fr-CA, en\n", "fr"},
      {"interfaceLanguages=nl-BE\n", "nl"},
      {"interfaceLanguages=de, nl\n", ""},
      {"interfaceLanguages=EN\n", ""},  // a plain, case-sensitive prefix test
      {"interfaceLanguages=\"\"\n", ""},
  };
  for (const auto& [ini, expected] : cases) {
    TempFolder folder;
    write(folder / "Calverin.conf", "[General]\n" + ini);
    SharedSettings settings(qpath(folder / "Calverin.conf"));
    EXPECT_EQ(settings.chosenLanguage(), expected) << ini;
  }
}

TEST(SharedSettings, StoringALanguageWritesOneEntryAndTheEmptyChoiceRemovesIt) {
  TempFolder folder;
  SharedSettings settings(qpath(folder / "Calverin.conf"));
  settings.storeLanguage("nl");
  EXPECT_EQ(IniSettings::load(folder / "Calverin.conf").stringList("interfaceLanguages"),
            std::vector<std::string>{"nl"});
  EXPECT_EQ(SharedSettings(qpath(folder / "Calverin.conf")).chosenLanguage(), "nl");
  // The empty choice drops the key itself instead of storing an empty entry, so IniSettings finds
  // no value at all.
  settings.storeLanguage("");
  EXPECT_FALSE(IniSettings::load(folder / "Calverin.conf").value("interfaceLanguages").has_value());
  EXPECT_EQ(settings.chosenLanguage(), "");
}

TEST(SharedSettings, StoredLanguageBecomesTheDefaultLocaleAtStart) {
  TempFolder folder;
  write(folder / "Calverin.conf", "[General]\ninterfaceLanguages=nl\n");
  // A default-constructed QLocale copies the current default. The checks below are EXPECT, not
  // ASSERT, so a failure still reaches the restoring call at the end.
  const QLocale before;
  SharedSettings::applyInterfaceLanguage(SharedSettings(qpath(folder / "Calverin.conf")));
  EXPECT_EQ(QLocale().language(), QLocale::Dutch);
  EXPECT_TRUE(QLocale().uiLanguages().first().startsWith("nl"));
  QLocale::setDefault(before);
}
