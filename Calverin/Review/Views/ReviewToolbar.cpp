/*
 * Builds the toolbar's widgets from an ordered list of identifiers and keeps them in step with the
 * review model and the window settings. Changes run in a circle: a control writes to the model,
 * the settings or the window state, their signals call refresh(), and refresh() sets the controls
 * again without triggering those writes. A new arrangement or palette goes through rebuild(),
 * which makes fresh widgets and ends in refresh(). Item widgets are held through guarded pointers
 * because a rebuild replaces them. The state and the settings are held by reference and must
 * outlive the toolbar.
 */
#include "Review/Views/ReviewToolbar.h"

#include "Review/Views/Finish/EvidenceMenu.h"

#include "Review/Views/Symbols.h"

#include <QActionGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace calverin::app {

namespace {

QToolButton* symbolButton(const ToolbarItem& item, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setIcon(Symbols::icon(item.symbol));
  b->setText(item.label);
  // An item without a tooltip of its own falls back to its label, since an icon-only button would
  // otherwise give no hint of its purpose.
  b->setToolTip(item.tooltip.isEmpty() ? item.label : item.tooltip);
  b->setAccessibleName(item.label);
  b->setAutoRaise(true);
  // This is the default look; makeItem() switches some buttons to text beside the icon afterwards.
  b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  return b;
}

// A row of exclusive icon buttons, like a segmented control.
QWidget* segments(const QString& name,
                  const std::vector<std::tuple<QString, QString, QString, std::function<void()>>>& items,
                  std::vector<QToolButton*>& out, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setAccessibleName(name);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // An action group is exclusive by default, so checking one segment unchecks the one before it.
  auto* group = new QActionGroup(box);
  for (const auto& [title, symbol, tooltip, run] : items) {
    auto* action = new QAction(Symbols::icon(symbol), title, group);
    action->setCheckable(true);
    action->setToolTip(tooltip);
    // Toggled, not triggered: assistive technology checks the button without clicking it.
    QObject::connect(action, &QAction::toggled, box, [run](bool on) {
      // The segment being left also emits toggled, with false. Going from the first segment to the
      // second gives two signals, and only the second segment's function runs.
      if (on) run();
    });
    auto* b = new QToolButton(box);
    // The button takes its icon, text, tooltip and checked state from the action, so later code
    // changes the action and not the button.
    b->setDefaultAction(action);
    b->setAccessibleName(title);
    b->setObjectName(title);
    b->setAutoRaise(true);
    row->addWidget(b);
    // Buttons are handed out in the order of the items.
    out.push_back(b);
  }
  return box;
}

}  // namespace

ReviewToolbar::ReviewToolbar(ReviewWindowState& state, WindowSettings& settings, Hooks hooks, QWidget* parent)
    : QToolBar(parent), state_(state), settings_(settings), hooks_(std::move(hooks)) {
  setObjectName(QString::fromLatin1(ReviewToolbarItems::toolbarIdentifier));
  setWindowTitle(tr("Toolbar"));
  setMovable(false);
  setFloatable(false);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(tr("Customise Toolbar…"), this, &ReviewToolbar::customise);
    menu.exec(mapToGlobal(at));
  });
  // A missing key becomes nullopt, which keeps "nothing stored yet" distinct from a stored list
  // that is empty.
  const QVariant stored = settings_.store()->value(arrangementKey());
  shown_ = ReviewToolbarItems::arrangement(stored.isValid() ? std::optional(stored.toStringList()) : std::nullopt);
  ReviewModel* model = state.model();
  // These signals all lead to the same full refresh, so a new state that affects an item's look
  // needs its change signal added here or to the settings connections below.
  for (auto signal :
       {&ReviewModel::phaseChanged, &ReviewModel::isAnalysingChanged, &ReviewModel::toolChanged,
        &ReviewModel::handlingChanged, &ReviewModel::chosenProfileChanged, &ReviewModel::batchReviewChanged}) {
    connect(model, signal, this, &ReviewToolbar::refresh);
  }
  connect(&settings, &WindowSettings::drawingChanged, this, &ReviewToolbar::refresh);
  connect(&settings, &WindowSettings::panesChanged, this, &ReviewToolbar::refresh);
  // Typing sets the model's term, which comes straight back through this signal. The comparison
  // stops that echo: calling setText() then would move the cursor to the end while the user edits
  // in the middle of a word.
  connect(model, &ReviewModel::searchTermChanged, this, [this, model] {
    if (search_ && search_->text() != model->searchTerm()) search_->setText(model->searchTerm());
  });
  // Only presenting the search acts here; when it is dismissed, the toolbar leaves the focus
  // alone.
  connect(model, &ReviewModel::isSearchPresentedChanged, this, [this, model] {
    if (model->isSearchPresented()) focusSearchField();
  });
  // Comes last because it reads shown_, and its closing refresh() gives the new widgets their
  // first state.
  rebuild();
}

