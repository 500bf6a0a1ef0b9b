#pragma once
// When a page counts as viewed: half of it, or half the window when it is zoomed larger, on
// screen for one second without a break. Time comes from the caller, never from a clock here.
#include <chrono>
#include <map>
#include <set>
#include <string_view>

namespace calverin::kit {

struct ViewedPages {
  using TimePoint = std::chrono::steady_clock::time_point;

  static constexpr double minimumFraction = 0.5;
  static constexpr std::chrono::duration<double> dwell{1.0};
  static constexpr std::string_view rule =
      "A page counts as viewed once at least half of it, or half the window when it is zoomed larger than the "
      "window, has been on screen for one second.";

  ViewedPages() = default;
  explicit ViewedPages(std::set<int> viewed) : viewed(std::move(viewed)) {}

  std::set<int> viewed;
  std::map<int, TimePoint> since;

  // The pages that became viewed in this call.
  std::set<int> update(const std::map<int, double>& visible, TimePoint now);
  void markViewed(const std::set<int>& pages) { viewed.insert(pages.begin(), pages.end()); }
  static double visibleFraction(double visible, double page, double window) noexcept;

  friend bool operator==(const ViewedPages&, const ViewedPages&) = default;
};

}  // namespace calverin::kit
