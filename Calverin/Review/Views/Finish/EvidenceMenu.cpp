/*
 * Offers a finished export's evidence files as menu actions and writes the one picked. Picking an
 * item goes through run(), which has choose() settle where to write, calls the item's writer,
 * records the result on the source and then calls finishPending(). When a file would be replaced,
 * choose() hands back a path inside a temporary folder, and finishPending() moves the results over
 * the old files only if the source holds no problem. That makes the order in run() matter: the
 * result has to be recorded before the pending folder is finished.
 */
#include "Review/Views/Finish/EvidenceMenu.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <calverin/kit/Audit/OutputFolder.h>

#include "Common/Model/Plural.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Review/Views/Finish/FinishSymbols.h"

namespace calverin::app {

namespace {

namespace fs = std::filesystem;
using kit::ProductionExport::PrivilegeLogColumn;

QString tr(const char* text) { return QCoreApplication::translate("EvidenceMenu", text); }

// The order here is the order of the actions in the menu. An item missing from this list gets no
// action, even if the switches below handle it.
constexpr EvidenceMenu::Item allItems[] = {
    EvidenceMenu::Item::coverSheet,     EvidenceMenu::Item::report,          EvidenceMenu::Item::schedule,
    EvidenceMenu::Item::redactionIndex, EvidenceMenu::Item::redactionLogCSV, EvidenceMenu::Item::redactionLogPDF,
    EvidenceMenu::Item::privilegeLog,   EvidenceMenu::Item::loadFile,
};

QString itemTitle(EvidenceMenu::Item item) {
  using I = EvidenceMenu::Item;
  switch (item) {
    case I::coverSheet:
      return tr("Cover Sheet (PDF)…");
    case I::report:
      return tr("Signed Report (JSON and PDF)…");
    case I::schedule:
      return tr("Schedule for the Requester (PDF)…");
    case I::redactionIndex:
      return tr("Redaction Index (CSV and Excel)…");
    case I::redactionLogCSV:
      return tr("Redaction Log (CSV and Excel)…");
    case I::redactionLogPDF:
      return tr("Redaction Log (PDF)…");
    case I::privilegeLog:
      return tr("Privilege Log (CSV and Excel)…");
    case I::loadFile:
      return tr("Load File (DAT)…");
  }
  // Reached only for a value that is none of the enumerators. With no default case above, a
  // compiler can warn when a new item has no title.
  return {};
}

QStringList pdfFilter() { return {tr("PDF (*.pdf)")}; }
QStringList csvFilter() { return {tr("Comma-separated text (*.csv)")}; }

QString fileName(const fs::path& path) { return QString::fromStdString(path.filename().string()); }

// Compares two folders after resolving links and dot parts, so “/a/./b” and “/a/b” count as the
// same. The paths need not exist in full. If either cannot be resolved the answer is false, which
// makes choose() refuse the load file.
bool sameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ea;
  std::error_code eb;
  const fs::path ca = fs::weakly_canonical(a, ea);
  const fs::path cb = fs::weakly_canonical(b, eb);
  return !ea && !eb && ca == cb;
}

// “a”, “b” and “c”
QString quotedList(const std::vector<std::string>& names) {
  // Needs at least one name, since takeLast() has nothing to take from an empty list; choose()
  // asks only once it has found an existing file. Two names, a.csv and a.xlsx, become “a.csv” and
  // “a.xlsx”; a single name is returned without the “and”.
  QStringList quoted;
  for (const auto& n : names) quoted << QStringLiteral("“%1”").arg(QString::fromStdString(n));
  if (quoted.size() == 1) return quoted.front();
  const QString last = quoted.takeLast();
  return tr("%1 and %2").arg(quoted.join(QStringLiteral(", ")), last);
}

}  // namespace

