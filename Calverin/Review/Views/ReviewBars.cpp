/*
 * Builds the bars around the review pages and keeps them in step with the review model, the window
 * state and the window settings. Data flows one way round: a click or typed page calls an
 * operation on one of those objects, their change signals come back to a refresh or rebuild
 * method, and that method reads the current values again. The page bar and tool strip keep their
 * widgets and update them in place, while the banner area deletes its contents and builds them
 * anew on each signal it listens to. Banner buttons act through closures on the model or through
 * the hooks the window passes in, so a banner holds no link to the review itself. Widgets are
 * found again by object name, which makes those names part of how the code works.
 */
#include "Review/Views/ReviewBars.h"

#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Wording/PackageText.h"
#include "Review/Model/ReviewModelVerification.h"
#include "Review/Model/Window/PageNavigation.h"
#include "Review/Views/Symbols.h"

#include <QAccessible>
#include <QActionGroup>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace calverin::app {

namespace nav = PageNavigation;

namespace {

// The translated title doubles as the object name, and PageBar::button() searches by it. Two
// buttons with the same title in one bar could not be told apart: the first one added would be
// found.
QToolButton* barButton(const QString& title, const QString& symbol, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(Symbols::icon(symbol));
  button->setIconSize(QSize(15, 15));
  button->setFixedSize(24, 24);
  button->setAutoRaise(true);
  button->setToolTip(title);
  button->setAccessibleName(title);
  button->setObjectName(title);
  return button;
}

// The fixed 18-pixel height keeps the vertical rule shorter than the 24-pixel buttons beside it.
QWidget* separator(QWidget* parent) {
  auto* line = new Rule(Qt::Vertical, parent);
  line->setFixedHeight(18);
  return line;
}

}  // namespace

// ---- Page bar

