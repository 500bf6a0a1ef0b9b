/*
 * Builds the reason-code pane and keeps it in step with a ReasonCodeStore. The constructor lays
 * out the fixed parts once, sets default file and confirmation dialogs, and connects the store's
 * change signals to a refresh that rebuilds the rows. Installing and removing go through the
 * store, whose signals bring the result back to the pane. Exports and blank templates are written
 * directly to disk, so their error text lives in the panel and is shown by an explicit refresh.
 */
#include "Profiles/Views/ReasonCodePanel.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <calverin/platform/FileWriter.h>

#include "Common/Model/Plural.h"
#include "Common/Views/Design/ViewPieces.h"

namespace calverin::app {
using kit::ReasonCodeSet;

// With jurisdiction "X", version "2" and a single code, a shipped set reads "X · v2 · 1 code ·
// Shipped"; with three codes the plural branch gives "3 codes".
QString ReasonCodePanel::detailsLine(const ReasonCodeSet& set, bool installed) {
  // The placeholders are numbered by position, so the count has to stay third in the argument
  // list: the plural rule reads index 2.
  return Plural::format(tr("{0} · v{1} · {2, plural, one {# code} other {# codes}} · {3}"),
                        {QString::fromStdString(set.jurisdiction), QString::fromStdString(set.version),
                         static_cast<long long>(set.codes.size()), installed ? tr("Installed") : tr("Shipped")});
}

// Eleven codes give the first eight and "+3 more"; exactly eight give no suffix, and an empty set
// gives an empty line.
QString ReasonCodePanel::codesLine(const ReasonCodeSet& set) {
  QStringList codes;
  for (std::size_t i = 0; i < set.codes.size() && i < 8; ++i) codes << QString::fromStdString(set.codes[i].code);
  QString line = codes.join(QStringLiteral("  "));
  if (set.codes.size() > 8) {
    // The sizes are unsigned, so this subtraction relies on the check above; without it a set of
    // five would wrap to a huge number.
    line += QStringLiteral("  ") + tr("+%1 more").arg(QLocale().toString(static_cast<qlonglong>(set.codes.size() - 8)));
  }
  return line;
}

ReasonCodePanel::ReasonCodePanel(ReasonCodeStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setAccessibleName(tr("Reason Codes"));
  // Makes a chooser for one direction. The returned function outlives this call, so it copies the
  // flag instead of referring to it. The open dialog ignores the proposed name, and neither dialog
  // uses the third argument, the message.
  auto dialogChooser = [this](bool saving) {
    return [this, saving](const QString& caption, const QString& proposed,
                          const QString&) -> std::optional<std::filesystem::path> {
      const QString filter = tr("JSON (*.json)");
      const QString chosen = saving ? QFileDialog::getSaveFileName(this, caption, proposed, filter)
                                    : QFileDialog::getOpenFileName(this, caption, QString(), filter);
      // Qt returns an empty string when the dialog is cancelled; callers see that as no path and
      // do nothing.
      if (chosen.isEmpty()) return std::nullopt;
      return std::filesystem::path(chosen.toStdString());
    };
  };
  open_ = dialogChooser(false);
  save_ = dialogChooser(true);
  // Like the two choosers, this is a default that its setter can replace.
  confirmRemove_ = [this](const QString& title, const QString& message) {
    return askDestructive(this, title, message, tr("Remove"), tr("Cancel"));
  };

  auto* scroll = framelessScroll();
  auto* form = new QWidget;
  auto* column = columnOn(form, {16, 12, 16, 12});

  column->addWidget(inkLabel(tr("Reason codes"), DesignSystem::bodySemiboldFont(), DesignSystem::ink()));
  column->addWidget(inkLabel(tr("A reason code is the legal ground for one redaction, drawn inside the box and "
                                "recorded against it in the redaction log."),
                             DesignSystem::bodyFont(), DesignSystem::ink()));
  column->addWidget(inkLabel(tr("Every set Calverin ships is a template that no practitioner has reviewed: check its "
                                "grounds against your own authority before a disclosure goes out."),
                             DesignSystem::bodyFont(), DesignSystem::warning()));
  problem_ = inkLabel({}, DesignSystem::bodyFont(), DesignSystem::danger());
  notice_ = inkLabel({}, DesignSystem::bodyFont(), DesignSystem::success());
  column->addWidget(problem_);
  column->addWidget(notice_);

  column->addWidget(inkLabel(tr("Available"), DesignSystem::bodySemiboldFont(), DesignSystem::ink()));
  // This layout stays for the life of the pane; only its contents are replaced on refresh.
  rows_ = new QVBoxLayout;
  column->addLayout(rows_);

  column->addWidget(inkLabel(tr("Add a set"), DesignSystem::bodySemiboldFont(), DesignSystem::ink()));
  auto* addRow = new QHBoxLayout;
  auto* blank = new QPushButton(tr("Save a Blank Template…"));
  blank->setToolTip(tr("A blank template for the person who will write the grounds"));
  auto* install = new QPushButton(tr("Install from File…"));
  addRow->addWidget(blank);
  addRow->addStretch();
  addRow->addWidget(install);
  column->addLayout(addRow);
  writeProblem_ = inkLabel({}, DesignSystem::calloutFont(), DesignSystem::danger());
  column->addWidget(writeProblem_);
  column->addWidget(inkLabel(tr("A set is a JSON file of codes with a label per language; codes use letters, digits "
                                "and ().-_ only, because they are drawn inside the box."),
                             DesignSystem::calloutFont(), DesignSystem::inkTertiary()));
  column->addStretch();
  scroll->setWidget(form);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);

