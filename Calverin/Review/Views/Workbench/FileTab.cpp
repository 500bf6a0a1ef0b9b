/*
 * Builds the workbench tab that shows the last export, the contents of the source file, the lines
 * that could not be read and the profile in use. rebuild() makes the whole content anew from the
 * model, section by section, and swaps it into a scroll area that stays in place. The section
 * builders keep no state between rebuilds; their buttons and menu actions call back into the model
 * or the hooks. The export section appears only when there are verification records, and it shows
 * either the failing pages or one outcome that stands for them all.
 */
#include "Review/Views/Workbench/FileTab.h"

#include <QApplication>
#include <QDrag>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "Common/Model/Plural.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Window/ShowInFolder.h"
#include "Common/Views/Wording/Localized.h"
#include "Common/Views/Wording/PackageText.h"
#include "Profiles/Model/ProfileStore.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Model/Workbench/FileTabText.h"
#include "Review/Model/Workbench/InventoryRows.h"
#include "Review/Model/Workbench/ReviewCounts.h"
#include "Review/Views/Symbols.h"
#include "Review/Views/Workbench/Receipt.h"
#include "Review/Views/Workbench/WorkbenchPieces.h"

namespace calverin::app {

namespace {

// The margins are set on the caller's layout, replacing any it had, and the holder then owns that
// layout. The holder has no parent yet, so the caller must add it to a layout, which adopts it.
QWidget* insetBlock(QLayout* content, int bottom = 16) {
  auto* holder = new QWidget;
  content->setContentsMargins(16, 0, 16, bottom);
  holder->setLayout(content);
  return holder;
}

// One written file: its name, dragged out as the file itself.
class FileRow : public QWidget {
public:
  explicit FileRow(std::filesystem::path file, QWidget* parent = nullptr) : QWidget(parent), file_(std::move(file)) {
    setObjectName(QStringLiteral("writtenFile"));
    setToolTip(QObject::tr("Drag the file to where it goes"));
    auto* row = rowOn(this, {16, 0, 0, 0}, 8);
    auto* icon = new QLabel(this);
    icon->setPixmap(
        Symbols::icon(QStringLiteral("doc"), DesignSystem::resolve(DesignSystem::inkTertiary())).pixmap(14, 14));
    row->addWidget(icon);
    auto* name = secondaryLabel(QString(), this, LabelLook::singleLine);
    const QString full = QString::fromStdString(file_.filename().string());
    // The name is cut in the middle to fit 280 pixels, so its start and its extension stay
    // readable. The accessible name keeps it whole.
    name->setText(name->fontMetrics().elidedText(full, Qt::ElideMiddle, 280));
    name->setAccessibleName(full);
    row->addWidget(name, 1);
  }

protected:
  // Only remembers where the press began; mouseMoveEvent measures the distance from this point to
  // tell a drag from a click.
  void mousePressEvent(QMouseEvent* event) override { pressedAt_ = event->position().toPoint(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton)) return;
    // The distance is the horizontal and vertical movement added together. With a start distance
    // of 10, moving 6 across and 3 down gives 9 and starts nothing, while 6 and 4 start the drag.
    if ((event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    // The drag carries the file's URL, not its bytes, so the file must still be at this path when
    // it is dropped.
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(file_.string()))});
    drag->setMimeData(data);
    // exec returns only when the drag is over. Copy is the only action offered, so a drop target
    // is not invited to move the written file away. Qt deletes the drag object itself, and the
    // mime data with it.
    drag->exec(Qt::CopyAction);
  }

private:
  std::filesystem::path file_;
  QPoint pressedAt_;
};