PageBar::PageBar(ReviewWindowState& state, WindowSettings& settings, QWidget* parent)
    : QFrame(parent), state_(state), settings_(settings) {
  setObjectName(QStringLiteral("pageBar"));
  auto* row = panelBarRow(this, Qt::TopEdge, 8, 16);
  // The click handlers below keep this raw pointer, while the refresh methods ask state_ for the
  // model each time. Both have to mean the same model for as long as the bar lives.
  ReviewModel* model = state.model();

  // Every button made here also goes into buttons_, the list that button() searches. A button
  // built without this helper, such as the percent menu or the layout buttons, cannot be found
  // that way.
  const auto add = [&](const QString& title, const QString& symbol, std::function<void()> act) {
    QToolButton* b = barButton(title, symbol, this);
    connect(b, &QToolButton::clicked, this, [act = std::move(act)] { act(); });
    buttons_.push_back(b);
    return b;
  };
  // This stretch and its twin after the page controls share the spare width, so the page group
  // sits in the middle of the space left of the zoom controls, not in the middle of the bar.
  row->addStretch(1);
  auto* pages = new QHBoxLayout;
  pages->setSpacing(4);
  first_ = add(tr("First Page"), "chevron.left.to.line", [model] { model->goToPage(0, std::nullopt, true); });
  pages->addWidget(first_);
  // The index is read at the click, not when the bar is built. On index 0 the button is disabled
  // by refreshPageButtons(), which keeps a click from asking for page -1.
  previous_ = add(tr("Previous Page"), "chevron.left",
                  [model] { model->goToPage(model->currentIndex() - 1, std::nullopt, false); });
  pages->addWidget(previous_);
  field_ = new QLineEdit(this);
  field_->setPlaceholderText(tr("Page"));
  field_->setAccessibleName(tr("Page"));
  field_->setAlignment(Qt::AlignCenter);
  field_->setFixedWidth(44);
  // The filter lets the bar see the field lose focus, which is when an entry that was typed but
  // not confirmed is replaced by the current page number.
  field_->installEventFilter(this);
  connect(field_, &QLineEdit::returnPressed, this, &PageBar::goToTypedPage);
  pages->addWidget(field_);
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("pageCount"));
  setInk(count_, DesignSystem::inkSecondary());
  pages->addWidget(count_);
  next_ = add(tr("Next Page"), "chevron.right",
              [model] { model->goToPage(model->currentIndex() + 1, std::nullopt, false); });
  pages->addWidget(next_);
  last_ = add(tr("Last Page"), "chevron.right.to.line", [model] {
    // With no units the size minus one would be -1, so the target is held at 0. With 12 units it
    // is index 11.
    model->goToPage(std::max<std::int64_t>(static_cast<std::int64_t>(model->units().size()) - 1, 0), std::nullopt,
                    true);
  });
  pages->addWidget(last_);
  row->addLayout(pages);
  row->addSpacing(16);
  row->addStretch(1);

  auto* zoom = new QHBoxLayout;
  zoom->setSpacing(8);
  zoom->addWidget(add(tr("Zoom Out"), "minus.magnifyingglass", [this] { state_.zoomOut(); }));
  percent_ = new QToolButton(this);
  percent_->setObjectName(QStringLiteral("percentMenu"));
  percent_->setAutoRaise(true);
  percent_->setPopupMode(QToolButton::InstantPopup);
  percent_->setToolTip(tr("Zoom (Ctrl+− Ctrl++, Ctrl+0 actual size, Ctrl+9 fit)"));
  percent_->setAccessibleName(tr("Zoom"));
  auto* presets = new QMenu(percent_);
  for (const double preset : nav::zoomPresets) {
    // The preset is captured by value because the loop variable is gone by the time the menu entry
    // is chosen.
    presets->addAction(nav::presetTitle(preset), this, [this, preset] { state_.setZoom(Zoom::scale(preset)); });
  }
  percent_->setMenu(presets);
  zoom->addWidget(percent_);
  zoom->addWidget(add(tr("Zoom In"), "plus.magnifyingglass", [this] { state_.zoomIn(); }));
  row->addLayout(zoom);
  row->addWidget(separator(this));
  auto* fit = new QHBoxLayout;
  fit->setSpacing(8);
  fit->addWidget(add(tr("Zoom to Fit"), "viewfinder", [this] { state_.setZoom(Zoom::fitPage()); }));
  fit->addWidget(add(tr("Zoom to Width"), "arrow.left.and.right", [this] { state_.setZoom(Zoom::fitWidth()); }));
  fit->addWidget(add(tr("Actual Size"), "1.magnifyingglass", [this] { state_.setZoom(Zoom::scale(1.0)); }));
  row->addLayout(fit);
  row->addWidget(separator(this));

  auto* layoutRow = new QHBoxLayout;
  layoutRow->setSpacing(0);
  // The group makes the layouts exclusive and is also the list refresh() walks to tick the current
  // one. As the parent of the actions it owns them too.
  layouts_ = new QActionGroup(this);
  layouts_->setExclusive(true);
  for (const ViewMode mode : allViewModes) {
    auto* action = new QAction(Symbols::icon(symbolName(mode)), title(mode), layouts_);
    action->setCheckable(true);
    // refresh() compares this number with the current view mode to decide which action is ticked.
    action->setData(static_cast<int>(mode));
    auto* b = new QToolButton(this);
    b->setDefaultAction(action);
    b->setAutoRaise(true);
    b->setAccessibleName(title(mode));
    b->setObjectName(QStringLiteral("layout.") + QString::fromLatin1(rawValue(mode).data()));
    // Connected to triggered and not to toggled: setChecked() in refresh() emits toggled but not
    // triggered, so showing the current mode does not write it back to the settings.
    connect(action, &QAction::triggered, this, [this, mode] { settings_.setViewMode(mode); });
    layoutRow->addWidget(b);
  }
  row->addLayout(layoutRow);

  // A page turn changes only where the page buttons lead (the rest follows zoom, layout and
  // page count), and comes once for every key of a run of page turns: the buttons follow at once
  // (a disabled button's key does nothing), the typed number once per turn.
  connect(model, &ReviewModel::currentIndexChanged, this, [this] {
    refreshPageButtons();
    fieldSync_.schedule();
  });
  // A change of units can alter the count as well as the current page, so the whole bar is
  // refreshed. The field is synced without force, which leaves a number being typed alone.
  connect(model, &ReviewModel::unitsChanged, this, [this] {
    refresh();
    syncField(false);
  });
  connect(&state, &ReviewWindowState::displayScaleChanged, this, &PageBar::refresh);
  connect(&settings, &WindowSettings::viewModeChanged, this, &PageBar::refresh);
  // This has to follow the building of all controls: refresh() uses the zoom buttons, the labels
  // and the layout group without checking them for null.
  refresh();
  syncField(true);
}

