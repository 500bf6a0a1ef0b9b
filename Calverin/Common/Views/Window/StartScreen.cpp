/*
 * Builds a centred row, with a column of commands on the left and a paper-shaped drop page on the
 * right, inside one area that takes drops. The profile line, the waiting panel and the recent list
 * start hidden, and their setters show them once they have content. Drags over the area light the
 * page, and what is dropped is handed on with the callback given at construction. The page draws
 * its own band of lines and asks for a repaint when its highlight changes.
 */
#include "Common/Views/Window/StartScreen.h"

#include "calverin/platform/Version.h"
#include "Common/Views/Design/Brand.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Wording/Localized.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace calverin::app {

namespace {

// An event filter that is also a child of the widget it watches, so it is deleted with that widget
// and needs no other owner.
class ShowWatcher : public QObject {
public:
  ShowWatcher(QWidget* widget, std::function<void()> action) : QObject(widget), action_(std::move(action)) {
    widget->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && action_) action_();
    // The event is passed on, so the widget still handles its own showing after the action has
    // run.
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void()> action_;
};

QLabel* label(const QString& text, const FontToken& font, const ColorToken& color, QWidget* parent) {
  return inkLabel(text, font, color, parent, LabelLook::singleLine | LabelLook::autoText);
}

// Drops of files anywhere on the screen go to the router.
class DropArea : public QWidget {
public:
  DropArea(DropPage* page, std::function<void(const QStringList&)> onDrop, QWidget* parent)
      : QWidget(parent), page_(page), onDrop_(std::move(onDrop)) {
    setAcceptDrops(true);
  }

protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasUrls()) {
      // Without this acceptance Qt would deliver neither the drop nor the leave event, and the
      // page is lit only for drags carrying URLs.
      event->acceptProposedAction();
      page_->setTargeted(true);
    }
  }
  void dragLeaveEvent(QDragLeaveEvent* /*event*/) override { page_->setTargeted(false); }
  void dropEvent(QDropEvent* event) override {
    // A drop is not followed by a leave event, so the highlight has to be cleared here as well.
    page_->setTargeted(false);
    collectDroppedURLs(*event->mimeData(), onDrop_);
    event->acceptProposedAction();
  }

private:
  DropPage* page_;
  std::function<void(const QStringList&)> onDrop_;
};

}  // namespace

void whenShown(QWidget* widget, std::function<void()> action) {
  // The watcher belongs to the widget, so the pointer is not kept; a null widget is ignored and
  // its action never runs.
  if (widget) new ShowWatcher(widget, std::move(action));
}

QString StartScreen::claim() {
  return Localized::safety(QStringLiteral("StartScreen.claim"), tr("It is read on this computer and nowhere else."));
}

QString StartScreen::dropTitle() { return tr("Drop a PDF or an image here"); }