  connect(blank, &QPushButton::clicked, this, &ReasonCodePanel::saveBlankTemplate);
  connect(install, &QPushButton::clicked, this, &ReasonCodePanel::installFromFile);
  // The braced list compiles only while all four signals have the same pointer-to-member type, so
  // a signal with different parameters needs its own connect.
  for (auto signal : {&ReasonCodeStore::bundledChanged, &ReasonCodeStore::installedChanged,
                      &ReasonCodeStore::problemChanged, &ReasonCodeStore::noticeChanged}) {
    connect(&store_, signal, this, &ReasonCodePanel::refresh);
  }
  // Fills the pane for the first time. It has to come after the labels and rows_ are created,
  // because refresh dereferences them.
  refresh();
}

// Brings the messages up to date, then discards every row and builds new ones, so no row state
// survives a refresh.
void ReasonCodePanel::refresh() {
  problem_->setVisible(store_.problem().has_value());
  problem_->setText(store_.problem().value_or(QString()));
  notice_->setVisible(store_.notice().has_value());
  notice_->setText(store_.notice().value_or(QString()));
  writeProblem_->setVisible(!writeProblemText_.isEmpty());
  writeProblem_->setText(writeProblemText_);

  // Later, not now: a row's own button may be the sender of this refresh.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* row = item->widget()) {
      // Deletion waits for the event loop, so the old row is hidden at once to keep it from
      // showing beside its replacement.
      row->hide();
      row->deleteLater();
    }
    // takeAt passes ownership of the layout item to the caller. Deleting the item does not delete
    // the widget it held, which is why the row is handled separately.
    delete item;
  }
  // Works on a copy, so appending the installed sets leaves the store's list alone. Bundled sets
  // are listed first.
  std::vector<ReasonCodeSet> all = store_.bundled();
  all.insert(all.end(), store_.installed().begin(), store_.installed().end());
  for (const ReasonCodeSet& set : all) {
    const bool installed = store_.isInstalled(set);
    auto* row = new QWidget;
    // The set's id as object name lets a row be looked up among the pane's children.
    row->setObjectName(QString::fromStdString(set.id));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 4, 0, 4);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(new QLabel(QString::fromStdString(set.name)));
    if (set.isTemplate) {
      auto* badge = inkLabel(tr("Template"), DesignSystem::subheadlineSemiboldFont(), DesignSystem::warning());
      badge->setWordWrap(false);
      badge->setToolTip(tr("Not reviewed by a practitioner"));
      titleRow->addWidget(badge);
    }
    titleRow->addStretch();
    text->addLayout(titleRow);
    text->addWidget(secondaryLabel(detailsLine(set, installed)));
    auto* codes = inkLabel(codesLine(set), DesignSystem::monoSubheadlineFont(), DesignSystem::inkSecondary());
    // Caps the codes at two lines of text plus 2 pixels: a line spacing of 15 gives a maximum of
    // 32.
    codes->setMaximumHeight(codes->fontMetrics().lineSpacing() * 2 + 2);
    text->addWidget(codes);
    rowLayout->addLayout(text, 1);
    auto* exportButton = new QPushButton(tr("Export…"));
    exportButton->setToolTip(tr("Writes the set as JSON, to send for review"));
    exportButton->setAccessibleName(tr("Export %1").arg(QString::fromStdString(set.name)));
    // The set is captured by value because the click comes after this function has returned and
    // its local list is gone.
    connect(exportButton, &QPushButton::clicked, this, [this, set] { exportSet(set); });
    rowLayout->addWidget(exportButton);
    // Shipped sets can be exported but get no remove button.
    if (installed) {
      auto* removeButton = new QPushButton(tr("Remove…"));
      removeButton->setAccessibleName(tr("Remove %1").arg(QString::fromStdString(set.name)));
      connect(removeButton, &QPushButton::clicked, this, [this, set] { requestRemove(set); });
      rowLayout->addWidget(removeButton);
    }
    rows_->addWidget(row);
    // Children added to a parent that is already visible are not shown by themselves. The call
    // follows addWidget because showing a widget without a parent would open it as a window.
    row->show();
  }
}