// Expects the title as translated, since that is what barButton() stored. Gives null when no
// button in buttons_ has it, so callers have to know the title exists or check.
QToolButton* PageBar::button(const QString& title) const {
  for (QToolButton* b : buttons_)
    if (b->objectName() == title) return b;
  return nullptr;
}

// Indexes count from 0. With 5 units the last index is 4: on index 4 Next and Last are off, on
// index 0 First and Previous are off. With no units the last index is held at 0, so at index 0 all
// of them are off.
void PageBar::refreshPageButtons() {
  ReviewModel* model = state_.model();
  const auto count = static_cast<std::int64_t>(model->units().size());
  const std::int64_t last = std::max<std::int64_t>(count - 1, 0);
  const std::int64_t current = model->currentIndex();
  first_->setEnabled(current != 0);
  previous_->setEnabled(current != 0);
  next_->setEnabled(current < last);
  last_->setEnabled(current < last);
}

// Brings everything but the typed page number up to date. The field is left to syncField(),
// because a zoom or layout change must not disturb what is being typed.
void PageBar::refresh() {
  ReviewModel* model = state_.model();
  const auto count = static_cast<std::int64_t>(model->units().size());
  refreshPageButtons();
  const double shown = state_.displayScale();
  // The titles here and in the constructor must stay the same text. If only one of them is
  // changed, button() returns null and this line dereferences it.
  button(tr("Zoom Out"))->setEnabled(nav::canZoomOut(shown));
  button(tr("Zoom In"))->setEnabled(nav::canZoomIn(shown));
  percent_->setText(nav::percentTitle(shown));
  count_->setText(QStringLiteral("/ ") + QString::number(count));
  for (QAction* action : layouts_->actions())
    action->setChecked(action->data().toInt() == static_cast<int>(settings_.viewMode()));
}

// Writes the current page into the field, counted from 1, so index 6 shows as 7. Without force a
// focused field is left alone, so that a page change does not overwrite a number half typed; with
// force the text is replaced regardless.
void PageBar::syncField(bool force) {
  if (!force && field_->hasFocus()) return;
  // Setting a line edit's text lays it out again even when the text is the same.
  const QString text = QString::number(state_.model()->currentIndex() + 1);
  if (field_->text() != text) field_->setText(text);
}

void PageBar::goToTypedPage() {
  // The text must be read before the focus is cleared. Losing focus runs eventFilter(), which puts
  // the current page back: with page 3 showing and 7 typed, the field already reads 3 after
  // clearFocus(), and only this copy still holds the 7.
  const QString typed = field_->text();
  field_->clearFocus();
  state_.goToTypedPage(typed);
  // Shows the page the review is on after the attempt, so an entry that led nowhere does not stay
  // in the field.
  syncField(true);
}

// Only watches. The event is passed on to the base class, so the field still handles its own loss
// of focus.
bool PageBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::FocusOut) syncField(true);
  return QFrame::eventFilter(watched, event);
}

// ---- Tool strip