StartScreen::StartScreen(std::vector<Command> commands, std::function<void(const QStringList&)> onDrop, QWidget* parent)
    : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, DesignSystem::resolve(DesignSystem::canvas()));
  setPalette(palette);

  // Made without a parent because DropArea needs the pointer first; the layouts below give it one.
  auto* page = new DropPage;
  page_ = page;
  auto* area = new DropArea(page, std::move(onDrop), this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(area);
  auto* centre = new QVBoxLayout(area);
  centre->addStretch(1);
  auto* row = new QHBoxLayout;
  row->setSpacing(32);
  row->setContentsMargins(32, 32, 32, 32);
  row->addStretch(1);

  auto* left = new QWidget;
  // Wide enough for the longest command with its keys, which are never cut off.
  left->setMinimumWidth(300);
  left->setMaximumWidth(440);
  auto* column = new QVBoxLayout(left);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new CalverinMark(96));
  column->addSpacing(12);
  column->addWidget(new CalverinWordmark(26, false));
  column->addSpacing(4);
  const auto version = platform::versionString();
  column->addWidget(
      label(tr("Version %1").arg(QString::fromUtf8(version.data(), static_cast<qsizetype>(version.size()))),
            DesignSystem::calloutFont(), DesignSystem::inkTertiary(), left));
  // The active profile under the version; hidden, it takes its 4 points above with it.
  profileLine_ = label(QString(), DesignSystem::calloutFont(), DesignSystem::inkSecondary(), left);
  profileLine_->setTextFormat(Qt::PlainText);  // a profile's name, shown as written
  // A country profile adds its description, longer than the column: wrapped, never cut off.
  profileLine_->setWordWrap(true);
  profileLine_->setContentsMargins(0, 4, 0, 0);
  profileLine_->setObjectName(QStringLiteral("profileLine"));
  profileLine_->hide();
  column->addWidget(profileLine_);
  column->addSpacing(24);
  for (const Command& command : commands) {
    auto* button = new QPushButton(left);
    button->setFlat(true);
    // The keys are only shown as part of the text; no shortcut is registered here.
    button->setText(command.keys.isEmpty() ? command.title : command.title + QStringLiteral("    ") + command.keys);
    button->setFont(DesignSystem::font(command.prominent ? DesignSystem::bodyMediumFont() : DesignSystem::bodyFont()));
    button->setStyleSheet(QStringLiteral("text-align: left; padding: 8px;"));
    button->setDefault(command.prominent);
    // Copied because the commands are a parameter of this constructor and are gone by the time a
    // button is clicked.
    const auto action = command.action;
    connect(button, &QPushButton::clicked, this, [action] {
      if (action) action();
    });
    column->addWidget(button);
    buttons_.push_back(button);
    column->addWidget(new Rule(Qt::Horizontal, left));
    // At a large text size a command with its keys is wider than the usual column: the column
    // widens rather than cutting the title and hiding the keys.
    left->setMaximumWidth(std::max(left->maximumWidth(), button->sizeHint().width()));
  }
  // A panel of the window's own, then the recent documents; each only when it has something.
  auto* waiting = new QWidget(left);
  // The top margin belongs to this hidden container, so no gap shows in the column until
  // setWaiting() fills it.
  waiting_ = new QVBoxLayout(waiting);
  waiting_->setContentsMargins(0, 16, 0, 0);
  waiting->hide();
  column->addWidget(waiting);
  recentHolder_ = new QWidget(left);
  recentHolder_->setObjectName(QStringLiteral("recent"));
  auto* recent = new QVBoxLayout(recentHolder_);
  recent->setContentsMargins(0, 16, 0, 0);
  recent->setSpacing(0);
  auto* heading =
      label(tr("Recent"), DesignSystem::subheadlineSemiboldFont(), DesignSystem::inkTertiary(), recentHolder_);
  recent->addWidget(heading);
  recent->addSpacing(4);
  recentRowsLayout_ = new QVBoxLayout;
  recentRowsLayout_->setSpacing(0);
  recent->addLayout(recentRowsLayout_);
  recentHolder_->hide();
  column->addWidget(recentHolder_);
  column->addStretch(1);
  column->addSpacing(16);
  row->addWidget(left, 0, Qt::AlignTop);
  // The A4 ratio of 297 to 210 gives 340 * 297 / 210 = 480.86, rounded to 481, the same size as
  // DropPage::sizeHint().
  page->setFixedSize(340, static_cast<int>(std::lround(340 * 297.0 / 210.0)));
  row->addWidget(page, 0, Qt::AlignTop);
  row->addStretch(1);
  // The row joins a layout already installed on the area, which makes the area the parent of both
  // the column and the page.
  centre->addLayout(row);
  centre->addStretch(1);
}

void StartScreen::setDropTitle(const QString& title) { page_->setTitle(title); }
QString StartScreen::dropPageTitle() const { return page_->title(); }

void StartScreen::setProfileLine(const QString& line) {
  profileLine_->setText(line);
  profileLine_->setVisible(!line.isEmpty());
}
// isVisibleTo() asks whether the line would show if this screen did, so the answer is right even
// while the screen itself is hidden.
QString StartScreen::profileLine() const { return profileLine_->isVisibleTo(this) ? profileLine_->text() : QString(); }

void StartScreen::setDropTargeted(bool targeted) { page_->setTargeted(targeted); }
bool StartScreen::isDropTargeted() const { return page_->isTargeted(); }

// Each call adds its panel below the earlier ones and replaces none; the layout makes the panel a
// child of the container, which then owns it.
void StartScreen::setWaiting(QWidget* panel) {
  if (panel == nullptr) return;
  waiting_->addWidget(panel);
  waiting_->parentWidget()->show();
}

