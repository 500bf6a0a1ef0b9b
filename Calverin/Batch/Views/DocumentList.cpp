/*
 * Keeps one row widget per document in step with the batch model. The model's signals lead to
 * refresh, which reuses rows by document id, lays them out in the model's order and hands each its
 * texts, symbol and drag file. Input goes the other way: a row turns mouse, keys and accessibility
 * actions into calls on the list, and the list changes the model or runs a callback. A row's
 * highlight is set from the model's filter in refresh, not by the click itself.
 */
#include "Batch/Views/DocumentList.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "Batch/Model/BatchRules.h"
#include "Batch/Views/BatchPieces.h"
#include "Batch/Views/BatchSymbols.h"
#include "Batch/Views/DragsFile.h"
#include "Common/Model/Plural.h"
#include "Common/Views/Design/ViewPieces.h"

namespace calverin::app {

using batch::qs;
using State = kit::BatchDocumentState::Kind;
using OutcomeKind = kit::BatchExport::Outcome::Kind;

namespace {

// The same two functions name the actions in actionNames and recognise them in doAction, so a
// translated name still matches.
QString reviewPagesAction() { return DocumentList::tr("Review pages"); }
QString removeAction() { return DocumentList::tr("Remove from batch"); }

// A row is one element for assistive technologies: its name and state line read together, the
// hint as its description, and two named actions.
class RowAccessible : public QAccessibleWidget {
public:
  explicit RowAccessible(DocumentRow* row) : QAccessibleWidget(row, QAccessible::ListItem) {}
  // The constructor takes nothing but a DocumentRow, so this casts back to the type that was
  // passed in.
  DocumentRow* row() const { return static_cast<DocumentRow*>(widget()); }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return row()->spokenText();
    return QAccessibleWidget::text(t);
  }
  // Zero children keeps the symbol and the labels inside the row from being read out as separate
  // elements; child and indexOfChild have to agree with it.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  // The selection is read from the row at the moment of asking; DocumentRow::setSelected sends the
  // event that makes a reader ask again.
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    s.selected = row()->isSelected();
    return s;
  }
  QStringList actionNames() const override {
    return QStringList{reviewPagesAction(), removeAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name == reviewPagesAction()) {
      row()->reviewPages();
    } else if (name == removeAction()) {
      // The list only queues the removal, so this call returns before the model is asked to take
      // the document out.
      row()->removeFromBatch();
    } else {
      QAccessibleWidget::doAction(name);
    }
  }
};

// Qt names the class with its namespace, so moving or renaming DocumentRow means changing this
// string too; otherwise rows silently fall back to Qt's standard description. Null leaves the
// object to other factories.
QAccessibleInterface* rowAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String("calverin::app::DocumentRow")) {
    if (auto* row = qobject_cast<DocumentRow*>(object)) return new RowAccessible(row);
  }
  return nullptr;
}

}  // namespace

// ---- The state symbol

DocumentList::StateSymbol::StateSymbol(kit::BatchDocumentState state, bool problem, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setState(state, problem);
}

void DocumentList::StateSymbol::setState(kit::BatchDocumentState state, bool problem) {
  // A problem outranks the state: an exported document with a problem shows the danger triangle,
  // not the check mark.
  if (problem) {
    name_ = QStringLiteral("exclamationmark.triangle.fill");
    colour_ = &DesignSystem::danger();
  } else {
    // Each kind has to set both fields: on the first call colour_ is still null, and it is
    // dereferenced below.
    switch (state.kind) {
      case State::exported:
        name_ = QStringLiteral("checkmark.circle.fill");
        colour_ = &DesignSystem::success();
        break;
      case State::failed:
        name_ = QStringLiteral("xmark.circle.fill");
        colour_ = &DesignSystem::danger();
        break;
      case State::reviewable:
      case State::reviewed:
        name_ = QStringLiteral("doc.text");
        colour_ = &DesignSystem::inkSecondary();
        break;
      case State::analysing:
        name_ = QStringLiteral("ellipsis.circle");
        colour_ = &DesignSystem::warning();
        break;
      case State::waiting:
        name_ = QStringLiteral("circle.dotted");
        colour_ = &DesignSystem::inkSecondary();
        break;
    }
  }
  // The side is the line height of the body font, so the symbol grows with the text, and one fixed
  // square per row keeps the names aligned.
  const int side = QFontMetrics(DesignSystem::font(DesignSystem::bodyFont())).height();
  setPixmap(BatchSymbols::icon(name_, DesignSystem::resolve(*colour_)).pixmap(side, side));
  setFixedSize(side, side);
}

