/*
 * Shows a document being read and, when it cannot be opened, the failure. ReadingView gets the
 * page number through setPage and takes thumbnails from the ReviewModel; both paths end in
 * refreshGrid, which keeps the progress bar and the grid in step with the model. The grid is only
 * added to, so shownThumbnails_ and readingCell_ must match what it holds after each pass.
 * PreparingModelNote runs on its own one-second timer inside the header. FailureView knows no
 * model: it shows the text it is given and calls back from its button.
 */
#include "Review/PhaseViews.h"

#include "Design/DesignSystem.h"
#include "Design/ViewPieces.h"
#include "Review/Symbols.h"
#include "calverin/detect/TextModel/TextModel.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace calverin::app {

namespace {

// A view of the page's pixels, no copy: it is drawn into its cell at once, while the page is held.
QImage pageImage(const platform::Image& image) {
  // An empty image becomes a null QImage, which cellIcon draws as the placeholder box.
  if (image.empty()) return {};
  const auto format =
      image.format() == platform::Image::Format::gray8 ? QImage::Format_Grayscale8 : QImage::Format_RGBX8888;
  // The stride is passed because QImage would otherwise assume rows padded to 32 bits and shear an
  // image laid out differently.
  return QImage(image.row(0), image.width(), image.height(), static_cast<qsizetype>(image.stride()), format);
}

constexpr int kCellWidth = 96;
constexpr int kCellHeight = 136;

// One cell of the grid: the page fitted on the surface colour with a hairline border, or, with no
// image, a page-shaped box (70/99 as wide as high) with a spinner mark at its centre.
QIcon cellIcon(const QImage& image) {
  QPixmap pixmap(kCellWidth, kCellHeight);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QRect page;
  if (image.isNull()) {
    // Multiplied before dividing, as this is integer arithmetic: 136 * 70 / 99 is 96, so the box
    // fills the cell's width and starts at x = 0.
    const int width = kCellHeight * 70 / 99;
    page = QRect((kCellWidth - width) / 2, 0, width, kCellHeight);
  } else {
    // A page of 612 by 792 would be 105 wide at full height, too wide for the cell, so it becomes
    // 96 by 124 and sits 6 pixels from the top.
    const QSize fitted = image.size().scaled(kCellWidth, kCellHeight, Qt::KeepAspectRatio);
    page = QRect(QPoint((kCellWidth - fitted.width()) / 2, (kCellHeight - fitted.height()) / 2), fitted);
  }
  painter.fillRect(page, DesignSystem::resolve(DesignSystem::surface()));
  if (image.isNull()) {
    painter.setPen(QPen(DesignSystem::resolve(DesignSystem::inkTertiary()), 2));
    // Angles are in sixteenths of a degree: three quarters of a circle, anticlockwise from three
    // o'clock.
    painter.drawArc(QRect(page.center() - QPoint(10, 10), QSize(20, 20)), 0, 270 * 16);
  } else {
    painter.drawImage(page, image);
  }
  painter.setPen(QPen(DesignSystem::resolve(DesignSystem::rule()), DesignSystem::hairline()));
  // A one-pixel outline falls one pixel past the rectangle's width and height; without the
  // adjustment a page that fills the cell would lose its right and bottom lines.
  painter.drawRect(page.adjusted(0, 0, -1, -1));
  return QIcon(pixmap);
}

std::optional<ReadingTime::Clock::time_point> textModelPreparingSince() {
  const auto since = detect::TextModel::preparingSince();
  if (!since) return std::nullopt;
  // The model keeps wall-clock time; the note measures on the steady clock.
  const auto age = std::chrono::system_clock::now() - *since;
  // A preparation begun 42 seconds ago by the wall clock comes back as the steady clock's now
  // minus 42 seconds. The conversion is made anew on each call.
  return ReadingTime::Clock::now() - std::chrono::duration_cast<ReadingTime::Clock::duration>(age);
}

}  // namespace

// An empty source, as ReadingView passes, is replaced by the text model's own start time; another
// source lets the caller supply the start.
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
  // With needed_ false the timer stays off and the single tick below hides the note for good.
  if (needed_) timer_->start();
  // Ticked once by hand, so the note is right from the start and not only after the first second.
  tick(ReadingTime::Clock::now());
}

