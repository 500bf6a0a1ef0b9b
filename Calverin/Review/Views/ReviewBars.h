#pragma once
// The strips of the review layout: the banner area above the pages, the tool strip over their
// bottom edge and the page bar under them. Each reads the review model and the window state and
// calls their operations; none keeps review state of its own.
#include "Common/Model/OncePerTurn.h"
#include "Review/Model/Window/ReviewWindowState.h"
#include "Review/Model/Window/WindowContent.h"
#include "Review/Views/WindowSettings.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

#include <calverin/kit/Records/VerificationRecord.h>

class QAbstractAnimation;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QHBoxLayout;
class QActionGroup;

namespace calverin::app {

class PageBar : public QFrame {
  Q_OBJECT
public:
  PageBar(ReviewWindowState& state, WindowSettings& settings, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  QToolButton* button(const QString& title) const;
  QToolButton* percentMenu() const { return percent_; }
  void goToTypedPage();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void refresh();
  void refreshPageButtons();
  void syncField(bool force);
  // The field follows the current page once per turn of the event loop.
  OncePerTurn fieldSync_{this, [this] { syncField(false); }};
  ReviewWindowState& state_;
  WindowSettings& settings_;
  QLineEdit* field_ = nullptr;
  QLabel* count_ = nullptr;
  QToolButton* percent_ = nullptr;
  std::vector<QToolButton*> buttons_;
  QToolButton* first_ = nullptr;
  QToolButton* previous_ = nullptr;
  QToolButton* next_ = nullptr;
  QToolButton* last_ = nullptr;
  QActionGroup* layouts_ = nullptr;
};

class ToolStrip : public QFrame {
  Q_OBJECT
public:
  ToolStrip(ReviewModel& model, QWidget* parent = nullptr);
  QLabel* message() const { return message_; }
  QPushButton* done() const { return done_; }

private:
  void refresh();
  ReviewModel& model_;
  QLabel* message_ = nullptr;
  QPushButton* done_ = nullptr;
};

// One notice: symbol, title, optional message and buttons, on the panel colour.
class Banner : public QFrame {
  Q_OBJECT
public:
  struct Action {
    QString title;
    bool prominent = false;
    std::function<void()> run;
  };
  Banner(const QString& symbol, const QColor& tint, const QString& title, const QString& message,
         std::vector<Action> actions, QWidget* parent = nullptr);
  QString title() const;
  QString message() const;
  QStringList actionTitles() const;
  QPushButton* action(const QString& title) const;
};

// The check outcome of one written page that did not pass; shown in the banner area.
class OutcomeStrip : public QFrame {
  Q_OBJECT
public:
  OutcomeStrip(const kit::VerificationRecord& record, std::int64_t page, QWidget* parent = nullptr);
  QString pageLabel() const;
  QString headline() const;
};

class Banners : public QWidget {
  Q_OBJECT
public:
  struct Hooks {
    std::function<void(const QString&)> openWindow;
    // Hands a dropped set to the batch; none when the window has no batch.
    std::function<void(const std::vector<QUrl>&)> addToBatch;
    // Shows files in the file manager.
    std::function<void(const std::vector<QUrl>&)> showInFolder;
    // Writes a withheld output to the needs-attention folder; none: not offered.
    std::function<void()> keepWithheld;
  };
  Banners(ReviewModel& model, Hooks hooks, QWidget* parent = nullptr);
  BannerKind shown() const { return shown_; }
  Banner* banner() const { return banner_; }
  OutcomeStrip* outcomeStrip() const { return qobject_cast<OutcomeStrip*>(strip_.data()); }
  // Whether a banner is sliding in now; never with reduce motion on.
  bool isAnimating() const;
  static BannerFlags flags(const ReviewModel& model);

signals:
  void changed();

private:
  void rebuild();
  void animate(const std::array<bool, 8>& key, bool showing);
  ReviewModel& model_;
  Hooks hooks_;
  BannerKind shown_ = BannerKind::none;
  std::array<bool, 8> shownKey_{};
  QPointer<QAbstractAnimation> animation_;
  QPointer<Banner> banner_;
  QPointer<QWidget> strip_;
};

}  // namespace calverin::app