// One page's outcome: a coloured bar, the page label, the headline and what the check does not cover.
QWidget* outcomeView(const kit::VerificationRecord& record, const std::optional<QString>& pageLabel,
                     const std::optional<QString>& headline, const Localized::Catalog& catalog) {
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("verificationOutcome"));
  auto* row = rowOn(holder, {0, 0, 0, 0}, 8);
  // Success is the starting colour, and only failed and notRun replace it; a kind added later
  // would show as success unless it gets a line here. The token is kept as a pointer and resolved
  // when the bar is painted.
  const ColorToken* color = &DesignSystem::success();
  if (record.outcome.kind == kit::VerificationOutcome::Kind::failed) color = &DesignSystem::danger();
  if (record.outcome.kind == kit::VerificationOutcome::Kind::notRun) color = &DesignSystem::warning();
  auto* bar =
      new Swatch(QSize(3, 1), [color](QPainter& p, const QRectF& r) { p.fillRect(r, DesignSystem::resolve(*color)); });
  // The swatch is made 3 by 1, and these limits then let it stretch: never shorter than 24,
  // otherwise as tall as the text beside it, while the width stays fixed.
  bar->setMinimumHeight(24);
  bar->setMaximumHeight(QWIDGETSIZE_MAX);
  bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  row->addWidget(bar);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(4);
  if (pageLabel) {
    auto* label = plainLabel(*pageLabel, DesignSystem::subheadlineSemiboldFont(), DesignSystem::inkTertiary());
    label->setObjectName(QStringLiteral("outcomePage"));
    lines->addWidget(label);
  }
  // A headline passed in wins, as for the summary of a whole export. Without one, the record
  // supplies its own.
  auto* head = plainLabel(headline.value_or(PackageText::headline(record, std::nullopt, catalog)),
                          DesignSystem::bodyMediumFont(), DesignSystem::ink(), true);
  head->setObjectName(QStringLiteral("outcomeHeadline"));
  lines->addWidget(head);
  lines->addWidget(secondaryLabel(PackageText::notCoveredLine(QString::fromStdString(record.scope.doesNotCertify))));
  row->addLayout(lines, 1);
  return holder;
}

}  // namespace

// ---- Destination

Destination::Destination(const Input& in, std::function<void(const std::vector<QUrl>&)> reveal, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("destination"));
  auto* column = columnOn(this, {0, 0, 0, 0}, 4);
  // A withheld export ends here, so neither files nor key lines are shown beside the statement
  // that nothing was saved.
  if (in.withheld) {
    auto* text = secondaryLabel(
        Localized::safety(QStringLiteral("Destination.withheld"),
                          QStringLiteral("Not written. Nothing was saved, because a check did not pass.")));
    text->setObjectName(QStringLiteral("withheld"));
    column->addWidget(text);
    return;
  }
  // With no files the widget stays empty. This also guards the front() call below, which needs at
  // least one element.
  if (in.writtenTo.empty()) return;
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* folderIcon = new QLabel(this);
  folderIcon->setPixmap(
      Symbols::icon(QStringLiteral("folder"), DesignSystem::resolve(DesignSystem::inkTertiary())).pixmap(16, 16));
  header->addWidget(folderIcon);
  // Shows only the last part of the first file's folder: /home/me/out/a.pdf gives "out". The other
  // files' folders are not looked at.
  auto* folder = plainLabel(QString::fromStdString(in.writtenTo.front().parent_path().filename().string()),
                            DesignSystem::bodyMediumFont(), DesignSystem::ink());
  folder->setObjectName(QStringLiteral("destinationFolder"));
  header->addWidget(folder, 1);
  auto* show = new QPushButton(tr("Show in Folder"), this);
  show->setObjectName(QStringLiteral("showInFolder"));
  show->setFlat(true);
  show->setCursor(Qt::PointingHandCursor);
  setLabelColor(show, DesignSystem::accent());
  // The URLs are copied into the click handler because the input is a reference that may be gone
  // by the time the button is pressed.
  std::vector<QUrl> urls;
  for (const auto& file : in.writtenTo) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  // Every written file, not only the first: a split export is several volumes.
  connect(show, &QPushButton::clicked, this, [reveal = std::move(reveal), urls] {
    if (reveal) reveal(urls);
  });
  header->addWidget(show);
  column->addLayout(header);
  for (const auto& file : in.writtenTo) column->addWidget(new FileRow(file, this));
  // A single file gets no volume line. Three files take the "other" form and read "3 volumes, each
  // under the size limit."
  if (in.writtenTo.size() >= 2)
    column->addWidget(plainLabel(Plural::format(tr("{0, plural, one {# volume, under the size limit.} "
                                                   "other {# volumes, each under the size limit.}}"),
                                                {static_cast<long long>(in.writtenTo.size())}),
                                 DesignSystem::calloutFont(), DesignSystem::inkTertiary(), true));
  if (in.key) {
    auto* key =
        secondaryLabel(tr("Pseudonym key saved as %1 in Calverin on this computer, never with the export. Restore True "
                          "Values opens it; Settings \u203A Stored lists it and deletes it.")
                           .arg(QString::fromStdString(in.key->filename().string())));
    key->setObjectName(QStringLiteral("keyLine"));
    column->addWidget(key);
  }
  // Tested apart from the key above, so a problem is shown whether or not a key file was written.
  // Both lines are reached only when at least one file was written.
  if (in.keyProblem) {
    auto* problem = plainLabel(*in.keyProblem, DesignSystem::calloutFont(), DesignSystem::danger(), true);
    problem->setObjectName(QStringLiteral("keyProblem"));
    column->addWidget(problem);
  }
}

