#pragma once
// Makes the command-line tools that sit beside the app callable from a terminal: each is linked
// into ~/.local/bin. No shell and no administrator rights are involved, and nothing that is not
// already this app's own link is ever replaced.
#include <QString>
#include <QStringList>

#include <filesystem>

namespace calverin::app {

class CommandLineTool {
public:
  static QStringList toolNames() { return {QStringLiteral("calverin"), QStringLiteral("calverin-rezi")}; }

  struct Result {
    QStringList linked;         // new links made
    QStringList alreadyLinked;  // our own links were there already
    QStringList leftAlone;      // something else has that name: not touched
    QStringList failed;         // the link could not be made
    bool onPath = false;        // the folder is on PATH
  };

  // The tools found executable in `toolsFolder`, in order.
  static QStringList availableTools(const std::filesystem::path& toolsFolder);
  // Links each available tool into `binFolder` (made when missing).
  static Result install(const std::filesystem::path& toolsFolder, const std::filesystem::path& binFolder,
                        const QString& pathVariable);
  // The user's ~/.local/bin.
  static std::filesystem::path userBinFolder();
  // What to tell the user about a result.
  static QString summary(const Result& result, const std::filesystem::path& binFolder);
  // The dialogs: offer, install, report.
  static void offerInstallation();
};

}  // namespace calverin::app
