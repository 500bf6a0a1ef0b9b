#include "Review/Views/Commands/ReviewKeyMonitor.h"

#include "Review/Views/Viewer/PageCanvasView.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QThread>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextEdit>

#include <cassert>

namespace calverin::app {

namespace {

bool isTextField(QWidget* w) {
  if (w == nullptr) return false;
  if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w)) return true;
  if (auto* edit = qobject_cast<QTextEdit*>(w))
    return !edit->isReadOnly() || edit->textInteractionFlags() != Qt::NoTextInteraction;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return !plain->isReadOnly();
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->isEditable();
  // Input methods and views that take typed text say so themselves.
  return w->testAttribute(Qt::WA_InputMethodEnabled) && !qobject_cast<PageCanvasView*>(w);
}

bool isModifier(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::unique_ptr<ReviewKeyMonitor> ReviewKeyMonitor::install(ReviewModel& model, ReviewCommandSet& commands,
                                                            Environment env) {
  if (QCoreApplication::instance() == nullptr) return nullptr;
  std::unique_ptr<ReviewKeyMonitor> monitor(new ReviewKeyMonitor(model, commands, std::move(env)));
  QCoreApplication::instance()->installEventFilter(monitor.get());
  return monitor;
}

ReviewKeyMonitor::ReviewKeyMonitor(ReviewModel& model, ReviewCommandSet& commands, Environment env)
    : model_(&model), commands_(commands), env_(std::move(env)), clock_([] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
      }) {}

bool ReviewKeyMonitor::inDocumentArea(QWidget* widget) const {
  // The review window's own content: the page, its sidebar, the workbench's lists and buttons.
  // Text fields and pickers take letters themselves; dialogs, menus and other windows are elsewhere.
  if (widget == nullptr || isTextField(widget) || qobject_cast<QComboBox*>(widget) != nullptr) return false;
  QWidget* review = env_.reviewWindow ? env_.reviewWindow() : nullptr;
  if (review == nullptr || widget->window() != review->window()) return false;
  if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) return false;
  return !(env_.sheetShown && env_.sheetShown());
}

bool ReviewKeyMonitor::typingMeantElsewhere() const { return typingElsewhere_ && clock_() - lastTyped_ < typingPause; }

ReviewKeyMonitor::~ReviewKeyMonitor() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
}

ReviewKeys::Press ReviewKeyMonitor::press(const QKeyEvent& event) {
  using ReviewKeys::Key;
  ReviewKeys::Press p;
  const Qt::KeyboardModifiers mods = event.modifiers();
  p.shift = mods & Qt::ShiftModifier;
  p.option = mods & Qt::AltModifier;
  p.command = mods & Qt::ControlModifier;
  p.control = mods & Qt::MetaModifier;
  switch (event.key()) {
    case Qt::Key_R:
      p.key = Key::r;
      break;
    case Qt::Key_P:
      p.key = Key::p;
      break;
    case Qt::Key_L:
      p.key = Key::l;
      break;
    case Qt::Key_Space:
      p.key = Key::space;
      break;
    case Qt::Key_E:
      p.key = Key::e;
      break;
    case Qt::Key_J:
      p.key = Key::j;
      break;
    case Qt::Key_K:
      p.key = Key::k;
      break;
    case Qt::Key_V:
      p.key = Key::v;
      break;
    case Qt::Key_T:
      p.key = Key::t;
      break;
    case Qt::Key_M:
      p.key = Key::m;
      break;
    case Qt::Key_B:
      p.key = Key::b;
      break;
    case Qt::Key_Up:
      p.key = Key::up;
      break;
    case Qt::Key_Down:
      p.key = Key::down;
      break;
    case Qt::Key_Left:
      p.key = Key::left;
      break;
    case Qt::Key_Right:
      p.key = Key::right;
      break;
    default:
      p.key = Key::other;
      break;
  }
  return p;
}

ReviewKeys::Gates ReviewKeyMonitor::gates() const {
  ReviewKeys::Gates g;
  QWidget* active = QApplication::activeWindow();
  g.hasKeyWindow = active != nullptr;
  QWidget* review = env_.reviewWindow ? env_.reviewWindow() : nullptr;
  g.keyWindowIsReview = review != nullptr && active == review->window();
  // An open menu takes its own letters (its items' Alt letters), as a sheet does.
  g.sheetShown = (env_.sheetShown && env_.sheetShown()) || QApplication::activeModalWidget() != nullptr ||
                 QApplication::activePopupWidget() != nullptr;
  QWidget* focus = QApplication::focusWidget();
  g.textFieldFocused = isTextField(focus);
  g.canvasFocused = qobject_cast<PageCanvasView*>(focus) != nullptr;
  g.documentAreaFocused = g.keyWindowIsReview && inDocumentArea(focus);
  g.typingMeantElsewhere = typingMeantElsewhere();
  return g;
}

