/*
 * Switches the toolbar control between its export button and its progress form. Changes in the
 * model reach refresh(), which asks the static working() for a description of the running phase
 * and shows the form that fits. Clicks go the other way: they only call the model, and the widgets
 * follow when its signals come back.
 */
#include "Batch/Views/ExportItem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "Batch/Views/BatchPieces.h"
#include "Common/Model/Plural.h"

namespace calverin::app {

using Kind = BatchModel::Phase::Kind;

// Phases other than reading and writing give no value, whatever their counts, and that is how
// refresh() knows to show the button.
std::optional<ExportItem::Working> ExportItem::working(const BatchModel& model) {
  const auto& phase = model.phase();
  Working w;
  w.done = phase.done;
  w.total = phase.of;
  w.stopping = model.isStopping();
  const std::pair<long long, long long> counts{phase.done, phase.of};
  if (phase.is(Kind::analysing)) {
    w.title = Plural::format(tr("Reading {0} of {1}"), {counts.first, counts.second});
    w.spoken = Plural::format(tr("Reading document {0} of {1}"), {counts.first, counts.second});
    w.stopLabel = tr("Stop reading");
    w.help = tr("Stop reading. Every document already read stays in the set (%1)").arg(batch::keys("Ctrl+."));
    return w;
  }
  if (phase.is(Kind::exporting)) {
    w.title = Plural::format(tr("Writing {0} of {1}"), {counts.first, counts.second});
    w.spoken = Plural::format(tr("Writing document {0} of {1}"), {counts.first, counts.second});
    w.stopLabel = tr("Stop export");
    w.help = tr("Stop the export. Nothing of it is kept (%1)").arg(batch::keys("Ctrl+."));
    return w;
  }
  return std::nullopt;
}

// Zero is handled first, since the plural pattern would otherwise announce "0 occurrences still
// undecided". With 1 the singular sentence is used, with 3 the plural one, the count standing in
// place of #.
QString ExportItem::exportHelp(long long undecided) {
  if (undecided == 0) {
    return tr("Writes every reviewed document to a folder you choose (%1).").arg(batch::keys("Ctrl+Shift+E"));
  }
  return Plural::format(tr("{0, plural, one {# occurrence still undecided; it will be redacted, and the report says "
                           "nobody decided it.} other {# occurrences still undecided; they will be redacted, and "
                           "the report says nobody decided them.}}"),
                        {undecided});
}

ExportItem::ExportItem(BatchModel& model, std::function<void()> returnToBatch, QWidget* parent)
    : QWidget(parent), model_(model), returnToBatch_(std::move(returnToBatch)) {
  setObjectName(QStringLiteral("export"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // One of the two forms shows at a time; the hidden one takes no room.
  export_ = batch::pushButton(tr("Export All…"), this, [this] { exportAll(); });
  export_->setDefault(true);  // the prominent one
  export_->setAutoDefault(false);
  layout->addWidget(export_);

  working_ = new QWidget(this);
  auto* working = working_;
  auto* row = new QHBoxLayout(working);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  progress_ = new QProgressBar(working);
  progress_->setFixedWidth(160);
  progress_->setTextVisible(false);
  progressLabel_ = batch::plainLabel(QString(), working);
  auto* bar = new QVBoxLayout;
  bar->setSpacing(2);
  bar->addWidget(progressLabel_);
  bar->addWidget(progress_);
  row->addLayout(bar);
  stop_ = batch::pushButton(tr("Stop"), working, [this] { model_.stop(); });
  row->addWidget(stop_, 0, Qt::AlignVCenter);
  layout->addWidget(working);

  // The list needs signals of one and the same signature. The last two matter to the idle form,
  // whose enabled state and help text are read afresh from the model.
  for (auto signal : {&BatchModel::phaseChanged, &BatchModel::isStoppingChanged, &BatchModel::documentsChanged,
                      &BatchModel::entitiesVersionChanged}) {
    connect(&model_, signal, this, &ExportItem::refresh);
  }
  refresh();
}

// Asks for the explicit hidden flag, so the answer holds even before the window is on screen, when
// isVisible() would be false.
bool ExportItem::showsProgress() const { return !working_->isHidden(); }

void ExportItem::exportAll() {
  // Checked here as well as through the button's enabled state, because this method is public and
  // can be called without a click.
  if (!model_.canExport()) return;
  if (returnToBatch_) returnToBatch_();
  model_.setIsFinishing(true);
}

// 0 is the button and 1 the progress form; another index would hide both.
void ExportItem::showForm(int index) {
  export_->setHidden(index != 0);
  working_->setHidden(index != 1);
}

void ExportItem::refresh() {
  const auto w = working(model_);
  if (!w) {
    showForm(0);
    export_->setEnabled(model_.canExport());
    export_->setToolTip(exportHelp(model_.undecidedCount()));
    return;
  }
  showForm(1);
  // Range first, because QProgressBar ignores a value outside its current range. A total of 0
  // becomes a range of 0 to 1, as 0 to 0 would show Qt's busy animation. With a total of 12, a
  // count of 15 is clamped to 12.
  progress_->setRange(0, std::max(1, w->total));
  progress_->setValue(std::clamp(w->done, 0, std::max(1, w->total)));
  progressLabel_->setText(w->stopping ? tr("Stopping…") : w->title);
  progress_->setAccessibleName(w->stopping ? tr("Stopping") : w->spoken);
  stop_->setAccessibleName(w->stopLabel);
  stop_->setToolTip(w->help);
  // Once a stop is under way the button is disabled, so it cannot be requested twice from here.
  stop_->setEnabled(!w->stopping);
}

}  // namespace calverin::app
