/*
 * Shows the values found across the set as a sortable table and passes decisions, reason codes,
 * merges and splits to the batch model. BatchValuesTable turns the model's entities into filtered,
 * sorted rows by way of batch::MapRows, ValueCell draws the first column, and EntityMap puts the
 * table between the filter bar and the bulk actions, or a message in its place when no row is
 * left. The batch model holds the selection: changes made in the table are written to it, and
 * after each reset of the rows the table's selection is restored from it.
 */
#include "Batch/Views/EntityMap.h"

#include <array>

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTextDocument>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "Batch/Views/BatchPieces.h"
#include "Batch/Views/BulkActions.h"
#include "Batch/Views/FilterBar.h"
#include "Batch/Views/NameSuggestions.h"
#include "Common/Model/Plural.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Profiles/Model/ReasonCodeStore.h"
#include "Settings/Model/SharedSettings.h"
#include "Review/Model/Commands/ReasonCodeMenu.h"
#include "Review/Views/Commands/MenuFill.h"
#include "Review/Views/Workbench/ValueRow.h"

namespace calverin::app {

using batch::qs;
using batch::tone;
using BatchPhase = BatchModel::Phase;

namespace {

kit::Decision decisionOf(const kit::EntityIndex::Entity& e) {
  // The approval has three states: unset is undecided, true approved and false rejected.
  if (!e.approved) return kit::Decision::undecided;
  return *e.approved ? kit::Decision::approved : kit::Decision::rejected;
}

QString spellingsText(std::size_t n) {
  return Plural::format(EntityMap::tr("{0, plural, one {# spelling} other {# spellings}}"),
                        {static_cast<long long>(n)});
}

// The Value cell: the decision square, the value's name shortened in the middle, and the number of
// spellings when there are two or more.
class ValueCell : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    // With the text cleared the style draws only the background and the selection; the cell then
    // draws square, name and count on top.
    plain.text.clear();
    QStyle* style = plain.widget ? plain.widget->style() : nullptr;
    if (style) style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
    // The view uses one painter for many cells, so the font and pen set here have to be put back.
    painter->save();
    const QRect area = option.rect.adjusted(6, 0, -6, 0);
    // The square is 14 wide at most and leaves 6 of the height free: a row of 24 gives 14, a row
    // of 18 gives 12.
    const int side = std::min(14, area.height() - 6);
    const QRectF square(area.left(), area.center().y() - side / 2.0, side, side);
    paintDecisionSquare(*painter, square,
                        static_cast<kit::Decision>(index.data(BatchValuesTable::DecisionRole).toInt()), false);
    int x = static_cast<int>(square.right()) + 8;
    const QString count = index.data(BatchValuesTable::SpellingsRole).toString();
    const QFont calloutFont = DesignSystem::font(DesignSystem::calloutFont());
    // Includes the gap of 8 before the count, the same gap that is added to x below, so what is
    // measured is what gets drawn.
    const int countWidth = count.isEmpty() ? 0 : QFontMetrics(calloutFont).horizontalAdvance(count) + 8;
    const QFont nameFont = DesignSystem::font(DesignSystem::bodyMediumFont());
    painter->setFont(nameFont);
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : tone(DesignSystem::ink()));
    const QString full = index.data(Qt::DisplayRole).toString();
    const auto layout = EntityMap::valueCellLayout(std::max(0, area.right() - x),
                                                   QFontMetrics(nameFont).horizontalAdvance(full), countWidth);
    const QRect nameRect(x, area.top(), layout.nameWidth, area.height());
    const QString name = QFontMetrics(nameFont).elidedText(full, Qt::ElideMiddle, nameRect.width());
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
    if (layout.showsCount) {
      // Moves on by the width of the name as drawn, so the count stands right behind it and not at
      // the cell's edge.
      x += QFontMetrics(nameFont).horizontalAdvance(name) + 8;
      painter->setFont(calloutFont);
      painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : tone(DesignSystem::inkTertiary()));
      painter->drawText(QRect(x, area.top(), area.right() - x, area.height()),
                        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, count);
    }
    painter->restore();
  }
};

}  // namespace

// ---- The table's rows

