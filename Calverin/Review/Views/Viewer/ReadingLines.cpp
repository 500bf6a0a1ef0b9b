/*
 * Builds the lines in one pass, comparing each word only with the last line. The words must
 * therefore arrive in reading order, as earlier lines are never reopened.
 */
#include "Review/Views/Viewer/ReadingLines.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace calverin::app {

namespace {

// Overlap with some area; rectangles that only touch do not count.
bool overlaps(const detect::Rect& a, const detect::Rect& b) {
  return std::min(a.maxX(), b.maxX()) > std::max(a.minX(), b.minX()) &&
         std::min(a.maxY(), b.maxY()) > std::max(a.minY(), b.minY());
}

}  // namespace

std::vector<ReadingLine> readingLines(const std::vector<ViewerWord>& words, const std::vector<detect::Rect>& covering) {
  std::vector<ReadingLine> lines;
  const QString redacted = QCoreApplication::translate("PageAccessibility", "redacted %1");
  for (const ViewerWord& word : words) {
    // Decided word by word, so a line can mix redacted and plain words.
    const bool covered = std::any_of(covering.begin(), covering.end(),
                                     [&](const detect::Rect& box) { return overlaps(word.bounds, box); });
    const QString text = covered ? redacted.arg(word.text) : word.text;
    if (!lines.empty()) {
      ReadingLine& line = lines.back();
      // With heights 0.02 and 0.03, middles up to 0.015 apart share a line. The line's bounds grow
      // with each word joined, so its middle can shift for the next one.
      const double tallest = std::max(line.bounds.maxY() - line.bounds.minY(), word.bounds.maxY() - word.bounds.minY());
      if (std::abs(line.bounds.midY() - word.bounds.midY()) <= tallest / 2 &&
          word.bounds.minX() >= line.bounds.minX()) {
        line.text += QLatin1Char(' ') + text;
        line.bounds = line.bounds.united(word.bounds);
        continue;
      }
    }
    lines.push_back({text, word.bounds.standardized()});
  }
  return lines;
}

}  // namespace calverin::app
