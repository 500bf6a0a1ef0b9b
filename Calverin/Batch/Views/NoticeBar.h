#pragma once
// The one shape of a notice across the top of the Batch window's main column: a tinted text at the
// leading side and the notice's buttons at the trailing side, on a bar with a divider below.
#include <functional>

#include <QList>
#include <QWidget>

#include "Common/Views/Design/DesignSystem.h"

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace calverin::app {

class NoticeBar : public QWidget {
  Q_OBJECT
public:
  // The text is shown as written; the tint colours the bar beside it.
  NoticeBar(const QString& text, const ColorToken& tint, QWidget* parent = nullptr);
  // Adds a button at the trailing edge; it does what `action` says and nothing more.
  QPushButton* addAction(const QString& title, std::function<void()> action);
  QLabel* textLabel() const { return text_; }
  QColor tint() const { return tint_; }
  QList<QPushButton*> actions() const;

private:
  QLabel* text_ = nullptr;
  QHBoxLayout* actions_ = nullptr;
  QColor tint_;
};

}  // namespace calverin::app