QLineEdit* ReviewToolbar::searchField() const { return search_.data(); }

void ReviewToolbar::focusSearchField() {
  // The field is disabled outside reviewing and exporting, and a request to focus it is then
  // dropped rather than remembered.
  if (!search_ || !search_->isEnabled()) return;
  search_->setFocus(Qt::ShortcutFocusReason);
  search_->selectAll();
}

bool ReviewToolbar::eventFilter(QObject* watched, QEvent* event) {
  // Qt first sends ShortcutOverride to ask whether the focused widget wants the key. Accepting it
  // makes Qt deliver an ordinary KeyPress instead of firing a shortcut, so both events have to be
  // caught.
  if (watched == search_ && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      // Escape leaves the search for the page rather than firing the window's own Escape.
      event->accept();
      // Acts on the KeyPress alone, so one press of Escape dismisses the search once and not
      // twice.
      if (event->type() == QEvent::KeyPress) state_.model()->setIsSearchPresented(false);
      return true;
    }
  }
  return QToolBar::eventFilter(watched, event);
}

QString ReviewToolbar::arrangementKey() {
  return QStringLiteral("toolbar/") + QString::fromLatin1(ReviewToolbarItems::toolbarIdentifier);
}

void ReviewToolbar::setArrangement(const QStringList& identifiers) {
  // What is kept and stored is the list arrangement() returns, not the caller's own, so the
  // setting and the toolbar agree.
  shown_ = ReviewToolbarItems::arrangement(identifiers);
  settings_.store()->setValue(arrangementKey(), shown_);
  rebuild();
}

QWidget* ReviewToolbar::itemWidget(const QString& identifier) const {
  const auto it = widgets_.find(identifier);
  // Null when the identifier is not in the present arrangement, or when its widget has since been
  // destroyed. Callers have to check, as refresh() does.
  return it == widgets_.end() ? nullptr : it->second.data();
}

QAction* ReviewToolbar::itemAction(const QString& identifier) const {
  const auto it = actions_.find(identifier);
  return it == actions_.end() ? nullptr : it->second;
}

void ReviewToolbar::changeEvent(QEvent* event) {
  QToolBar::changeEvent(event);
  // Queued so that the widgets are not replaced while Qt is still delivering the palette change to
  // them.
  if (event->type() == QEvent::ApplicationPaletteChange)
    QMetaObject::invokeMethod(this, &ReviewToolbar::rebuild, Qt::QueuedConnection);
}