// ---- The list

DocumentList::DocumentList(BatchModel& model, OpenInReview openInReview, ShowInFolder showInFolder, QWidget* parent)
    : QScrollArea(parent),
      model_(model),
      openInReview_(std::move(openInReview)),
      showInFolder_(std::move(showInFolder)) {
  // A static initialiser runs once per process, so later lists do not install the factory again.
  // It stands ahead of refresh so that the factory is in place before the first row exists.
  static const bool installed = [] {
    QAccessible::installFactory(rowAccessible);
    return true;
  }();
  (void)installed;
  setObjectName(QStringLiteral("documentList"));
  setAccessibleName(tr("Documents"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(this);
  setFill(content, DesignSystem::panel());
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 8);
  column->setSpacing(0);
  auto* header = new SectionLabel(tr("Documents"), std::nullopt, false, content);
  header->textLabel()->setTextFormat(Qt::PlainText);
  column->addWidget(header);
  // The rows have a layout of their own, apart from the header and the stretch, so that an index
  // in it equals the document's position; refresh counts on that.
  rows_ = new QVBoxLayout;
  rows_->setContentsMargins(8, 0, 8, 0);
  rows_->setSpacing(2);
  column->addLayout(rows_);
  column->addStretch(1);
  setWidget(content);
  // A click on empty space clears the selection, and with it the limit of the map.
  content->installEventFilter(this);
  // One full refresh serves every signal, since a state line draws on documents, outcomes, page
  // reviews and phase together, and the highlight on the filter.
  for (auto signal : {&BatchModel::documentsChanged, &BatchModel::outcomesChanged, &BatchModel::pageReviewsChanged,
                      &BatchModel::phaseChanged, &BatchModel::filterChanged}) {
    connect(&model_, signal, this, &DocumentList::refresh);
  }
  refresh();
}

// Null when the document has left the set. The pointer leads into the model's list, so callers use
// it at once or copy the document before doing anything that may change the set.
const kit::BatchDocument* DocumentList::document(const std::string& id) const {
  for (const auto& d : model_.documents()) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

// No outcome yet is no problem; a recorded outcome of any kind other than written is one.
bool DocumentList::hasProblem(const kit::BatchDocument& document) const {
  const auto o = model_.outcomes().find(document.id);
  return o != model_.outcomes().end() && o->second.kind != OutcomeKind::written;
}

// A missing outcome or page review is passed on as nullopt, which keeps "none yet" apart from a
// recorded one.
QString DocumentList::stateLine(const kit::BatchDocument& document) const {
  const auto o = model_.outcomes().find(document.id);
  const auto r = model_.pageReviews().find(document.id);
  return batch::stateLine(document, o == model_.outcomes().end() ? std::nullopt : std::optional(o->second),
                          r == model_.pageReviews().end() ? std::nullopt : std::optional(r->second),
                          model_.phase().is(BatchModel::Phase::Kind::analysing),
                          [this](const QString& p) { return model_.exportServices().checkProblem(p); })
      .text;
}

QString DocumentList::hint(const kit::BatchDocument& document) const {
  // These are the conditions under which openDocument acts; the two have to change together, or
  // the hint promises a double-click that does nothing.
  if (openInReview_ && document.state.kind == State::reviewable) {
    return tr("Selecting it shows only its values. Double-click to review its pages.");
  }
  return tr("Selecting it shows only its values.");
}

DocumentRow* DocumentList::row(const std::string& documentID) const {
  const auto found = byID_.find(documentID);
  return found == byID_.end() ? nullptr : found->second;
}

// Read from the layout, not from byID_: the map is sorted by id, while the arrow keys need the
// order on screen.
std::vector<DocumentRow*> DocumentList::rows() const {
  std::vector<DocumentRow*> out;
  for (int i = 0; i < rows_->count(); ++i) {
    if (auto* r = qobject_cast<DocumentRow*>(rows_->itemAt(i)->widget())) out.push_back(r);
  }
  return out;
}

// Known rows are taken out of the layout and put back at their new place instead of being made
// again, so a row keeps its keyboard focus. If B leaves A, B, C, then A goes to 0 and C to 1, and
// B is dropped in the second loop.
void DocumentList::refresh() {
  std::map<std::string, DocumentRow*> kept;
  int at = 0;
  for (const auto& d : model_.documents()) {
    DocumentRow* r = row(d.id);
    if (!r) {
      // The parent is the content widget, which is why the constructor calls setWidget before its
      // first refresh.
      r = new DocumentRow(*this, d.id, widget());
    } else {
      rows_->removeWidget(r);
    }
    // Rows not yet visited, and rows about to go, are pushed behind this position, so the
    // documents end up in front in the model's order.
    rows_->insertWidget(at++, r);
    kept[d.id] = r;
    std::optional<std::filesystem::path> written;
    const auto o = model_.outcomes().find(d.id);
    // A row drags out a single file; an outcome with several files gets no drag source, though the
    // row's menu can still show them.
    if (o != model_.outcomes().end() && o->second.kind == OutcomeKind::written && o->second.files.size() == 1) {
      written = o->second.files.front();
    }
    r->display(d, stateLine(d), hasProblem(d), hint(d), written);
    r->setSelected(model_.filter().documentID == d.id);
  }
  for (auto& [id, r] : byID_) {
    if (kept.contains(id)) continue;
    rows_->removeWidget(r);
    // Hidden at once but deleted later, because this may run inside an event handler of the very
    // row that goes.
    r->hide();
    r->deleteLater();
  }
  // Replaced last: row() looks ids up in the old map all through the first loop.
  byID_ = std::move(kept);
}

void DocumentList::select(const std::optional<std::string>& documentID) {
  // Starts from the current filter and changes the document alone, so the rest of the filter stays
  // as set. Nullopt lifts the limit to one document.
  auto f = model_.filter();
  f.documentID = documentID;
  model_.setFilter(f);
}

void DocumentList::openDocument(const std::string& documentID) {
  // Only a document still in the set and ready opens; anything else does nothing.
  const auto* d = document(documentID);
  if (!d || !openInReview_ || d->state.kind != State::reviewable) return;
  // The callback gets a copy, since it may change the set while it is still using its argument.
  const kit::BatchDocument copy = *d;
  openInReview_(copy);
}

void DocumentList::removeDocument(const std::string& documentID) {
  const auto* d = document(documentID);
  if (!d) return;
  const kit::BatchDocument copy = *d;
  // The model refuses a removal while the set is read or written.
  QPointer<DocumentList> self(this);
  // Queued so that the key, menu or accessibility call that asked has finished first: a removal
  // can lead to refresh, which drops the row it came from.
  QMetaObject::invokeMethod(
      this,
      [self, copy] {
        if (self) self->model_.remove(copy);
      },
      Qt::QueuedConnection);
}

// The actions capture ids and paths by value, as the set can change while the menu is open;
// openDocument and removeDocument look the id up again and do nothing if it is gone.
std::unique_ptr<QMenu> DocumentList::menuFor(const std::string& documentID) {
  const auto* d = document(documentID);
  if (!d) return nullptr;
  const kit::BatchDocument document = *d;
  auto menu = std::make_unique<QMenu>(this);
  // Without a callback the item is left out; with one it is shown but greyed until the document is
  // reviewable.
  if (openInReview_) {
    menu->addAction(tr("Review Pages"), this, [this, id = document.id] { openDocument(id); })
        ->setEnabled(document.state.kind == State::reviewable);
  }
  menu->addAction(tr("Show in Folder"), this, [this, url = document.url] {
    if (showInFolder_) showInFolder_({url});
  });
  const auto o = model_.outcomes().find(document.id);
  if (o != model_.outcomes().end() && o->second.kind == OutcomeKind::written) {
    menu->addAction(tr("Show Written File in Folder"), this, [this, files = o->second.files] {
      if (showInFolder_) showInFolder_(files);
    });
  }
  menu->addSeparator();
  auto* remove = menu->addAction(tr("Remove from Batch"), this, [this, id = document.id] { removeDocument(id); });
  remove->setProperty("role", QStringLiteral("destructive"));
  remove->setEnabled(!model_.phase().isBusy());
  return menu;
}

bool DocumentList::eventFilter(QObject* watched, QEvent* event) {
  // The press is only observed and still goes on to the base class. Presses on a row do not get
  // this far, because the row accepts them.
  if (watched == widget() && event->type() == QEvent::MouseButtonPress) select(std::nullopt);
  return QScrollArea::eventFilter(watched, event);
}

// ---- A row

DocumentRow::DocumentRow(DocumentList& list, std::string documentID, QWidget* parent)
    : QFrame(parent), list_(list), id_(std::move(documentID)) {
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(false);
  auto* row = new QHBoxLayout(this);
  row_ = row;
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(8);
  // A placeholder until refresh calls display, right after construction.
  symbol_ = new DocumentList::StateSymbol(kit::BatchDocumentState::waiting(), false, this);
  row->addWidget(symbol_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts_ = texts;
  texts->setSpacing(2);
  name_ = new batch::MiddleElidedLabel(QString(), this);
  name_->setFont(DesignSystem::font(DesignSystem::bodyMediumFont()));
  line_ = batch::plainLabel(QString(), DesignSystem::calloutFont(), DesignSystem::inkTertiary(), this);
  line_->setWordWrap(true);
  texts->addWidget(name_);
  texts->addWidget(line_);
  row->addLayout(texts, 1);
  pages_ = batch::plainLabel(QString(), DesignSystem::calloutFont(), DesignSystem::inkTertiary(), this);
  row->addWidget(pages_, 0, Qt::AlignTop);
}

// The order matters: spokenText reads the name, line and page labels, so it follows them, and
// placePages measures them, so it comes last.
void DocumentRow::display(const kit::BatchDocument& document, const QString& line, bool problem, const QString& hint,
                          const std::optional<std::filesystem::path>& writtenFile) {
  symbol_->setState(document.state, problem);
  static_cast<batch::MiddleElidedLabel*>(name_)->setFullText(qs(document.name));
  line_->setText(line);
  setInk(line_, problem ? DesignSystem::danger() : DesignSystem::inkTertiary());
  // A count below 1 hides the label; pages() then returns an empty text and the spoken name leaves
  // it out.
  pages_->setVisible(document.pageCount >= 1);
  pages_->setText(
      Plural::format(tr("{0, plural, one {# page} other {# pages}}"), {static_cast<long long>(document.pageCount)}));
  setAccessibleName(spokenText());
  setAccessibleDescription(hint);
  // Passing no file also removes the drag source left by an earlier refresh.
  DragsFile::apply(this, writtenFile);
  placePages();
}

void DocumentRow::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  placePages();
}

// The page count stands beside the name while both fit across the row, else under the state line:
// at large text sizes a narrow sidebar would otherwise cut every name down to "bat…pdf".
void DocumentRow::placePages() {
  const QMargins margins = row_->contentsMargins();
  // With a width of 240 and a symbol of 18, the room is 240 - 16 - 18 - 8 = 198. A name of 150 and
  // a count of 45 need 150 + 8 + 45 = 203, so the count goes below.
  const int room = width() - margins.left() - margins.right() - symbol_->sizeHint().width() - row_->spacing();
  // Measures the full name; the shortened one on screen would seem to fit whatever the width.
  const int nameWidth = name_->fontMetrics().horizontalAdvance(name()) + 1;
  // isVisibleTo tells whether the label was hidden on purpose, and so also works before the window
  // is shown.
  const bool beside = !pages_->isVisibleTo(this) || nameWidth + row_->spacing() + pages_->sizeHint().width() <= room;
  const bool besideNow = row_->indexOf(pages_) >= 0;
  // Moving the label sets off a new layout pass, so nothing is touched unless the answer changed.
  if (beside == besideNow) return;
  if (beside) {
    texts_->removeWidget(pages_);
    row_->addWidget(pages_, 0, Qt::AlignTop);
  } else {
    row_->removeWidget(pages_);
    texts_->addWidget(pages_);
  }
}

QString DocumentRow::name() const { return static_cast<batch::MiddleElidedLabel*>(name_)->fullText(); }
QString DocumentRow::line() const { return line_->text(); }
QString DocumentRow::pages() const { return pages_->isVisibleTo(this) ? pages_->text() : QString(); }

// Gives for example "report.pdf, Waiting, 3 pages".
QString DocumentRow::spokenText() const {
  QStringList parts{name(), line()};
  if (!pages().isEmpty()) parts << pages();
  return parts.join(QStringLiteral(", "));
}

void DocumentRow::setSelected(bool selected) {
  // refresh calls this for every row each time, so without this test each refresh would be
  // announced as a change of selection.
  if (selected_ == selected) return;
  selected_ = selected;
  update();
  if (QAccessible::isActive()) {
    QAccessible::State changed;
    // Marks which state changed, not its new value; the reader then asks RowAccessible::state, so
    // selected_ has to be set before the event goes out.
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
}

void DocumentRow::reviewPages() { list_.openDocument(id_); }
void DocumentRow::removeFromBatch() { list_.removeDocument(id_); }

void DocumentRow::mousePressEvent(QMouseEvent* event) {
  // Any button brings the focus here, but only the left one changes the selection.
  setFocus(Qt::MouseFocusReason);
  if (event->button() == Qt::LeftButton) {
    // Ctrl-click on the selected row clears the selection, as in any list.
    const bool clear = selected_ && (event->modifiers() & Qt::ControlModifier);
    list_.select(clear ? std::nullopt : std::optional(id_));
  }
  // Taken here: a press that went on to the list would clear the selection again.
  event->accept();
}

void DocumentRow::mouseDoubleClickEvent(QMouseEvent* event) {
  // The first press of the pair has already been through mousePressEvent by now.
  if (event->button() == Qt::LeftButton) reviewPages();
}

void DocumentRow::keyPressEvent(QKeyEvent* event) {
  const auto rows = list_.rows();
  const auto at = std::find(rows.begin(), rows.end(), this);
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
      if (at == rows.end()) break;
      // At either end the row itself is next, so the key is used up without wrapping round: Down
      // on the last of three rows stays there.
      const auto next =
          event->key() == Qt::Key_Up ? (at == rows.begin() ? at : at - 1) : (at + 1 == rows.end() ? at : at + 1);
      (*next)->setFocus(Qt::OtherFocusReason);
      list_.select((*next)->documentID());
      list_.ensureWidgetVisible(*next);
      return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      reviewPages();
      return;
    case Qt::Key_Space:
      list_.select(selected_ ? std::nullopt : std::optional(id_));
      return;
    case Qt::Key_Escape:
      // Escape is taken only when it clears something; otherwise it goes on to the base class and
      // can serve the surroundings.
      if (selected_) {
        list_.select(std::nullopt);
        return;
      }
      break;
    case Qt::Key_Menu: {
      auto menu = list_.menuFor(id_);
      // Without a pointer position the menu opens at the middle of the row. exec returns after the
      // menu has closed, so the local owner keeps it long enough.
      if (menu) menu->exec(mapToGlobal(QPoint(width() / 2, height() / 2)));
      return;
    }
    default:
      break;
  }
  QFrame::keyPressEvent(event);
}

void DocumentRow::contextMenuEvent(QContextMenuEvent* event) {
  auto menu = list_.menuFor(id_);
  if (menu) menu->exec(event->globalPos());
}

void DocumentRow::focusInEvent(QFocusEvent* event) {
  QFrame::focusInEvent(event);
  update();
}

void DocumentRow::paintEvent(QPaintEvent* event) {
  if (selected_ || hasFocus()) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = batch::tone(DesignSystem::accent());
    // Selection and focus show independently: selection as a fill at 18 percent, focus as a ring.
    // With focus alone the fill is fully transparent.
    fill.setAlphaF(selected_ ? 0.18f : 0.0f);
    painter.setBrush(fill);
    QColor ring = batch::tone(DesignSystem::accent());
    painter.setPen(hasFocus() ? QPen(ring, 1.5) : Qt::NoPen);
    // The inset of 1 leaves room for the outer half of the 1.5 wide ring, 0.75, which the widget's
    // edge would otherwise cut.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
  }
  QFrame::paintEvent(event);
}

}  // namespace calverin::app