// Hiding the note does not stop the timer, so a preparation that begins later still brings it up.
// The start is dereferenced after the check, which relies on showsPreparingNote answering false
// when there is none.
void PreparingModelNote::tick(ReadingTime::Clock::time_point now) {
  const auto since = needed_ ? since_() : std::nullopt;
  if (!ReadingTime::showsPreparingNote(needed_, since, now)) {
    setVisible(false);
    return;
  }
  sentence_->setText(ReadingTime::preparingSentence(ReadingTime::elapsedText(*since, now)));
  setVisible(true);
}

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
  const auto tiers = model.chosenProfile().engineConfiguration().enabledTiers;
  // Only a profile with the fuzzy tier enabled needs the note. This is settled once, when the view
  // is built.
  note_ = new PreparingModelNote(tiers.count(detect::DetectionTier::fuzzy) > 0, {}, header);
  texts->addWidget(note_);
  row->addLayout(texts, 1);
  stop_ = new QPushButton(tr("Stop"), header);
  stop_->setAccessibleName(tr("Stop"));
  stop_->setToolTip(tr("Stop reading (Esc)"));
  connect(stop_, &QPushButton::clicked, this, [this] {
    if (onCancel_) onCancel_();
  });
  // Escape works wherever the focus is in the window, and goes through the button's click so that
  // both ways of stopping run the same code.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, stop_, &QPushButton::click);
  row->addWidget(stop_);
  layout->addWidget(header);
  layout->addWidget(new Rule(Qt::Horizontal, this));
  grid_ = new QListWidget(this);
  grid_->setViewMode(QListView::IconMode);
  grid_->setResizeMode(QListView::Adjust);
  grid_->setMovement(QListView::Static);
  grid_->setIconSize(QSize(kCellWidth, kCellHeight));
  // Larger than the 96 by 136 icon, which leaves room for the page number under it.
  grid_->setGridSize(QSize(120, 170));
  grid_->setSpacing(24);
  grid_->setFocusPolicy(Qt::NoFocus);
  grid_->setSelectionMode(QAbstractItemView::NoSelection);
  grid_->setFrameShape(QFrame::NoFrame);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid_->setContentsMargins(32, 32, 32, 32);
  layout->addWidget(grid_, 1);
  connect(&model, &ReviewModel::readingThumbnailsChanged, this, &ReadingView::refreshGrid);
  const Phase& phase = model.phase();
  // Set before setPage is called, so its test for a changed page fails and the page already under
  // way does not start the timing.
  page_ = phase.page;
  total_ = phase.of;
  setPage(phase.page, phase.of);
}

// The estimate is timed from timedFrom_, which moves only when the page changes and startsTiming
// agrees. Repeating the same page number therefore never restarts it.
void ReadingView::setPage(std::int64_t page, std::int64_t total, ReadingTime::Clock::time_point now) {
  if (page != page_ && ReadingTime::startsTiming(timedFrom_, page)) timedFrom_ = now;
  page_ = page;
  total_ = total;
  line_->setText(tr("Reading page %1 of %2").arg(static_cast<qlonglong>(page)).arg(static_cast<qlonglong>(total)));
  const auto left = ReadingTime::timeLeftText(timedFrom_, now, page, total);
  estimate_->setText(left.value_or(QString()));
  estimate_->setVisible(left.has_value());
  // Moves the placeholder cell on to the new page, even when no thumbnail has arrived since.
  refreshGrid();
}

void ReadingView::refreshGrid() {
  const auto& thumbnails = model_.readingThumbnails();
  // The maximum is kept at 1 or more because a range of 0 to 0 turns a QProgressBar into a busy
  // indicator.
  bar_->setRange(0, static_cast<int>(std::max<std::int64_t>(total_, 1)));
  // Counts pages finished, not the page being read: 12 thumbnails of 40 pages put the bar at 12.
  // The value is capped because QProgressBar ignores one outside its range.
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
    // clear() has deleted this item with the others, so the pointer must not be used again.
    readingCell_ = nullptr;
    return;
  }
  // The placeholder is taken out before new thumbnails are appended and put back after them, which
  // keeps it last. takeItem hands over ownership, hence the delete.
  if (readingCell_ != nullptr) {
    delete grid_->takeItem(grid_->row(readingCell_));
    readingCell_ = nullptr;
  }
  // Thumbnail i belongs to page i + 1. The icon holds its own drawn pixmap, so the borrowed pixels
  // are not needed after this step.
  for (std::size_t i = shownThumbnails_; i < thumbnails.size(); ++i) {
    const QImage image = pageImage(thumbnails[i]);
    auto* item = new QListWidgetItem(cellIcon(image), QString::number(i + 1), grid_);
    item->setTextAlignment(Qt::AlignHCenter);
  }
  shownThumbnails_ = thumbnails.size();
  // With 3 thumbnails of 10 and page 4 being read, cells 1 to 3 are followed by a placeholder
  // numbered 4. There is none before the first page or once the thumbnails reach the total.
  if (page_ >= 1 && static_cast<std::int64_t>(thumbnails.size()) < total_) {
    readingCell_ = new QListWidgetItem(cellIcon(QImage()), QString::number(page_), grid_);
    // Thumbnail cells carry no such data, so this tells the placeholder apart from them.
    readingCell_->setData(Qt::UserRole, QStringLiteral("reading ") + QString::number(page_));
  }
}

// The stretches above and below keep the content centred vertically. An empty callback leaves the
// button without effect.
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
  // QLabel would otherwise guess the format and could render a message containing tags as rich
  // text.
  message_->setTextFormat(Qt::PlainText);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* centred = new QHBoxLayout;
  centred->addStretch(1);
  centred->addWidget(message_);
  centred->addStretch(1);
  layout->addLayout(centred);
  button_ = new QPushButton(tr("Open Another…"), this);
  button_->setDefault(true);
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

// Until this is called the message is blank.
void FailureView::setMessage(const QString& message) { message_->setText(message); }

}  // namespace calverin::app