BatchValuesTable::BatchValuesTable(BatchModel& model, QObject* parent) : QAbstractTableModel(parent), model_(model) {
  // Once per change of the values; a filter keystroke or a sort reuses what was made for them.
  connect(&model_, &BatchModel::entitiesChanged, this, [this] {
    // The list was replaced under the rows: none is shown until they are rebuilt.
    beginResetModel();
    // Dropped inside a reset so that the view gives up its indexes. The rows come back with
    // entitiesVersionChanged, through valuesChanged.
    rows_.reset();
    endResetModel();
  });
  connect(&model_, &BatchModel::entitiesVersionChanged, this, &BatchValuesTable::valuesChanged);
  connect(&model_, &BatchModel::filterChanged, this, &BatchValuesTable::rebuildRows);
  // The Code column alone reads the model live.
  const auto codes = [this] {
    // With no rows the last index would be row -1, hence the check.
    if (rowTotal() > 0) emit dataChanged(index(0, code), index(static_cast<int>(rowTotal()) - 1, code));
  };
  connect(&model_, &BatchModel::valueReasonCodesChanged, this, codes);
  connect(&model_, &BatchModel::reasonCodeChanged, this, codes);
  valuesChanged();
}

void BatchValuesTable::valuesChanged() {
  // Dropping the rows makes rebuildRows build them anew from the current entities; a change of
  // filter or sort order skips this and reuses them.
  rows_.reset();
  rebuildRows();
}

void BatchValuesTable::rebuildRows() {
  beginResetModel();
  if (!rows_) rows_ = std::make_unique<batch::MapRows>(model_.entities());
  rows_->rebuild(model_.filter(), sortOrder_);
  endResetModel();
  // Follows endResetModel because a new selection can come straight back through
  // syncSelectionFromModel, which reads the finished rows and works on the view. No result means
  // the selection stays as it is.
  if (auto pruned = rows_->prunedSelection(model_.selectedValues())) model_.setSelectedValues(std::move(*pruned));
}

int BatchValuesTable::rowCount(const QModelIndex& parent) const {
  // Rows have no children, so a valid parent gets 0, as Qt expects of a table.
  return parent.isValid() ? 0 : static_cast<int>(rowTotal());
}
int BatchValuesTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnTotal; }

QVariant BatchValuesTable::headerData(int section, Qt::Orientation orientation, int role) const {
  // The title is the tooltip too: a narrow column shortens its heading.
  if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  switch (section) {
    case value:
      return tr("Value");
    case category:
      return tr("Category");
    case documents:
      return tr("Documents");
    case occurrences:
      return tr("Occurrences");
    case decision:
      return tr("Decision");
    case code:
      return tr("Code");
    default:
      return {};
  }
}

QVariant BatchValuesTable::data(const QModelIndex& index, int role) const {
  // An index past the current rows gets an empty value and does not reach row().
  if (!index.isValid() || index.row() >= static_cast<int>(rowTotal())) return {};
  const auto& e = row(static_cast<std::size_t>(index.row()));
  // This role and the next two answer for any column; selectedRowIDs asks column 0 for the id.
  if (role == Qt::UserRole) return qs(e.id);
  if (role == DecisionRole) return static_cast<int>(decisionOf(e));
  // One spelling gives an empty text, which ValueCell takes as no count to draw.
  if (role == SpellingsRole) return e.spellings.size() >= 2 ? spellingsText(e.spellings.size()) : QString();
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case value:
        return batch::batchLabel(e);
      case category:
        return batch::categoryName(e.category);
      case documents:
        return static_cast<qint64>(e.documentIDs().size());
      case occurrences:
        return static_cast<qint64>(e.occurrenceCount());
      case decision:
        return batch::decisionLabel(e);
      case code: {
        const auto c = model_.reasonCode(e.id);
        return c ? qs(*c) : QStringLiteral("—");
      }
      default:
        return {};
    }
  }
  // The delegate paints the spelling count itself, so a screen reader learns of it only from this
  // text.
  if (role == Qt::AccessibleTextRole && index.column() == value) {
    QString text = batch::batchLabel(e);
    if (e.spellings.size() >= 2) text += QStringLiteral(", ") + spellingsText(e.spellings.size());
    return text;
  }
  if (role == Qt::AccessibleDescriptionRole && index.column() == value) return batch::decisionLabel(e);
  // A narrow column shortens the name and may leave out the spelling count: the tooltip has both.
  if (role == Qt::ToolTipRole && index.column() == value) {
    // A document's text is shown as written, never read as markup.
    const QString text = data(index, Qt::AccessibleTextRole).toString();
    // Only text that Qt would take for markup is converted: a value spelled "<b>Smith</b>" then
    // shows its tags instead of turning bold.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
  }
  if (role == Qt::ForegroundRole) {
    if (index.column() == decision) return tone(e.approved ? DesignSystem::inkSecondary() : DesignSystem::warning());
    if (index.column() == category) return tone(DesignSystem::inkSecondary());
    if (index.column() == code) {
      // The strong ink marks a value with a reason code of its own; the fainter one covers
      // whatever else the cell shows.
      return tone(model_.valueReasonCodes().contains(e.id) ? DesignSystem::ink() : DesignSystem::inkTertiary());
    }
  }
  if (role == Qt::FontRole && index.column() == code) {
    QFont mono = DesignSystem::font(DesignSystem::bodyFont());
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    return mono;
  }
  if (role == Qt::ToolTipRole && index.column() == category) return batch::categoryName(e.category);
  if (role == Qt::TextAlignmentRole && (index.column() == documents || index.column() == occurrences)) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  return {};
}

