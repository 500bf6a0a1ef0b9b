#pragma once
// The places in a review window that a guide standing above it (the tour's cards) may point at.
// The window marks each place as it builds it, through a hook the app sets; none: nothing is marked.
#include <functional>

class QWidget;

namespace calverin::app {

enum class ReviewSpot { takeTour, progress, page, handling, export_ };

using MarkReviewSpot = std::function<void(QWidget* host, ReviewSpot spot)>;

}  // namespace calverin::app
