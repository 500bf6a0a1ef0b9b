/*
 * Builds the views for reading a document and for a failed opening. While reading, the model's
 * signals and setPage() drive two refreshes: refreshGrid() appends a cell for each new thumbnail,
 * and refreshPage() shows the chosen page large. A click on a cell goes to the model rather than
 * straight to the page, and the page is redrawn when the model reports the change. Grid rows and
 * page indexes have to stay equal for this to work. Pixels are borrowed from the model while
 * drawing and copied where a widget keeps them.
 */
#include "Review/Views/PhaseViews.h"

#include "calverin/detect/TextModel/TextModel.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Review/Views/Symbols.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPaintEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace calverin::app {

namespace {

// A view of the page's pixels, no copy: it is drawn into its cell at once, while the page is held.
QImage pageImage(const platform::Image& image) {
  // A null QImage stands for "no picture": cellIcon() draws its placeholder box for it.
  if (image.empty()) return {};
  // Formats other than gray8 are read as four bytes a pixel with the fourth ignored, so
  // transparency plays no part.
  const auto format =
      image.format() == platform::Image::Format::gray8 ? QImage::Format_Grayscale8 : QImage::Format_RGBX8888;
  // The stride is passed along because rows may be longer than their pixels. The result is valid
  // only as long as the image's buffer is.
  return QImage(image.row(0), image.width(), image.height(), static_cast<qsizetype>(image.stride()), format);
}

constexpr int kCellWidth = 96;
constexpr int kCellHeight = 136;
// A page read while the rest is read is drawn no wider than this, with this margin around it.
constexpr int kReadingWidth = 900;
constexpr int kPageMargin = 24;

// One cell of the grid: the page fitted on the surface colour with a hairline border, or, with no
// image, a page-shaped box (70/99 as wide as high) with a spinner mark at its centre.
QIcon cellIcon(const QImage& image) {
  QPixmap pixmap(kCellWidth, kCellHeight);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QRect page;
  if (image.isNull()) {
    // 136 * 70 / 99 is 96 in whole numbers, so the box just fills the cell's width.
    const int width = kCellHeight * 70 / 99;
    page = QRect((kCellWidth - width) / 2, 0, width, kCellHeight);
  } else {
    // A 1000 by 1400 page becomes 96 by 134 and sits 1 pixel below the top of the cell.
    const QSize fitted = image.size().scaled(kCellWidth, kCellHeight, Qt::KeepAspectRatio);
    page = QRect(QPoint((kCellWidth - fitted.width()) / 2, (kCellHeight - fitted.height()) / 2), fitted);
  }
  painter.fillRect(page, DesignSystem::resolve(DesignSystem::surface()));
  if (image.isNull()) {
    painter.setPen(QPen(DesignSystem::resolve(DesignSystem::inkTertiary()), 2));
    // Qt counts angles in sixteenths of a degree, so this is three quarters of a circle, 20 pixels
    // across.
    painter.drawArc(QRect(page.center() - QPoint(10, 10), QSize(20, 20)), 0, 270 * 16);
  } else {
    painter.drawImage(page, image);
  }
  painter.setPen(QPen(DesignSystem::resolve(DesignSystem::rule()), DesignSystem::hairline()));
  // drawRect() paints its right and bottom edges one pixel beyond the rectangle, so it is shrunk
  // by one to keep the border on the page.
  painter.drawRect(page.adjusted(0, 0, -1, -1));
  return QIcon(pixmap);
}

std::optional<ReadingTime::Clock::time_point> textModelPreparingSince() {
  const auto since = detect::TextModel::preparingSince();
  if (!since) return std::nullopt;
  // The model keeps wall-clock time; the note measures on the steady clock.
  const auto age = std::chrono::system_clock::now() - *since;
  // The two clocks have different starting points, so only the age carries over: a start 12
  // seconds ago on the wall clock becomes 12 seconds before now on the steady one.
  return ReadingTime::Clock::now() - std::chrono::duration_cast<ReadingTime::Clock::duration>(age);
}

}  // namespace

// An empty source falls back to the text model's own preparation time; passing another lets the
// note run without that model.
PreparingModelNote::PreparingModelNote(bool needed, Source since, QWidget* parent)
    : QWidget(parent), needed_(needed), since_(since ? std::move(since) : Source(textModelPreparingSince)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  sentence_ = secondaryLabel(QString(), this);
  row->addWidget(sentence_, 1);
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, [this] { tick(ReadingTime::Clock::now()); });
  // The timer goes on while the note is hidden, so the note can appear when preparation begins
  // later. When the note is not needed the timer never starts.
  if (needed_) timer_->start();
  // Sets text and visibility at once instead of leaving the first second undecided.
  tick(ReadingTime::Clock::now());
}