// ---- In this file

QWidget* makeInventorySection(const kit::InventoryRecord& inventory, QWidget* parent) {
  // Needs only the inventory record, not the tab or the model, and returns a widget owned by the
  // given parent.
  auto* holder = new QWidget(parent);
  holder->setObjectName(QStringLiteral("inventorySection"));
  auto* column = columnOn(holder, {0, 0, 0, 0}, 0);
  column->addWidget(new SectionLabel(QObject::tr("In this file")));
  const auto rows = InventoryRows::rows(inventory);
  // An empty inventory gets a note in place of the grid, and the line about nothing being copied
  // is left out too, as there is nothing for it to refer to.
  if (rows.empty()) {
    column->addWidget(new EmptyNote(QObject::tr("This file carries nothing but its pages.")));
    return holder;
  }
  auto* stack = new QVBoxLayout;
  stack->setSpacing(8);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(4);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto* label = plainLabel(rows[i].label, DesignSystem::bodyFont(), DesignSystem::inkSecondary());
    label->setObjectName(QStringLiteral("inventoryLabel"));
    auto* value = plainLabel(rows[i].value, DesignSystem::bodyFont(), DesignSystem::ink(), true);
    value->setObjectName(QStringLiteral("inventoryValue"));
    // Label and value are separate widgets, so the value's accessible name repeats the label. A
    // screen reader that lands on the value alone still says what it belongs to.
    value->setAccessibleName(rows[i].label + QStringLiteral(": ") + rows[i].value);
    // Values can wrap over several lines; aligning both cells to the top keeps the label level
    // with the value's first line.
    grid->addWidget(label, static_cast<int>(i), 0, Qt::AlignLeading | Qt::AlignTop);
    grid->addWidget(value, static_cast<int>(i), 1, Qt::AlignTop);
  }
  grid->setColumnStretch(1, 1);
  stack->addLayout(grid);
  stack->addSpacing(4);
  stack->addWidget(secondaryLabel(Localized::safety(
      QStringLiteral("InventorySection.notCopied"),
      QStringLiteral("None of this is copied into the output. Every page is rewritten from a fresh raster."))));
  column->addWidget(insetBlock(stack));
  return holder;
}

// ---- The tab

FileTab::FileTab(ReviewModel& model, const WorkbenchHooks& hooks, QWidget* parent)
    : QWidget(parent), model_(model), hooks_(hooks) {
  setObjectName(QStringLiteral("fileTab"));
  // The scroll area must exist before rebuild(), which reads its scroll position first.
  scroll_ = tabScrollArea(this, tr("File"));
  rebuild();
}

// rebuild() calls this only when there are verification records, so the headings here take for
// granted that an export was checked.
QWidget* FileTab::lastExport(QWidget* parent) {
  const auto catalog = Localized::Catalog::current();
  auto* holder = new QWidget(parent);
  holder->setObjectName(QStringLiteral("lastExport"));
  auto* column = columnOn(holder, {0, 0, 0, 0}, 0);
  column->addWidget(new SectionLabel(tr("Last export")));
  auto* stack = new QVBoxLayout;
  stack->setSpacing(12);
  const auto& records = model_.verification();
  const auto failing = FileTabText::failingRecords(records);
  // When no record fails, one representative stands for all pages, under the summary headline if
  // there is one. Otherwise each failing record gets its own block with its page label, and the
  // pages that passed are not listed.
  if (failing.empty()) {
    if (const auto* first = FileTabText::representative(records)) {
      std::optional<QString> headline;
      if (auto summary = FileTabText::summary(records))
        headline = catalog.safety(QStringLiteral("summaryHeadline"), QString::fromStdString(summary->english),
                                  {static_cast<long long>(summary->regions)});
      stack->addWidget(outcomeView(*first, FileTabText::outcomeLabel(records.size()), headline, catalog));
    }
  } else {
    for (const auto& [index, record] : failing)
      stack->addWidget(outcomeView(record, FileTabText::pageLabel(index), std::nullopt, catalog));
  }
  // The container's result is separate from the pages' results: its notice can be red while the
  // page outcome above is green.
  if (const auto& container = model_.container()) {
    auto* notice = new Notice(PackageText::containerStatement(*container, catalog),
                              container->allowlistPassed ? DesignSystem::success() : DesignSystem::danger());
    notice->setObjectName(QStringLiteral("containerNotice"));
    stack->addWidget(notice);
  }
  // The fields are filled by position, so this order must match the struct: written files,
  // withheld, key, key problem.
  Destination::Input in{model_.lastExportURLs(), model_.withheld().has_value(), model_.keyWritten(),
                        model_.keyProblem()};
  // A hook given by the owner replaces the default way of showing files. The default is wrapped in
  // a std::function by hand so that both branches have the same type.
  auto reveal =
      hooks_.showInFolder ? hooks_.showInFolder : std::function<void(const std::vector<QUrl>&)>(&showInFolder);
  stack->addWidget(new Destination(in, reveal));
  column->addWidget(insetBlock(stack));
  // The receipt is optional; without one the section ends at the destination block.
  if (auto receipt = FileTabText::receipt(model_)) {
    auto* card = new QVBoxLayout;
    card->addWidget(new Receipt(*receipt));
    column->addWidget(insetBlock(card));
  }
  return holder;
}

