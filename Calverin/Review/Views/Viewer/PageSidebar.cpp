#include "Review/Views/Viewer/PageSidebar.h"

#include "Common/Model/Plural.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/SteadyScrollBar.h"

#include <QAction>
#include <QCoreApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <calverin/platform/Executor.h>

#include <cstdlib>
#include <list>
#include <tuple>
#include <utility>

namespace calverin::app {

namespace {
constexpr int kThumbnailWidth = 112;
constexpr int kPageRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
constexpr int kAspectRole = Qt::UserRole + 3;
constexpr int kWithheldRole = Qt::UserRole + 4;

// The size in device pixels at which a row draws a page's thumbnail.
QSize drawnSize(double aspect, double ratio) {
  const QSize image(kThumbnailWidth, static_cast<int>(kThumbnailWidth * (aspect > 0 ? aspect : 1.414)));
  return (QSizeF(image) * ratio).toSize();
}

// A thumbnail filtered to the size a row draws it at, ready to be copied to the screen.
QImage fit(const QImage& thumbnail, QSize size) {
  QImage scaled = thumbnail.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return scaled.convertToFormat(scaled.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

using FitKey = std::tuple<qint64, int, int>;

FitKey fitKey(const QImage& thumbnail, QSize size) {
  return std::make_tuple(thumbnail.cacheKey(), size.width(), size.height());
}

}  // namespace

// One row: the page image at most 112 points wide, its number and badges centred below.
class PageSidebar::Delegate : public QStyledItemDelegate {
public:
  Delegate(PageSidebar* sidebar, QObject* parent) : QStyledItemDelegate(parent), sidebar_(sidebar) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const double aspect = index.data(kAspectRole).toDouble() > 0 ? index.data(kAspectRole).toDouble() : 1.414;
    const int lines = static_cast<int>(index.data(Qt::DisplayRole).toString().count(QLatin1Char('\n'))) + 1;
    return QSize(option.rect.width(),
                 static_cast<int>(kThumbnailWidth * aspect) + 8 + 4 + lines * option.fontMetrics.height() + 4);
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    if (option.state & QStyle::State_Selected) {
      painter->fillRect(option.rect, DesignSystem::resolve(DesignSystem::mutedFill()));
    }
    const double aspect = index.data(kAspectRole).toDouble() > 0 ? index.data(kAspectRole).toDouble() : 1.414;
    const QRect image(option.rect.center().x() - kThumbnailWidth / 2, option.rect.top() + 4, kThumbnailWidth,
                      static_cast<int>(kThumbnailWidth * aspect));
    painter->fillRect(image, DesignSystem::resolve(DesignSystem::surface()));
    const QImage thumbnail = index.data(kImageRole).value<QImage>();
    if (!thumbnail.isNull()) {
      const double ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
      painter->setRenderHint(QPainter::SmoothPixmapTransform);
      const QSize size = drawnSize(aspect, ratio);
      const QImage* kept = size.isEmpty() || thumbnail.size() == size ? nullptr : find(fitKey(thumbnail, size));
      if (kept != nullptr) {
        painter->drawImage(image, *kept);
      } else {
        // Not filtered yet: the painter scales it this once, and the worker filters it once the
        // pages stand still (filtering here held every turn of a run of keys).
        painter->drawImage(image, thumbnail);
        if (!size.isEmpty() && thumbnail.size() != size) sidebar_->noteUnfitted(index.data(kPageRole).toInt());
      }
    }
    if (index.data(kWithheldRole).toBool()) {
      // Withheld in full: a filled box in the top-right corner.
      const int side = option.fontMetrics.height();
      const QRect mark(image.right() - 3 - side, image.top() + 3, side, side * 3 / 4);
      painter->fillRect(mark, DesignSystem::resolve(DesignSystem::ink()));
    }
    painter->setPen(QPen(DesignSystem::resolve(DesignSystem::rule()), DesignSystem::hairline()));
    painter->drawRect(QRectF(image).adjusted(0.25, 0.25, -0.25, -0.25));
    painter->setPen(DesignSystem::resolve(DesignSystem::ink()));
    const QRect text(option.rect.left(), image.bottom() + 4, option.rect.width(),
                     option.rect.bottom() - image.bottom() - 4);
    painter->drawText(text, Qt::AlignHCenter | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
    painter->restore();
  }

  // Thumbnails filtered to the size a row draws them at, so painting a row copies pixels instead
  // of filtering the page's thumbnail again every time the list moves; the rows fitted last are kept.
  const QImage* find(const FitKey& key) const {
    for (auto it = fitted_.begin(); it != fitted_.end(); ++it) {
      if (it->first != key) continue;
      fitted_.splice(fitted_.begin(), fitted_, it);
      return &fitted_.front().second;
    }
    return nullptr;
  }
  void keep(const FitKey& key, const QImage& image) const {
    if (find(key) != nullptr) return;
    fitted_.emplace_front(key, image);
    if (fitted_.size() > kFittedKept) fitted_.pop_back();
  }

private:
  static constexpr std::size_t kFittedKept = 64;
  PageSidebar* sidebar_;
  mutable std::list<std::pair<FitKey, QImage>> fitted_;
};

QString PageSidebar::rawValue(Filter filter) {
  switch (filter) {
    case Filter::all:
      return QStringLiteral("all");
    case Filter::toReview:
      return QStringLiteral("toReview");
    case Filter::notViewed:
      return QStringLiteral("notViewed");
  }
  return {};
}

std::optional<PageSidebar::Filter> PageSidebar::fromRaw(const QString& raw) {
  for (Filter f : {Filter::all, Filter::toReview, Filter::notViewed}) {
    if (rawValue(f) == raw) return f;
  }
  return std::nullopt;
}

QString PageSidebar::title(Filter filter) {
  switch (filter) {
    case Filter::all:
      return tr("All Pages");
    case Filter::toReview:
      return tr("Pages to Review");
    case Filter::notViewed:
      return tr("Pages Not Viewed");
  }
  return {};
}

PageSidebar::PageSidebar(ViewerModel* model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("pageSidebar"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  filterMenu_ = new QComboBox(this);
  filterMenu_->setAccessibleName(tr("Show"));
  for (Filter f : {Filter::all, Filter::toReview, Filter::notViewed}) filterMenu_->addItem(title(f), rawValue(f));
  auto* filterRow = new QWidget(this);
  auto* filterLayout = new QVBoxLayout(filterRow);
  filterLayout->setContentsMargins(12, 8, 12, 8);
  filterLayout->addWidget(filterMenu_);
  layout->addWidget(filterRow);
  list_ = new QListWidget(this);
  list_->setAccessibleName(tr("Page thumbnails"));
  delegate_ = new Delegate(this, list_);
  list_->setItemDelegate(delegate_);
  list_->setIconSize(QSize(kThumbnailWidth, kThumbnailWidth * 3 / 2));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSpacing(0);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, list_));
  layout->addWidget(list_, 1);
  empty_ = new QLabel(this);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->hide();
  layout->addWidget(empty_, 1);

  connect(filterMenu_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (const auto f = fromRaw(filterMenu_->itemData(index).toString())) setFilter(*f);
  });
  connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    // A click is a jump to come back from; moving through the rows with the keys is not.
    if (item != nullptr && model_ && !following_) model_->goToPage(item->data(kPageRole).toInt(), !byKeyboard_);
  });
  fitQuiet_.setSingleShot(true);
  fitQuiet_.setInterval(kFitQuietMs);
  connect(&fitQuiet_, &QTimer::timeout, this, &PageSidebar::fitWhenQuiet);
  list_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);
  list_->setContextMenuPolicy(Qt::DefaultContextMenu);
  if (model_) {
    connect(model_, &ViewerModel::pageChanged, this, [this](int page) {
      if (filter_ == Filter::all) {
        page < 0 ? rebuild() : refreshRow(page);
      } else {
        rebuild();
      }
    });
    // Other pages, or another document's: no thumbnail drawn for the old ones is shown again.
    connect(model_, &ViewerModel::pagesChanged, this, [this] {
      thumbnails_.clear();
      rebuild();
    });
    connect(model_, &ViewerModel::thumbnailReady, this, [this](int page, const QImage& image) {
      thumbnails_[page] = image;
      refreshRow(page);
      if (model_ && std::abs(page - model_->currentPage()) <= kFitAhead) scheduleFitAhead();
    });
    connect(model_, &ViewerModel::currentPageChanged, this, [this](int page) {
      // Follow the current page, scrolling only as far as needed; pages passed on the way while
      // keys come faster than turns are skipped.
      const bool scheduled = followPage_.has_value();
      followPage_ = page;
      if (scheduled) return;
      QTimer::singleShot(0, this, [this] {
        const int page = followPage_.value_or(-1);
        followPage_.reset();
        QListWidgetItem* item = itemOf(page);
        if (item == nullptr) return;
        following_ = true;
        list_->setCurrentItem(item);
        following_ = false;
        list_->scrollToItem(item, QAbstractItemView::EnsureVisible);
        refreshRow(page);
        // Rows are filtered once the pages stand still: each turn puts the wait off again.
        fitQuiet_.start();
      });
    });
  }
  rebuild();
}

