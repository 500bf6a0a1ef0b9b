// The app's batch and the Batch window's export sheet; see LiveBatch.h.
#include "Batch/LiveBatch.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>


namespace calverin::app {

LiveBatch::LiveBatch(std::shared_ptr<ExportServices> services, QObject* parent) : QObject(parent) {
  scheduler_ = std::make_unique<QtScheduler>(this);
  undo_ = std::make_unique<UndoManager>(nullptr, scheduler_.get());
  BatchModel::Environment env;
  env.scheduler = scheduler_.get();
  env.services = std::move(services);
  env.runOpenPanel = [] {
    std::vector<std::filesystem::path> chosen;
    const QStringList files = QFileDialog::getOpenFileNames(
        nullptr, tr("Choose documents, or a folder of them."), QString(),
        tr("Documents") + QStringLiteral(" (*.pdf *.png *.jpg *.jpeg *.tif *.tiff *.heic)"));
    for (const QString& f : files) chosen.emplace_back(f.toStdString());
    return chosen;
  };
  model_ = std::make_unique<BatchModel>(std::move(env));
}

LiveBatch::~LiveBatch() { model_.reset(); }

BatchExportSheet::BatchExportSheet(const FinishContext& context, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Export %1").arg(context.title));
  auto* form = new QFormLayout(this);
  folder_ = new QLineEdit(this);
  folder_->setAccessibleName(tr("Export folder"));
  if (context.suggestedFolder) folder_->setText(QString::fromStdString(context.suggestedFolder->string()));
  auto* choose = new QPushButton(tr("Choose…"), this);
  choose->setAccessibleName(tr("Choose the export folder"));
  connect(choose, &QPushButton::clicked, this, [this] {
    const QString dir = QFileDialog::getExistingDirectory(this, tr("Export folder"), folder_->text());
    if (!dir.isEmpty()) folder_->setText(dir);
  });
  auto* row = new QHBoxLayout;
  row->addWidget(folder_, 1);
  row->addWidget(choose);
  form->addRow(tr("Folder"), row);
  passphrase_ = new QLineEdit(this);
  passphrase_->setEchoMode(QLineEdit::Password);
  passphrase_->setAccessibleName(tr("Key passphrase"));
  if (context.pseudonymise) form->addRow(tr("Key passphrase"), passphrase_);
  else passphrase_->hide();
  auto* undecided = new QLabel(this);
  undecided->setWordWrap(true);
  if (context.consequences.undecided > 0) {
    undecided->setText(tr("%1 occurrences have no decision; they are redacted.").arg(context.consequences.undecided));
  }
  form->addRow(undecided);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  auto* exportButton = buttons->addButton(tr("Export"), QDialogButtonBox::AcceptRole);
  exportButton->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

std::optional<FinishPlan> BatchExportSheet::plan() const {
  if (folder_->text().trimmed().isEmpty()) return std::nullopt;
  FinishPlan p;
  p.folder = std::filesystem::path(folder_->text().trimmed().toStdString());
  const QByteArray secret = passphrase_->text().toUtf8();
  p.passphrase = platform::SecureBytes::fromString(std::string_view(secret.constData(), static_cast<std::size_t>(secret.size())));
  p.items = {PackageItem::report};
  return p;
}

void BatchExportSheet::present(const FinishContext& context, QWidget* parent,
                               std::function<void(std::optional<FinishPlan>)> answer) {
  auto* sheet = new BatchExportSheet(context, parent);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<BatchExportSheet> guard(sheet);
  connect(sheet, &QDialog::finished, sheet, [guard, answer](int result) {
    if (!guard) return;
    auto plan = result == QDialog::Accepted ? guard->plan() : std::nullopt;
    answer(std::move(plan));
  });
  sheet->open();
}

}  // namespace calverin::app
