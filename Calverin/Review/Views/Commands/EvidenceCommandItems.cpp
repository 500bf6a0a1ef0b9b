#include "Review/Views/Commands/EvidenceCommandItems.h"

#include <calverin/kit/Audit/OutputFolder.h>

#include "Common/Model/Plural.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace calverin::app {

namespace {

namespace fs = std::filesystem;

QString tr(const char* text) { return QCoreApplication::translate("ReviewCommands", text); }

QString fileName(const fs::path& path) { return QString::fromStdString(path.filename().string()); }

constexpr EvidenceMenu::Item allItems[] = {
    EvidenceMenu::Item::coverSheet,     EvidenceMenu::Item::report,          EvidenceMenu::Item::schedule,
    EvidenceMenu::Item::redactionIndex, EvidenceMenu::Item::redactionLogCSV, EvidenceMenu::Item::redactionLogPDF,
    EvidenceMenu::Item::privilegeLog,   EvidenceMenu::Item::loadFile,
};

bool sameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ea;
  std::error_code eb;
  const fs::path ca = fs::weakly_canonical(a, ea);
  const fs::path cb = fs::weakly_canonical(b, eb);
  return !ea && !eb && ca == cb;
}

// “a”, “b” and “c”
QString quotedList(const std::vector<std::string>& names) {
  QStringList quoted;
  for (const auto& n : names) quoted << QStringLiteral("“%1”").arg(QString::fromStdString(n));
  if (quoted.size() == 1) return quoted.front();
  const QString last = quoted.takeLast();
  return tr("%1 and %2").arg(quoted.join(QStringLiteral(", ")), last);
}

}  // namespace

EvidenceCommandItems::EvidenceCommandItems(EvidenceSource& source, std::function<QWidget*()> window,
                                           EvidenceMenu::SavePanel savePanel, ConfirmReplace confirm, QObject* parent)
    : QObject(parent),
      source_(source),
      window_(std::move(window)),
      savePanel_(std::move(savePanel)),
      confirm_(std::move(confirm)) {
  // The toolbar's list, kept out of sight: its titles, requests and writers are the ones used here.
  menu_ = std::make_unique<EvidenceMenu>(
      source_, nullptr, [this](const EvidenceMenu::SaveRequest& request) { return choose(running_, request); });
}

EvidenceCommandItems::~EvidenceCommandItems() = default;

QString EvidenceCommandItems::identifier(Item item) {
  switch (item) {
    case Item::coverSheet:
      return QStringLiteral("evidence.coverSheet");
    case Item::report:
      return QStringLiteral("evidence.report");
    case Item::schedule:
      return QStringLiteral("evidence.schedule");
    case Item::redactionIndex:
      return QStringLiteral("evidence.redactionIndex");
    case Item::redactionLogCSV:
      return QStringLiteral("evidence.redactionLogCSV");
    case Item::redactionLogPDF:
      return QStringLiteral("evidence.redactionLogPDF");
    case Item::privilegeLog:
      return QStringLiteral("evidence.privilegeLog");
    case Item::loadFile:
      return QStringLiteral("evidence.loadFile");
  }
  return {};
}

std::vector<MenuEntry> EvidenceCommandItems::entries() const {
  const bool exported = source_.lastReport().has_value();
  QPointer<EvidenceCommandItems> self(const_cast<EvidenceCommandItems*>(this));
  std::vector<MenuEntry> out;
  for (Item item : allItems) {
    if (item == Item::privilegeLog) out.push_back(MenuEntry::separator());
    out.push_back(MenuEntry::item(
        menu_->action(item)->text(), exported,
        [self, item] {
          if (self) self->run(item);
        },
        identifier(item)));
  }
  return out;
}

std::vector<fs::path> EvidenceCommandItems::targets(Item item, const fs::path& chosen) {
  switch (item) {
    case Item::report: {
      // The report's writer gets the place without its extension and adds both of its own.
      fs::path stem = chosen;
      stem.replace_extension();
      return {stem.parent_path() / (stem.filename().string() + ".json"),
              stem.parent_path() / (stem.filename().string() + ".pdf")};
    }
    case Item::redactionIndex:
    case Item::redactionLogCSV:
    case Item::privilegeLog: {
      fs::path workbook = chosen;
      workbook.replace_extension("xlsx");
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

void EvidenceCommandItems::run(Item item) {
  running_ = item;
  menu_->run(item);
  finishPending();
}

std::optional<fs::path> EvidenceCommandItems::choose(Item item, const EvidenceMenu::SaveRequest& request) {
  const auto chosen = showPanel(request);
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
  if (::mkdtemp(pattern.data()) == nullptr) {
    source_.setExportProblem(tr("Nothing was replaced: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return std::nullopt;
  }
  pending_ = fs::path(pattern);
  pendingInto_ = folder;
  return *pending_ / chosen->filename();
}

void EvidenceCommandItems::finishPending() {
  if (!pending_) return;
  const fs::path pending = *pending_;
  pending_.reset();
  if (!source_.currentExportProblem()) {
    QStringList notMoved;
    std::error_code listed;
    for (const auto& entry : fs::directory_iterator(pending, listed)) {
      std::error_code ec;
      fs::rename(entry.path(), pendingInto_ / entry.path().filename(), ec);
      if (ec) notMoved << QStringLiteral("“%1” (%2)").arg(fileName(entry.path()), QString::fromStdString(ec.message()));
    }
    if (listed) notMoved << QString::fromStdString(listed.message());
    if (!notMoved.isEmpty())
      source_.setExportProblem(tr("Not every file was replaced: %1").arg(notMoved.join(QStringLiteral(", "))));
  }
  // A failed write leaves the old files as they were and nothing of the new ones.
  std::error_code ignored;
  fs::remove_all(pending, ignored);
}

std::optional<fs::path> EvidenceCommandItems::showPanel(const EvidenceMenu::SaveRequest& r) const {
  if (savePanel_) return savePanel_(r);
  // The one question about files in the way comes afterwards and names all of them.
  return EvidenceMenu::runSavePanel(window_ ? window_() : QApplication::activeWindow(), r, false);
}

bool EvidenceCommandItems::confirmReplace(const fs::path& folder, const std::vector<std::string>& names) const {
  if (confirm_) return confirm_(folder, names);
  QMessageBox box(window_ ? window_() : QApplication::activeWindow());
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(tr("Replace Files"));
  const QString where = QString::fromStdString(folder.filename().string());
  box.setText(Plural::format(tr("{0, plural, one {{1} already exists in “{2}”. Replace it?} "
                                "other {{1} already exist in “{2}”. Replace them?}}"),
                             {static_cast<long long>(names.size()), quotedList(names), where}));
  box.setInformativeText(tr("The old files stay until the new ones are written."));
  QAbstractButton* replace = box.addButton(tr("Replace"), QMessageBox::DestructiveRole);
  box.setDefaultButton(box.addButton(QMessageBox::Cancel));
  box.exec();
  return box.clickedButton() == replace;
}

}  // namespace calverin::app
