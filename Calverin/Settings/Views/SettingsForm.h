#pragma once
// The grouped form every settings pane is built from: sections with a header, rows of a label
// and a control, and a footer note; drawn with the design tokens at the window's text size.
#include "Common/Views/Design/DesignSystem.h"

#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <QWidget>

class QFormLayout;
class QVBoxLayout;

namespace calverin::app {

// A text in a token's colour and font; wraps, never truncates.
QLabel* makeNote(const QString& text, const ColorToken& ink, const FontToken& font, int step,
                 QWidget* parent = nullptr);

class SettingsForm : public QScrollArea {
  Q_OBJECT
public:
  // `step` is the text-size step the pane is built at.
  explicit SettingsForm(int step, QWidget* parent = nullptr);

  int step() const { return step_; }
  // Starts a new section; an empty header makes none.
  void beginSection(const QString& header = QString());
  // A labelled row; the control is named after the label for assistive technologies.
  void addRow(const QString& label, QWidget* content);
  // A row across the whole width.
  void addWide(QWidget* content);
  // The section's footer, in the callout font and tertiary ink.
  QLabel* setFooter(const QString& text);
  // Ends the form: what follows is flexible space.
  void finish();

private:
  int step_;
  QWidget* body_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QFormLayout* rows_ = nullptr;
};

}  // namespace calverin::app