void PreparingModelNote::tick(ReadingTime::Clock::time_point now) {
  const auto since = needed_ ? since_() : std::nullopt;
  // The start time is read unchecked below, so showsPreparingNote() has to answer false when there
  // is none.
  if (!ReadingTime::showsPreparingNote(needed_, since, now)) {
    setVisible(false);
    return;
  }
  sentence_->setText(ReadingTime::preparingSentence(ReadingTime::elapsedText(*since, now)));
  setVisible(true);
}

// The model is kept by reference and must outlive the view. The grid and page are filled at the
// end, once the widgets they touch exist.
ReadingView::ReadingView(ReviewModel& model, std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), model_(model), onCancel_(std::move(onCancel)) {
  setObjectName(QStringLiteral("reading"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new QWidget(this);
  header->setAutoFillBackground(true);
  QPalette panel = header->palette();
  panel.setColor(QPalette::Window, DesignSystem::resolve(DesignSystem::panel()));
  header->setPalette(panel);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(12);
  bar_ = new QProgressBar(header);
  bar_->setFixedWidth(200);
  bar_->setTextVisible(false);
  bar_->setAccessibleName(tr("Reading progress"));
  row->addWidget(bar_);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  line_ = inkLabel(QString(), DesignSystem::bodyFont(), DesignSystem::inkSecondary(), header, LabelLook::singleLine);
  texts->addWidget(line_);
  estimate_ = secondaryLabel(QString(), header, LabelLook::singleLine);
  texts->addWidget(estimate_);
  // Only the fuzzy tier makes the note needed; with that tier off it stays hidden throughout.
  const auto tiers = model.chosenProfile().engineConfiguration().enabledTiers;
  note_ = new PreparingModelNote(tiers.count(detect::DetectionTier::fuzzy) > 0, {}, header);
  texts->addWidget(note_);
  row->addLayout(texts, 1);
  stop_ = new QPushButton(tr("Stop"), header);
  stop_->setAccessibleName(tr("Stop"));
  stop_->setToolTip(tr("Stop reading (Esc)"));
  connect(stop_, &QPushButton::clicked, this, [this] {
    if (onCancel_) onCancel_();
  });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Window-wide, so Esc works whichever widget in the window has the focus. It clicks the button,
  // which keeps one way of stopping.
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, stop_, &QPushButton::click);
  row->addWidget(stop_);
  layout->addWidget(header);
  layout->addWidget(new Rule(Qt::Horizontal, this));
  // Under the progress: the pages read so far, and beside them the one chosen among them at full
  // size, so reading can start on page 1 while later pages are still being read.
  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  grid_ = new QListWidget(this);
  grid_->setObjectName(QStringLiteral("pagesRead"));
  grid_->setAccessibleName(tr("Pages read"));
  grid_->setViewMode(QListView::IconMode);
  grid_->setResizeMode(QListView::Adjust);
  // Cells cannot be dragged: a cell's row is its page index, and moving one would break that.
  grid_->setMovement(QListView::Static);
  grid_->setIconSize(QSize(kCellWidth, kCellHeight));
  grid_->setGridSize(QSize(120, 170));
  grid_->setSpacing(24);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setFrameShape(QFrame::NoFrame);
  // Always shown, so the room for cells does not change once the pages overflow; the fixed width
  // below includes the bar.
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid_->setContentsMargins(32, 32, 32, 32);
  // Two columns of 120 and three gaps of 24 make 312, plus the scroll bar.
  grid_->setFixedWidth(2 * 120 + 3 * 24 + grid_->verticalScrollBar()->sizeHint().width());
  body->addWidget(grid_);
  body->addWidget(new Rule(Qt::Vertical, this));
  auto* pageColumn = new QVBoxLayout;
  pageColumn->setContentsMargins(0, 0, 0, 0);
  pageColumn->setSpacing(0);
  caption_ = secondaryLabel(QString(), this, LabelLook::singleLine);
  caption_->setObjectName(QStringLiteral("shownPageCaption"));
  caption_->setContentsMargins(kPageMargin, 12, kPageMargin, 0);
  pageColumn->addWidget(caption_);
  waiting_ = secondaryLabel(tr("The first page shows here as soon as it is read."), this);
  waiting_->setObjectName(QStringLiteral("shownPageWaiting"));
  waiting_->setAlignment(Qt::AlignCenter);
  pageColumn->addWidget(waiting_, 1);
  pageArea_ = new QScrollArea(this);
  pageArea_->setObjectName(QStringLiteral("shownPageArea"));
  pageArea_->setAccessibleName(tr("Page read so far"));
  pageArea_->setFrameShape(QFrame::NoFrame);
  // The area sets the page widget's size, and the widget answers with a height for that width.
  // Sideways scrolling is off because the page is fitted to the width.
  pageArea_->setWidgetResizable(true);
  pageArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  shownPage_ = new FittedPage(pageArea_);
  shownPage_->setObjectName(QStringLiteral("shownPage"));
  pageArea_->setWidget(shownPage_);
  pageColumn->addWidget(pageArea_, 1);
  body->addLayout(pageColumn, 1);
  layout->addLayout(body, 1);
  connect(&model, &ReviewModel::readingThumbnailsChanged, this, &ReadingView::refreshGrid);
  connect(&model, &ReviewModel::readingPageChanged, this, &ReadingView::refreshPage);
  connect(grid_, &QListWidget::currentRowChanged, this, [this](int row) {
    // The row is -1 when the grid is emptied, which is not a choice of page.
    if (row >= 0) model_.showReadingPage(row);
  });
  const Phase& phase = model.phase();
  // Set before the call so that setPage() sees no change of page: the page found at construction
  // does not start the timing, as it may already be partly read.
  page_ = phase.page;
  total_ = phase.of;
  setPage(phase.page, phase.of);
  refreshPage();
}

void ReadingView::setPage(std::int64_t page, std::int64_t total, ReadingTime::Clock::time_point now) {
  // Only a change of page can start the clock. A repeated call for the same page leaves timedFrom_
  // alone, so the estimate is not reset.
  if (page != page_ && ReadingTime::startsTiming(timedFrom_, page)) timedFrom_ = now;
  page_ = page;
  total_ = total;
  line_->setText(tr("Reading page %1 of %2").arg(static_cast<qlonglong>(page)).arg(static_cast<qlonglong>(total)));
  const auto left = ReadingTime::timeLeftText(timedFrom_, now, page, total);
  estimate_->setText(left.value_or(QString()));
  estimate_->setVisible(left.has_value());
  refreshGrid();
}

void ReadingView::refreshGrid() {
  const auto& thumbnails = model_.readingThumbnails();
  // At least 1, because a range of 0 to 0 turns the bar into a busy indicator.
  bar_->setRange(0, static_cast<int>(std::max<std::int64_t>(total_, 1)));
  // The bar counts pages finished, not the page in progress, and is capped at the maximum because
  // setValue() ignores values outside the range.
  bar_->setValue(static_cast<int>(
      std::min<std::int64_t>(static_cast<std::int64_t>(thumbnails.size()), std::max<std::int64_t>(total_, 1))));
  // Thumbnails are only ever added while a document is read (and emptied for the next), so only
  // the new ones are drawn: drawing every cell again for each page read made each page slower
  // than the last, minutes on a long document.
  if (thumbnails.size() < shownThumbnails_) {
    // Emptied: the reading has ended (the view goes next) or starts again at its first page,
    // which draws its own cell.
    grid_->clear();
    shownThumbnails_ = 0;
    readingCell_ = nullptr;
    return;
  }
  // The placeholder is always the last cell. It comes out before new pages are appended, or they
  // would land behind it and their rows would no longer match their page indexes. takeItem() hands
  // over ownership, hence the delete.
  if (readingCell_ != nullptr) {
    delete grid_->takeItem(grid_->row(readingCell_));
    readingCell_ = nullptr;
  }
  for (std::size_t i = shownThumbnails_; i < thumbnails.size(); ++i) {
    const QImage image = pageImage(thumbnails[i]);
    auto* item = new QListWidgetItem(cellIcon(image), QString::number(i + 1), grid_);
    item->setTextAlignment(Qt::AlignHCenter);
  }
  shownThumbnails_ = thumbnails.size();
  // With 2 of 5 pages read and page 3 in progress, rows 0 and 1 hold pages and row 2 the
  // placeholder "3". Once all 5 are read there is none.
  if (page_ >= 1 && static_cast<std::int64_t>(thumbnails.size()) < total_) {
    readingCell_ = new QListWidgetItem(cellIcon(QImage()), QString::number(page_), grid_);
    readingCell_->setData(Qt::UserRole, QStringLiteral("reading ") + QString::number(page_));
    // Not read yet: nothing to show of it.
    readingCell_->setFlags(Qt::NoItemFlags);
  }
}

void ReadingView::refreshPage() {
  const auto& shown = model_.readingPage();
  const auto& thumbnails = model_.readingThumbnails();
  // The chosen page can be unset or have no thumbnail yet; both count as waiting.
  if (!shown || *shown >= static_cast<std::int64_t>(thumbnails.size())) {
    caption_->setVisible(false);
    pageArea_->setVisible(false);
    waiting_->setVisible(true);
    // Releases the copy of the last page and brings the widget's height to 0.
    shownPage_->setImage(QImage());
    return;
  }
  waiting_->setVisible(false);
  caption_->setVisible(true);
  pageArea_->setVisible(true);
  const auto index = static_cast<int>(*shown);
  caption_->setText(tr("Page %1").arg(index + 1));
  // Until the page is drawn at full size its thumbnail stands in for it.
  const auto& image = model_.readingPageImage();
  // This only borrows the model's pixels, while the page widget keeps its image. Both branches
  // below therefore produce an image of their own: a page 2480 pixels wide is scaled to 1800, one
  // 1240 wide is copied as it is.
  QImage picture = pageImage(image ? *image : thumbnails[static_cast<std::size_t>(index)]);
  // Kept no larger than a sharp reading width on a double-density screen needs.
  shownPage_->setImage(picture.width() > 2 * kReadingWidth
                           ? picture.scaledToWidth(2 * kReadingWidth, Qt::SmoothTransformation)
                           : picture.copy());
  shownPage_->setAccessibleName(tr("Page %1, as read so far").arg(index + 1));
  if (grid_->currentRow() != index) {
    // Selecting the row would otherwise emit currentRowChanged and send the same page back to the
    // model.
    const QSignalBlocker quiet(grid_);
    grid_->setCurrentRow(index);
  }
}

FittedPage::FittedPage(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag layouts would not ask heightForWidth(), and the height would not follow the
  // width.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void FittedPage::setImage(QImage image) {
  image_ = std::move(image);
  // The height depends on the image's proportions, so the layout has to ask again; update() covers
  // the case where the size stays the same.
  updateGeometry();
  update();
}

QRect FittedPage::pageRect(int width) const {
  if (image_.isNull()) return {};
  // At width 1200 the page is 900 wide and starts at 150. At width 500 it is 452 wide and starts
  // at 24, and a 1000 by 1400 image is then 632 high. The lower limit of 1 covers widths smaller
  // than the margins.
  const int shown = std::max(1, std::min(width - 2 * kPageMargin, kReadingWidth));
  const int height = static_cast<int>(static_cast<qint64>(shown) * image_.height() / std::max(1, image_.width()));
  return {(width - shown) / 2, kPageMargin, shown, height};
}

int FittedPage::heightForWidth(int width) const {
  return image_.isNull() ? 0 : pageRect(width).height() + 2 * kPageMargin;
}

QSize FittedPage::sizeHint() const {
  // Asks for the widest page plus its margins, 948, and the height that goes with it.
  return {kReadingWidth + 2 * kPageMargin, heightForWidth(kReadingWidth + 2 * kPageMargin)};
}

void FittedPage::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRect page = pageRect(width());
  painter.fillRect(page, DesignSystem::resolve(DesignSystem::surface()));
  painter.drawImage(page, image_);
  painter.setPen(QPen(DesignSystem::resolve(DesignSystem::rule()), DesignSystem::hairline()));
  painter.drawRect(page.adjusted(0, 0, -1, -1));
}