// Needs no refresh of its own: the store's signals, connected in the constructor, update the rows
// and messages.
void ReasonCodePanel::installFromFile() {
  const auto file = open_(tr("Choose a reason-code set written for your jurisdiction."), {},
                          tr("Choose a reason-code set written for your jurisdiction."));
  if (file) store_.install(*file);
}

// Shared by export and blank template. The old error is cleared only once the write has returned;
// an exception from building the JSON or from writing replaces it with a new message.
void ReasonCodePanel::writeSet(const ReasonCodeSet& set, const std::filesystem::path& file) {
  try {
    // The mode is octal: the owner may read and write, everyone else may read.
    platform::replaceFile(file, set.prettyJSON(), 0644);
    writeProblemText_.clear();
  } catch (const std::exception& error) {
    // The store's messages are about installing; a failed export is said here.
    writeProblemText_ = tr("The set could not be written: %1").arg(QString::fromStdString(error.what()));
  }
  // No store signal fires for the panel's own error text, so it has to be shown from here, after
  // success as well as failure.
  refresh();
}

void ReasonCodePanel::saveBlankTemplate() {
  const auto file = save_(tr("Save a Blank Template…"), QStringLiteral("reason-codes-template.json"),
                          tr("A blank set to fill in. Nothing in it is a real legal ground."));
  if (file) writeSet(ReasonCodeSet::blankTemplate("Your jurisdiction"), *file);
}

// The proposed name comes from the id, so a set with id "abc" suggests "abc.json". Cancelling
// writes nothing and leaves an earlier error message in place.
void ReasonCodePanel::exportSet(const ReasonCodeSet& set) {
  const auto file = save_(tr("Export…"), QString::fromStdString(set.id) + QStringLiteral(".json"), {});
  if (file) writeSet(set, *file);
}

// Removes only after a yes. The set usually comes from the clicked button's closure; it stays
// valid if the store's signal rebuilds the rows during the call, because refresh defers deleting
// them.
void ReasonCodePanel::requestRemove(const ReasonCodeSet& set) {
  const QString title = tr("Remove %1?").arg(QString::fromStdString(set.name));
  if (confirmRemove_(title, tr("Reports already written keep the set's id, name and version, so an existing disclosure "
                               "still says which grounds it used."))) {
    store_.remove(set);
  }
}

}  // namespace calverin::app