EvidenceMenu::EvidenceMenu(EvidenceSource& source, QWidget* parent, SavePanel savePanel, ConfirmReplace confirm,
                           std::function<QWidget*()> window)
    : QMenu(tr("Evidence"), parent),
      source_(source),
      savePanel_(std::move(savePanel)),
      confirm_(std::move(confirm)),
      window_(std::move(window)) {
  setObjectName(QStringLiteral("evidenceMenu"));
  setIcon(FinishSymbols::icon(QStringLiteral("checkmark.seal"), DesignSystem::resolve(DesignSystem::ink())));
  setToolTipsVisible(true);
  for (auto item : allItems) {
    if (item == Item::privilegeLog) addSeparator();
    auto* a = addAction(itemTitle(item));
    connect(a, &QAction::triggered, this, [this, item] { run(item); });
    actions_.push_back(a);
  }
  // The state is read again whenever the menu opens, so it never shows a stale export.
  connect(this, &QMenu::aboutToShow, this, &EvidenceMenu::refresh);
  // Sets the enabled states and the tooltip before the menu has ever been opened, because the
  // tooltip also sits on the menu's own action, which can be seen while the menu is closed.
  refresh();
}

// finishPending() clears pending_, so a folder still named here was never finished. It is removed
// with whatever was written in it, and the old files stay. Errors are ignored because a destructor
// has nowhere to report them.
EvidenceMenu::~EvidenceMenu() {
  if (pending_) {
    std::error_code ignored;
    fs::remove_all(*pending_, ignored);
  }
}

void EvidenceMenu::refresh() {
  const bool exported = source_.lastReport().has_value();
  for (auto* a : actions_) a->setEnabled(exported);
  const QString help = exported ? tr("Writes the evidence for the export you just made.")
                                : tr("Export first. The evidence describes an export.");
  setToolTip(help);
  menuAction()->setToolTip(help);
}

// Describes the save panel for one item without showing it, so a savePanel_ hook and the built-in
// panel work from the same request. With a base name of “smith”, the cover sheet proposes
// “smith-cover-sheet.pdf”.
EvidenceMenu::SaveRequest EvidenceMenu::request(Item item) const {
  const QString base = QString::fromStdString(source_.baseName());
  SaveRequest r;
  r.title = itemTitle(item);
  r.folder = source_.evidenceFolder();
  // The proposed name is the document's base name and the item's ending.
  const auto set = [&](const QString& ending, QStringList filters, std::optional<QString> message) {
    r.proposedName = base + ending;
    r.nameFilters = std::move(filters);
    r.message = std::move(message);
  };
  switch (item) {
    case Item::coverSheet:
      set(QStringLiteral("-cover-sheet.pdf"), pdfFilter(),
          tr("One page for the recipient: what was sent, what was withheld on what grounds, and how to check it."));
      break;
    // The name has no extension and there are no filters because two files come of it:
    // “smith-report” turns into “smith-report.json” and “smith-report.pdf”.
    case Item::report:
      set(QStringLiteral("-report"), {}, tr("The report is written twice: a signed JSON file and a PDF to read."));
      break;
    case Item::schedule:
      set(QStringLiteral("-schedule.pdf"), pdfFilter(),
          tr("For the person whose request this answers: document by document, what was left out and why, in "
             "plain words."));
      break;
    case Item::redactionIndex:
      set(QStringLiteral("-redaction-index.csv"), csvFilter(),
          tr("One row per document: its file, Bates range and each ground with its count. An Excel workbook is "
             "written beside the CSV."));
      break;
    case Item::redactionLogCSV:
      set(QStringLiteral("-redaction-log.csv"), csvFilter(),
          tr("An Excel workbook with the same rows is written beside the CSV."));
      break;
    case Item::redactionLogPDF:
      set(QStringLiteral("-redaction-log.pdf"), pdfFilter(), std::nullopt);
      break;
    case Item::privilegeLog:
      set(QStringLiteral("-privilege-log.csv"), csvFilter(),
          tr("One row per page withheld in full, with the ground it was withheld on, and an Excel workbook "
             "beside it. This file is disclosable: it names grounds, never the thing withheld."));
      break;
    case Item::loadFile:
      set(QStringLiteral(".dat"), {tr("Load file (*.dat)")},
          tr("A load file to the SEC's Data Delivery Standards, with a text file for each searchable document "
             "in a TEXT folder. Its paths are relative to “%1”, so save it there.")
              .arg(QString::fromUtf8(kit::OutputFolder::defaultName.data(),
                                     static_cast<qsizetype>(kit::OutputFolder::defaultName.size()))));
      break;
  }
  return r;
}

// The window_ hook wins whenever it is set, even if it returns null. Otherwise the window holding
// the menu's parent is used, and the active window when the menu has no parent.
QWidget* EvidenceMenu::dialogParent() const {
  if (window_) return window_();
  return parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
}