bool PageSidebar::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      byKeyboard_ = true;
      break;
    case QEvent::MouseButtonPress:
      byKeyboard_ = false;
      break;
    case QEvent::ContextMenu:
      if (watched == list_->viewport()) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        QListWidgetItem* item = list_->itemAt(menuEvent->pos());
        if (item == nullptr) return true;
        QMenu menu;
        fillPageMenu(menu, item->data(kPageRole).toInt());
        menu.exec(menuEvent->globalPos());
        return true;
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void PageSidebar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Rows are filtered ahead only while the list is on show, and the thumbnails may all have come
  // while it was hidden: the rows around the current page are filtered now, before the first turn.
  scheduleFitAhead();
}

void PageSidebar::fillPageMenu(QMenu& menu, int page) {
  QPointer<ViewerModel> model = model_;
  QAction* mark = menu.addAction(tr("Redact This Page"), [model, page] {
    if (model) model->markPage(page);
  });
  mark->setEnabled(model_ && model_->canMarkPage(page));
  QAction* unmark = menu.addAction(tr("Remove Page Redaction"), [model, page] {
    if (model) model->unmarkPage(page);
  });
  unmark->setEnabled(model_ && model_->canUnmarkPage(page));
}

void PageSidebar::setFilter(Filter filter) {
  if (filter_ == filter) return;
  filter_ = filter;
  filterMenu_->setCurrentIndex(static_cast<int>(filter));
  rebuild();
}

