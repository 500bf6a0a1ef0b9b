/*
 * Shows read-only text, in a plain panel or on a sheet of paper over a canvas, with marked ranges
 * highlighted and a find bar above. ReadingText::apply takes new content, stops early when the
 * document, revision and text size are unchanged, and otherwise reformats the inner
 * ReadingTextView's document. The view sets its margins through layoutPaper and paints the paper
 * beneath the text itself. Find keys go from the view through finderAction to its owner's
 * performFinder; performFinderAction leads there from a window.
 */
#include "Common/Views/Viewer/ReadingText.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace calverin::app {

namespace {

constexpr double kSheetBand = 24;     // canvas above and below the paper, and beside it at least
constexpr double kColumn = 560;       // the widest text column
constexpr double kNarrowMargin = 24;  // inside the paper while the column is narrower than kColumn
constexpr double kWideMargin = 64;

// Never recorded and recorded as invalid both mean absent, and absent equals absent: two contents
// in a row without a document count as the same document.
bool sameOptional(const std::optional<QVariant>& recorded, const QVariant& now) {
  const bool present = now.isValid();
  if (!recorded || !recorded->isValid()) return !present;
  return present && *recorded == now;
}

double roundHalfAway(double v) { return std::round(v); }

}  // namespace

// ---- The wrapper

ReadingText::ReadingText(Style style, QWidget* parent) : QWidget(parent), style_(style) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The find bar sits above the text and is shown by the find keys.
  findBar_ = new QWidget(this);
  auto* barLayout = new QHBoxLayout(findBar_);
  barLayout->setContentsMargins(8, 4, 8, 4);
  findField_ = new QLineEdit(findBar_);
  findField_->setPlaceholderText(tr("Find"));
  findField_->setAccessibleName(tr("Find in text"));
  findField_->setClearButtonEnabled(true);
  barLayout->addWidget(findField_);
  findBar_->hide();
  layout->addWidget(findBar_);
  view_ = new ReadingTextView(style, this);
  layout->addWidget(view_, 1);

  // Incremental: each change searches again from where the last match started.
  connect(findField_, &QLineEdit::textEdited, this, [this] {
    // Going back to the start of the match lets a longer needle match in the same place: with "ca"
    // selected at position 10, typing "cat" searches from 10, not from 12.
    QTextCursor from = view_->textCursor();
    from.setPosition(from.selectionStart());
    view_->setTextCursor(from);
    findNext(false);
  });
  connect(findField_, &QLineEdit::returnPressed, this, [this] { findNext(false); });
}

// Only the sign of the step counts: with a body size of 13, steps of -1 and -3 both give 12, and
// steps of 1 and 3 both give 15.
double ReadingText::readingPointSize(int textSizeStep) {
  const double body = DesignSystem::font(DesignSystem::bodyFont(), 0).pointSizeF();
  if (textSizeStep < 0) return body - 1;
  if (textSizeStep > 0) return body + 2;
  return body;
}

// The horizontal inset is the canvas beside the paper plus the margin inside it. A page 1000 wide
// has 952 available, so the margin is 64, the paper 688 and the inset 64 + 156 = 220, which leaves
// a column of 560. At 500 wide the margin is 24, the paper 452, the inset 48 and the column 404.
ReadingText::PaperLayout ReadingText::layoutPaper(Style style, double w) {
  if (style == Style::panel) return {w, 8, 8};
  const double available = std::max(w - 2 * kSheetBand, 0.0);
  const double margin = available < kColumn ? kNarrowMargin : kWideMargin;
  const double paper = std::min(available, kColumn + 2 * margin);
  return {paper, std::max(margin + (w - paper) / 2, 0.0), margin + kSheetBand};
}