void BatchValuesTable::sort(int column, Qt::SortOrder order) {
  using C = batch::SortKey::Column;
  C key;
  switch (column) {
    case value:
      key = C::value;
      break;
    case category:
      key = C::category;
      break;
    case documents:
      key = C::documents;
      break;
    case occurrences:
      key = C::occurrences;
      break;
    case decision:
      key = C::decision;
      break;
    default:
      return;  // the Code column does not sort
  }
  const bool ascending = order == Qt::AscendingOrder;
  // The column clicked last leads and the earlier ones break ties. After Category and then
  // Documents, values found in equally many documents stay sorted by category. Removing the old
  // entry first keeps each column in the list once, with its newest direction.
  std::erase_if(sortOrder_, [&](const batch::SortKey& k) { return k.column == key; });
  sortOrder_.insert(sortOrder_.begin(), batch::SortKey{key, ascending});
  rebuildRows();
}

// ---- The map

EntityMap::EntityMap(BatchModel& model, std::function<void()> showInspector, const ReasonCodeStore* reasonCodes,
                     QWidget* parent)
    : QWidget(parent), model_(model), showInspector_(std::move(showInspector)), reasonCodes_(reasonCodes) {
  setObjectName(QStringLiteral("entityMap"));
  setFill(this, DesignSystem::surface());
  // Made first, so its connections to the batch model come before this widget's. Qt calls slots in
  // the order they were connected, so the rows are already rebuilt when refresh counts them.
  values_ = new BatchValuesTable(model_, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  suggestions_ = new NameSuggestions(model_, this);
  suggestionsRule_ = new Rule(Qt::Horizontal, this);
  filterBar_ = new FilterBar(model_, this);
  filterRule_ = new Rule(Qt::Horizontal, this);
  column->addWidget(suggestions_);
  column->addWidget(suggestionsRule_);
  column->addWidget(filterBar_);
  column->addWidget(filterRule_);

  content_ = new QStackedWidget(this);
  empty_ = new EmptyContent(content_);
  content_->addWidget(empty_);
  table_ = new QTableView(content_);
  table_->setModel(values_);
  // Every column in the text size the value names are drawn in, so rows and columns grow with it.
  table_->setFont(DesignSystem::font(DesignSystem::bodyFont()));
  table_->horizontalHeader()->setFont(DesignSystem::font(DesignSystem::calloutFont()));
  table_->setAccessibleName(tr("Values found across every document"));
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setItemDelegateForColumn(BatchValuesTable::value, new ValueCell(table_));
  // Rows are chosen with the arrows; Tab leaves the map for the next control instead of walking
  // every cell of every value.
  table_->setTabKeyNavigation(false);
  table_->setWordWrap(false);  // one line per value; long texts are shortened
  table_->setTextElideMode(Qt::ElideMiddle);
  table_->setSortingEnabled(true);
  table_->setShowGrid(false);
  table_->setAlternatingRowColors(true);
  table_->setFrameShape(QFrame::NoFrame);
  auto* header = table_->horizontalHeader();
  // Follows setSortingEnabled, which links the header to the model's sort; this call therefore
  // sorts at once, with the most frequent values on top.
  header->setSortIndicator(BatchValuesTable::occurrences, Qt::DescendingOrder);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setStretchLastSection(false);
  // The same 60 as narrowest in columnWidths; the two have to change together.
  header->setMinimumSectionSize(60);
  table_->verticalHeader()->hide();
  // The columns take their ideal widths, the Value column any room left; when the pane is narrower,
  // the others give way down to their minimums before the Value column does.
  table_->viewport()->installEventFilter(this);
  // Key presses arrive at the table and resizes at its viewport, so eventFilter watches both.
  table_->installEventFilter(this);
  fitColumns();
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(table_, &QTableView::customContextMenuRequested, this, &EntityMap::showRowMenu);
  connect(table_, &QTableView::doubleClicked, this, [this] {
    if (showInspector_) showInspector_();
  });
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    // Set while syncSelectionFromModel fills the table, whose change would otherwise be written
    // back to the model it just came from.
    if (syncingSelection_) return;
    const auto ids = selectedRowIDs();
    model_.setSelectedValues(std::set<std::string>(ids.begin(), ids.end()));
  });
  // A reset clears the view's selection without a selectionChanged signal, so the batch model's
  // copy survives and can be put back here.
  connect(values_, &QAbstractItemModel::modelReset, this, &EntityMap::syncSelectionFromModel);
  connect(&model_, &BatchModel::selectedValuesChanged, this, &EntityMap::syncSelectionFromModel);
  content_->addWidget(table_);
  column->addWidget(content_, 1);
  column->addWidget(new Rule(Qt::Horizontal, this));
  bulk_ = new BulkActions(model_, this);
  column->addWidget(bulk_);

  for (auto signal :
       {&BatchModel::entitiesVersionChanged, &BatchModel::phaseChanged, &BatchModel::documentsChanged,
        &BatchModel::filterChanged, &BatchModel::nameSuggestionsChanged, &BatchModel::dismissedSuggestionsChanged}) {
    connect(&model_, signal, this, &EntityMap::refresh);
  }
  // Catches resets that none of the signals above announce, such as the one on entitiesChanged
  // that empties the rows.
  connect(values_, &QAbstractItemModel::modelReset, this, &EntityMap::refresh);
  refresh();
}

