/*
 * Builds a framed card from one ReceiptData value and does not change it afterwards. The
 * constructor does all the layout: an identifier header, a two-column grid of counts, then the
 * file, digest and time lines. Those three lines come from static functions that need no widget,
 * and the accessible name is joined from the same functions, so spoken and shown text agree.
 * paintEvent adds only the outline, and the layout leaves a narrow margin for it.
 */
#include "Review/Views/Workbench/Receipt.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include "Common/Model/Plural.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Review/Views/Workbench/WorkbenchPieces.h"

namespace calverin::app {

namespace {

// The label starts without a parent; the layout it is added to gives it one. Plain text is set
// before the text itself, so a file name containing markup characters appears literally. A spacing
// of zero or less leaves the font's own letter spacing.
QLabel* monoLabel(const QString& text, double points, QFont::Weight weight, const ColorToken& color,
                  double spacing = 0) {
  auto* label = new QLabel;
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  QFont font(QStringLiteral("monospace"));
  font.setStyleHint(QFont::Monospace);
  font.setPointSizeF(points);
  font.setWeight(weight);
  if (spacing > 0) font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  label->setFont(font);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setLabelColor(label, color);
  return label;
}

}  // namespace

QString Receipt::fileLine(const FileTabText::ReceiptData& d) {
  // Argument 1, the page count, picks the plural branch and replaces #, while argument 0 is the
  // file name. For report.pdf, a count of 1 gives "report.pdf · 1 page" and 3 gives "report.pdf ·
  // 3 pages".
  return Plural::format(tr("{1, plural, one {{0} \u00B7 # page} other {{0} \u00B7 # pages}}"),
                        {d.fileName, static_cast<long long>(d.pageCount)});
}
QString Receipt::digestLine(const FileTabText::ReceiptData& d) {
  return QStringLiteral("sha256 ") + FileTabText::groupedDigest(d.sha256);
}
QString Receipt::timeLine(const FileTabText::ReceiptData& d) {
  // QDateTime counts in milliseconds, so any finer part of the clock's value is dropped here.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d.madeAt.time_since_epoch()).count();
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
  return tr("%1, this computer's clock").arg(QLocale().toString(local, QLocale::ShortFormat));
}

Receipt::Receipt(const FileTabText::ReceiptData& d, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("receipt"));
  // A child widget does not fill its own background by default; without this the Window colour set
  // below would not show.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, DesignSystem::resolve(DesignSystem::surface()));
  setPalette(palette);
  auto* column = new QVBoxLayout(this);
  // Children paint over their parent, so this margin keeps the header line and the rules off the
  // outermost pixel of the border.
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 12, 16, 8);
  auto* id = monoLabel(d.id, 16, QFont::DemiBold, DesignSystem::ink());
  id->setObjectName(QStringLiteral("receiptID"));
  id->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  header->addWidget(id, 0, Qt::AlignBaseline);
  header->addStretch(1);
  header->addWidget(monoLabel(tr("RECEIVED \u00B7 CHECKED"), 9, QFont::Medium, DesignSystem::inkSecondary(), 0.6), 0,
                    Qt::AlignBaseline);
  column->addLayout(header);
  auto* line = new QFrame(this);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette ink = line->palette();
  ink.setColor(QPalette::Window, DesignSystem::resolve(DesignSystem::ink()));
  line->setPalette(ink);
  column->addWidget(line);

  // Two columns of at least 128 points fit the 360-point column; narrower, one.
  auto* grid = new QGridLayout;
  grid->setSpacing(0);
  const int columns = 2;
  // Counts fill the grid row by row: index 0 goes to row 0, column 0, and index 3 to row 1, column
  // 1. An odd number leaves the last cell on the right empty.
  for (std::size_t i = 0; i < d.counts.size(); ++i) {
    auto* cell = new QWidget(this);
    cell->setMinimumWidth(128);
    auto* stack = new QVBoxLayout(cell);
    stack->setContentsMargins(12, 8, 12, 8);
    stack->setSpacing(2);
    auto* label = monoLabel(d.counts[i].first.toUpper(), 9.5, QFont::DemiBold, DesignSystem::inkTertiary(), 0.7);
    stack->addWidget(label);
    auto* value = monoLabel(QString::number(d.counts[i].second), 20, QFont::DemiBold, DesignSystem::ink());
    value->setObjectName(QStringLiteral("receiptCount"));
    stack->addWidget(value);
    stack->addWidget(new Rule(Qt::Horizontal));
    grid->addWidget(cell, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
  }
  column->addLayout(grid);
  column->addWidget(new Rule(Qt::Horizontal));

  auto* facts = new QVBoxLayout;
  facts->setContentsMargins(16, 12, 16, 12);
  facts->setSpacing(2);
  auto* file = monoLabel(fileLine(d), 11, QFont::Normal, DesignSystem::inkSecondary());
  file->setObjectName(QStringLiteral("receiptFile"));
  file->setWordWrap(true);
  auto* digest = monoLabel(digestLine(d), 11, QFont::Normal, DesignSystem::inkSecondary());
  digest->setObjectName(QStringLiteral("receiptDigest"));
  auto* time = monoLabel(timeLine(d), 11, QFont::Normal, DesignSystem::inkSecondary());
  time->setWordWrap(true);
  facts->addWidget(file);
  facts->addWidget(digest);
  facts->addWidget(time);
  column->addLayout(facts);
  // The counts are not part of this name; each stays readable through its own label.
  setAccessibleName(QStringList{d.id, fileLine(d), digestLine(d), timeLine(d)}.join(QStringLiteral(", ")));
}

void Receipt::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  p.setPen(QPen(DesignSystem::resolve(DesignSystem::ink()), 1.5));
  // The inset is half the 1.5 pen width, because a stroke is centred on its path. On a card 200
  // wide the path runs from 0.75 to 199.25 and the ink covers 0 to 200, so no edge is clipped.
  p.drawRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
}

}  // namespace calverin::app
