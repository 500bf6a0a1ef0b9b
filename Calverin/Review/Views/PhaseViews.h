#pragma once
// The full-window views of the review window: the start screen while no document is open, the
// reading progress beside the pages read so far while one is read, and the failure view after
// opening failed.
#include "Review/Model/ReviewModel.h"
#include "Review/Model/Window/ReadingTime.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;

namespace calverin::app {

class PreparingModelNote : public QWidget {
  Q_OBJECT
public:
  using Source = std::function<std::optional<ReadingTime::Clock::time_point>()>;
  // `since` reads when the text model's preparation began (none: not preparing).
  PreparingModelNote(bool needed, Source since, QWidget* parent = nullptr);
  QLabel* sentence() const { return sentence_; }
  // One tick of the note's clock.
  void tick(ReadingTime::Clock::time_point now);

private:
  bool needed_;
  Source since_;
  QLabel* sentence_ = nullptr;
  QTimer* timer_ = nullptr;
};

// One page drawn as wide as its place allows (up to a reading width), as high as that makes it.
class FittedPage : public QWidget {
  Q_OBJECT
public:
  explicit FittedPage(QWidget* parent = nullptr);
  void setImage(QImage image);
  const QImage& image() const { return image_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QRect pageRect(int width) const;
  QImage image_;
};

class ReadingView : public QWidget {
  Q_OBJECT
public:
  ReadingView(ReviewModel& model, std::function<void()> onCancel, QWidget* parent = nullptr);
  QLabel* progressLine() const { return line_; }
  QLabel* estimate() const { return estimate_; }
  QPushButton* stop() const { return stop_; }
  QListWidget* grid() const { return grid_; }
  // The page read so far that is shown at full size, its caption, and the line shown before any is.
  FittedPage* shownPage() const { return shownPage_; }
  QLabel* pageCaption() const { return caption_; }
  QLabel* waiting() const { return waiting_; }
  // The page being read changed (the phase carries it).
  void setPage(std::int64_t page, std::int64_t total, ReadingTime::Clock::time_point now = ReadingTime::Clock::now());

private:
  void refreshGrid();
  void refreshPage();
  ReviewModel& model_;
  std::function<void()> onCancel_;
  std::int64_t page_ = 0;
  std::int64_t total_ = 0;
  std::optional<ReadingTime::Clock::time_point> timedFrom_;
  QProgressBar* bar_ = nullptr;
  QLabel* line_ = nullptr;
  QLabel* estimate_ = nullptr;
  QPushButton* stop_ = nullptr;
  QListWidget* grid_ = nullptr;
  // Cells already in the grid for the model's thumbnails, and the cell of the page being read.
  std::size_t shownThumbnails_ = 0;
  QListWidgetItem* readingCell_ = nullptr;
  PreparingModelNote* note_ = nullptr;
  QLabel* caption_ = nullptr;
  QLabel* waiting_ = nullptr;
  FittedPage* shownPage_ = nullptr;
  QScrollArea* pageArea_ = nullptr;
};

class FailureView : public QWidget {
  Q_OBJECT
public:
  FailureView(std::function<void()> openAnother, QWidget* parent = nullptr);
  void setMessage(const QString& message);
  QLabel* message() const { return message_; }
  QPushButton* openAnother() const { return button_; }

private:
  QLabel* message_ = nullptr;
  QPushButton* button_ = nullptr;
};

}  // namespace calverin::app
