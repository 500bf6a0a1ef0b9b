/*
 * Builds the review column and keeps it in step with the review model. Model signals arrive
 * through a ChangeFeed, which merges them; a visible column then refreshes, while a hidden one
 * only marks itself stale and catches up when it is shown. A refresh rebuilds the progress and
 * selection panels and syncs the tab bar, then rebuilds the tab on show if it is the overview or
 * the file tab. Tab buttons write their choice to the model, whose workbenchTabChanged signal
 * switches the stack, so the model holds the selected tab and the buttons mirror it.
 */
#include "Review/Views/Workbench/Workbench.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Review/Model/ReviewModel.h"
#include "Review/Model/Workbench/ReviewCounts.h"
#include "Review/Views/Workbench/FileTab.h"
#include "Review/Views/Workbench/FindTab.h"
#include "Review/Views/Workbench/FitLayout.h"
#include "Review/Views/Workbench/OverviewTab.h"
#include "Review/Views/Workbench/ReviewProgress.h"
#include "Review/Views/Workbench/RulesTab.h"
#include "Review/Views/Workbench/SelectionPanel.h"
#include "Review/Views/Workbench/ValuesTab.h"
#include "Review/Views/Workbench/WorkbenchPieces.h"

namespace calverin::app {

namespace {

constexpr std::array<WorkbenchTab, 5> allTabs{WorkbenchTab::overview, WorkbenchTab::values, WorkbenchTab::find,
                                              WorkbenchTab::rules, WorkbenchTab::file};

// The plain shadow gives a flat line without a raised or sunken edge, and the fixed height stops
// the column layouts from stretching it.
QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setFixedHeight(1);
  return line;
}

}  // namespace

// ---- Tab buttons