bool EntityMap::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_->viewport() && event->type() == QEvent::Resize) fitColumns();
  // R and L decide the selected values, as they decide a finding in the review, rather than
  // jumping to a row whose name starts with the letter; off with the single-key shortcuts.
  if (watched == table_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is ignored, but Ctrl, Alt or Shift with the letter goes on to the table.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key->key() == Qt::Key_R || key->key() == Qt::Key_L) &&
        SharedSettings::shared().truthValue(QStringLiteral("singleKeyDecisions"))) {
      const auto ids = selectedRowIDs();
      // The key is used up even when nothing is selected, as the table would otherwise start its
      // search by letter.
      if (!ids.empty()) model_.decide(ids, key->key() == Qt::Key_R);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

EntityMap::ValueCellLayout EntityMap::valueCellLayout(int room, int nameWidth, int countWidth) {
  // The count is shown only if the whole name fits beside it. In a room of 200, a name of 150 with
  // a count of 40 gives 150 and true; with a count of 60 the count is dropped and the name may use
  // all 200.
  if (countWidth > 0 && nameWidth + countWidth <= room) return {nameWidth, true};
  return {std::max(0, room), false};
}

// Goes through stages and stops at the first that fits: spare room to Value, the other columns
// down to their minimums, Value to its minimum, the shortening columns towards their floors, and
// last the columns of numbers. Throughout, excess is what the widths still have over the available
// room.
EntityMap::ColumnWidths EntityMap::columnWidths(const ColumnWidths& floor, const ColumnWidths& minimum,
                                                const ColumnWidths& ideal, int available) {
  constexpr int value = BatchValuesTable::value;
  ColumnWidths widths = ideal;
  int total = 0;
  for (const int w : ideal) total += w;
  if (available >= total) {
    widths[value] += available - total;
    return widths;
  }
  int excess = total - available;
  // The columns give way one after another, not evenly. With the unscaled widths of fitColumns,
  // 770 in total, and 700 available, the excess is 70: Category gives 40, Documents 20 and
  // Occurrences 10, and Decision and Code keep their ideal.
  for (int c = BatchValuesTable::category; c < BatchValuesTable::columnTotal && excess > 0; ++c) {
    const int give = std::min(excess, std::max(0, widths[c] - minimum[c]));
    widths[c] -= give;
    excess -= give;
  }
  // With those widths the others can give 112, so Value keeps its 260 down to 658 available and
  // reaches its minimum of 152 at 550.
  const int give = std::min(excess, std::max(0, widths[value] - minimum[value]));
  widths[value] -= give;
  excess -= give;
  // The columns whose texts shorten share what is still missing by how far each is above its floor.
  const std::array<int, 3> shortening{value, BatchValuesTable::category, BatchValuesTable::decision};
  int slack = 0;
  for (const int c : shortening) slack += std::max(0, widths[c] - floor[c]);
  if (excess > 0 && slack > 0) {
    const int taken = std::min(excess, slack);
    int left = taken;
    for (const int c : shortening) {
      const int room = std::max(0, widths[c] - floor[c]);
      // Rounded up so that no pixel is left over, while left and room stop a column from giving
      // too much. Taking 10 from rooms of 15, 10 and 5 gives 5, 4 and 1; rounding down would give
      // 5, 3 and 1, one short. The product is formed in long long so it cannot overflow int.
      const int share =
          std::min({left, room, static_cast<int>((static_cast<long long>(taken) * room + slack - 1) / slack)});
      widths[c] -= share;
      left -= share;
      excess -= share;
    }
  }
  if (excess <= 0) return widths;
  // Narrower still (the largest text in a small window): the columns of numbers, whose counts are
  // a few digits under a long heading, give way down to the header's smallest section, their
  // headings shortened, so the table does not scroll sideways; what they give beyond that goes to
  // the Value column, up to its minimum, so the names keep their room.
  constexpr int narrowest = 60;  // the header's smallest section
  const std::array<int, 3> numbers{BatchValuesTable::documents, BatchValuesTable::occurrences, BatchValuesTable::code};
  int spare = 0;
  for (const int c : numbers) spare += std::max(0, widths[c] - narrowest);
  // Covers both the excess and what Value lacks to its minimum. With an excess of 30 and Value at
  // 104 of 152, 30 + 48 = 78 is wanted; if the numbers can spare 50, all 50 are taken.
  const int wanted = excess + std::max(0, minimum[value] - widths[value]);
  const int taken = std::min(wanted, spare);
  int left = taken;
  for (const int c : numbers) {
    if (left <= 0 || spare <= 0) break;
    const int room = std::max(0, widths[c] - narrowest);
    const int share =
        std::min({left, room, static_cast<int>((static_cast<long long>(taken) * room + spare - 1) / spare)});
    widths[c] -= share;
    left -= share;
  }
  // In that example Value becomes 104 + 50 - 30 = 124 and the total fits exactly. Only when the
  // result would drop below 60 does the table end up wider than the room.
  widths[value] = std::max(narrowest, widths[value] + (taken - left) - excess);
  return widths;
}

void EntityMap::fitColumns() {
  // One entry per column in the table's order, Value first; a new column needs an entry in all
  // three lists.
  ColumnWidths minimum{152, 90, 70, 88, 90, 60};
  ColumnWidths ideal{260, 130, 90, 100, 110, 80};
  // The Value column keeps room for its decision mark and a few letters of the name.
  ColumnWidths floor{104, 0, 0, 0, 0, 0};
  // The widths are for the standard text size; a larger one widens them in proportion.
  const double standard = DesignSystem::font(DesignSystem::bodyFont(), 0).pointSizeF();
  // Never below 1, so smaller text does not narrow the columns. At 1.25 times the standard size
  // the ideal 260 becomes 325. A font sized in pixels reports no point size, and the scale then
  // stays 1.
  const double scale = standard > 0 ? std::max(1.0, table_->font().pointSizeF() / standard) : 1.0;
  for (ColumnWidths* widths : {&minimum, &ideal, &floor})
    for (int& w : *widths) w = static_cast<int>(w * scale + 0.5);
  // A heading is never cut off: a column is at least as wide as its title and sort mark.
  const auto* header = table_->horizontalHeader();
  for (int c = 0; c < BatchValuesTable::columnTotal; ++c) {
    const int title =
        header->fontMetrics().horizontalAdvance(values_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) +
        28;
    // Keeps floor, minimum and ideal in rising order, which columnWidths counts on. A title of 100
    // needs 128 with its mark, so a minimum of 90 and an ideal of 110 both become 128.
    floor[c] = std::max(floor[c], title);
    minimum[c] = std::max(minimum[c], title);
    ideal[c] = std::max(ideal[c], minimum[c]);
  }
  const auto widths = columnWidths(floor, minimum, ideal, table_->viewport()->width());
  for (int c = 0; c < BatchValuesTable::columnTotal; ++c) table_->setColumnWidth(c, widths[c]);
}

const ReasonCodeStore& EntityMap::reasonCodeStore() const {
  // A store passed to the constructor is not owned and has to outlive the map; without one the
  // shared store is used.
  return reasonCodes_ ? *reasonCodes_ : ReasonCodeStore::shared();
}

void EntityMap::refresh() {
  const auto& phase = model_.phase();
  const bool exporting = phase.is(BatchPhase::Kind::exporting);
  // Suggestions are hidden during an export, even if some are still open.
  const bool suggest = !model_.visibleSuggestions().empty() && !exporting;
  suggestions_->setVisible(suggest);
  suggestionsRule_->setVisible(suggest);
  const bool anyValue = !model_.entities().empty();
  filterBar_->setVisible(anyValue);
  filterRule_->setVisible(anyValue);
  filterBar_->setShown(static_cast<int>(values_->rowTotal()));
  // The table needs at least one row that passes the filter; values that are all filtered out lead
  // to the message with the button instead.
  if (anyValue && values_->rowTotal() > 0) {
    content_->setCurrentWidget(table_);
    return;
  }
  content_->setCurrentWidget(empty_);
  // The order of the cases matters: values hidden by the filter come first, then a set still being
  // read, then a set with at least one document that did not fail. Testing for failures earlier
  // would report a result while reading is still under way.
  if (anyValue) {
    // The button sets an empty filter, which also lifts the limit to one document chosen in the
    // sidebar.
    empty_->setContent(QStringLiteral("line.3.horizontal.decrease.circle"), tr("No values match"), QString(),
                       tr("Show All Values"), [this] { model_.setFilter(kit::EntityFilter{}); });
  } else if (phase.is(BatchPhase::Kind::analysing)) {
    empty_->setContent(QStringLiteral("text.magnifyingglass"), tr("Reading the set"),
                       tr("Values appear here as each document is read."));
  } else if (std::any_of(model_.documents().begin(), model_.documents().end(),
                         [](const auto& d) { return d.state.kind != kit::BatchDocumentState::Kind::failed; })) {
    empty_->setContent(QStringLiteral("text.magnifyingglass"), tr("No values were found"),
                       tr("Review Pages shows each page, to check for anything the detectors missed."));
  } else {
    empty_->setContent(QStringLiteral("exclamationmark.triangle"), tr("No document could be read"),
                       tr("The list says why for each."));
  }
}

std::vector<std::string> EntityMap::selectedRowIDs() const {
  std::vector<std::string> ids;
  // Qt lists a row here only if all its columns are selected, which is why syncSelectionFromModel
  // selects through to the last column.
  for (const auto& index : table_->selectionModel()->selectedRows()) {
    ids.push_back(values_->data(values_->index(index.row(), 0), Qt::UserRole).toString().toStdString());
  }
  return ids;
}

void EntityMap::syncSelectionFromModel() {
  syncingSelection_ = true;
  QItemSelection selection;
  for (std::size_t i = 0; i < values_->rowTotal(); ++i) {
    // Selected values without a row at present are skipped here, not removed from the batch model.
    if (model_.selectedValues().contains(values_->row(i).id)) {
      selection.select(values_->index(static_cast<int>(i), 0),
                       values_->index(static_cast<int>(i), BatchValuesTable::columnTotal - 1));
    }
  }
  // Clears and selects in one step. The signal arrives during this call, so the flag may be
  // lowered only after it.
  table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  syncingSelection_ = false;
}

std::unique_ptr<QMenu> EntityMap::rowMenu(const std::set<std::string>& asked) {
  // An empty request means the batch model's selection, so the menu can also be built without a
  // click on a row.
  const std::set<std::string> ids = asked.empty() ? model_.selectedValues() : asked;
  std::vector<kit::EntityIndex::Entity> targets;
  // Going through the rows drops ids that are not shown and puts the targets in row order; the
  // first of them later receives a merge.
  for (std::size_t i = 0; i < values_->rowTotal(); ++i) {
    if (ids.contains(values_->row(i).id)) targets.push_back(values_->row(i));
  }
  auto menu = std::make_unique<QMenu>(this);
  const auto n = static_cast<long long>(targets.size());
  // The actions keep these ids by value, so they do not depend on the rows as they stood when the
  // menu was built.
  std::vector<std::string> targetIDs;
  for (const auto& t : targets) targetIDs.push_back(t.id);
  menu->addAction(
      n < 2 ? tr("Redact") : Plural::format(tr("{0, plural, one {Redact # Value} other {Redact # Values}}"), {n}), this,
      [this, targetIDs] { model_.decide(targetIDs, true); });
  menu->addAction(
      n < 2 ? tr("Leave Visible")
            : Plural::format(tr("{0, plural, one {Leave # Value Visible} other {Leave # Values Visible}}"), {n}),
      this, [this, targetIDs] { model_.decide(targetIDs, false); });
  auto* codes = menu->addMenu(tr("Reason Code"));
  const std::set<std::string> idSet(targetIDs.begin(), targetIDs.end());
  codes->addAction(tr("Batch Default"), this,
                   [this, idSet] { model_.setReasonCode(std::nullopt, idSet, std::nullopt); });
  // The other actions have this map as their context and end with it. The callback handed to
  // fillMenu has none, so it tests a guarded pointer.
  QPointer<EntityMap> self(this);
  fillMenu(*codes, ReasonCodeSections::make(
                       ReasonCodeMenu::storeSets(reasonCodeStore()), model_.reasonCodeSet(),
                       [self, idSet](const kit::ReasonCode& code, const kit::ReasonCodeSet& set) {
                         if (self) self->model_.setReasonCode(code.code, idSet, set);
                       },
                       ReasonCodeSections::preferredLanguage()));
  menu->addSeparator();
  // Splitting takes a single value with two or more spellings; otherwise the item is left out.
  if (n == 1 && targets.front().spellings.size() >= 2) {
    const auto id = targets.front().id;
    menu->addAction(tr("Split by Spelling"), this, [this, id] { model_.splitBySpelling(id); });
  }
  const bool allText = std::all_of(targets.begin(), targets.end(), [](const auto& t) { return !t.spellings.empty(); });
  const bool noneText = std::all_of(targets.begin(), targets.end(), [](const auto& t) { return t.spellings.empty(); });
  // Values merge only with their own sort, all with spellings or all without. The count is needed
  // too, since both tests are true for an empty list.
  if (n >= 2 && (allText || noneText)) {
    const auto into = targets.front().id;
    std::vector<std::string> others(targetIDs.begin() + 1, targetIDs.end());
    menu->addAction(tr("Merge into “%1”").arg(batch::batchLabel(targets.front())), this, [this, into, others] {
      // One after another, each awaited, folded into the first target in row order.
      auto next = std::make_shared<std::function<void(std::size_t)>>();
      // Each merge starts from the completion of the one before. With A, B and C chosen, B goes
      // into A and, once that is done, C into A; the index runs 0, 1 and ends at 2. The map may be
      // gone between two steps, hence the guarded pointer.
      QPointer<EntityMap> self(this);
      *next = [self, next, into, others](std::size_t i) {
        // The function holds the shared pointer that owns it; clearing it at the end breaks that
        // circle, which would otherwise never be freed.
        if (!self || i >= others.size()) {
          *next = nullptr;
          return;
        }
        self->model_.merge(others[i], into, [next, i] {
          if (*next) (*next)(i + 1);
        });
      };
      (*next)(0);
    });
  }
  // With no target, or during an export, the menu still opens but nothing in it can be chosen.
  menu->setEnabled(n > 0 && !model_.phase().is(BatchPhase::Kind::exporting));
  return menu;
}

void EntityMap::showRowMenu(const QPoint& at) {
  std::set<std::string> ids;
  const QModelIndex clicked = table_->indexAt(at);
  // A click below the rows leaves ids empty, and rowMenu then falls back to the batch model's
  // selection.
  if (clicked.isValid()) {
    const auto id = values_->data(values_->index(clicked.row(), 0), Qt::UserRole).toString().toStdString();
    const auto selected = selectedRowIDs();
    // The rows the menu was opened on: the selection when the row is in it, else that row alone.
    if (std::find(selected.begin(), selected.end(), id) != selected.end()) {
      ids.insert(selected.begin(), selected.end());
    } else {
      ids.insert(id);
    }
  }
  auto menu = rowMenu(ids);
  // Qt gives a scroll area's menu position relative to the viewport, so it is mapped from there;
  // mapping from the table would be off by the header's height.
  menu->exec(table_->viewport()->mapToGlobal(at));
}

}  // namespace calverin::app
