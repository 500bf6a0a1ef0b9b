#pragma once
// Makes the command-line tools that sit beside the app callable from a terminal. The app writes
// nothing outside its own folder: it composes the one command that links the tools into
// /usr/local/bin, shows it, and on request puts it on the clipboard for the user to run.
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>

class QMessageBox;

namespace calverin::app {

class CommandLineTool {
public:
  static QStringList toolNames() { return {QStringLiteral("calverin"), QStringLiteral("calverin-rezi")}; }

  // The tools found executable in `toolsFolder`, in order.
  static QStringList availableTools(const std::filesystem::path& toolsFolder);
  // A path as one word of a shell command: in single quotes, a quote inside it closed and reopened.
  static QString shellWord(const std::filesystem::path& path);
  // The command that links every available tool into /usr/local/bin; none without a tool.
  static std::optional<QString> command(const std::filesystem::path& toolsFolder);
  // The alert, shown through `run` (which runs it modally); "Copy Command" puts the command on the
  // clipboard. The app never runs the command itself.
  static void offerInstallation(const std::filesystem::path& toolsFolder, const std::function<void(QMessageBox&)>& run);
  static void offerInstallation();
};

}  // namespace calverin::app
