/*
 * Turns the tools found beside the executable into one shell line and offers it in a message box.
 * The overload without arguments supplies the executable's folder and a modal run. The other one
 * asks command() for the line, which takes its names from availableTools() and its quoting from
 * shellWord(). Nothing is kept between calls, so the folder is looked at afresh each time the box
 * is built.
 */
#include "Shell/Views/CommandLineTool.h"

#include "Common/Views/Design/DesignSystem.h"

#include "calverin/platform/Resources.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>

namespace calverin::app {

namespace fs = std::filesystem;

namespace {
QString commandLineTr(const char* text) { return QCoreApplication::translate("CommandLineTool", text); }
}  // namespace

QStringList CommandLineTool::availableTools(const fs::path& toolsFolder) {
  QStringList found;
  for (const QString& name : toolNames()) {
    const fs::path tool = toolsFolder / name.toStdString();
    struct stat info {};
    // A folder can carry the execute bit too, so access() alone would let one through; S_ISREG
    // keeps it out. stat follows links, so a link to an executable file counts as a tool.
    if (::stat(tool.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(tool.c_str(), X_OK) == 0) {
      found << name;
    }
  }
  return found;
}

// The shell expands nothing inside single quotes, so spaces and $ stay literal. /opt/it's becomes
// '/opt/it'\''s': close the quote, add an escaped one, open again.
QString CommandLineTool::shellWord(const fs::path& path) {
  QString word = QString::fromStdString(path.string());
  word.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + word + QLatin1Char('\'');
}

std::optional<QString> CommandLineTool::command(const fs::path& toolsFolder) {
  const QStringList tools = availableTools(toolsFolder);
  if (tools.isEmpty()) return std::nullopt;
  QStringList parts{QStringLiteral("sudo mkdir -p /usr/local/bin")};
  for (const QString& name : tools) {
    // A relative link target would be resolved from /usr/local/bin, hence the absolute path. The
    // name goes unquoted because toolNames() yields fixed plain words. -f replaces an existing
    // link, so the line can be run again.
    parts << QStringLiteral("sudo ln -sf ") + shellWord(fs::absolute(toolsFolder / name.toStdString())) +
                 QStringLiteral(" /usr/local/bin/") + name;
  }
  // && stops at the first step that fails, so no link is tried without its folder.
  return parts.join(QStringLiteral(" && "));
}

// `run` must not return before the box is finished: the box lives on this stack and its clicked
// button is read straight afterwards.
void CommandLineTool::offerInstallation(const fs::path& toolsFolder, const std::function<void(QMessageBox&)>& run) {
  QMessageBox box;
  box.setObjectName(QStringLiteral("installCommandLineTools"));
  box.setText(commandLineTr("Install the command line tools"));
  const std::optional<QString> line = command(toolsFolder);
  if (!line) {
    box.setInformativeText(commandLineTr("This build has no command line tools inside it. A release build does."));
    run(box);
    return;
  }
  box.setInformativeText(
      commandLineTr("Calverin does not write outside its own folder, so the links are made in a terminal. Paste this "
                    "there; it asks for your password. The links follow the app's updates."));
  // The command, to read and select: monospaced at the small size, 440 × 72 points.
  auto* shown = new QLabel(*line, &box);
  shown->setObjectName(QStringLiteral("command"));
  shown->setWordWrap(true);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(DesignSystem::font(DesignSystem::calloutFont()).pointSizeF());
  shown->setFont(mono);
  shown->setFixedSize(440, 72);
  shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Between the text and the buttons, where an alert's extra view sits, never under the buttons.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    auto* buttons = box.findChild<QDialogButtonBox*>();
    const int at = buttons ? grid->indexOf(buttons) : -1;
    if (at < 0) {
      grid->addWidget(shown, grid->rowCount(), 0, 1, grid->columnCount());
    } else {
      // The label takes over the buttons' row and they move one down: buttons in row 2 end up in
      // row 3, with their column and spans unchanged.
      int row = 0, column = 0, rows = 0, columns = 0;
      grid->getItemPosition(at, &row, &column, &rows, &columns);
      grid->removeWidget(buttons);
      grid->addWidget(shown, row, 0, 1, grid->columnCount());
      grid->addWidget(buttons, row + 1, column, rows, columns);
    }
  }
  QPushButton* copy = box.addButton(commandLineTr("Copy Command"), QMessageBox::AcceptRole);
  box.addButton(commandLineTr("Cancel"), QMessageBox::RejectRole);
  run(box);
  if (box.clickedButton() != copy) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(*line);
}

void CommandLineTool::offerInstallation() {
  offerInstallation(platform::Resources::executablePath().parent_path(), [](QMessageBox& box) { box.exec(); });
}

}  // namespace calverin::app