std::optional<fs::path> EvidenceMenu::runSavePanel(QWidget* parent, const SaveRequest& r) {
  QFileDialog panel(parent, r.title);
  // Our own dialog, so the message has a place in it.
  panel.setOption(QFileDialog::DontUseNativeDialog, true);
  // The panel would ask about the chosen file alone, while a report or a table writes two.
  panel.setOption(QFileDialog::DontConfirmOverwrite, true);
  panel.setAcceptMode(QFileDialog::AcceptSave);
  panel.setFileMode(QFileDialog::AnyFile);
  if (!r.nameFilters.isEmpty()) panel.setNameFilters(r.nameFilters);
  if (r.folder) panel.setDirectory(QString::fromStdString(r.folder->string()));
  panel.selectFile(r.proposedName);
  if (r.message) {
    // The message goes in a new row below the dialog's last one, across all columns: with four
    // rows, 0 to 3, it lands in row 4. If the dialog's layout is not a grid, the message is left
    // out and the panel still works.
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout())) {
      auto* label = new QLabel(*r.message, &panel);
      label->setWordWrap(true);
      grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    }
  }
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
  return fs::path(panel.selectedFiles().front().toStdString());
}

// Lists the files that writing the item to the chosen path will produce. choose() looks for
// existing files under these names alone, so the list has to stay in step with what the writers
// create; a name left out would be replaced without a question.
std::vector<fs::path> EvidenceMenu::targets(Item item, const fs::path& chosen) {
  switch (item) {
    case Item::report: {
      // The report's writer gets the place without its extension and adds both of its own.
      fs::path stem = chosen;
      stem.replace_extension();
      // Choosing “out/a-report.pdf” or plain “out/a-report” gives the same pair,
      // “out/a-report.json” and “out/a-report.pdf”.
      return {stem.parent_path() / (stem.filename().string() + ".json"),
              stem.parent_path() / (stem.filename().string() + ".pdf")};
    }
    case Item::redactionIndex:
    case Item::redactionLogCSV:
    case Item::privilegeLog: {
      fs::path workbook = chosen;
      workbook.replace_extension("xlsx");
      // If the user typed a name ending in .xlsx, both paths are the same, and it is listed once
      // so the question does not name it twice.
      if (workbook == chosen) return {chosen};
      return {chosen, workbook};
    }
    case Item::coverSheet:
    case Item::schedule:
    case Item::redactionLogPDF:
    case Item::loadFile:
      return {chosen};
  }
  return {chosen};
}

// Returns the path the writer should use: the chosen one if nothing is there yet, otherwise the
// same file name inside a new pending folder. Nothing is returned when the user cancels or
// declines, or when the place is refused; a refusal also leaves its reason on the source.
std::optional<fs::path> EvidenceMenu::choose(Item item) {
  const SaveRequest r = request(item);
  const auto chosen = savePanel_ ? savePanel_(r) : runSavePanel(dialogParent(), r);
  if (!chosen || chosen->empty()) return std::nullopt;
  const fs::path folder = chosen->parent_path();
  if (item == Item::loadFile) {
    // Its paths are relative to the evidence folder: saved anywhere else, none of them would resolve.
    const auto evidence = source_.evidenceFolder();
    if (!evidence || !sameFolder(folder, *evidence)) {
      source_.setExportProblem(
          tr("The load file was not written: its paths are relative to “%1”, so it has to be saved in that folder.")
              .arg(QString::fromUtf8(kit::OutputFolder::defaultName.data(),
                                     static_cast<qsizetype>(kit::OutputFolder::defaultName.size()))));
      return std::nullopt;
    }
  }
  std::vector<std::string> existing;
  for (const fs::path& target : targets(item, *chosen)) {
    std::error_code ec;
    // The link itself is looked at, not what it points to, so a dangling link still counts as an
    // existing file and is asked about. A status that cannot be read counts as existing too, since
    // only not_found is skipped.
    const auto type = fs::symlink_status(target, ec).type();
    if (type == fs::file_type::not_found) continue;
    if (type == fs::file_type::directory) {
      source_.setExportProblem(
          tr("“%1” is a folder, so nothing was written in its place. Choose another name.").arg(fileName(target)));
      return std::nullopt;
    }
    existing.push_back(target.filename().string());
  }
  if (existing.empty()) return chosen;
  if (!confirmReplace(folder, existing)) return std::nullopt;
  // New files go to a pending folder on the same disk, then replace the old ones by renaming.
  std::string pattern = (folder / ".calverin-pending-XXXXXX").string();
  // mkdtemp() replaces the six X's in the string's own buffer and creates the folder, so
  // afterwards the pattern holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    source_.setExportProblem(tr("Nothing was replaced: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return std::nullopt;
  }
  pending_ = fs::path(pattern);
  pendingInto_ = folder;
  // The file name is kept because finishPending() moves each entry under its own name, and a
  // second file derived from this path, such as the workbook, lands in the pending folder as well.
  return *pending_ / chosen->filename();
}