FailureView::FailureView(std::function<void()> openAnother, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("failure"));
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  auto* icon = new QLabel(this);
  icon->setPixmap(
      Symbols::icon(QStringLiteral("exclamationmark.triangle"), DesignSystem::resolve(DesignSystem::inkSecondary()))
          .pixmap(48, 48));
  icon->setAlignment(Qt::AlignCenter);
  layout->addWidget(icon);
  auto* title = new QLabel(tr("Could not open this document"), this);
  title->setObjectName(QStringLiteral("failureTitle"));
  title->setFont(DesignSystem::font(DesignSystem::titleFont()));
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("failureMessage"));
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignCenter);
  // Long sentences wrap at 460 points instead of stretching across the window.
  message_->setFixedWidth(460);
  // Messages can contain file names. Plain text stops the label from taking characters such as <
  // for markup.
  message_->setTextFormat(Qt::PlainText);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* centred = new QHBoxLayout;
  centred->addStretch(1);
  centred->addWidget(message_);
  centred->addStretch(1);
  layout->addLayout(centred);
  button_ = new QPushButton(tr("Open Another…"), this);
  button_->setDefault(true);
  // The callback is moved into the connection, which owns it from here on; an empty one makes the
  // button do nothing.
  connect(button_, &QPushButton::clicked, this, [openAnother = std::move(openAnother)] {
    if (openAnother) openAnother();
  });
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(button_);
  buttonRow->addStretch(1);
  layout->addLayout(buttonRow);
  layout->addStretch(1);
}

void FailureView::setMessage(const QString& message) { message_->setText(message); }

}  // namespace calverin::app
