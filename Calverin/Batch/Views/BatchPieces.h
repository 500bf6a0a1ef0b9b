#pragma once
// Small pieces the Batch window's views share: labels that show what is in a document as written,
// a wrapping label that asks for the height its text needs, buttons, and the control size that
// follows the text-size step.
#include <functional>
#include <string>

#include <QLabel>
#include <QWidget>
#include <QString>

#include "Common/Views/Design/DesignSystem.h"

class QAbstractButton;
class QGridLayout;
class QHBoxLayout;
class QLayout;
class QPushButton;
class QWidget;

namespace calverin::app {

// The system's empty-content view: a large symbol, a title, an optional description and an
// optional action, centred.
class EmptyContent : public QWidget {
public:
  explicit EmptyContent(QWidget* parent = nullptr);
  void setContent(const QString& symbol, const QString& title, const QString& description = {},
                  const QString& actionTitle = {}, std::function<void()> action = {});
  QString symbolName() const { return symbol_; }
  QString title() const;
  QString description() const;
  QPushButton* actionButton() const { return action_; }

private:
  QString symbol_;
  QLabel* image_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* description_ = nullptr;
  QPushButton* action_ = nullptr;
  std::function<void()> run_;
};

}  // namespace calverin::app

namespace calverin::app::batch {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline QColor tone(const ColorToken& token) { return DesignSystem::resolve(token); }

// Labels here show values found in documents, file and profile names and error texts: what is in
// the file is shown as written, never read as markup ("<b>x</b>" stays those eight characters).
QLabel* plainLabel(const QString& text, QWidget* parent);
QLabel* plainLabel(const QString& text, const FontToken& font, const ColorToken& ink, QWidget* parent);

// A word-wrapped label that asks for the height its text needs at its present width. Inside the
// window's stacked pages a wrapped label otherwise keeps the height of a wider guess, and a long
// sentence (the needs-attention warning) is cut off mid-line.
class WrappingLabel : public QLabel {
public:
  explicit WrappingLabel(QWidget* parent) : WrappingLabel(QString(), parent) {}
  WrappingLabel(const QString& text, QWidget* parent);
  void setWrappedText(const QString& text);

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void fit();
};

// One line of plain text shortened in the middle when it does not fit ("Case 2291 … letter.pdf").
class MiddleElidedLabel : public QLabel {
public:
  MiddleElidedLabel(const QString& text, QWidget* parent);
  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString full_;
};

// Keeps a bar of wrapped lines exactly as tall as its layout needs at its present width: inside the
// window's stacked pages and split panes a wrapped line otherwise takes the height of a narrower
// guess, leaving gaps or cutting lines off.
void fitHeightToWidth(QWidget* bar);

// A row of two groups, the second at the trailing edge; when the row is too narrow for both, the
// second goes to a line of its own below the first rather than being squeezed or cut off.
class TwoPartRow : public QWidget {
public:
  explicit TwoPartRow(QWidget* parent = nullptr);
  QHBoxLayout* leading() const { return leading_; }
  QHBoxLayout* trailing() const { return trailing_; }
  QSize minimumSizeHint() const override;
  // Checks again whether both fit; call when a group's content changed.
  void fit();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void place(bool oneLine);
  QGridLayout* grid_ = nullptr;
  QWidget* first_ = nullptr;
  QWidget* second_ = nullptr;
  QHBoxLayout* leading_ = nullptr;
  QHBoxLayout* trailing_ = nullptr;
  bool oneLine_ = true;
};

// A push button whose accessible name is its title.
QPushButton* pushButton(const QString& title, QWidget* parent, std::function<void()> action);
// Small controls below text-size step 1, regular from 1 up.
void sizeForTextStep(QAbstractButton* button);
// Removes and deletes every item of a layout, hiding widgets at once so nothing is drawn twice.
void clearLayout(QLayout* layout);
// A key sequence as this platform writes it ("Ctrl+Shift+O").
QString keys(const char* portable);

}  // namespace calverin::app::batch