ToolStrip::ToolStrip(ReviewModel& model, QWidget* parent) : QFrame(parent), model_(model) {
  setObjectName(QStringLiteral("toolStrip"));
  auto* row = panelBarRow(this, Qt::TopEdge, 4, 12);
  message_ = new QLabel(this);
  message_->setFont(DesignSystem::font(DesignSystem::calloutFont()));
  message_->setWordWrap(true);
  row->addWidget(message_, 1);
  done_ = new QPushButton(tr("Done"), this);
  done_->setAccessibleName(tr("Done"));
  // Returns to the select tool and then asks for the focus to go to the page, since the click may
  // have left it on this button. The strip itself is updated by the toolChanged signal, not here.
  connect(done_, &QPushButton::clicked, this, [this] {
    model_.setTool(Tool::select);
    model_.requestPageFocus();
  });
  row->addWidget(done_);
  connect(&model, &ReviewModel::toolChanged, this, &ToolStrip::refresh);
  refresh();
}

// The message decides whether the strip exists for the user: a tool with an empty message hides
// the whole strip, Done button included.
void ToolStrip::refresh() {
  const QString text = toolStripMessage(model_.tool());
  message_->setText(text);
  done_->setProperty("small", DesignSystem::textSizeStep() < 1);
  setVisible(!text.isEmpty());
}

// ---- Banners

Banner::Banner(const QString& symbol, const QColor& tint, const QString& title, const QString& message,
               std::vector<Action> actions, QWidget* parent)
    : QFrame(parent) {
  setObjectName(QStringLiteral("banner"));
  setAccessibleName(title);
  auto* row = panelBarRow(this, Qt::BottomEdge, 8, 12);
  auto* icon = new QLabel(this);
  icon->setPixmap(Symbols::icon(symbol, tint).pixmap(20, 20));
  icon->setFixedWidth(24);
  icon->setAccessibleName(QString());
  row->addWidget(icon);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleLabel = new QLabel(title, this);
  titleLabel->setObjectName(QStringLiteral("bannerTitle"));
  // A title can name a folder or a batch's document: shown as written, never as markup.
  titleLabel->setTextFormat(Qt::PlainText);
  titleLabel->setFont(DesignSystem::font(DesignSystem::bodyMediumFont()));
  titleLabel->setWordWrap(true);
  texts->addWidget(titleLabel);
  // The label is made only when there is something to say, so a banner without a message has no
  // empty line under its title. message() relies on this and treats a missing label as empty text.
  if (!message.isEmpty()) {
    // Plain text: a message can carry a file's name or a problem read from outside.
    auto* messageLabel = secondaryLabel(message, this);
    messageLabel->setObjectName(QStringLiteral("bannerMessage"));
    texts->addWidget(messageLabel);
  }
  row->addLayout(texts, 1);
  row->addSpacing(12);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  for (auto& action : actions) {
    auto* b = new QPushButton(action.title, this);
    // action() finds a button by this name, so titles within one banner should differ; of two
    // equal ones only the first would be found.
    b->setObjectName(action.title);
    b->setAccessibleName(action.title);
    b->setDefault(action.prominent);
    // The closure is copied into the connection because the actions vector ends with the
    // constructor. An action without a closure gives a button that does nothing when clicked.
    connect(b, &QPushButton::clicked, this, [run = action.run] {
      if (run) run();
    });
    buttons->addWidget(b);
  }
  row->addLayout(buttons);
}

// The title label is made for every banner, so the lookup needs no null check as long as the
// object name matches the constructor's.
QString Banner::title() const { return findChild<QLabel*>(QStringLiteral("bannerTitle"))->text(); }

QString Banner::message() const {
  auto* label = findChild<QLabel*>(QStringLiteral("bannerMessage"));
  return label ? label->text() : QString();
}

QStringList Banner::actionTitles() const {
  QStringList titles;
  for (auto* b : findChildren<QPushButton*>()) titles << b->text();
  return titles;
}

// Null when no button has this title. The title is the translated one, as passed in the action.
QPushButton* Banner::action(const QString& title) const { return findChild<QPushButton*>(title); }