QWidget* FileTab::coverage(QWidget* parent) {
  auto* holder = new QWidget(parent);
  holder->setObjectName(QStringLiteral("coverageSection"));
  auto* column = columnOn(holder, {0, 0, 0, 0}, 0);
  // Only the pages' coverage records: no pass over every finding.
  std::int64_t unreadLines = 0;
  for (const auto& page : model_.units()) unreadLines += page->coverage().unreadLineCount;
  column->addWidget(new SectionLabel(tr("Couldn\u2019t read"), QString::number(unreadLines)));
  // Adds one block to the column: the note, then a grid line for each page that has marks. The
  // flag chooses between the boxes the text model did not read and those that recognition did not
  // read.
  const auto markPages = [this, column](bool textModel, const QString& note) {
    auto* stack = new QVBoxLayout;
    stack->setSpacing(8);
    stack->addWidget(secondaryLabel(note));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    int row = 0;
    for (const auto& page : model_.units()) {
      const auto marks = textModel ? page->textModelUnreadBoxes() : page->recognitionUnreadBoxes();
      auto line = FileTabText::markRow(*page, marks);
      // A page without a line is skipped before the row counter moves, so the grid has no gaps. If
      // only pages 2 and 5 have lines, they take rows 0 and 1.
      if (!line) continue;
      grid->addWidget(
          plainLabel(FileTabText::pageLabel(line->page), DesignSystem::bodyMediumFont(), DesignSystem::ink()), row, 0);
      auto* text = plainLabel(line->text, DesignSystem::bodyFont(),
                              line->warning ? DesignSystem::warning() : DesignSystem::inkSecondary());
      text->setObjectName(QStringLiteral("markPageText"));
      grid->addWidget(text, row, 1);
      auto* show = new QPushButton(tr("Show"));
      show->setFlat(true);
      show->setCursor(Qt::PointingHandCursor);
      // The buttons all read "Show", so the page label is added as a description to tell them
      // apart without seeing the row.
      show->setAccessibleDescription(FileTabText::pageLabel(line->page));
      setLabelColor(show, DesignSystem::accent());
      // Copied out because the line ends with this pass of the loop, while the click comes later.
      const auto reveal = line->reveal;
      connect(show, &QPushButton::clicked, this, [this, reveal] { model_.selectAndReveal(reveal); });
      grid->addWidget(show, row, 2, Qt::AlignTrailing);
      ++row;
    }
    grid->setColumnStretch(1, 1);
    stack->addLayout(grid);
    column->addWidget(insetBlock(stack));
  };
  bool anyRecognition = false;
  std::int64_t textModelLines = 0;
  for (const auto& page : model_.units()) {
    // Once one page has recognition boxes, the || stops asking the remaining pages for theirs. The
    // text model's lines are counted on all pages, as their heading shows the number.
    anyRecognition = anyRecognition || !page->recognitionUnreadBoxes().empty();
    textModelLines += static_cast<std::int64_t>(page->textModelUnreadBoxes().size());
  }
  // The recognition part is always present, as a list or as the note. The text model's part below
  // is added only when its count is above zero.
  if (!anyRecognition)
    column->addWidget(new EmptyNote(tr("Every line found in this document was read.")));
  else
    markPages(false, tr("OCR found writing here it could not read, so no detector checked it. Look at each line; for a "
                        "stamp or a signature, draw a box over all of it."));
  if (textModelLines > 0) {
    column->addWidget(new SectionLabel(tr("Not read by the text model"), QString::number(textModelLines)));
    markPages(true,
              Localized::safety(QStringLiteral("CoverageSection.textModel"),
                                QStringLiteral("These lines hold a run of text too long for the text model, which "
                                               "finds names, organisations, places and addresses, so it did not read "
                                               "them. The pattern detectors did read and check them. Look at each "
                                               "line for a name.")));
  }
  return holder;
}