TabButton::TabButton(WorkbenchTab tab, QWidget* parent) : QAbstractButton(parent), tab_(tab) {
  setText(title(tab));
  setAccessibleName(title(tab));
  // The checked state is what paintEvent() reads as "selected"; there is no separate flag.
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  setObjectName(QStringLiteral("tab-") + QString::fromUtf8(rawValue(tab).data()));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TabButton::sizeHint() const {
  // Measured in the demi-bold font even while the tab is drawn in normal weight, so that selecting
  // a tab never asks for more width than the row already gave it.
  QFont bold = DesignSystem::font(DesignSystem::calloutFont());
  bold.setWeight(QFont::DemiBold);
  const QFontMetrics fm(bold);
  // The 8 covers the 4 pixels paintEvent() leaves free on each side of the text, and 2 more are
  // spare. Text 50 wide in a font 17 high gives 60 by 24, because 17 + 6 = 23 is below the
  // minimum; a font 20 high gives 26.
  return {fm.horizontalAdvance(text()) + 8 + 2, std::max(24, fm.height() + 6)};
}

void TabButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool selected = isChecked();
  if (selected) {
    // The shadow is filled first and reaches one pixel lower than the face, so once the face
    // covers it only a thin edge shows along the bottom.
    QPainterPath shadow;
    shadow.addRoundedRect(QRectF(rect()).adjusted(0.5, 1, -0.5, 0), 5, 5);
    p.fillPath(shadow, QColor(0, 0, 0, 31));
    QPainterPath face;
    face.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1), 5, 5);
    p.fillPath(face, DesignSystem::resolve(DesignSystem::surface()));
  }
  QFont font = DesignSystem::font(DesignSystem::calloutFont());
  font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
  p.setFont(font);
  p.setPen(DesignSystem::resolve(selected ? DesignSystem::ink() : DesignSystem::inkSecondary()));
  p.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
  // Drawn last so that the face does not cover it. The ring's centre line is 1 pixel inside the
  // edge, so the 1.5-wide pen covers 0.25 to 1.75 and is not clipped.
  if (hasFocus()) {
    p.setPen(QPen(DesignSystem::resolve(DesignSystem::accent()), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
  }
}

// ---- The bar

WorkbenchTabs::WorkbenchTabs(ReviewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("workbenchTabs"));
  setAccessibleName(tr("Workbench"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  fit_ = new FitLayout(this);
  layout->addWidget(fit_);
  // Each call creates its own buttons, so buttons_ ends up with ten for five tabs: five for the
  // one-row form and five for the two-row form. sync() sets all ten, which keeps the hidden form
  // right for when it is chosen.
  const auto makeRow = [this](std::initializer_list<WorkbenchTab> tabs) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (const auto tab : tabs) {
      // Made without a parent: the button gets one when its row is installed in a widget's layout.
      auto* button = new TabButton(tab);
      // A checkable button flips its state before it emits clicked, so the toggled handler below
      // has already run by now. Clicking the chosen tab would uncheck it; sync() makes sure it
      // stays checked.
      connect(button, &QAbstractButton::clicked, this, [this, tab] {
        model_.setWorkbenchTab(tab);
        sync();
      });
      // Assistive technology toggles the button without a click: turning one on chooses its tab,
      // turning the chosen one off leaves it chosen.
      connect(button, &QAbstractButton::toggled, this, [this, tab](bool on) {
        // sync() toggles buttons and so re-enters this handler. With the model already updated,
        // the newly checked button is chosen and the unchecked ones are not, so neither branch
        // runs and the recursion ends.
        const bool chosen = model_.workbenchTab() == tab;
        if (on && !chosen) {
          model_.setWorkbenchTab(tab);
          sync();
        } else if (!on && chosen) {
          sync();
        }
      });
      buttons_.push_back(button);
      row->addWidget(button);
    }
    return row;
  };
  auto* one = new QWidget;
  auto* oneRow = makeRow(
      {WorkbenchTab::overview, WorkbenchTab::values, WorkbenchTab::find, WorkbenchTab::rules, WorkbenchTab::file});
  one->setLayout(oneRow);
  auto* two = new QWidget;
  auto* rows = new QVBoxLayout(two);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  rows->addLayout(makeRow({WorkbenchTab::overview, WorkbenchTab::values, WorkbenchTab::find}));
  rows->addLayout(makeRow({WorkbenchTab::rules, WorkbenchTab::file}));
  // The order counts: twoRows() takes index 1 to mean the second alternative.
  fit_->addAlternative(one);
  fit_->addAlternative(two);
  sync();
}

bool WorkbenchTabs::twoRows() const { return fit_->chosen() == 1; }

void WorkbenchTabs::sync() {
  const auto selected = model_.workbenchTab();
  // setChecked() emits toggled only when the state really changes, so repeated calls are quiet.
  for (auto* b : buttons_) b->setChecked(b->tab() == selected);
  // The container names the selected tab for screen readers.
  setAccessibleDescription(title(selected));
}

void WorkbenchTabs::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath back;
  back.addRoundedRect(QRectF(rect()), 7, 7);
  QColor fill = DesignSystem::resolve(DesignSystem::mutedFill());
  p.fillPath(back, fill);
}

// ---- The column

