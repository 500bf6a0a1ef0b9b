#pragma once
// A long read-only text with some ranges highlighted, such as a document's extracted text with the
// values found in it. It can be selected, copied and searched with its find bar, never edited.
// Highlights are extra selections of the view, so they never enter the document: copied text
// carries none. An update whose document, revision and text size are unchanged costs nothing.
#include "Common/Views/Design/DesignSystem.h"

#include <QColor>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <vector>

class QLineEdit;

namespace calverin::app {

class ReadingTextView;

class ReadingText : public QWidget {
  Q_OBJECT
public:
  // `page`: a centred paper sheet on the canvas colour; `panel`: full width on the surface colour.
  enum class Style { page, panel };

  // A range of the text in UTF-16 units; a negative location stands for "not found".
  struct Range {
    qsizetype location = 0;
    qsizetype length = 0;
    bool operator==(const Range&) const = default;
  };

  struct Content {
    QString text;
    // What is shown (another value: another document) and its version (the owner changes it
    // whenever the text, marks or colours change). Invalid values count as absent.
    QVariant document;
    QVariant revision;
    std::vector<Range> marks;
    bool strongMarks = false;
    ColorToken markColour;
    double markOpacity = 1.0;
    QString label;
  };

  struct PaperLayout {
    double paperWidth = 0;
    double insetX = 0;
    double insetY = 0;
    bool operator==(const PaperLayout&) const = default;
  };

  // Text finder actions, numbered as the menus send them.
  enum FinderAction { showFind = 1, nextMatch = 2, previousMatch = 3, useSelection = 7 };

  explicit ReadingText(Style style, QWidget* parent = nullptr);

  // Applies a new value; false when document, revision and text size were all unchanged.
  bool apply(const Content& content);
  ReadingTextView* textView() const { return view_; }
  QLineEdit* findField() const { return findField_; }
  QWidget* findBar() const { return findBar_; }

  // Sends a finder action to the first visible reading text in `window`; nothing without one.
  static void performFinderAction(int action, QWidget* window);
  // Body size − 1 below the default text size, the body size at it, + 2 above it.
  static double readingPointSize(int textSizeStep);
  static PaperLayout layoutPaper(Style style, double width);
  // The marks that lie inside a text of `length` units, in the order given.
  static std::vector<Range> usableMarks(const std::vector<Range>& marks, qsizetype length);
  // The colour of `token` for the appearance drawn, its alpha multiplied by `opacity`.
  static QColor highlightColor(const ColorToken& token, double opacity);
  // The finder action a key press asks for, or none.
  static std::optional<int> finderAction(int key, Qt::KeyboardModifiers modifiers);

  void performFinder(int action);

private:
  void findNext(bool backwards);

  Style style_;
  ReadingTextView* view_ = nullptr;
  QWidget* findBar_ = nullptr;
  QLineEdit* findField_ = nullptr;
  // What was last applied; nothing at first, so the first update always applies.
  std::optional<QVariant> document_;
  std::optional<QVariant> revision_;
  double pointSize_ = 0;
};

class ReadingTextView : public QTextEdit {
  Q_OBJECT
public:
  ReadingTextView(ReadingText::Style style, ReadingText* owner);

  ReadingText::Style style() const { return style_; }
  double paperWidth() const { return paperWidth_; }
  ReadingText::PaperLayout appliedLayout() const { return applied_; }
  // The first reading text in `root` that is neither hidden nor inside a hidden widget.
  static ReadingTextView* firstVisible(QWidget* root);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  friend class ReadingText;
  void layoutPaper(double width);
  bool takesFinderKeys() const;

  ReadingText::Style style_;
  ReadingText* owner_;
  double paperWidth_ = 0;
  ReadingText::PaperLayout applied_;
};

}  // namespace calverin::app