QWidget* FileTab::profile(QWidget* parent) {
  auto* holder = new QWidget(parent);
  holder->setObjectName(QStringLiteral("profileSection"));
  auto* column = columnOn(holder, {0, 0, 0, 0}, 0);
  column->addWidget(new SectionLabel(tr("Profile")));
  auto* stack = new QVBoxLayout;
  stack->setSpacing(8);
  const auto& chosen = model_.chosenProfile();
  auto* line = new QHBoxLayout;
  auto* name = plainLabel(ProfileStore::displayName(chosen), DesignSystem::bodyFont(), DesignSystem::ink());
  name->setObjectName(QStringLiteral("profileName"));
  line->addWidget(name);
  line->addStretch(1);
  auto* version =
      plainLabel(FileTabText::profileLine(chosen), DesignSystem::calloutFont(), DesignSystem::inkTertiary());
  version->setObjectName(QStringLiteral("profileVersion"));
  line->addWidget(version);
  stack->addLayout(line);
  auto* change = new QToolButton(holder);
  change->setObjectName(QStringLiteral("changeProfile"));
  change->setText(tr("Change Profile"));
  change->setPopupMode(QToolButton::InstantPopup);
  change->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Choosing a profile reads the document again, so the button is disabled while an analysis or an
  // export is running. The state is taken when the tab is built, so it follows the model only
  // through rebuild().
  change->setEnabled(!model_.isAnalysing() && !model_.phase().is(Phase::Kind::exporting));
  auto* menu = new QMenu(change);
  // The hook is optional; without it the button opens an empty menu.
  if (hooks_.profiles) {
    for (const auto& p : hooks_.profiles()) {
      // Menu titles are not markup, but "&" would become a mnemonic: doubled.
      QString title = ProfileStore::displayName(p);
      // In a menu title, text after a tab is set apart as the shortcut, so tabs become spaces. A
      // name "A&B", tab, "C" ends up as "A&&B C" and is displayed as "A&B C".
      title.replace(QLatin1Char('&'), QStringLiteral("&&")).replace(QLatin1Char('\t'), QLatin1Char(' '));
      auto* action = menu->addAction(title);
      action->setCheckable(true);
      // Profiles are matched by id, so two with the same display name are not both ticked.
      action->setChecked(p.id == chosen.id);
      // The profile is captured as a copy, since the loop's reference does not last until the
      // click.
      connect(action, &QAction::triggered, this, [this, p] { model_.chooseProfile(p); });
    }
  }
  change->setMenu(menu);
  stack->addWidget(change);
  stack->addWidget(
      plainLabel(tr("A profile decides the resolution pages are read at and what the detectors look for, so "
                    "changing it reads the document again."),
                 DesignSystem::calloutFont(), DesignSystem::inkTertiary(), true));
  column->addWidget(insetBlock(stack));
  return holder;
}

// Safe to repeat for any change in the model, as it reads everything afresh. Pointers to widgets
// inside the content must not be kept across a call.
void FileTab::rebuild() {
  // Read before the swap, because replacing the content can reset the scroll bar.
  const int scrolled = scroll_->verticalScrollBar()->value();
  auto* content = new QWidget;
  auto* column = tabContentColumn(content, QStringLiteral("fileContent"));
  if (!model_.verification().empty()) column->addWidget(lastExport(content));
  column->addWidget(makeInventorySection(model_.inventory(), content));
  column->addWidget(coverage(content));
  column->addWidget(profile(content));
  // The stretch takes the spare height, so short content stays at the top of the tab.
  column->addStretch(1);
  // setWidget takes ownership of the new content and deletes the old, along with its buttons, menu
  // and their connections. The content is complete by now, so the tab never shows a half-built
  // one.
  scroll_->setWidget(content);
  // Puts the reader back where they were. The bar clamps the value to its range at this moment: a
  // position of 900 with a maximum of 400 becomes 400.
  scroll_->verticalScrollBar()->setValue(scrolled);
}

}  // namespace calverin::app