Banners::Banners(ReviewModel& model, Hooks hooks, QWidget* parent)
    : QWidget(parent), model_(model), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("banners"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Every model value that flags() reads needs its change signal in this list, otherwise the area
  // would keep showing the old state until some other signal arrives.
  for (auto signal :
       {&ReviewModel::withheldChanged, &ReviewModel::exportProblemChanged, &ReviewModel::saveProblemChanged,
        &ReviewModel::resumeOfferChanged, &ReviewModel::exportSuccessChanged, &ReviewModel::droppedSetNoticeChanged,
        &ReviewModel::batchReviewChanged, &ReviewModel::verificationChanged}) {
    connect(&model, signal, this, &Banners::rebuild);
  }
  rebuild();
  shownKey_ = flags(model).key();
}

// Records only whether each notice is present, not what it says. A new text for a notice already
// present therefore gives the same key, and animate() swaps it in without sliding.
BannerFlags Banners::flags(const ReviewModel& model) {
  BannerFlags f;
  f.droppedSetNotice = model.droppedSetNotice().has_value();
  f.exportProblem = model.exportProblem().has_value();
  f.exportSuccess = model.exportSuccess().has_value();
  f.resumeOffer = model.resumeOffer().has_value();
  f.withheld = model.withheld().has_value();
  f.saveProblem = model.saveProblem().has_value();
  f.batchReview = model.batchReview().has_value();
  f.failedVerification = verification::firstFailedVerification(model).has_value();
  return f;
}