void ReviewToolbar::rebuild() {
  // The maps are emptied together with the toolbar: actions_ holds plain pointers, and an entry
  // left over would describe an item that is no longer shown.
  clear();
  actions_.clear();
  widgets_.clear();
  bool spaced = false;
  for (const QString& id : shown_) {
    // The pointer is used without a null check, so shown_ may hold only identifiers that item()
    // knows. Both places that set shown_ take it from arrangement().
    const ToolbarItem* item = ReviewToolbarItems::item(id);
    // Primary actions stand at the trailing edge.
    if (item->placement == ToolbarItem::Placement::primaryAction && !spaced) {
      auto* spacer = new QWidget(this);
      spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      addWidget(spacer);
      // One spacer is enough. With two ordinary items followed by two primary ones, it goes in
      // before the third item and pushes everything after it to the far edge.
      spaced = true;
    }
    QWidget* widget = makeItem(id);
    // The identifier replaces any object name set while the item was made, so the outer widget can
    // be looked up by it.
    widget->setObjectName(id);
    widgets_[id] = widget;
    actions_[id] = addWidget(widget);
  }
  // The search field is not one of the arranged items: it always closes the toolbar.
  ReviewModel* model = state_.model();
  // Without a primary item the loop added no spacer, and the search field would sit right behind
  // the last item instead of at the trailing edge.
  if (!spaced) {
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);
  }
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("findInDocument"));
  search_->setPlaceholderText(tr("Find in Document"));
  search_->setAccessibleName(tr("Find in Document"));
  search_->setClearButtonEnabled(true);
  search_->setMaximumWidth(240);
  // Set before the signals are connected, so restoring the term after a rebuild does not count as
  // a change.
  search_->setText(model->searchTerm());
  search_->installEventFilter(this);
  // textEdited fires for the user's typing but not for setText(), so text that came from the model
  // is not written back to it.
  connect(search_, &QLineEdit::textEdited, this, [model](const QString& text) { model->setSearchTerm(text); });
  // This signal also fires for setText(). When the model itself clears its term, the term is
  // already empty by the time this runs, and the last condition stops a second write.
  connect(search_, &QLineEdit::textChanged, this, [this, model](const QString& text) {
    // The clear button changes the text without an edit.
    if (search_ && text.isEmpty() && !model->searchTerm().isEmpty()) model->setSearchTerm(text);
  });
  addWidget(search_);
  // The new widgets are still enabled and unchecked as made; this brings them in line with the
  // current phase, tool and settings.
  refresh();
}

// The View item: outlines, which suggestions show, and low-confidence ones.
QToolButton* ReviewToolbar::makeViewItem(const ToolbarItem& item) {
  auto* b = symbolButton(item, this);
  b->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(b);
  auto* outline = menu->addAction(tr("Show Redactions as Outlines"));
  outline->setCheckable(true);
  outline->setObjectName(QStringLiteral("outlines"));
  connect(outline, &QAction::triggered, this, [this](bool on) { settings_.setOutlined(on); });
  auto* show = menu->addMenu(tr("Show"));
  auto* group = new QActionGroup(show);
  for (const SuggestionDisplay display : allSuggestionDisplays) {
    auto* a = show->addAction(title(display));
    a->setCheckable(true);
    // The value is kept on the action so that the handler below can tell which entry matches the
    // settings.
    a->setData(static_cast<int>(display));
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, display] { settings_.setSuggestions(display); });
  }
  auto* low = menu->addAction(tr("Show Low-Confidence Suggestions"));
  low->setCheckable(true);
  low->setObjectName(QStringLiteral("lowConfidence"));
  connect(low, &QAction::triggered, this, [this](bool on) { settings_.setShowLowConfidence(on); });
  // The checks are set each time the menu opens, so refresh() need not know about them.
  // setChecked() does not emit triggered, so this writes nothing back to the settings.
  connect(menu, &QMenu::aboutToShow, this, [this, outline, low, group] {
    outline->setChecked(settings_.outlined());
    low->setChecked(settings_.showLowConfidence());
    for (QAction* a : group->actions()) a->setChecked(a->data().toInt() == static_cast<int>(settings_.suggestions()));
  });
  b->setMenu(menu);
  return b;
}

