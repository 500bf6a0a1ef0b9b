#pragma once
// Small pieces the Office Files window's panes share: wording, labelled texts, columns that
// rebuild themselves from the model while keeping the keyboard focus, and revealing a file.
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <filesystem>
#include <functional>

#include "Common/Views/Design/DesignSystem.h"
#include "Office/Model/OfficePanelRules.h"
#include "Office/Model/ReziModel.h"

namespace calverin::app::office {

// An English text through the string table.
QString words(const QString& english);
// A phrase in the user's language: the keyed safety wording, or the string table, filled.
QString say(const Phrase& phrase);
QString fileName(const std::filesystem::path& path);
// A tooltip that shows `text` as written: tooltips read anything that looks like markup as markup.
QString plainToolTip(const QString& text);

QLabel* text(const QString& content, const FontToken& font, const ColorToken& colour, QWidget* parent,
             bool wrap = true);
QPushButton* button(const QString& title, const QString& name, QWidget* parent);
void setCompact(QWidget* control);

// One line that ends in "…" when it does not fit; the whole text is its tooltip and name.
class ElidedLabel : public QLabel {
  Q_OBJECT
public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }
  QSize sizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void elide();
  QString full_;
};

// A button that opens its menu, titled with a name that may be long: what does not fit is cut at
// the name's end with "…", clear of the menu's arrow, and the whole name is its tooltip.
class NamedMenuButton : public QToolButton {
  Q_OBJECT
public:
  explicit NamedMenuButton(QWidget* parent = nullptr);
  void setName(const QString& name);
  QString name() const;
  // As wide as the whole name when there is room; as narrow as a few letters and "…".
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  // The width the button takes besides its title's, margins included.
  int chrome() const;
};

// A value the person can select and copy that wraps anywhere, so a long hash never widens its
// column.
class WrappingValue : public QTextEdit {
  Q_OBJECT
public:
  WrappingValue(const QString& text, const FontToken& font, const ColorToken& colour, QWidget* parent = nullptr);

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void fit();
};

// Opens the file manager with the file selected, or its folder when that is not offered.
void revealInFolder(const std::filesystem::path& path);

// A pane whose children are drawn again from the model on every refresh. The control that had
// the keyboard focus gets it back when a child of the same name is drawn again, so keyboard use
// survives the model's updates. A child marked with the property "officeKeep" stays and is
// laid out again by `build()`.
class Pane : public QWidget {
  Q_OBJECT
public:
  explicit Pane(QWidget* parent = nullptr);
  void refresh();

protected:
  // Adds the pane's children to `layout()`, which is empty when this runs.
  virtual void build() = 0;
  // What the pane shows, for a pane that need not be built again while it is the same; empty:
  // built again on every refresh.
  virtual QString shownState() const { return {}; }
  QVBoxLayout* column() const { return column_; }
  // A column with the margins of the panes (16 points left and right).
  QVBoxLayout* indented(int spacing);

private:
  QVBoxLayout* column_;
  QString builtState_;
};

// A pane about one file of the model, named `objectName` (for tests and assistive tools). The
// subclass calls refresh() once constructed, as build() is its own.
class FilePane : public Pane {
  Q_OBJECT
public:
  FilePane(ReziModel& model, ReziModel::Id id, const QString& objectName, QWidget* parent);
  const ReziModel::Id& id() const { return id_; }

protected:
  ReziModel& model_;
  ReziModel::Id id_;
};

}  // namespace calverin::app::office
