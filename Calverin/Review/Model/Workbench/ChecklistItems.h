#pragma once
// The before-you-export checklist as data: which rows, in which order, satisfied or not, with the
// one step each row offers. None of them gates an export.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include <calverin/kit/Records/Handling.h>
#include <calverin/kit/Records/InventoryRecord.h>

#include "Review/Model/ReviewTypes.h"
#include "Review/Model/Workbench/ReviewCounts.h"

namespace calverin::app {

class ReviewModel;

struct ReadinessAction {
  enum class Kind { showLowConfidence, goToPage, nextUnreadLine, nextTextModelLine, showFileTab, find };
  Kind kind = Kind::goToPage;
  QString title;
  std::int64_t page = 0;  // goToPage
  std::string form;       // find
  friend bool operator==(const ReadinessAction&, const ReadinessAction&) = default;
};

struct ReadinessItem {
  bool done = false;
  QString text;
  std::optional<ReadinessAction> action;
  friend bool operator==(const ReadinessItem&, const ReadinessItem&) = default;
};

namespace Checklist {

// What the rows are made from, so they can be worked out without a model.
struct Input {
  ReviewCounts counts;
  std::vector<std::int64_t> notViewedPages;  // page indices in document order
  kit::InventoryRecord inventory;
  SecondLook secondLook;
  kit::HandlingMode mode = kit::HandlingMode::redact;
  static Input of(const ReviewModel& model);
  // With counts already kept (see `ReviewCountsCache`).
  static Input of(const ReviewModel& model, const ReviewCounts& counts);
};

// How many of the ten kinds of hidden content the file carries.
int hiddenContentKinds(const kit::InventoryRecord& inventory);
// Every row in the fixed order.
std::vector<ReadinessItem> items(const Input& input);
// Unsatisfied rows first, then satisfied ones, each keeping their order.
std::pair<std::vector<ReadinessItem>, std::vector<ReadinessItem>> split(const std::vector<ReadinessItem>& items);
// Runs a row's step through the model's own operations.
void perform(ReviewModel& model, const ReadinessAction& action);

}  // namespace Checklist

}  // namespace calverin::app