void StartScreen::setRecent(const std::vector<QUrl>& recent, std::function<void(const QUrl&)> onRecent) {
  // Rows and the rules over them are made afresh from the list.
  while (QLayoutItem* item = recentRowsLayout_->takeAt(0)) {
    // Deferred because this may be reached from the click of one of these rows, which must outlive
    // its own signal.
    if (QWidget* w = item->widget()) w->deleteLater();
    // takeAt() hands the layout item to the caller, and deleting the item does not delete the
    // widget it held.
    delete item;
  }
  recentRows_.clear();
  // One callback is shared by the rows and lives as long as any of their connections, so a row
  // still awaiting deletion keeps the one it was made with.
  const auto shared = std::make_shared<std::function<void(const QUrl&)>>(std::move(onRecent));
  const QFont font = DesignSystem::font(DesignSystem::bodyFont());
  const QFontMetrics metrics(font);
  for (std::size_t i = 0; i < std::min<std::size_t>(recent.size(), 5); ++i) {
    const QUrl url = recent[i];
    auto* row = new QPushButton(recentHolder_);
    row->setFlat(true);
    row->setAutoDefault(false);
    row->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 0px;"));
    const QString name = url.fileName();
    // The last directory's name only: a file at /data/Exports/a.pdf shows "Exports", while the
    // tooltip has the whole path.
    const QString folder = QFileInfo(url.toLocalFile()).dir().dirName();
    // The name shortened in its middle keeps its extension; the folder holding it follows.
    row->setFont(font);
    row->setText(metrics.elidedText(name, Qt::ElideMiddle, 190) + QStringLiteral("    ") + folder);
    // The visible name may be shortened to 190 pixels, so the full one is given to assistive
    // tools.
    row->setAccessibleName(name);
    row->setToolTip(url.toLocalFile());
    connect(row, &QPushButton::clicked, this, [shared, url] {
      if (*shared) (*shared)(url);
    });
    recentRowsLayout_->addWidget(new Rule(Qt::Horizontal, recentHolder_));
    recentRowsLayout_->addWidget(row);
    recentRows_.push_back(row);
  }
  // Hides the heading along with the rows when the list is empty.
  recentHolder_->setVisible(!recentRows_.empty());
}

DropPage::DropPage(QWidget* parent) : QWidget(parent) {
  setAccessibleName(StartScreen::dropTitle() + QLatin1Char(' ') + StartScreen::claim());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(4);
  // The stretch takes the spare height and pushes the title and claim to the foot of the page.
  layout->addStretch(1);
  auto* title = label(StartScreen::dropTitle(), DesignSystem::titleFont(), DesignSystem::ink(), this);
  title->setWordWrap(true);
  title_ = title;
  auto* claim = label(StartScreen::claim(), DesignSystem::bodyFont(), DesignSystem::inkSecondary(), this);
  claim->setWordWrap(true);
  layout->addWidget(title);
  layout->addWidget(claim);
}

void DropPage::setTitle(const QString& title) {
  title_->setText(title);
  // The accessible name contains the title, so it has to be rebuilt with it or a screen reader
  // would keep announcing the old one.
  setAccessibleName(title + QLatin1Char(' ') + StartScreen::claim());
}

QString DropPage::title() const { return title_->text(); }

void DropPage::setTargeted(bool targeted) {
  // Repeated calls with the same state cost no repaint.
  if (targeted_ == targeted) return;
  targeted_ = targeted;
  update();
}

double DropPage::lineY(int i, int j, double height) {
  const double f = i / 27.0;
  const double g = f - 0.5;
  const double t = j / 120.0;
  constexpr double tau = 6.283185307179586;
  return height *
         (0.12 * std::sin(tau * (0.9 * t + 0.05)) + 0.38 + g * 0.22 * std::cos(tau * (0.1 * f + 0.7 * t + 0.08)));
}

void DropPage::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF page = rect();
  painter.fillRect(page, DesignSystem::resolve(DesignSystem::surface()));
  painter.setClipRect(page);
  const double w = page.width();
  const double h = page.height();
  for (int i = 0; i < 28; ++i) {
    const double g = i / 27.0 - 0.5;
    QPainterPath path;
    for (int j = 0; j <= 120; ++j) {
      // x runs from -0.02 to 1.02 of the width, on a 340 wide page from -6.8 to 346.8, so the clip
      // cuts the lines at the edges and no line end shows.
      const QPointF p(1.04 * w * (j / 120.0) - 0.02 * w, lineY(i, j, h));
      j == 0 ? path.moveTo(p) : path.lineTo(p);
    }
    QColor color = DesignSystem::resolve(DesignSystem::inkTertiary());
    // Lines fade away from the middle of the band: the outermost, with g at 0.5 either way, get
    // 0.55 - 0.35 = 0.2, and the two middle ones about 0.54.
    color.setAlphaF(static_cast<float>(0.55 - 0.7 * std::abs(g)));
    painter.setPen(QPen(color, DesignSystem::hairline() * 1.0));
    painter.drawPath(path);
  }
  const double border = targeted_ ? 2.0 : DesignSystem::hairline();
  painter.setPen(QPen(DesignSystem::resolve(DesignSystem::ink()), border));
  // A pen is centred on its path, so insetting by half its width keeps the whole border inside the
  // widget; drawn last, it lies over the lines.
  painter.drawRect(page.adjusted(border / 2, border / 2, -border / 2, -border / 2));
}

}  // namespace calverin::app
