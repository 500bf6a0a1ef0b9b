#pragma once
// Small views every window shares, drawn with the design tokens.
#include "Common/Views/Design/DesignSystem.h"

#include <QMargins>
#include <QMimeData>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace calverin::app {

// Whether a widget is being rendered statically (into a PDF or image) rather than shown in an
// interactive window: set on an ancestor, read by the views that change shape for it.
void setStaticRender(QWidget* widget, bool value);
bool isStaticRender(const QWidget* widget);

// How a label made by inkLabel reads; looks combine with |. Plain text unless autoText: a label
// showing a document's words must never take them as markup.
enum class LabelLook : unsigned { wrapped = 0, singleLine = 1, autoText = 2, selectable = 4 };
constexpr LabelLook operator|(LabelLook a, LabelLook b) {
  return static_cast<LabelLook>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool hasLook(LabelLook look, LabelLook part) {
  return (static_cast<unsigned>(look) & static_cast<unsigned>(part)) != 0;
}

// A label in a design font and ink, at a text-size step (none: the per-user step).
QLabel* inkLabel(const QString& text, const FontToken& font, const ColorToken& ink, QWidget* parent = nullptr,
                 LabelLook look = LabelLook::wrapped, std::optional<int> step = std::nullopt);
// The secondary line that explains or qualifies what is above it: callout font, secondary ink, wrapped.
QLabel* secondaryLabel(const QString& text, QWidget* parent = nullptr, LabelLook look = LabelLook::wrapped);
// Sets the ink a label's text is drawn in.
void setInk(QLabel* label, const ColorToken& ink);
// Fills a widget's background with a design colour (canvas, surface, …).
void setFill(QWidget* widget, const ColorToken& fill);

class SectionLabel : public QWidget {
  Q_OBJECT
public:
  SectionLabel(const QString& text, std::optional<QString> trailing = std::nullopt, bool flush = false,
               QWidget* parent = nullptr);
  QLabel* textLabel() const { return text_; }
  QLabel* trailingLabel() const { return trailing_; }

private:
  QLabel* text_ = nullptr;
  QLabel* trailing_ = nullptr;
};

class Rule : public QWidget {
  Q_OBJECT
public:
  explicit Rule(Qt::Orientation axis = Qt::Horizontal, QWidget* parent = nullptr);
  // 0.5 points, 1 point with increased contrast.
  static double thickness() { return DesignSystem::hairline(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Qt::Orientation axis_;
};

// `host`'s own column or row layout with these margins and, when given, this spacing.
QVBoxLayout* columnOn(QWidget* host, const QMargins& margins, int spacing = -1);
QHBoxLayout* rowOn(QWidget* host, const QMargins& margins, int spacing = -1);
// A scroll area without a frame that gives its content its own width.
QScrollArea* framelessScroll(QWidget* parent = nullptr);

// Lays out a bar across a window: the panel fill, a hairline along its top or bottom edge, and one
// row inset 16 points at the sides and `inset` above and below. Returns the row to fill.
QHBoxLayout* panelBarRow(QWidget* bar, Qt::Edge rule, int inset, int spacing);

class Notice : public QWidget {
  Q_OBJECT
public:
  Notice(const QString& text, const ColorToken& tint, QWidget* parent = nullptr);
  QLabel* textLabel() const { return text_; }

private:
  QLabel* text_ = nullptr;
};

// A fixed-width leading column beside a flexible trailing one.
class SplitColumns : public QWidget {
  Q_OBJECT
public:
  static constexpr int kLeadingMinimum = 240;
  static constexpr int kLeadingMaximum = 420;
  static constexpr int kTrailingMinimum = 480;
  SplitColumns(int leadingWidth, QWidget* leading, QWidget* trailing, bool staticRender, QWidget* parent = nullptr);
};

// One vertically scrolling column; statically, the top of the content, cut off at the bottom.
class ScrollColumn : public QWidget {
  Q_OBJECT
public:
  ScrollColumn(QWidget* content, bool staticRender, QWidget* parent = nullptr);
};

// The ring laid over a window while files are dragged over it.
class DropTargetRing : public QWidget {
  Q_OBJECT
public:
  explicit DropTargetRing(QWidget* parent = nullptr);
  void setTargeted(bool targeted);
  bool isTargeted() const { return targeted_; }
  double lineWidth() const { return targeted_ ? 3.0 : 0.0; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool targeted_ = false;
};

// Takes the local files of a drop; the handler runs later on the main thread, and only with a
// non-empty list. Always accepts the drop.
bool collectDroppedURLs(const QMimeData& data, std::function<void(const QStringList&)> then);

// Has `self` filter the events of the window it now stands in (to hear that window close), and
// stops filtering `watched`, the window it stood in before; `watched` becomes the new one.
void filterTopWindow(QWidget* self, QObject*& watched);

// A warning that asks before something is thrown away: true when the person chose `action`
// (worded like "Delete") rather than `cancel`.
bool askDestructive(QWidget* parent, const QString& title, const QString& message, const QString& action,
                    const QString& cancel);

}  // namespace calverin::app
