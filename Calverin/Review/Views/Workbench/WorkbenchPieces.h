#pragma once
// Small pieces the inspector column's views share: plain-text labels in the design tokens, the
// folding section whose open state is a per-user setting, the empty note, a painted swatch, and
// one coalesced "something changed" signal over the review model and its pages.
#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "Common/Views/Design/DesignSystem.h"

class QScrollArea;
class QSettings;
class QToolButton;
class QVBoxLayout;

namespace calverin::app {

class ReviewModel;

// A label that shows its text literally (document and user text are never markup).
QLabel* plainLabel(const QString& text, const FontToken& font, const ColorToken& color, bool wraps = false,
                   QWidget* parent = nullptr);
void setLabelColor(QWidget* widget, const ColorToken& color);
// Removes and deletes everything in a layout.
void clearLayout(QLayout* layout);
// The scroll area that fills a tab, scrolling only up and down; it takes the keyboard, so a
// screen reader names it `accessibleName`.
QScrollArea* tabScrollArea(QWidget* tab, const QString& accessibleName);
// The column of a tab's scrolled content, named `name`, 8 points below the tab's top.
QVBoxLayout* tabContentColumn(QWidget* content, const QString& name);

// Clicking the watched widget (a sentence beside a box or arrow) clicks the button.
class ClickForwarder : public QObject {
public:
  ClickForwarder(QAbstractButton* target, QObject* parent);
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QPointer<QAbstractButton> target_;
};

class EmptyNote : public QLabel {
  Q_OBJECT
public:
  explicit EmptyNote(const QString& text, QWidget* parent = nullptr);
};

class FoldedSection : public QWidget {
  Q_OBJECT
public:
  FoldedSection(const QString& title, QSettings* settings, const QString& key, bool openByDefault, QWidget* content,
                QWidget* parent = nullptr);
  bool isOpen() const;
  void setOpen(bool open);
  QToolButton* header() const { return header_; }
  QLabel* title() const { return title_; }
  QWidget* content() const { return content_; }

private:
  QToolButton* header_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* content_ = nullptr;
  QSettings* settings_ = nullptr;
  QString key_;
};

// A small fixed-size drawing, hidden from accessibility.
class Swatch : public QWidget {
  Q_OBJECT
public:
  using Painter = std::function<void(QPainter&, const QRectF&)>;
  Swatch(QSize size, Painter painter, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Painter painter_;
};

// Tells its listeners once per turn of the event loop that the model or one of its pages changed.
// A page turn alone is no such change: nothing the column lists depends on the current page.
class ChangeFeed : public QObject {
  Q_OBJECT
public:
  explicit ChangeFeed(ReviewModel& model, QObject* parent = nullptr);
  // Runs pending notifications now (tests, and before a static render).
  void flush();
  // Drops a pending notification: the listener has just brought itself up to date.
  void discard() { pending_ = false; }

signals:
  void changed();

private:
  void schedule();
  void watchUnits();
  ReviewModel& model_;
  bool pending_ = false;
  std::vector<QMetaObject::Connection> unitConnections_;
};

}  // namespace calverin::app
