/*
 * Shows the service's queue as clickable rows and rebuilds them all whenever queueChanged arrives.
 * The header, the row container and the overflow label are created once in the constructor, while
 * rebuild() replaces only the rows and updates the texts around them. A click on a row hands the
 * file to the review callback and then dismisses the entry; the small close button only dismisses
 * it. Neither handler touches the rows itself, since the list follows the queue through the
 * signal.
 */
#include "Watch/Views/WatchQueueList.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/ViewPieces.h"

namespace calverin::app {

namespace {

// Callers that fill a label with an outside name must pass it through here, as QLabel otherwise
// guesses from the text whether it is rich text.
void paint(QLabel* label, const ColorToken& ink, const FontToken& font) {
  // File and folder names come from outside: never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setFont(DesignSystem::font(font));
  setInk(label, ink);
}

// A file name on one line, shortened in the middle so its beginning and extension stay.
class ElidedLabel : public QLabel {
public:
  ElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
    setMinimumWidth(40);
    // The Ignored policy keeps the text's own width out of the layout. A long name then cannot
    // widen the row, and shortening the text on a resize does not change the width it was
    // shortened for.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Tooltips read markup too: the name goes in escaped, inside markup that keeps its spaces.
    setToolTip(QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(full_.toHtmlEscaped()));
  }
  const QString& full() const { return full_; }

protected:
  void resizeEvent(QResizeEvent* event) override {
    // Always shortened from full_ and not from the text on display, so the name grows back when
    // the label gets wider.
    setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, width()));
    QLabel::resizeEvent(event);
  }

private:
  QString full_;
};

}  // namespace

// A negative limit becomes 0. rebuild() converts the limit to an unsigned size, where a negative
// number would turn into a huge one and show every entry.
WatchQueueList::WatchQueueList(WatchService& watch, Review review, int limit, QWidget* parent)
    : QWidget(parent), watch_(watch), review_(std::move(review)), limit_(std::max(0, limit)) {
  setObjectName(QStringLiteral("watchQueue"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* head = new QWidget(this);
  auto* headRow = new QHBoxLayout(head);
  headRow->setContentsMargins(0, 0, 0, 4);
  // The label's parent has to remain this head widget, because rebuild() reaches it through
  // header_->parentWidget() to set the accessible description.
  header_ = new QLabel(tr("Waiting for review"), head);
  count_ = new QLabel(head);
  for (QLabel* label : {header_, count_})
    paint(label, DesignSystem::inkTertiary(), DesignSystem::subheadlineSemiboldFont());
  headRow->addWidget(header_, 0, Qt::AlignBaseline);
  headRow->addSpacing(16);
  headRow->addStretch(1);
  headRow->addWidget(count_, 0, Qt::AlignBaseline);
  head->setAccessibleName(tr("Waiting for review"));
  column->addWidget(head);
  auto* rows = new QWidget(this);
  rows_ = new QVBoxLayout(rows);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  column->addWidget(rows);
  more_ = new QLabel(this);
  more_->setContentsMargins(0, 4, 0, 0);
  paint(more_, DesignSystem::inkTertiary(), DesignSystem::calloutFont());
  column->addWidget(more_);
  connect(&watch_, &WatchService::queueChanged, this, &WatchQueueList::rebuild);
  rebuild();
}

// For a folder "Inbox" with 3 detections the line reads "Inbox · 3 found · 14:05", the time being
// local and in the short format of the user's locale.
QString WatchQueueList::detailLine(const WatchService::QueuedDocument& document) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(document.noticedAt.time_since_epoch()).count();
  const QString time = QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds).time(), QLocale::ShortFormat);
  return tr("%1 \u00b7 %2 found \u00b7 %3")
      .arg(QString::fromStdString(document.folderName))
      .arg(document.detections)
      .arg(time);
}

QList<QPushButton*> WatchQueueList::reviewButtons() const {
  return findChildren<QPushButton*>(QStringLiteral("reviewWaiting"));
}

QList<QToolButton*> WatchQueueList::dismissButtons() const {
  return findChildren<QToolButton*>(QStringLiteral("dismissWaiting"));
}

void WatchQueueList::rebuild() {
  // Rows go later: a row's own button may be what changed the queue.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->setParent(nullptr);
      old->deleteLater();
    }
    delete item;
  }
  const auto& queue = watch_.queue();
  // An empty queue hides the entire widget, header included; the next queueChanged with entries
  // shows it again.
  setVisible(!queue.empty());
  count_->setText(QLocale().toString(static_cast<qlonglong>(queue.size())));
  header_->parentWidget()->setAccessibleDescription(header_->text() + QLatin1Char(' ') + count_->text());
  const std::size_t shown = std::min(queue.size(), static_cast<std::size_t>(limit_));
  for (std::size_t i = 0; i < shown; ++i) {
    const WatchService::QueuedDocument document = queue[i];
    const QString name = QString::fromStdString(document.url.filename().string());
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* open = new QPushButton(row);
    open->setObjectName(QStringLiteral("reviewWaiting"));
    open->setFlat(true);
    open->setCursor(Qt::PointingHandCursor);
    auto* label = new QVBoxLayout(open);
    label->setContentsMargins(0, 6, 0, 6);
    label->setSpacing(2);
    auto* title = new ElidedLabel(name, open);
    paint(title, DesignSystem::ink(), DesignSystem::bodyFont());
    // The labels lie on top of the button, so they let mouse events through; otherwise clicks on
    // the text would not count as clicks on the button.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* detail = new QLabel(detailLine(document), open);
    paint(detail, DesignSystem::inkTertiary(), DesignSystem::calloutFont());
    detail->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(title);
    label->addWidget(detail);
    // A button does not size itself to a layout placed inside it, so the height is set by hand.
    // The 14 is the layout's 6 above, 6 below and 2 between the lines: hints of 17 and 15 give 46.
    // It must change along with those margins.
    open->setMinimumHeight(title->sizeHint().height() + detail->sizeHint().height() + 14);
    open->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Uses the full name, as the visible title may be shortened.
    open->setAccessibleName(tr("Review %1").arg(name));
    open->setAccessibleDescription(detail->text());
    const platform::Uuid id = document.id;
    const std::filesystem::path url = document.url;
    // The id and path are captured as copies because dismissing can change the queue and rebuild
    // the rows while this handler runs. The review starts first; with no callback set, the click
    // just dismisses the entry.
    connect(open, &QPushButton::clicked, this, [this, id, url] {
      if (review_) review_(url);
      watch_.dismiss(id);
    });
    auto* dismiss = new QToolButton(row);
    dismiss->setObjectName(QStringLiteral("dismissWaiting"));
    dismiss->setAutoRaise(true);
    dismiss->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    dismiss->setToolTip(tr("Dismiss. The file stays in the folder."));
    dismiss->setAccessibleName(tr("Dismiss %1").arg(name));
    connect(dismiss, &QToolButton::clicked, this, [this, id] { watch_.dismiss(id); });
    line->addWidget(open, 1);
    line->addWidget(dismiss, 0, Qt::AlignVCenter);
    rows_->addWidget(row);
  }
  // With 7 waiting and a limit of 5, 5 rows are shown and 2 are counted here. When everything fits
  // the result is 0 and the label is hidden.
  const auto beyond = queue.size() > shown ? queue.size() - shown : 0;
  more_->setVisible(beyond > 0);
  more_->setText(tr("%1 more after these").arg(static_cast<qulonglong>(beyond)));
}

}  // namespace calverin::app
