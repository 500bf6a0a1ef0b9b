#pragma once
// The stack of notices at the top of the Batch window: every message the batch posted, each with
// Dismiss, and while documents are still waiting after a run, the offer to read or remove them.
#include <QWidget>

#include "Batch/Model/BatchModel.h"

class QVBoxLayout;

namespace calverin::app {

class NoticeBar;

class Messages : public QWidget {
  Q_OBJECT
public:
  explicit Messages(BatchModel& model, QWidget* parent = nullptr);
  // The notices shown, top to bottom; the unread notice, when shown, is the last.
  QList<NoticeBar*> notices() const;
  // "%lld documents were not read, so they are not in the export."
  static QString unreadText(long long count);

private:
  void refresh();

  BatchModel& model_;
  QVBoxLayout* stack_ = nullptr;
  std::vector<platform::Uuid> shown_;
};

}  // namespace calverin::app