// Starts from nothing each time instead of comparing with what is shown, so a changed text appears
// even when the kind of banner stays the same. The order is: remove, build the banner, add the
// outcome strip below it, set visibility, animate, then announce the change.
void Banners::rebuild() {
  const BannerFlags f = flags(model_);
  const BannerKind kind = chooseBanner(f);
  // Both are guarded pointers: deleting a null one does nothing, and after the deletion they read
  // as null. The strip's reading as null matters below, where strip_ tells whether a new one was
  // made.
  delete banner_.data();
  delete strip_.data();
  shown_ = kind;
  ReviewModel* model = &model_;
  const auto color = [](const ColorToken& token) { return DesignSystem::resolve(token); };
  Banner* made = nullptr;
  // The cases dereference the model's optionals without checking them. That holds only while
  // chooseBanner() returns a kind solely when the matching flag is set, so a new kind needs the
  // same guarantee.
  switch (kind) {
    case BannerKind::none:
    case BannerKind::outcomeStrip:
      break;
    case BannerKind::batchReview:
      // Last in the order: a batch page review says so only while nothing more pressing shows.
      made = new Banner("square.stack.3d.up", color(DesignSystem::accent()),
                        BannerText::batchReviewTitle(model_.batchReview()->name),
                        tr("Boxes you add here go into the batch export. To leave a value visible, decide it in the "
                           "batch: a page review only ever adds redactions."),
                        {{tr("Return to Batch"), true,
                          [this] {
                            // Closing hands the page review back to the batch first.
                            model_.closeDocument();
                            if (hooks_.openWindow) hooks_.openWindow(QStringLiteral("batch"));
                          }}},
                        this);
      break;
    case BannerKind::withheld: {
      const Withheld& w = *model_.withheld();
      std::vector<Banner::Action> actions;
      // The pair holds the page index first and the check's record second; only the index is
      // needed for this banner.
      const auto failed = verification::firstFailedVerification(model_);
      const std::optional<std::int64_t> failedPage = failed ? std::optional<std::int64_t>(failed->first) : std::nullopt;
      const auto first = BannerText::withheldAction(verification::refusedPlaces(model_).size(), failedPage);
      // What the check read where the review showed nothing is decided in the review: Keep Anyway
      // is not the only way on.
      const std::size_t toDecide = verification::placesNoFindingCovers(model_).size();
      if (toDecide > 0)
        actions.push_back({BannerText::decideInReviewTitle(), true, [model] { model->decideRefusedPlaces(); }});
      if (first == BannerText::WithheldAction::goToPage) {
        // At most one button is prominent. With 2 places to decide, the decide button above has
        // that role and this one is plain; with 0 that button is absent and this one takes over.
        // The page is copied into the closure because failedPage is local to this case.
        actions.push_back({BannerText::withheldActionTitle(first, failedPage), toDecide == 0,
                           [model, page = *failedPage] { model->goToPage(page, std::nullopt, true); }});
      } else if (first != BannerText::WithheldAction::none) {
        actions.push_back({BannerText::withheldActionTitle(first, failedPage), toDecide == 0,
                           [model] { verification::showNextFoundInOutput(*model); }});
      }
      // Without the hook the button is not offered at all, so the user is not led to a choice the
      // window cannot carry out.
      if (hooks_.keepWithheld) {
        actions.push_back({tr("Keep Anyway…"), false, [this] {
                             QMessageBox box(QMessageBox::Warning, tr("Keep an output that did not pass its check?"),
                                             tr("Keep an output that did not pass its check?"), QMessageBox::NoButton,
                                             window());
                             // The closure runs long after this case has ended, so it asks the
                             // model again instead of using the reference w, and copes with the
                             // withheld output having gone in the meantime.
                             box.setInformativeText(BannerText::keepMessage(
                                 QStringLiteral("needs-attention"), QStringLiteral("Calverin Exports"),
                                 model_.withheld() ? model_.withheld()->leftOut : std::nullopt));
                             QAbstractButton* keep = box.addButton(
                                 tr("Keep in %1").arg(QStringLiteral("needs-attention")), QMessageBox::DestructiveRole);
                             box.addButton(QMessageBox::Cancel);
                             box.setWindowModality(Qt::WindowModal);
                             box.exec();
                             // The output is kept only if that very button was clicked. Cancel,
                             // Escape or closing the box leaves everything as it was.
                             if (box.clickedButton() == keep && hooks_.keepWithheld) hooks_.keepWithheld();
                           }});
      }
      const Localized::Catalog catalog = Localized::Catalog::current();
      made =
          new Banner("xmark.octagon", color(DesignSystem::danger()),
                     tr("Not written: %1").arg(PackageText::checkProblem(QString::fromStdString(w.problem), catalog)),
                     BannerText::withheldMessage(QStringLiteral("Calverin Exports"),
                                                 verification::refusalSentence(model_), w.leftOut, toDecide),
                     std::move(actions), this);
      break;
    }
    case BannerKind::notWritten:
      // Dismiss clears only the model's value. The banner does not remove itself: it goes with the
      // next rebuild, and the same holds for the other banners with this button.
      made = new Banner("exclamationmark.triangle", color(DesignSystem::danger()), tr("Something was not written"),
                        BannerText::notWrittenMessage(*model_.exportProblem()),
                        {{tr("Dismiss"), false, [model] { model->setExportProblem(std::nullopt); }}}, this);
      break;
    case BannerKind::notSaved:
      made = new Banner("exclamationmark.triangle", color(DesignSystem::danger()), tr("Your review could not be saved"),
                        *model_.saveProblem(),
                        {{tr("Dismiss"), false, [model] { model->setSaveProblem(std::nullopt); }}}, this);
      break;
    case BannerKind::earlierReview: {
      const auto& offer = *model_.resumeOffer();
      // The saved time is cut to whole seconds, the unit the date class takes here, and then shown
      // in the user's own short format.
      const QDateTime saved = QDateTime::fromSecsSinceEpoch(
          std::chrono::duration_cast<std::chrono::seconds>(offer.savedAt.time_since_epoch()).count());
      const QString when = QLocale().toString(saved, QLocale::ShortFormat);
      made =
          new Banner("clock.arrow.circlepath", color(DesignSystem::accent()), tr("You reviewed this document before"),
                     BannerText::earlierReviewMessage(offer.decidedCount(), when),
                     {{tr("Start Fresh"), false, [model] { model->declineResumeOffer(); }},
                      {tr("Restore"), true, [model] { model->restoreResumeSnapshot(); }}},
                     this);
      break;
    }
    case BannerKind::exported: {
      const auto& success = *model_.exportSuccess();
      // Takes the last part of the folder that holds the first file: for /tmp/out/a.pdf the inner
      // step gives /tmp/out and the outer one gives out. Files in other folders are not
      // considered, and an empty list gives an empty name.
      const QString folder = success.urls.empty()
                                 ? QString()
                                 : QFileInfo(QFileInfo(success.urls.front().toLocalFile()).absolutePath()).fileName();
      made = new Banner("checkmark.circle", color(DesignSystem::success()),
                        BannerText::exportedTitle(success.urls.size(), folder),
                        BannerText::exportedMessage(success.pages, success.leftOut, success.oneTimeKey),
                        {{tr("Show in Folder"), false,
                          [this] {
                            // The result is checked again at the click, because it may have been
                            // cleared since the banner was built.
                            if (hooks_.showInFolder && model_.exportSuccess())
                              hooks_.showInFolder(model_.exportSuccess()->urls);
                          }},
                         {tr("Dismiss"), false, [model] { model->setExportSuccess(std::nullopt); }}},
                        this);
      break;
    }
    case BannerKind::droppedSet: {
      std::vector<Banner::Action> actions;
      if (hooks_.addToBatch) {
        actions.push_back({tr("Open All in Batch"), false, [this] {
                             // The set is copied before the notice is dismissed, so the files are
                             // still at hand for the batch whatever dismissing does to the model's
                             // list.
                             const auto urls = model_.droppedSet();
                             model_.dismissDroppedSet();
                             if (hooks_.openWindow) hooks_.openWindow(QStringLiteral("batch"));
                             auto add = hooks_.addToBatch;
                             // Queued so that the files are handed over in a later turn of the
                             // event loop, after the batch window has been asked to open. The hook
                             // and the files travel as copies; if this widget is destroyed first,
                             // Qt drops the call.
                             QMetaObject::invokeMethod(
                                 this, [add, urls] { add(urls); }, Qt::QueuedConnection);
                           }});
      }
      actions.push_back({tr("Dismiss"), false, [model] { model->dismissDroppedSet(); }});
      made = new Banner("doc.on.doc", color(DesignSystem::warning()), *model_.droppedSetNotice(), QString(),
                        std::move(actions), this);
      break;
    }
  }
  banner_ = made;
  if (made != nullptr) layout()->addWidget(made);
  // The failed page's outcome shows alone, or under the withheld banner.
  if (kind == BannerKind::outcomeStrip || outcomeStripUnderBanner(f)) {
    // The strip is made only if a failed page is really there, so it can be absent even when the
    // condition above holds. It is added after the banner and so stands below it.
    if (const auto failed = verification::firstFailedVerification(model_)) {
      auto* strip = new OutcomeStrip(failed->second, failed->first, this);
      layout()->addWidget(strip);
      strip_ = strip;
    }
  }
  const bool showing = made != nullptr || strip_ != nullptr;
  // An empty area is hidden, so it takes no room above the pages. This comes before animate(),
  // which does not slide a hidden area.
  setVisible(showing);
  animate(f.key(), showing);
  emit changed();
}

