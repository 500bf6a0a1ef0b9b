// Text selection: clicks and drags on a page mapped to runs of markable words, grouped into lines.
#include <algorithm>

#include <calverin/kit/Review/PageReviewState.h>

#include "Review/Model/ReviewModel.h"

namespace calverin::app {

// Turns points on a page into an inclusive range of indices over its markable words, and that
// range into a TextSelection with one rectangle and one text per line. selectWord and selectText
// clear the stored selection before they check anything, so a click or drag that hits no word
// leaves nothing selected. wordBoxes answers the same drag without touching the stored selection,
// and manualBoxes turns line rectangles with their texts into detections.
void ReviewModel::setTextSelection(std::optional<TextSelection> selection) {
  store(textSelection_, std::move(selection), &ReviewModel::textSelectionChanged);
}

// Both ends are included, so first == last selects one word. A page or range outside the bounds
// gives nullopt instead of being clamped.
std::optional<TextSelection> ReviewModel::textSelection(std::int64_t page, std::int64_t first,
                                                        std::int64_t last) const {
  if (page < 0 || page >= static_cast<std::int64_t>(units_.size())) return std::nullopt;
  const auto& words = units_[static_cast<std::size_t>(page)]->markable();
  if (first < 0 || last < first || last >= static_cast<std::int64_t>(words.size())) return std::nullopt;
  struct Line {
    Rect rect;
    std::vector<std::string> texts;
  };
  std::vector<Line> lines;
  for (auto i = first; i <= last; ++i) {
    const auto& word = words[static_cast<std::size_t>(i)];
    const Rect b = word.bounds.standardized();
    if (!lines.empty()) {
      auto& line = lines.back();
      const double taller = std::max(b.height, line.rect.height);
      // A word joins the last line when the centres differ by at most half the taller height and
      // it does not start left of the line. With heights 0.02 and 0.01, a centre distance of 0.008
      // joins and 0.012 opens a new line.
      if (std::abs(b.midY() - line.rect.midY()) <= taller / 2 && b.minX() >= line.rect.minX()) {
        line.rect = line.rect.united(b);
        line.texts.push_back(word.text);
        continue;
      }
    }
    lines.push_back({b, {word.text}});
  }
  TextSelection selection;
  selection.page = page;
  selection.first = first;
  selection.last = last;
  for (const auto& line : lines) {
    std::string joined;
    for (const auto& text : line.texts) joined += (joined.empty() ? "" : " ") + text;
    selection.lines.push_back(line.rect);
    selection.lineTexts.push_back(joined);
    selection.text += (selection.text.empty() ? "" : " ") + joined;
  }
  return selection;
}

bool ReviewModel::selectWord(std::int64_t page, const Point& at) {
  setTextSelection(std::nullopt);
  if (!isReviewing() || page < 0 || page >= static_cast<std::int64_t>(units_.size())) return false;
  const auto& words = units_[static_cast<std::size_t>(page)]->markable();
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Rect b = words[i].bounds.standardized();
    // Edges count as inside, and where boxes overlap the first word in markable order wins.
    if (at.x >= b.minX() && at.x <= b.maxX() && at.y >= b.minY() && at.y <= b.maxY()) {
      const auto index = static_cast<std::int64_t>(i);
      setTextSelection(textSelection(page, index, index));
      return true;
    }
  }
  return false;
}

void ReviewModel::selectText(std::int64_t page, const Point& from, const Point& to) {
  setTextSelection(std::nullopt);
  if (!isReviewing() || page < 0 || page >= static_cast<std::int64_t>(units_.size())) return;
  const auto& unit = *units_[static_cast<std::size_t>(page)];
  const auto a = unit.wordIndex(from);
  const auto b = unit.wordIndex(to);
  if (!a || !b) return;
  // A drag may run backwards: from word 7 to word 3 selects 3 to 7.
  setTextSelection(textSelection(page, std::min(*a, *b), std::max(*a, *b)));
}

std::vector<Rect> ReviewModel::wordBoxes(std::int64_t page, const Point& from, const Point& to) const {
  if (page < 0 || page >= static_cast<std::int64_t>(units_.size())) return {};
  const auto& unit = *units_[static_cast<std::size_t>(page)];
  const auto a = unit.wordIndex(from);
  const auto b = unit.wordIndex(to);
  if (!a || !b) return {};
  std::vector<Rect> boxes;
  for (auto i = std::min(*a, *b); i <= std::max(*a, *b); ++i)
    boxes.push_back(unit.markable()[static_cast<std::size_t>(i)].bounds);
  return boxes;
}

std::vector<DetectionResult> ReviewModel::manualBoxes(const std::vector<Rect>& lines,
                                                      const std::vector<std::string>& texts, PIICategory category) {
  std::vector<DetectionResult> boxes;
  for (std::size_t i = 0; i < std::min(lines.size(), texts.size()); ++i) {
    const Rect line = lines[i].standardized();
    // Widens the line by 0.002 on each side and keeps its height: x 0.100 with width 0.300 becomes
    // 0.098 to 0.402.
    boxes.emplace_back(platform::Uuid::random(), category,
                       Rect{line.x - 0.002, line.y, line.width + 0.004, line.height}, 1.0f, texts[i],
                       std::string(kit::ReviewDetectorIDs::manual), std::nullopt);
  }
  return boxes;
}

}  // namespace calverin::app
