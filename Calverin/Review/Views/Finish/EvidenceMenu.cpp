#include "Review/Views/Finish/EvidenceMenu.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

#include <calverin/kit/Audit/OutputFolder.h>

#include "Common/Views/Design/DesignSystem.h"
#include "Review/Views/Finish/FinishSymbols.h"

namespace calverin::app {

namespace {

namespace fs = std::filesystem;
using kit::ProductionExport::PrivilegeLogColumn;

QString tr(const char* text) { return QCoreApplication::translate("EvidenceMenu", text); }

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
  return {};
}

QStringList pdfFilter() { return {tr("PDF (*.pdf)")}; }
QStringList csvFilter() { return {tr("Comma-separated text (*.csv)")}; }

}  // namespace

EvidenceMenu::EvidenceMenu(EvidenceSource& source, QWidget* parent, SavePanel savePanel)
    : QMenu(tr("Evidence"), parent), source_(source), savePanel_(std::move(savePanel)) {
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
  refresh();
}

void EvidenceMenu::refresh() {
  const bool exported = source_.lastReport().has_value();
  for (auto* a : actions_) a->setEnabled(exported);
  const QString help = exported ? tr("Writes the evidence for the export you just made.")
                                : tr("Export first. The evidence describes an export.");
  setToolTip(help);
  menuAction()->setToolTip(help);
}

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

std::optional<fs::path> EvidenceMenu::showPanel(const SaveRequest& r) {
  if (savePanel_) return savePanel_(r);
  return runSavePanel(parentWidget(), r, true);
}

std::optional<fs::path> EvidenceMenu::runSavePanel(QWidget* parent, const SaveRequest& r, bool confirmOverwrite) {
  QFileDialog panel(parent, r.title);
  // Our own dialog, so the message has a place in it.
  panel.setOption(QFileDialog::DontUseNativeDialog, true);
  if (!confirmOverwrite) panel.setOption(QFileDialog::DontConfirmOverwrite, true);
  panel.setAcceptMode(QFileDialog::AcceptSave);
  panel.setFileMode(QFileDialog::AnyFile);
  if (!r.nameFilters.isEmpty()) panel.setNameFilters(r.nameFilters);
  if (r.folder) panel.setDirectory(QString::fromStdString(r.folder->string()));
  panel.selectFile(r.proposedName);
  if (r.message) {
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout())) {
      auto* label = new QLabel(*r.message, &panel);
      label->setWordWrap(true);
      grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    }
  }
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
  return fs::path(panel.selectedFiles().front().toStdString());
}

void EvidenceMenu::run(Item item) {
  const auto chosen = showPanel(request(item));
  if (!chosen || chosen->empty()) return;
  std::optional<QString> problem;
  switch (item) {
    case Item::coverSheet:
      problem = writeCoverSheet(source_, *chosen);
      break;
    case Item::report:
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
      problem = writeLoadFile(source_, *chosen, kit::LoadFile::Dialect::sec).first;
      break;
  }
  // A success clears an earlier problem.
  source_.setExportProblem(problem);
}

}  // namespace calverin::app