std::vector<int> PageSidebar::shownPages() const {
  std::vector<int> pages;
  if (!model_) return pages;
  for (int page = 0; page < model_->pageCount(); ++page) {
    if (filter_ == Filter::toReview && model_->undecidedCount(page) == 0) continue;
    if (filter_ == Filter::notViewed && model_->viewed(page)) continue;
    pages.push_back(page);
  }
  return pages;
}

QString PageSidebar::accessibleLabel(int page) const {
  if (!model_) return {};
  return label(page, figuresOf(page));
}

PageSidebar::Figures PageSidebar::figuresOf(int page) const {
  const int pseudonymised = model_->pseudonymisedCount(page);
  return {model_->viewed(page), model_->approvedCount(page) - pseudonymised, model_->undecidedCount(page),
          pseudonymised};
}

QString PageSidebar::label(int page, const Figures& figures) {
  const auto& [viewed, redactions, undecided, pseudonymised] = figures;
  QString label = tr("Page %1").arg(page + 1);
  if (!viewed) label += tr(", not viewed yet");
  // A page with values written as placeholders says so, rather than calling them redactions.
  if (redactions > 0 || pseudonymised == 0)
    label += Plural::format(tr("{0, plural, one {, # redaction} other {, # redactions}}"), {redactions});
  if (pseudonymised > 0) label += tr(", %1 pseudonymised").arg(pseudonymised);
  if (undecided > 0) label += tr(", %1 still to review").arg(undecided);
  return label;
}

void PageSidebar::rebuild() {
  following_ = true;
  list_->clear();
  rows_.clear();
  labelled_.clear();
  const auto pages = shownPages();
  for (int page : pages) {
    auto* item = new QListWidgetItem(list_);
    item->setData(kPageRole, page);
    rows_[page] = item;
    refreshRow(page);
    if (model_ && thumbnails_.count(page) == 0) {
      model_->requestThumbnail(page, static_cast<int>(kThumbnailWidth * devicePixelRatioF()));
    }
    if (model_ && page == model_->currentPage()) list_->setCurrentItem(item);
  }
  following_ = false;
  const bool nothing = pages.empty();
  list_->setVisible(!nothing);
  empty_->setVisible(nothing);
  empty_->setText(filter_ == Filter::toReview ? tr("Nothing left to decide") : tr("Every page viewed"));
}

PageSidebar::~PageSidebar() = default;

void PageSidebar::scheduleFitAhead() { aheadFit_.schedule(); }

std::optional<std::tuple<qint64, int, int>> PageSidebar::fitFor(QListWidgetItem* item) const {
  const auto thumbnail = thumbnails_.find(item->data(kPageRole).toInt());
  if (thumbnail == thumbnails_.end() || thumbnail->second.isNull()) return std::nullopt;
  const QSize size = drawnSize(item->data(kAspectRole).toDouble(), list_->viewport()->devicePixelRatioF());
  if (size.isEmpty() || thumbnail->second.size() == size) return std::nullopt;
  return fitKey(thumbnail->second, size);
}

