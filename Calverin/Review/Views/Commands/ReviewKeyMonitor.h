#pragma once
// The review window's single keys: an application-wide event filter that sees each key press
// before shortcuts and widgets do, judges it with the review's key rules and, for a key it
// consumes, claims the shortcut override and acts once. Text fields, sheets, other windows and
// keys with Ctrl pass untouched. It holds the review model weakly.
#include "Review/Model/Commands/ReviewCommandSet.h"
#include "Review/Model/Commands/ReviewKeys.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

class QKeyEvent;
class QWidget;

namespace calverin::app {

class ReviewKeyMonitor : public QObject {
  Q_OBJECT
public:
  struct Environment {
    // The review window; key presses count only while it is the active window.
    std::function<QWidget*()> reviewWindow;
    // Whether a sheet is up on the review window.
    std::function<bool()> sheetShown;
    std::function<void()> showValuePicker;
  };

  // Installs itself on the application; removed when destroyed.
  static std::unique_ptr<ReviewKeyMonitor> install(ReviewModel& model, ReviewCommandSet& commands, Environment env);
  ~ReviewKeyMonitor() override;

  // Judges and performs one key press; true when it is consumed.
  bool handle(const QKeyEvent& event);
  // Whether a letter now would go on with typing that began in a dialog, a text field or another
  // window, or right after a dialog closed, and is taken without effect.
  bool typingMeantElsewhere() const;
  // A pause this long between key presses (or after a dialog closed) ends a run of typing.
  static constexpr std::chrono::milliseconds typingPause{700};
  // The clock key presses are timed by (tests give their own).
  void setClock(std::function<std::chrono::milliseconds()> clock) { clock_ = std::move(clock); }
  // The key press in the key rules' terms.
  static ReviewKeys::Press press(const QKeyEvent& event);
  ReviewKeys::Gates gates() const;
  // Keys that back up are handled one after another in one turn of the event loop. Once such a
  // run has lasted this long, the loop draws and runs its timers after the key just acted on,
  // before the next key is taken; input waits, so keys still act in the order typed.
  void setGiveWayAfter(std::chrono::milliseconds after) { giveWayAfter_ = after; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  ReviewKeyMonitor(ReviewModel& model, ReviewCommandSet& commands, Environment env);
  // Follows each click and key: in the document area, or anywhere else.
  void noteAction(QObject* target, const QKeyEvent* key);
  // Follows each window that closes: a dialog's closing begins typing meant for it.
  void noteWindowHidden(QWidget* window);
  bool inDocumentArea(QWidget* widget) const;
  void noteKeyStarts();
  void giveWayIfLong();

  QPointer<ReviewModel> model_;
  ReviewCommandSet& commands_;
  Environment env_;
  // The run of typing that began outside the document area, and when its last key came.
  bool typingElsewhere_ = false;
  std::chrono::milliseconds lastTyped_{0};
  std::function<std::chrono::milliseconds()> clock_;
  std::chrono::milliseconds giveWayAfter_{40};
  // The run of keys handled since the event loop last turned, and when it began.
  bool inRun_ = false;
  std::chrono::steady_clock::time_point runStart_;
  bool givingWay_ = false;
};

}  // namespace calverin::app
