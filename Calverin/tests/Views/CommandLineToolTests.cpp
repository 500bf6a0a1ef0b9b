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
  std::ofstream(tools / "calverin-rezi") << "#!/bin/sh\n";
  std::ofstream(tools / "calverin") << "not executable";
  ::chmod((tools / "calverin-rezi").c_str(), 0755);
  EXPECT_EQ(CommandLineTool::availableTools(tools), QStringList{QStringLiteral("calverin-rezi")});

  auto result = CommandLineTool::install(tools, bin, QStringLiteral("/usr/bin:/bin"));
  EXPECT_EQ(result.linked, QStringList{QStringLiteral("calverin-rezi")});
  EXPECT_EQ(fs::read_symlink(bin / "calverin-rezi"), fs::absolute(tools / "calverin-rezi"));
  EXPECT_FALSE(result.onPath);
  EXPECT_TRUE(CommandLineTool::summary(result, bin).contains(QStringLiteral("not on your PATH")));

  result = CommandLineTool::install(tools, bin, QString::fromStdString(bin.string() + "/:/usr/bin"));
  EXPECT_EQ(result.alreadyLinked, QStringList{QStringLiteral("calverin-rezi")});
  EXPECT_TRUE(result.onPath);

  // Someone else's file by that name stays as it was.
  fs::remove(bin / "calverin-rezi");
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