bool ReviewKeyMonitor::handle(const QKeyEvent& event) {
  assert(QThread::currentThread() == QCoreApplication::instance()->thread());
  ReviewModel* model = model_.data();  // read once per key press
  if (model == nullptr) return false;
  const ReviewKeys::Press p = press(event);
  const ReviewKeys::Outcome outcome =
      ReviewKeys::decide(p, gates(), ReviewKeys::snapshot(*model, commands_.singleKeys(), p));
  if (!outcome.consumed) return false;
  ReviewKeys::perform(outcome, *model, commands_, env_.showValuePicker);
  return true;
}

void ReviewKeyMonitor::noteAction(QObject* target, const QKeyEvent* key) {
  auto* widget = qobject_cast<QWidget*>(target);
  if (key == nullptr) {
    // A click in the document area starts afresh; one elsewhere leaves the typing as it was.
    if (inDocumentArea(widget) || qobject_cast<PageCanvasView*>(widget) != nullptr) typingElsewhere_ = false;
    return;
  }
  if (isModifier(key->key())) return;
  const std::chrono::milliseconds now = clock_();
  if (!inDocumentArea(QApplication::focusWidget())) {
    // Typing into a dialog, a text field, a menu or another window.
    typingElsewhere_ = true;
  } else if (now - lastTyped_ >= typingPause) {
    // After a pause, a key in the document area is meant for it.
    typingElsewhere_ = false;
  }
  lastTyped_ = now;
}

void ReviewKeyMonitor::noteWindowHidden(QWidget* window) {
  // A dialog that closes had the keys: what the user types on at once was meant for it (a name
  // finished after Return, a letter after the click on its button), whatever has the focus then.
  QWidget* review = env_.reviewWindow ? env_.reviewWindow() : nullptr;
  if (review != nullptr && window == review->window()) return;
  const Qt::WindowType kind = window->windowType();
  if (kind != Qt::Dialog && kind != Qt::Sheet && !window->isModal()) return;
  typingElsewhere_ = true;
  lastTyped_ = clock_();
}

bool ReviewKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
    noteWindowHidden(static_cast<QWidget*>(watched));
    return false;
  }
  // The first widget a click lands on says where the user's last action was.
  if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && watched->isWidgetType()) {
    noteAction(watched, nullptr);
    return false;
  }
  if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !watched->isWidgetType()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  ReviewModel* model = model_.data();
  if (model == nullptr) return false;
  if (type == QEvent::ShortcutOverride) {
    // Claim keys we consume, so no shortcut (the menu's or a widget's) fires for them as well.
    const ReviewKeys::Press p = press(*key);
    const auto outcome = ReviewKeys::decide(p, gates(), ReviewKeys::snapshot(*model, commands_.singleKeys(), p));
    if (outcome.consumed) {
      event->accept();
      return true;
    }
    return false;
  }
  // A key press reaches each widget up the parent chain until one takes it; act on the first.
  if (watched != QApplication::focusWidget() && QApplication::focusWidget() != nullptr) return false;
  noteKeyStarts();
  const bool consumed = handle(*key);
  noteAction(watched, key);
  if (consumed) giveWayIfLong();
  return consumed;
}

void ReviewKeyMonitor::noteKeyStarts() {
  if (inRun_) return;
  inRun_ = true;
  runStart_ = std::chrono::steady_clock::now();
  // Runs when the event loop next turns, after every key already waiting has been handled.
  QMetaObject::invokeMethod(
      this, [this] { inRun_ = false; }, Qt::QueuedConnection);
}

void ReviewKeyMonitor::giveWayIfLong() {
  if (givingWay_ || std::chrono::steady_clock::now() - runStart_ < giveWayAfter_) return;
  // The key has acted in full; what the loop runs now draws and counts that state. Keys and
  // clicks still waiting stay queued, in order, for after.
  const QScopedValueRollback giving(givingWay_, true);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  runStart_ = std::chrono::steady_clock::now();
}

}  // namespace calverin::app