// Slides the area in when the set of notices has changed. The new key is stored before the early
// exits, so a slide skipped because of reduced motion or a hidden area is not made up for later by
// a rebuild with the same flags.
void Banners::animate(const std::array<bool, 8>& key, bool showing) {
  if (key == shownKey_) return;
  shownKey_ = key;
  if (animation_ != nullptr) animation_->stop();
  // A stopped slide does not reach its finished signal, which would otherwise lift the height
  // limit. Without this line an area interrupted at 20 pixels would stay cut off there.
  setMaximumHeight(QWIDGETSIZE_MAX);
  if (!showing || DesignSystem::reduceMotion() || !isVisibleTo(window())) return;
  // The area grows from the top edge to its natural height.
  auto* grow = new QPropertyAnimation(this, "maximumHeight", this);
  grow->setDuration(DesignSystem::easeSlow().milliseconds());
  grow->setEasingCurve(DesignSystem::easeSlow().curve());
  grow->setStartValue(0);
  // The end height is kept at 1 or more, in case the layout reports no height or an invalid one.
  grow->setEndValue(qMax(1, sizeHint().height()));
  // The limit is lifted at the end because the natural height can grow later, for instance when a
  // narrower window wraps the text onto more lines.
  connect(grow, &QPropertyAnimation::finished, this, [this] { setMaximumHeight(QWIDGETSIZE_MAX); });
  animation_ = grow;
  grow->start(QAbstractAnimation::DeleteWhenStopped);
}

