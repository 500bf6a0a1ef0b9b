#pragma once
// What the tour's script drives: the review window's model, the batch and the Office files model,
// reached through the app's router. Small interfaces, so the script runs against the real models
// in the app and against fakes in tests, and so the batch and Office windows join in as they come.
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace calverin::app {

class TourReview {
public:
  enum class Phase { empty, analysing, reviewing, exporting, failed };
  virtual ~TourReview() = default;
  virtual std::optional<QUrl> documentURL() const = 0;
  virtual Phase phase() const = 0;
  virtual bool hasSelection() const = 0;
  // Selects the next undecided finding of any tier, without announcing it.
  virtual void selectNextToReview() = 0;
  virtual std::int64_t toReviewCount() const = 0;
  virtual void requestPageFocus() = 0;
  virtual bool hasExportSuccess() const = 0;
  virtual void clearExportSuccess() = 0;
  // Shows the review window's workbench column (the per-user "showWorkbench").
  virtual void showWorkbench() = 0;
};

class TourBatch {
public:
  virtual ~TourBatch() = default;
  virtual std::vector<QUrl> documentURLs() const = 0;
  // Adds files and starts reading them; `done` runs once the batch has taken them (or refused).
  virtual void add(const std::vector<QUrl>& urls, std::function<void()> done) = 0;
  virtual bool isReviewing() const = 0;
};

class TourOffice {
public:
  struct Item {
    QByteArray id;
    QUrl url;
    bool read = false;  // inspected, or reading failed
  };
  virtual ~TourOffice() = default;
  virtual std::vector<Item> items() const = 0;
  virtual void select(std::optional<QByteArray> id) = 0;
  virtual bool isInspecting() const = 0;
  virtual void inspect() = 0;
};

// The app's router as the tour sees it. Absent models (a window not built yet) leave their
// chapter's preparation to fail, which ends the tour quietly.
struct TourRouter {
  TourReview* review = nullptr;
  TourBatch* batch = nullptr;
  TourOffice* office = nullptr;
  std::function<void(const QStringList& paths)> open;
  // None while the app has no window opener.
  std::function<void(const QString& identifier)> openWindow;
};

}  // namespace calverin::app
