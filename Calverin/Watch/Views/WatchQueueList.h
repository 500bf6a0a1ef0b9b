#pragma once
// The documents waiting for review, as the start screen lists them: a header with the count,
// the oldest `limit` entries with Review and Dismiss, and how many more wait after these. It keeps
// nothing of its own and shows nothing while the queue is empty.
#include <QWidget>

#include <filesystem>
#include <functional>

#include "Watch/Model/WatchService.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace calverin::app {

class WatchQueueList : public QWidget {
  Q_OBJECT
public:
  using Review = std::function<void(const std::filesystem::path&)>;

  WatchQueueList(WatchService& watch, Review review, int limit, QWidget* parent = nullptr);

  // For tests and assistive technologies: the row buttons in order.
  QList<QPushButton*> reviewButtons() const;
  QList<QToolButton*> dismissButtons() const;
  QLabel* header() const { return header_; }
  QLabel* count() const { return count_; }
  QLabel* more() const { return more_; }

  // "<folder> · <count> found · <time>"
  static QString detailLine(const WatchService::QueuedDocument& document);

private:
  void rebuild();

  WatchService& watch_;
  Review review_;
  int limit_;
  QVBoxLayout* rows_ = nullptr;
  QLabel* header_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* more_ = nullptr;
};

}  // namespace calverin::app