void PageSidebar::fitAhead(int page) {
  // The rows the list is about to show get their thumbnails filtered on a worker, so a turn's new
  // row only copies pixels; more rows ahead than behind, the way reading goes.
  QListWidgetItem* at = itemOf(page);
  if (at == nullptr || !list_->isVisible()) return;
  const int row = list_->row(at);
  for (int r = std::max(0, row - kFitAhead / 2); r <= std::min(list_->count() - 1, row + kFitAhead); ++r)
    fitRow(list_->item(r));
}

void PageSidebar::fitRow(QListWidgetItem* item) {
  const auto key = item != nullptr ? fitFor(item) : std::nullopt;
  if (!key || fitting_.contains(*key) || delegate_->find(*key) != nullptr) return;
  fitting_.insert(*key);
  if (!fitter_) fitter_ = std::make_unique<platform::SerialExecutor>(platform::SerialExecutor::DedicatedThread{});
  QPointer<PageSidebar> self(this);
  const QSize size(std::get<1>(*key), std::get<2>(*key));
  const int page = item->data(kPageRole).toInt();
  fitter_->post([self, key = *key, size, page, thumbnail = thumbnails_.at(page)] {
    QImage image = fit(thumbnail, size);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, key, page, image = std::move(image)] {
          if (!self) return;
          self->fitting_.erase(key);
          self->delegate_->keep(key, image);
          // A row drawn before its thumbnail was filtered is drawn again with it.
          if (QListWidgetItem* row = self->itemOf(page))
            self->list_->viewport()->update(self->list_->visualItemRect(row));
        },
        Qt::QueuedConnection);
  });
}

void PageSidebar::noteUnfitted(int page) {
  unfitted_.insert(page);
  if (!fitQuiet_.isActive()) fitQuiet_.start();
}

void PageSidebar::fitWhenQuiet() {
  if (!model_) return;
  fitAhead(model_->currentPage());
  const auto rows = std::exchange(unfitted_, {});
  if (!list_->isVisible()) return;
  for (const int page : rows) fitRow(itemOf(page));
}

QImage PageSidebar::fittedThumbnail(int page) const {
  QListWidgetItem* item = itemOf(page);
  const auto key = item != nullptr ? fitFor(item) : std::nullopt;
  const QImage* kept = key ? delegate_->find(*key) : nullptr;
  return kept != nullptr ? *kept : QImage();
}

QListWidgetItem* PageSidebar::itemOf(int page) const {
  const auto it = rows_.find(page);
  return it == rows_.end() ? nullptr : it->second;
}

void PageSidebar::refreshRow(int page) {
  if (!model_) return;
  if (QListWidgetItem* item = itemOf(page)) {
    const Figures figures = figuresOf(page);
    const auto& [viewed, redacted, undecided, pseudonymised] = figures;
    QStringList lines{QString::number(page + 1) + (viewed ? QString() : QStringLiteral("  ◌"))};
    QStringList badges;
    if (undecided > 0) badges << tr("%1 to review").arg(undecided);
    if (redacted > 0) badges << tr("%1 redacted").arg(redacted);
    if (pseudonymised > 0) badges << tr("%1 pseudonymised").arg(pseudonymised);
    if (!badges.isEmpty()) {
      // One line when they fit across the row, else one under another: never cut at the sides.
      const QString oneLine = badges.join(QStringLiteral("  "));
      if (list_->fontMetrics().horizontalAdvance(oneLine) <= list_->viewport()->width() - 8)
        lines << oneLine;
      else
        lines << badges;
    }
    item->setText(lines.join(QLatin1Char('\n')));
    item->setTextAlignment(Qt::AlignHCenter);
    // The spoken label is worded anew only when its figures change: the row is refreshed on every
    // turn of the page, and wording the count costs more than the rest of the row.
    if (const auto said = labelled_.find(page); said == labelled_.end() || said->second != figures) {
      item->setData(Qt::AccessibleTextRole, label(page, figures));
      labelled_[page] = figures;
    }
    const bool withheld = model_->withheldInFull(page);
    item->setData(kWithheldRole, withheld);
    QStringList tips;
    if (withheld) tips << tr("Withheld in full");
    if (!viewed) tips << tr("Not viewed yet");
    item->setToolTip(tips.join(QLatin1Char('\n')));
    const QSizeF size = model_->pageSize(page);
    item->setData(kAspectRole, size.width() > 0 ? size.height() / size.width() : 1.414);
    const auto thumbnail = thumbnails_.find(page);
    if (thumbnail != thumbnails_.end()) item->setData(kImageRole, thumbnail->second);
  }
}

}  // namespace calverin::app