// The Export item: the button, the export's progress with Stop, or the way back to the batch.
QWidget* ReviewToolbar::makeExportItem(const ToolbarItem& item, ReviewModel* model) {
  // The pages are added in a fixed order: 0 is the export button, 1 the progress, 2 the way back
  // to the batch. refresh() picks them by these numbers, so a change of order has to be made in
  // both places.
  auto* stack = new QStackedWidget(this);
  // The toolbar item reads as one named control, whichever face it shows.
  stack->setAccessibleName(item.label);
  auto* exportButton = new QPushButton(tr("Export…"), stack);
  exportButton->setObjectName(QStringLiteral("exportButton"));
  exportButton->setDefault(true);
  exportButton->setToolTip(tr("Choose where it goes and what goes with it, then export (Shift+Ctrl+E)"));
  connect(exportButton, &QPushButton::clicked, this, [this] { state_.setSheet(Sheet::finish); });
  stack->addWidget(exportButton);
  // Runs again at each rebuild, because the button marked before is no longer the one on the
  // toolbar.
  if (hooks_.markSpot) hooks_.markSpot(exportButton, TourSpot::export_);
  auto* progress = new QWidget(stack);
  auto* row = new QHBoxLayout(progress);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(8);
  exportProgress_ = new QProgressBar(progress);
  exportProgress_->setTextVisible(false);
  exportProgress_->setFixedWidth(60);
  row->addWidget(exportProgress_);
  exportText_ = new QLabel(progress);
  row->addWidget(exportText_);
  auto* stop = new QPushButton(tr("Stop"), progress);
  stop->setToolTip(tr("Stop the export. Nothing is written."));
  connect(stop, &QPushButton::clicked, this, [this] {
    if (hooks_.cancelExport) hooks_.cancelExport();
  });
  row->addWidget(stop);
  stack->addWidget(progress);
  auto* back = new QPushButton(tr("Return to Batch"), stack);
  back->setToolTip(
      tr("Hands the boxes you added and the pages you viewed back to the batch, which exports this "
         "document with the others."));
  connect(back, &QPushButton::clicked, this, [this, model] {
    model->closeDocument();
    if (hooks_.openWindow) hooks_.openWindow(QStringLiteral("batch"));
  });
  stack->addWidget(back);
  // Sized to its content, not stretched across the toolbar. A stack is as wide as its widest
  // page, so the faces not shown are ignored: the Export… button keeps its own width once an
  // export's progress and its text are gone.
  stack->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  // With page 1 shown, pages 0 and 2 are set to Ignored and add nothing to the stack's size hint,
  // so the width is that of the progress row. updateGeometry() makes the toolbar's layout ask for
  // the new size.
  const auto fitShown = [stack](int shown) {
    for (int i = 0; i < stack->count(); ++i)
      stack->widget(i)->setSizePolicy(i == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                      i == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    stack->updateGeometry();
  };
  connect(stack, &QStackedWidget::currentChanged, stack, fitShown);
  // Adding the first page already made it current, before the connection existed, so the first fit
  // has to be asked for.
  fitShown(stack->currentIndex());
  exportStack_ = stack;
  return stack;
}

QWidget* ReviewToolbar::makeItem(const QString& id) {
  const ToolbarItem& item = *ReviewToolbarItems::item(id);
  ReviewModel* model = state_.model();
  // segments() hands its buttons out here, but they are not kept: refresh() finds them again as
  // children of the item's widget.
  std::vector<QToolButton*> ignored;
  if (id == QLatin1String("sidebar")) {
    auto* b = symbolButton(item, this);
    // The setting is read at the click, so the button still toggles correctly after the sidebar
    // was shown or hidden by other means.
    connect(b, &QToolButton::clicked, this, [this] { settings_.setShowSidebar(!settings_.showSidebar()); });
    return b;
  }
  if (id == QLatin1String("view")) return makeViewItem(item);
  if (id == QLatin1String("redactionLook")) {
    // refresh() relies on this order: the first button stands for filled, the second for outlined.
    return segments(item.label,
                    {{tr("Filled, as Exported"), "rectangle.fill",
                      tr("Show redactions filled, as they will be exported"), [this] { settings_.setOutlined(false); }},
                     {tr("Outlined"), "rectangle",
                      tr("Show redactions as a black frame, to read what is under them. The export is always filled."),
                      [this] { settings_.setOutlined(true); }}},
                    ignored, this);
  }
  if (id == QLatin1String("tools")) {
    // The position of each segment must equal the numeric value of its Tool, because refresh()
    // checks the button whose index matches the model's tool.
    return segments(
        item.label,
        {{tr("Select"), "cursorarrow", tr("Select and adjust boxes (V)"), [model] { model->setTool(Tool::select); }},
         {tr("Select Text"), "character.cursor.ibeam",
          tr("Select words, then act on them: click one, or drag across several (T)"),
          [model] { model->setTool(Tool::markText); }},
         {tr("Mark Area"), "rectangle.dashed", tr("Redact an area: drag a box (M)"),
          [model] { model->setTool(Tool::markArea); }}},
        ignored, this);
  }
  if (id == QLatin1String("handling")) {
    auto* combo = new QComboBox(this);
    combo->setAccessibleName(tr("Handling"));
    combo->setToolTip(item.tooltip);
    for (const kit::HandlingMode mode : kit::allHandlingModes) {
      // Each entry carries its mode as data, so the mode is looked up by value and the list's
      // order does not matter.
      combo->addItem(title(mode), static_cast<int>(mode));
      combo->setItemData(combo->count() - 1, summary(mode), Qt::ToolTipRole);
    }
    // activated reports the user's choice and not setCurrentIndex(), so refresh() can move the
    // selection without setting the mode again.
    connect(combo, &QComboBox::activated, this, [this, model](int index) {
      model->setHandlingMode(static_cast<kit::HandlingMode>(handling_->itemData(index).toInt()));
    });
    handling_ = combo;
    if (hooks_.markSpot) hooks_.markSpot(combo, TourSpot::handling);
    return combo;
  }
  if (id == QLatin1String("markPages")) {
    auto* b = symbolButton(item, this);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(b, &QToolButton::clicked, this, [this] { state_.setSheet(Sheet::markPages); });
    return b;
  }
  if (id == QLatin1String("profile")) {
    auto* b = symbolButton(item, this);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(b);
    // Filled at each opening, so the name listed is the one chosen at that moment.
    connect(menu, &QMenu::aboutToShow, this, [menu, model] {
      menu->clear();
      // The saved profiles come with the profile store; until then the chosen one is listed.
      auto* current = menu->addAction(QString::fromStdString(model->chosenProfile().name));
      current->setCheckable(true);
      current->setChecked(true);
    });
    b->setMenu(menu);
    return b;
  }
  if (id == QLatin1String("evidence")) {
    // ---- Evidence menu: rewrites any evidence document of the last export.
    auto* b = symbolButton(item, this);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new EvidenceMenu(model->evidence(), b);
    // The menu is the context object, so the connection ends when the menu is destroyed. The
    // tooltip is read after the menu's refresh so that the button shows the menu's new text.
    connect(model, &ReviewModel::lastReportChanged, menu, [menu, b] {
      menu->refresh();
      b->setToolTip(menu->toolTip());
    });
    b->setToolTip(menu->toolTip());
    b->setMenu(menu);
    return b;
  }
  if (id == QLatin1String("reasonCode")) {
    auto* b = symbolButton(item, this);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(b);
    menu->addAction(tr("No reason-code set is chosen."))->setEnabled(false);
    b->setMenu(menu);
    return b;
  }
  if (id == QLatin1String("export")) return makeExportItem(item, model);
  if (id == QLatin1String("workbench")) {
    auto* b = symbolButton(item, this);
    connect(b, &QToolButton::clicked, this, [this] { settings_.setShowWorkbench(!settings_.showWorkbench()); });
    return b;
  }
  // settings
  auto* b = symbolButton(item, this);
  // Any identifier not taken by a branch above ends up here, so a new item needs its own branch or
  // its button would open the settings.
  connect(b, &QToolButton::clicked, this, [this] {
    if (hooks_.openSettings) hooks_.openSettings();
  });
  return b;
}

void ReviewToolbar::refresh() {
  ReviewModel* model = state_.model();
  const ReviewToolbarItems::State s{model->phase(), model->isAnalysing(), settings_.showWorkbench()};
  // The search field is not in widgets_, so its rule stands here: usable while reviewing and also
  // during an export.
  if (search_) search_->setEnabled(model->isReviewing() || model->phase().is(Phase::Kind::exporting));
  for (const auto& [id, widget] : widgets_) {
    if (widget) widget->setEnabled(ReviewToolbarItems::isEnabled(id, s));
  }
  if (auto* w = itemWidget(QStringLiteral("workbench")))
    w->setToolTip(ReviewToolbarItems::workbenchTooltip(s.showWorkbench));
  if (auto* w = itemWidget(QStringLiteral("profile"))) {
    // The cast depends on makeItem() returning a plain tool button for this item.
    static_cast<QToolButton*>(w)->setText(tr("Profile: %1").arg(QString::fromStdString(model->chosenProfile().name)));
  }
  if (auto* w = itemWidget(QStringLiteral("redactionLook"))) {
    const auto buttons = w->findChildren<QToolButton*>();
    if (buttons.size() == 2) {
      // Following the settings runs nothing.
      const QSignalBlocker first(buttons[0]->defaultAction());
      // Blocked signals also keep the action group from hearing of the change, so both states are
      // set by hand instead of leaving the second to the group.
      const QSignalBlocker second(buttons[1]->defaultAction());
      buttons[0]->defaultAction()->setChecked(!settings_.outlined());
      buttons[1]->defaultAction()->setChecked(settings_.outlined());
    }
  }
  if (auto* w = itemWidget(QStringLiteral("tools"))) {
    const auto buttons = w->findChildren<QToolButton*>();
    for (int i = 0; i < buttons.size(); ++i) {
      const QSignalBlocker quiet(buttons[i]->defaultAction());
      // A tool with the value 1 checks the second button and unchecks the others, again without
      // running their functions.
      buttons[i]->defaultAction()->setChecked(i == static_cast<int>(model->tool()));
    }
  }
  if (handling_) {
    // findData() gives -1 for a mode that is not listed, which leaves the box with no selection.
    handling_->setCurrentIndex(handling_->findData(static_cast<int>(model->handling().mode)));
    handling_->setAccessibleDescription(title(model->handling().mode));
  }
  if (exportStack_) {
    const ExportControl control = exportControl(model->phase(), model->batchReview().has_value());
    exportStack_->setCurrentIndex(static_cast<int>(control.kind == ExportControl::Kind::exportButton ? 0
                                                   : control.kind == ExportControl::Kind::progress   ? 1
                                                                                                     : 2));
    // Only the export button can be unavailable. Stop and Return to Batch stay usable whenever
    // their page is the one shown.
    exportStack_->currentWidget()->setEnabled(control.kind != ExportControl::Kind::exportButton || control.enabled);
    // The loop above may have disabled the whole stack by the item's own rule, and a disabled
    // parent disables its children. This has to come after that loop, or Stop could not be pressed
    // during an export.
    exportStack_->setEnabled(true);
    if (control.kind == ExportControl::Kind::progress) {
      // The range is set before the value because a progress bar ignores a value outside its
      // range.
      exportProgress_->setRange(0, static_cast<int>(control.indicatorTotal));
      // Capped at the total for the same reason: page 12 of 10 shows as a full bar instead of
      // leaving the old value standing.
      exportProgress_->setValue(static_cast<int>(std::min(control.page, control.indicatorTotal)));
      exportProgress_->setAccessibleName(tr("Writing page %1 of %2")
                                             .arg(static_cast<qlonglong>(control.page))
                                             .arg(static_cast<qlonglong>(control.indicatorTotal)));
      exportText_->setText(control.text);
    }
  }
}

void ReviewToolbar::customise() {
  QDialog dialog(this);
  dialog.setWindowTitle(tr("Customise Toolbar"));
  dialog.setWindowModality(Qt::WindowModal);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(tr("Tick the items to show; drag them to change their order."), &dialog));
  auto* list = new QListWidget(&dialog);
  list->setAccessibleName(tr("Toolbar items"));
  list->setDragDropMode(QAbstractItemView::InternalMove);
  // The shown items come first in their present order and the hidden ones follow, so a newly
  // ticked item lands at the end unless it is dragged.
  QStringList order = shown_;
  for (const auto& item : ReviewToolbarItems::all())
    if (!order.contains(item.identifier)) order << item.identifier;
  for (const QString& id : order) {
    auto* row = new QListWidgetItem(ReviewToolbarItems::item(id)->label, list);
    // The identifier travels with its row when that is dragged, so the final order can be read
    // without going by the labels.
    row->setData(Qt::UserRole, id);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
    row->setCheckState(shown_.contains(id) ? Qt::Checked : Qt::Unchecked);
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, &dialog, [list] {
    const QStringList defaults = ReviewToolbarItems::defaultIdentifiers();
    for (int i = 0; i < list->count(); ++i)
      list->item(i)->setCheckState(defaults.contains(list->item(i)->data(Qt::UserRole).toString()) ? Qt::Checked
                                                                                                   : Qt::Unchecked);
  });
  layout->addWidget(buttons);
  // Any way out other than OK leaves both the toolbar and the stored arrangement untouched,
  // because the edits so far live in the list alone.
  if (dialog.exec() != QDialog::Accepted) return;
  QStringList chosen;
  // The rows are read from top to bottom after the dragging, so their position becomes the toolbar
  // order. Unticked rows are left out, wherever they stand.
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) chosen << list->item(i)->data(Qt::UserRole).toString();
  setArrangement(chosen);
}

}  // namespace calverin::app
