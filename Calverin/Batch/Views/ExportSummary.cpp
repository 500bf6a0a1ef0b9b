/*
 * Shows how an export ended: a symbol, up to four lines of text and a button for the folder. The
 * widgets are built once, and refresh() then sets their texts and visibility from the model, at
 * construction and after each connected signal. It also joins the lines that apply into one
 * accessible name for the whole bar.
 */
#include "Batch/Views/ExportSummary.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Batch/Model/BatchRules.h"
#include "Batch/Views/BatchPieces.h"
#include "Batch/Views/BatchSymbols.h"
#include "Common/Model/SigningNotice.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Wording/Localized.h"

#include <calverin/kit/Audit/OutputFolder.h>

namespace calverin::app {

QString ExportSummary::keyLine(const QString& fileName) {
  return tr("Pseudonym key saved as %1 in Calverin on this computer, never with the export. Restore True Values "
            "opens it; Settings › Stored lists it and deletes it.")
      .arg(fileName);
}

ExportSummary::ExportSummary(BatchModel& model, ShowInFolder showInFolder, QWidget* parent)
    : QWidget(parent), model_(model), showInFolder_(std::move(showInFolder)) {
  setObjectName(QStringLiteral("exportSummary"));
  auto* row = panelBarRow(this, Qt::BottomEdge, 8, 12);
  symbol_ = new QLabel(this);
  symbol_->setTextFormat(Qt::PlainText);
  // The symbol has no spoken name of its own; the bar's accessible name carries the outcome.
  symbol_->setAccessibleName(QString());
  row->addWidget(symbol_, 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  // Plain wrapped lines: the bar itself keeps the height they need at its width.
  summary_ = batch::plainLabel(QString(), DesignSystem::bodyMediumFont(), DesignSystem::ink(), this);
  warning_ = batch::plainLabel(QString(), DesignSystem::calloutFont(), DesignSystem::inkSecondary(), this);
  key_ = batch::plainLabel(QString(), DesignSystem::calloutFont(), DesignSystem::inkSecondary(), this);
  // This text never changes, so refresh() only shows or hides the line.
  signing_ = batch::plainLabel(oneTimeKeyNotice(), DesignSystem::calloutFont(), DesignSystem::inkSecondary(), this);
  signing_->setObjectName(QStringLiteral("oneTimeKey"));
  for (auto* l : {summary_, warning_, key_, signing_}) {
    l->setWordWrap(true);
    lines->addWidget(l);
  }
  lines->addStretch(1);
  row->addLayout(lines, 1);
  row->addSpacing(12);
  showFolder_ = batch::pushButton(tr("Show in Folder"), this, [this] {
    // The folder is read at the click, not captured at construction, and tested first because
    // dereferencing an empty optional is undefined. The callback takes a list, here of one folder.
    if (model_.exportsFolder() && showInFolder_) showInFolder_({*model_.exportsFolder()});
  });
  row->addWidget(showFolder_, 0, Qt::AlignTop);
  batch::fitHeightToWidth(this);
  for (auto signal : {&BatchModel::outcomesChanged, &BatchModel::keyWrittenChanged, &BatchModel::exportsFolderChanged,
                      &BatchModel::lastReportChanged}) {
    connect(&model_, signal, this, &ExportSummary::refresh);
  }
  refresh();
}

void ExportSummary::refresh() {
  // Either count alone is enough. With 0 needing attention and 1 failed, the symbol is the danger
  // triangle, yet the warning line below stays hidden, as it depends on the first count only.
  problem_ = model_.needsAttentionCount() + model_.failedCount() > 0;
  const QColor colour = batch::tone(problem_ ? DesignSystem::danger() : DesignSystem::success());
  // The symbol is as tall as a line of the title font, so it follows that font's size.
  const int side = QFontMetrics(DesignSystem::font(DesignSystem::titleFont())).height();
  symbol_->setPixmap(
      BatchSymbols::icon(
          problem_ ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("checkmark.circle.fill"), colour)
          .pixmap(side, side));
  const QString summary = batch::summaryLine(model_.writtenCount(), model_.needsAttentionCount(), model_.failedCount());
  summary_->setText(summary);
  const bool attention = model_.needsAttentionCount() >= 1;
  warning_->setVisible(attention);
  if (attention) {
    // A string_view need not end in a null character, so its length is passed along.
    const auto name = [](std::string_view text) {
      return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    };
    // The folder names come from the kit's own constants, not from the translated text. Their
    // order matters: the needs-attention folder first, then the default one.
    warning_->setText(
        Localized::safety(QStringLiteral("ExportSummary.needsAttention"), batch::needsAttentionWarning(),
                          {name(kit::OutputFolder::needsAttentionName), name(kit::OutputFolder::defaultName)}));
  }
  key_->setVisible(model_.keyWritten().has_value());
  // Without a key the label keeps its former text and is merely hidden, so its text alone doesn't
  // tell whether a key was written. Only the file name is shown, not the path.
  if (model_.keyWritten()) {
    key_->setText(keyLine(batch::qs(model_.keyWritten()->filename().string())));
  }
  signing_->setVisible(model_.lastReportSignedOnce());
  showFolder_->setVisible(model_.exportsFolder().has_value());
  // One element for a screen reader: the whole outcome in one reading.
  QStringList spoken{summary};
  // These tests repeat the conditions used for visibility instead of asking isVisible(), which is
  // false for every line while the bar itself is not on screen.
  if (attention) spoken << warning_->text();
  if (model_.keyWritten()) spoken << key_->text();
  if (model_.lastReportSignedOnce()) spoken << signing_->text();
  setAccessibleName(spoken.join(QLatin1Char(' ')));
}

}  // namespace calverin::app
