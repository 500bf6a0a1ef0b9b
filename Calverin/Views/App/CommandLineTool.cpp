/*
 * Links the tools found beside the app into a folder of the user's own and tells the user how each
 * one fared. offerInstallation drives the rest: it looks for usable tools, asks, calls install,
 * and shows what summary makes of the result. install puts each tool it finds into exactly one of
 * four lists, so one tool's failure doesn't stop the others. No state is kept between calls; the
 * file system alone says what was linked before.
 */
#include "App/CommandLineTool.h"

#include "calverin/platform/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace calverin::app {

namespace fs = std::filesystem;

namespace {
QString commandLineTr(const char* text) { return QCoreApplication::translate("CommandLineTool", text); }
QString q(const fs::path& path) { return QString::fromStdString(path.string()); }
}  // namespace

QStringList CommandLineTool::availableTools(const fs::path& toolsFolder) {
  QStringList found;
  for (const QString& name : toolNames()) {
    const fs::path tool = toolsFolder / name.toStdString();
    struct stat info {};
    // Folders can pass the execute test too, so the regular-file test is needed as well. stat
    // follows links, so a link to an executable file counts as a tool.
    if (::stat(tool.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(tool.c_str(), X_OK) == 0) {
      found << name;
    }
  }
  return found;
}

CommandLineTool::Result CommandLineTool::install(const fs::path& toolsFolder, const fs::path& binFolder,
                                                 const QString& pathVariable) {
  Result result;
  std::error_code error;
  // An error here is not reported by itself: without the folder each symlink() below fails, and
  // its tool lands in `failed`.
  fs::create_directories(binFolder, error);
  for (const QString& name : availableTools(toolsFolder)) {
    // A relative target would be resolved from the link's folder, not from the current one. The
    // absolute form is also what an existing link is compared with.
    const fs::path tool = fs::absolute(toolsFolder / name.toStdString());
    const fs::path link = binFolder / name.toStdString();
    // symlink() never replaces an existing name, so nothing can be overwritten in a race.
    if (::symlink(tool.c_str(), link.c_str()) == 0) {
      result.linked << name;
      continue;
    }
    if (errno == EEXIST) {
      std::error_code readError;
      // Reading an ordinary file or a folder as a link gives an error, so it counts as left alone,
      // like a link with another target. The comparison is of paths as written.
      const fs::path target = fs::read_symlink(link, readError);
      (readError || target != tool ? result.leftAlone : result.alreadyLinked) << name;
      continue;
    }
    result.failed << name;
  }
  // Both sides are cleaned before comparing, so an entry of "/home/u/.local/bin/" matches the
  // folder without its last slash.
  const QString folder = QDir::cleanPath(q(binFolder));
  for (const QString& entry : pathVariable.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    if (QDir::cleanPath(entry) == folder) result.onPath = true;
  }
  return result;
}

fs::path CommandLineTool::userBinFolder() { return fs::path(QDir::homePath().toStdString()) / ".local" / "bin"; }

QString CommandLineTool::summary(const Result& result, const fs::path& binFolder) {
  QStringList lines;
  const QString folder = q(binFolder);
  if (!result.linked.isEmpty())
    lines << commandLineTr("Linked into %1: %2.").arg(folder, result.linked.join(QStringLiteral(", ")));
  if (!result.alreadyLinked.isEmpty()) {
    lines << commandLineTr("Already linked: %1.").arg(result.alreadyLinked.join(QStringLiteral(", ")));
  }
  if (!result.leftAlone.isEmpty()) {
    lines << commandLineTr("Left alone, because %1 already holds something else by that name: %2.")
                 .arg(folder, result.leftAlone.join(QStringLiteral(", ")));
  }
  if (!result.failed.isEmpty())
    lines << commandLineTr("Could not be linked: %1.").arg(result.failed.join(QStringLiteral(", ")));
  if (!result.onPath) {
    lines << commandLineTr("%1 is not on your PATH, so a terminal will not find the tools by name until you add it.")
                 .arg(folder);
  }
  return lines.join(QStringLiteral("\n\n"));
}

void CommandLineTool::offerInstallation() {
  const fs::path tools = platform::Resources::executablePath().parent_path();
  const QStringList available = availableTools(tools);
  QMessageBox box;
  box.setText(commandLineTr("Install the command line tools"));
  if (available.isEmpty()) {
    box.setInformativeText(commandLineTr("This build has no command line tools inside it. A release build does."));
    box.exec();
    return;
  }
  const fs::path bin = userBinFolder();
  box.setInformativeText(
      commandLineTr("Calverin links %1 into %2, your own folder for programs. Nothing else is changed, and "
                    "the links follow the app's updates.")
          .arg(available.join(QStringLiteral(" and ")), q(bin)));
  QPushButton* installButton = box.addButton(commandLineTr("Install"), QMessageBox::AcceptRole);
  box.addButton(commandLineTr("Cancel"), QMessageBox::RejectRole);
  box.exec();
  // Cancel and closing the dialog both end here, before anything has been made on disk.
  if (box.clickedButton() != installButton) return;
  const Result result = install(tools, bin, qEnvironmentVariable("PATH"));
  QMessageBox report;
  report.setText(commandLineTr("Install the command line tools"));
  report.setInformativeText(summary(result, bin));
  report.exec();
}

}  // namespace calverin::app