void EvidenceMenu::finishPending() {
  if (!pending_) return;
  const fs::path pending = *pending_;
  // Cleared before any work, so a second call does nothing and the destructor does not handle the
  // same folder again.
  pending_.reset();
  if (!source_.currentExportProblem()) {
    QStringList notMoved;
    std::error_code listed;
    for (const auto& entry : fs::directory_iterator(pending, listed)) {
      std::error_code ec;
      // Renaming puts the new file in place of an old one of that name in one step. A failure is
      // noted and the loop goes on, so the other files are still replaced.
      fs::rename(entry.path(), pendingInto_ / entry.path().filename(), ec);
      if (ec) notMoved << QStringLiteral("“%1” (%2)").arg(fileName(entry.path()), QString::fromStdString(ec.message()));
    }
    if (listed) notMoved << QString::fromStdString(listed.message());
    if (!notMoved.isEmpty())
      source_.setExportProblem(tr("Not every file was replaced: %1").arg(notMoved.join(QStringLiteral(", "))));
  }
  // A failed write leaves the old files as they were and nothing of the new ones.
  std::error_code ignored;
  // Runs on every outcome, so a file that could not be moved is removed along with the folder.
  fs::remove_all(pending, ignored);
}

bool EvidenceMenu::confirmReplace(const fs::path& folder, const std::vector<std::string>& names) const {
  if (confirm_) return confirm_(folder, names);
  QMessageBox box(dialogParent());
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(tr("Replace Files"));
  const QString where = QString::fromStdString(folder.filename().string());
  box.setText(Plural::format(tr("{0, plural, one {{1} already exists in “{2}”. Replace it?} "
                                "other {{1} already exist in “{2}”. Replace them?}}"),
                             {static_cast<long long>(names.size()), quotedList(names), where}));
  box.setInformativeText(tr("The old files stay until the new ones are written."));
  QAbstractButton* replace = box.addButton(tr("Replace"), QMessageBox::DestructiveRole);
  // Cancel is the default button, so pressing Return does not replace anything.
  box.setDefaultButton(box.addButton(QMessageBox::Cancel));
  box.exec();
  // Only a click on Replace counts as consent; closing the box or pressing Escape gives false.
  return box.clickedButton() == replace;
}

void EvidenceMenu::run(Item item) {
  const auto chosen = choose(item);
  if (!chosen) return;
  std::optional<QString> problem;
  switch (item) {
    case Item::coverSheet:
      problem = writeCoverSheet(source_, *chosen);
      break;
    case Item::report:
      // The extension is dropped from a copy of the path, matching the stem that targets() used to
      // look for existing files.
      problem = writeReport(source_, fs::path(*chosen).replace_extension());
      break;
    case Item::schedule:
      problem = writeSchedule(source_, *chosen);
      break;
    case Item::redactionIndex:
      problem = writeRedactionIndex(source_, *chosen);
      break;
    case Item::redactionLogCSV:
      problem = writeRedactionLog(source_, *chosen, false);
      break;
    case Item::redactionLogPDF:
      problem = writeRedactionLog(source_, *chosen, true);
      break;
    case Item::privilegeLog:
      problem = writePrivilegeLog(source_, *chosen, kit::ProductionExport::PrivilegeLogStyle::itemised,
                                  FinishPlan().orderedPrivilegeLogColumns(), false);
      break;
    case Item::loadFile:
      // The first part of the result is taken as the problem, empty on success like the other
      // writers' results.
      problem = writeLoadFile(source_, *chosen, kit::LoadFile::Dialect::sec).first;
      break;
  }
  // A success clears an earlier problem.
  source_.setExportProblem(problem);
  finishPending();
}

}  // namespace calverin::app