std::vector<ReadingText::Range> ReadingText::usableMarks(const std::vector<Range>& marks, qsizetype length) {
  std::vector<Range> usable;
  for (const Range& mark : marks) {
    if (mark.location < 0 || mark.length < 0) continue;
    // A mark that runs past the end is dropped whole, not shortened: in a text of length 10, a
    // mark at 8 with length 2 stays and one with length 3 goes. Marks of length 0 are kept.
    if (mark.location + mark.length > length) continue;
    usable.push_back(mark);
  }
  return usable;
}

// The opacity multiplies the alpha the token already has: 0.5 on an alpha of 0.8 gives 0.4.
QColor ReadingText::highlightColor(const ColorToken& token, double opacity) {
  QColor colour = DesignSystem::resolve(token).toRgb();
  colour.setAlphaF(static_cast<float>(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
  return colour;
}

std::optional<int> ReadingText::finderAction(int key, Qt::KeyboardModifiers modifiers) {
  // The keypad and group-switch flags say nothing about the chord.
  const Qt::KeyboardModifiers chord = modifiers & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
  // The modifiers must match exactly, so Ctrl+Alt+F is no finder key.
  if (chord == Qt::ControlModifier) {
    switch (key) {
      case Qt::Key_F:
        return showFind;
      case Qt::Key_G:
        return nextMatch;
      case Qt::Key_E:
        return useSelection;
      default:
        return std::nullopt;
    }
  }
  if (chord == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_G) return previousMatch;
  return std::nullopt;
}

bool ReadingText::apply(const Content& content) {
  const double size = readingPointSize(DesignSystem::textSizeStep());
  const bool sameDocument = sameOptional(document_, content.document);
  // On this early return the new text, marks, colours and label are not looked at, so a caller
  // that changes them must also pass another revision for them to show.
  if (sameDocument && sameOptional(revision_, content.revision) && size == pointSize_) return false;
  document_ = content.document;
  revision_ = content.revision;
  pointSize_ = size;
  view_->setAccessibleName(content.label);

  QFont base = DesignSystem::font(DesignSystem::bodyFont(), 0);
  base.setPointSizeF(size);
  QTextCharFormat character;
  character.setFont(base);
  character.setForeground(highlightColor(DesignSystem::ink(), 1.0));
  QTextBlockFormat block;
  block.setLineHeight(style_ == Style::page ? 5 : 2, QTextBlockFormat::LineDistanceHeight);

  QTextDocument* document = view_->document();
  const int scroll = view_->verticalScrollBar()->value();
  const QTextCursor selection = view_->textCursor();
  const bool sameText = document->toPlainText() == content.text;
  if (!sameText) {
    document->setPlainText(content.text);
    view_->applied_ = {};  // a new text resets the frame's insets
    // Must follow the clearing of applied_, or layoutPaper could find the insets unchanged and
    // leave the new root frame without them.
    view_->layoutPaper(view_->viewport()->width());
  }
  QTextCursor all(document);
  // The edit block joins the format changes into one, so the document is not laid out again for
  // each mark.
  all.beginEditBlock();
  all.select(QTextCursor::Document);
  // The whole text goes back to the base format first, which removes the heavier weight of earlier
  // marks; the strong marks are merged in afterwards.
  all.setCharFormat(character);
  all.setBlockFormat(block);
  // characterCount includes the final paragraph separator, so "abc" counts 4 and its last cursor
  // position is 3.
  const std::vector<Range> marks = usableMarks(content.marks, document->characterCount() - 1);
  if (content.strongMarks) {
    QFont medium = base;
    medium.setWeight(QFont::Medium);
    QTextCharFormat strong;
    strong.setFont(medium);
    for (const Range& mark : marks) {
      QTextCursor range(document);
      range.setPosition(static_cast<int>(mark.location));
      range.setPosition(static_cast<int>(mark.location + mark.length), QTextCursor::KeepAnchor);
      range.mergeCharFormat(strong);
    }
  }
  all.endEditBlock();

  // Highlights live beside the text, never in it.
  QList<QTextEdit::ExtraSelection> highlights;
  const QColor colour = highlightColor(content.markColour, content.markOpacity);
  for (const Range& mark : marks) {
    QTextEdit::ExtraSelection highlight;
    highlight.cursor = QTextCursor(document);
    highlight.cursor.setPosition(static_cast<int>(mark.location));
    highlight.cursor.setPosition(static_cast<int>(mark.location + mark.length), QTextCursor::KeepAnchor);
    highlight.format.setBackground(colour);
    highlights.push_back(highlight);
  }
  view_->setExtraSelections(highlights);

  // Lay the whole text out now, so the scroll range is known before the position is restored.
  if (QAbstractTextDocumentLayout* layout = document->documentLayout())
    layout->blockBoundingRect(document->lastBlock());
  // The document's identity decides this, not its text: another document opens at the top even
  // when its words are the same.
  if (!sameDocument) {
    QTextCursor start(document);
    view_->setTextCursor(start);
    view_->verticalScrollBar()->setValue(0);
    view_->horizontalScrollBar()->setValue(0);
  } else if (sameText) {
    view_->setTextCursor(selection);
    // Set after the cursor, since setTextCursor may scroll to show the cursor.
    view_->verticalScrollBar()->setValue(scroll);
  } else {
    // The same document with another text: keep what can be kept.
    QTextCursor kept(document);
    const int end = document->characterCount() - 1;
    kept.setPosition(std::min(selection.anchor(), end));
    kept.setPosition(std::min(selection.position(), end), QTextCursor::KeepAnchor);
    view_->setTextCursor(kept);
    view_->verticalScrollBar()->setValue(scroll);
  }
  view_->viewport()->update();
  return true;
}

void ReadingText::performFinder(int action) {
  switch (action) {
    case showFind:
      findBar_->show();
      findField_->setFocus(Qt::ShortcutFocusReason);
      findField_->selectAll();
      break;
    case nextMatch:
      findNext(false);
      break;
    case previousMatch:
      findNext(true);
      break;
    case useSelection: {
      const QString selected = view_->textCursor().selectedText();
      // setText does not emit textEdited, so this fills the field without starting a search; the
      // next-match key then uses it.
      if (!selected.isEmpty()) findField_->setText(selected);
      break;
    }
    default:
      break;
  }
}

void ReadingText::findNext(bool backwards) {
  const QString needle = findField_->text();
  if (needle.isEmpty()) return;
  const QTextDocument::FindFlags flags = backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
  // A successful find selects the match and moves the cursor there, so repeated calls walk through
  // the text.
  if (view_->find(needle, flags)) return;
  // Wrap around once.
  QTextCursor wrap(view_->document());
  if (backwards) wrap.movePosition(QTextCursor::End);
  // Kept so that a needle found nowhere leaves the selection where it was, not at the end the
  // search wrapped to.
  const QTextCursor previous = view_->textCursor();
  view_->setTextCursor(wrap);
  if (!view_->find(needle, flags)) view_->setTextCursor(previous);
}

void ReadingText::performFinderAction(int action, QWidget* window) {
  if (window == nullptr) return;
  if (ReadingTextView* view = ReadingTextView::firstVisible(window)) view->owner_->performFinder(action);
}

// ---- The text view

ReadingTextView::ReadingTextView(ReadingText::Style style, ReadingText* owner)
    : QTextEdit(owner), style_(style), owner_(owner) {
  setReadOnly(true);
  // Has to follow setReadOnly, which sets interaction flags of its own without keyboard selection.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setAcceptRichText(false);
  setUndoRedoEnabled(false);
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // With no margin of its own, the document gets its whole distance from the edges from the frame
  // margins set in layoutPaper.
  document()->setDocumentMargin(0);
  // The paper and canvas are painted here; the viewport fills nothing itself.
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Searches depth first in child order. A hidden widget rules out everything beneath it, and child
// windows such as dialogs are not entered.
ReadingTextView* ReadingTextView::firstVisible(QWidget* root) {
  if (root == nullptr || root->isHidden()) return nullptr;
  if (auto* view = qobject_cast<ReadingTextView*>(root)) return view;
  for (QObject* child : root->children()) {
    if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && !widget->isWindow()) {
      if (ReadingTextView* found = firstVisible(widget)) return found;
    }
  }
  return nullptr;
}

void ReadingTextView::layoutPaper(double width) {
  const ReadingText::PaperLayout layout = ReadingText::layoutPaper(style_, width);
  // Stored before the early return, because the paper can change while the insets do not: pages
  // 500 and 450 wide both have insets of 48, but paper widths of 452 and 402.
  paperWidth_ = layout.paperWidth;
  if (layout.insetX == applied_.insetX && layout.insetY == applied_.insetY) return;
  applied_ = layout;
  QTextFrameFormat frame = document()->rootFrame()->frameFormat();
  frame.setLeftMargin(layout.insetX);
  frame.setRightMargin(layout.insetX);
  frame.setTopMargin(layout.insetY);
  frame.setBottomMargin(layout.insetY);
  document()->rootFrame()->setFrameFormat(frame);
}

void ReadingTextView::resizeEvent(QResizeEvent* event) {
  // The margins are set first, so the base class handles the resize with the new insets.
  layoutPaper(viewport()->width());
  QTextEdit::resizeEvent(event);
}

void ReadingTextView::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before QTextEdit::paintEvent opens its own on the same
    // viewport and draws the text over the paper.
    QPainter painter(viewport());
    if (style_ == ReadingText::Style::panel) {
      painter.fillRect(event->rect(), ReadingText::highlightColor(DesignSystem::surface(), 1.0));
    } else {
      painter.fillRect(event->rect(), ReadingText::highlightColor(DesignSystem::canvas(), 1.0));
      // The sheet covers the whole text, with a band of canvas above and below it.
      const double height = std::max(document()->size().height(), static_cast<double>(viewport()->height()));
      // The paper moves with the text. With a document 1000 high in a viewport of 600, it is 952
      // high, and scrolled down by 100 its top lies at -76.
      const QRectF paper(roundHalfAway((viewport()->width() - paperWidth_) / 2),
                         kSheetBand - verticalScrollBar()->value(), roundHalfAway(paperWidth_),
                         std::max(height - 2 * kSheetBand, 0.0));
      painter.fillRect(paper, ReadingText::highlightColor(DesignSystem::surface(), 1.0));
      const double line = DesignSystem::hairline();
      painter.setPen(QPen(ReadingText::highlightColor(DesignSystem::rule(), 1.0), line));
      painter.setBrush(Qt::NoBrush);
      // Moved in by half the pen's width, so the outline falls inside the paper's edge.
      painter.drawRect(paper.adjusted(line / 2, line / 2, -line / 2, -line / 2));
    }
  }
  QTextEdit::paintEvent(event);
}

bool ReadingTextView::takesFinderKeys() const {
  return window() != nullptr && window()->isActiveWindow() && isVisible();
}

bool ReadingTextView::event(QEvent* event) {
  // Menu shortcuts would take these keys first; the view keeps them while it can act.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Accepting the override makes Qt deliver the chord as an ordinary key press, which
    // keyPressEvent then acts on. Both must keep the same two tests, or a key could be taken from
    // the menu and then do nothing.
    if (takesFinderKeys() && ReadingText::finderAction(key->key(), key->modifiers())) {
      event->accept();
      return true;
    }
  }
  return QTextEdit::event(event);
}

void ReadingTextView::keyPressEvent(QKeyEvent* event) {
  if (takesFinderKeys()) {
    if (const auto action = ReadingText::finderAction(event->key(), event->modifiers())) {
      owner_->performFinder(*action);
      event->accept();
      return;
    }
  }
  QTextEdit::keyPressEvent(event);
}

}  // namespace calverin::app
