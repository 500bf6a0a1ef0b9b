#pragma once
// The selected file in the Office Files window: its pages as the file lays them out or the
// preview it carries ("Original"), its text as read, or in Pseudonymise mode the text as it will
// be written with the placeholders marked; above it a line saying what inspection examined.
#include <QVariant>
#include <QWidget>

#include <optional>
#include <vector>

#include "Office/Model/OfficePreview.h"
#include "Office/Model/OfficeWindowState.h"
#include "Office/Model/ReziModel.h"
#include "Office/Views/OfficeViewKit.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace calverin::app {

class ReadingText;
class ReadingTextView;

// Text with ranges (UTF-16 positions) marked in one colour.
struct MarkedText {
  QString text;
  std::vector<std::pair<int, int>> marks;  // location, length
  bool strong = false;
  bool placeholders = false;
};

class DocumentPane : public QWidget {
  Q_OBJECT
public:
  DocumentPane(ReziModel& model, OfficeWindowState& state, QWidget* parent = nullptr,
               OfficePreview::Options previewOptions = {});
  // Shows the file with this id; asks the model for its text the first time.
  void showFile(const ReziModel::Id& id);
  void refresh();

  QAbstractButton* textSegment() const { return textSegment_; }
  QAbstractButton* originalSegment() const { return originalSegment_; }
  QCheckBox* placeholderToggle() const { return placeholders_; }
  office::ElidedLabel* coverageLabel() const { return coverage_; }
  ReadingText* reading() const { return text_; }
  ReadingTextView* textView() const;
  // Which content is shown: "original", "text", "problem" or "reading".
  QString content() const;
  // What the Original view shows: "pages", "drawing" (being made) or "none".
  QString originalContent() const;
  // The pictures the Original view shows, in order.
  std::vector<QWidget*> originalPages() const;
  OfficePreviews& previews() { return *previews_; }
  // What the text view holds, with its marks.
  const MarkedText& shownText() const { return shown_; }

private:
  void buildHeader(QVBoxLayout* layout);
  void buildOriginal();
  void buildTextViews();
  void askForText();
  void showOriginal(const ReziModel::Item& item);
  void setText(MarkedText text, const QVariant& revision, const QString& accessibleName);

  ReziModel& model_;
  OfficeWindowState& state_;
  std::optional<ReziModel::Id> id_;
  std::optional<ReziModel::Id> readingAsked_;
  QAbstractButton* textSegment_;
  QAbstractButton* originalSegment_;
  QCheckBox* placeholders_;
  office::ElidedLabel* coverage_;
  QStackedWidget* stack_;
  QWidget* card_;
  QStackedWidget* original_;
  QWidget* pagesHolder_;
  QLabel* pagesNote_;
  QWidget* pageColumn_;
  QWidget* drawing_;
  QLabel* noPicture_;
  OfficePreviews* previews_;
  std::optional<ReziModel::Id> pagesShown_;
  QWidget* textHolder_;
  QLabel* tooLarge_;
  ReadingText* text_;
  QLabel* problem_;
  QWidget* reading_;
  MarkedText shown_;
  std::optional<ReziModel::Id> shownId_;
  QVariant shownRevision_;
};

}  // namespace calverin::app
