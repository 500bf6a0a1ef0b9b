#pragma once
// The review window's single keys: an application-wide event filter that sees each key press
// before shortcuts and widgets do, judges it with the review's key rules and, for a key it
// consumes, claims the shortcut override and acts once. Text fields, sheets, other windows and
// keys with Ctrl pass untouched. It holds the review model weakly.
#include "Review/Model/Commands/ReviewCommandSet.h"
#include "Review/Model/Commands/ReviewKeys.h"

#include <QObject>
#include <QPointer>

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
  // The user's last click or key was on the page (the page canvas or inside it).
  bool lastActionOnPage() const { return lastActionOnPage_; }
  // The key press in the key rules' terms.
  static ReviewKeys::Press press(const QKeyEvent& event);
  ReviewKeys::Gates gates() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  ReviewKeyMonitor(ReviewModel& model, ReviewCommandSet& commands, Environment env);
  // Follows each click and key: on the page, or anywhere else.
  void noteAction(QObject* target, const QKeyEvent* key);

  QPointer<ReviewModel> model_;
  ReviewCommandSet& commands_;
  Environment env_;
  bool lastActionOnPage_ = true;
};

}  // namespace calverin::app
