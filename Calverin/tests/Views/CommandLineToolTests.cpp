/*
 * Runs the linking of command line tools from an app folder into a bin folder, inside a temporary
 * directory, three times against a changing target: bin absent, link already there, and a regular
 * file under the tool's name. The search path is passed in as a string, so the outcome does not
 * depend on the environment of the test run. Smaller checks at the end cover the size at which the
 * brand mark draws its square, the limits of the text size steps and the wording of the about
 * text.
 */
#include "App/CommandLineTool.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace calverin::app {
namespace {

namespace fs = std::filesystem;

TEST(CommandLineTool, LinksOnlyExecutableToolsAndNeverReplacesOthers) {
  QTemporaryDir dir;
  const fs::path tools = fs::path(dir.path().toStdString()) / "app";
  const fs::path bin = fs::path(dir.path().toStdString()) / "home" / ".local" / "bin";
  fs::create_directories(tools);
  // Each temporary stream closes at the end of its statement, so the script is complete before
  // chmod marks it executable. The second file gets no execute bit, which is what keeps it out of
  // the list.
  std::ofstream(tools / "calverin-rezi") << "#!/bin/sh\n";
  std::ofstream(tools / "calverin") << "not executable";
  ::chmod((tools / "calverin-rezi").c_str(), 0755);
  EXPECT_EQ(CommandLineTool::availableTools(tools), QStringList{QStringLiteral("calverin-rezi")});

  // Nothing has created bin at this point, so install has to make home/.local/bin itself before it
  // can link.
  auto result = CommandLineTool::install(tools, bin, QStringLiteral("/usr/bin:/bin"));
  EXPECT_EQ(result.linked, QStringList{QStringLiteral("calverin-rezi")});
  EXPECT_EQ(fs::read_symlink(bin / "calverin-rezi"), fs::absolute(tools / "calverin-rezi"));
  EXPECT_FALSE(result.onPath);
  EXPECT_TRUE(CommandLineTool::summary(result, bin).contains(QStringLiteral("not on your PATH")));

  // The entry ends in a slash, as in "…/bin/", and must still count as the bin folder, so a plain
  // string comparison of path entries would not be enough.
  result = CommandLineTool::install(tools, bin, QString::fromStdString(bin.string() + "/:/usr/bin"));
  EXPECT_EQ(result.alreadyLinked, QStringList{QStringLiteral("calverin-rezi")});
  EXPECT_TRUE(result.onPath);

  // Someone else's file by that name stays as it was.
  fs::remove(bin / "calverin-rezi");
  // The link has to be removed before this write: opening the path through it would overwrite the
  // tool it points to and leave the link in place.
  std::ofstream(bin / "calverin-rezi") << "mine";
  result = CommandLineTool::install(tools, bin, QString());
  EXPECT_EQ(result.leftAlone, QStringList{QStringLiteral("calverin-rezi")});
  EXPECT_FALSE(fs::is_symlink(bin / "calverin-rezi"));
  std::ifstream kept(bin / "calverin-rezi");
  std::string content;
  kept >> content;
  EXPECT_EQ(content, "mine");
}

}  // namespace
}  // namespace calverin::app

#include "App/AppMenus.h"
#include "App/Brand.h"

namespace calverin::app {
namespace {

TEST(Brand, TheMarkDrawsItsSquareFrom36PointsWide) {
  EXPECT_TRUE(CalverinMark::squareFor(30).isEmpty());
  const QRectF square = CalverinMark::squareFor(36);
  EXPECT_DOUBLE_EQ(square.width(), 4.5);
  EXPECT_DOUBLE_EQ(square.x(), 3.75);
  EXPECT_DOUBLE_EQ(square.y(), 3.75);
}

TEST(AppMenus, TextSizeStepsAreClampedAndTheAboutTextSaysHowToCheck) {
  int count = 0;
  const TextSizeChoice* choices = textSizeChoices(&count);
  ASSERT_EQ(count, 4);
  EXPECT_STREQ(choices[3].title, "Largest");
  EXPECT_EQ(choices[3].step, 2);
  // The steps run from -1 to 2, so 5 comes back as 2 and -3 as -1.
  EXPECT_EQ(effectiveTextSizeStep(5), 2);
  EXPECT_EQ(effectiveTextSizeStep(-3), -1);
  EXPECT_TRUE(aboutText().startsWith(QStringLiteral("Your documents never leave this computer.")));
  EXPECT_TRUE(aboutText().contains(QStringLiteral("grep Seccomp /proc/")));
}

}  // namespace
}  // namespace calverin::app