Workbench::Workbench(ReviewModel& model, WorkbenchHooks hooks, QWidget* parent)
    : QWidget(parent), model_(model), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("workbench"));
  setAccessibleName(tr("Workbench"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* top = new QWidget(this);
  // Auto-fill paints the palette's Window role, which is why the surface colour is put into that
  // role.
  top->setAutoFillBackground(true);
  QPalette surface = top->palette();
  surface.setColor(QPalette::Window, DesignSystem::resolve(DesignSystem::surface()));
  top->setPalette(surface);
  auto* topColumn = new QVBoxLayout(top);
  topColumn->setContentsMargins(0, 0, 0, 0);
  topColumn->setSpacing(0);
  progress_ = new ReviewProgress(model_, hooks_, top);
  topColumn->addWidget(progress_);
  topColumn->addWidget(divider(top));
  // Read once here and handed on as a plain flag. Without settings it is on, the same default that
  // SharedSettings lists for this key.
  const bool singleKeys =
      hooks_.settings ? hooks_.settings->value(QStringLiteral("singleKeyDecisions"), true).toBool() : true;
  selection_ = new SelectionPanel(model_, singleKeys, top);
  topColumn->addWidget(selection_);
  column->addWidget(top);
  column->addWidget(divider(this));

  auto* bar = new QWidget(this);
  auto* barLayout = new QVBoxLayout(bar);
  barLayout->setContentsMargins(8, 8, 8, 8);
  tabs_ = new WorkbenchTabs(model_, bar);
  barLayout->addWidget(tabs_);
  column->addWidget(bar);
  column->addWidget(divider(this));

  stack_ = new QStackedWidget(this);
  overview_ = new OverviewTab(model_, hooks_.settings, stack_);
  file_ = new FileTab(model_, hooks_, stack_);
  // views_ is indexed by the tab's numeric value, so overview must stay 0 and file must stay 4.
  views_[0] = overview_;
  views_[4] = file_;
  views_[static_cast<std::size_t>(WorkbenchTab::values)] = new ValuesTab(model_, hooks_, stack_);
  for (const auto tab : {WorkbenchTab::values, WorkbenchTab::find, WorkbenchTab::rules}) {
    if (views_[static_cast<std::size_t>(tab)] != nullptr) continue;
    auto* placeholder = new EmptyNote(tr("%1 comes with the next version of the workbench.").arg(title(tab)));
    placeholder->setObjectName(QStringLiteral("placeholder-") + QString::fromUtf8(rawValue(tab).data()));
    views_[static_cast<std::size_t>(tab)] = placeholder;
  }
  // ---- Find and Rules tabs
  for (const auto tab : {WorkbenchTab::find, WorkbenchTab::rules}) delete views_[static_cast<std::size_t>(tab)];
  views_[static_cast<std::size_t>(WorkbenchTab::find)] = new FindTab(model_, stack_);
  views_[static_cast<std::size_t>(WorkbenchTab::rules)] = new RulesTab(model_, hooks_.profileStore, stack_);
  // ---- End of Find and Rules tabs
  for (auto* view : views_) stack_->addWidget(view);
  column->addWidget(stack_, 1);

  feed_ = new ChangeFeed(model_, this);
  counts_ = new ReviewCountsCache(model_, this);
  connect(feed_, &ChangeFeed::changed, this, &Workbench::modelChanged);
  // Connected directly, so the page switches without waiting for the feed. The feed listens to the
  // same signal, so a full refresh follows on a later turn.
  connect(&model_, &ReviewModel::workbenchTabChanged, this, [this] {
    // Switching to Find shows the find field; the first showing of the column does not.
    if (model_.workbenchTab() == WorkbenchTab::find && !model_.isSearchPresented()) model_.setIsSearchPresented(true);
    showTab();
  });
  // Must be set before refresh(), which picks the tab to rebuild from it. Calling showTab() here
  // instead would rebuild that tab twice.
  shownTab_ = model_.workbenchTab();
  stack_->setCurrentIndex(static_cast<int>(shownTab_));
  refresh();
}

Workbench::~Workbench() = default;

// The tab being shown may have missed refreshes while another was in front, so it is rebuilt on
// each switch.
void Workbench::showTab() {
  shownTab_ = model_.workbenchTab();
  stack_->setCurrentIndex(static_cast<int>(shownTab_));
  tabs_->sync();
  rebuildShownTab();
}

void Workbench::refreshNow() {
  // A pending notification would only rebuild the same views a second time.
  feed_->discard();
  refresh();
}

void Workbench::modelChanged() {
  // Hidden while a document is read, the column would otherwise rebuild for every page read.
  if (!isVisible()) {
    // One flag is enough for any number of missed changes, since refresh() reads the model's
    // current state and not a list of changes.
    stale_ = true;
    return;
  }
  refresh();
}

void Workbench::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Brought up to date before it is first drawn.
  if (stale_) refreshNow();
}

// The one place that clears stale_. refreshes_ counts these full passes, not the single-tab
// rebuilds showTab() makes.
void Workbench::refresh() {
  stale_ = false;
  ++refreshes_;
  const auto counts = counts_->counts();
  progress_->rebuild(counts);
  selection_->rebuild();
  tabs_->sync();
  // Only the tab on show is rebuilt; another catches up when it is chosen.
  rebuildShownTab();
}

// With the values, find or rules tab on show neither condition holds, and nothing is rebuilt from
// here.
void Workbench::rebuildShownTab() {
  if (overview_ && shownTab_ == WorkbenchTab::overview) overview_->rebuild();
  if (file_ && shownTab_ == WorkbenchTab::file) file_->rebuild();
}

}  // namespace calverin::app