bool Banners::isAnimating() const {
  // Both checks are needed: the pointer may still be set for a moment after the animation has
  // stopped, since its deletion is deferred.
  return animation_ != nullptr && animation_->state() == QAbstractAnimation::Running;
}

// ---- Outcome strip

OutcomeStrip::OutcomeStrip(const kit::VerificationRecord& record, std::int64_t page, QWidget* parent) : QFrame(parent) {
  // Everything is read from the record here and nothing of it is kept, so the strip does not
  // follow later changes. Banners::rebuild() makes a new strip instead.
  setObjectName(QStringLiteral("outcomeStrip"));
  setAutoFillBackground(true);
  QPalette surface = palette();
  surface.setColor(QPalette::Window, DesignSystem::resolve(DesignSystem::surface()));
  setPalette(surface);
  const Localized::Catalog catalog = Localized::Catalog::current();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(16, 12, 16, 12);
  // Starts from the success colour and replaces it for a failed check or one that was not run. Any
  // other kind of outcome, including one added later, would get the success colour unless it is
  // handled here.
  const ColorToken* tint = &DesignSystem::success();
  if (record.outcome.kind == kit::VerificationOutcome::Kind::failed) tint = &DesignSystem::danger();
  if (record.outcome.kind == kit::VerificationOutcome::Kind::notRun) tint = &DesignSystem::warning();
  auto* bar = new QFrame(this);
  bar->setFixedWidth(3);
  bar->setAutoFillBackground(true);
  QPalette barColour = bar->palette();
  barColour.setColor(QPalette::Window, DesignSystem::resolve(*tint));
  bar->setPalette(barColour);
  row->addWidget(bar);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(4);
  // The page is an index from 0, so index 0 reads as Page 1.
  auto* pageLabel = new QLabel(tr("Page %1").arg(static_cast<qlonglong>(page + 1)), this);
  pageLabel->setObjectName(QStringLiteral("outcomePage"));
  pageLabel->setFont(DesignSystem::font(DesignSystem::subheadlineSemiboldFont()));
  lines->addWidget(pageLabel);
  auto* headline = new QLabel(PackageText::headline(record, std::nullopt, catalog), this);
  headline->setObjectName(QStringLiteral("outcomeHeadline"));
  headline->setFont(DesignSystem::font(DesignSystem::bodyMediumFont()));
  headline->setWordWrap(true);
  lines->addWidget(headline);
  // Plain text: the scope is read from the check's record.
  auto* notCovered =
      secondaryLabel(PackageText::notCoveredLine(QString::fromStdString(record.scope.doesNotCertify)), this);
  lines->addWidget(notCovered);
  row->addLayout(lines, 1);
  outer->addLayout(row);
  outer->addWidget(new Rule(Qt::Horizontal, this));
  // Joins page and headline into one name, so a screen reader announces the strip as a whole with
  // both facts.
  setAccessibleName(pageLabel->text() + QStringLiteral(": ") + headline->text());
}

// These lookups depend on the object names set in the constructor, which makes both labels for
// every strip.
QString OutcomeStrip::pageLabel() const { return findChild<QLabel*>(QStringLiteral("outcomePage"))->text(); }
QString OutcomeStrip::headline() const { return findChild<QLabel*>(QStringLiteral("outcomeHeadline"))->text(); }

}  // namespace calverin::app
